#include "features/chat/presentation/MessageFileAttachment.h"

#include "core/async/Spawn.h"
#include "core/text/Text.h"
#include "features/chat/presentation/AttachmentIcon.h"
#include "ui/assets/AppAssets.h"
#include "ui/files/SystemFilePlatform.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitInteraction.h"
#include "ui/kit/KitSpinner.h"
#include "ui/kit/KitText.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/AssetIcon.h"
#include "ui/widgets/MessageBar.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace vorlane {

namespace {

const QColor kFailedRed = QColor::fromRgba(0xFFE94B4B);
constexpr qreal kCardRadius = 10;
constexpr int kRingSize = 18;
constexpr qreal kRingStroke = 2;
constexpr int kMarkSize = 20;
constexpr int kSaveButtonSize = 30;
// The preview mark: the "eye" glyph of the icon font.
constexpr char16_t kEyeGlyph = 0xE0BA;

QString optionalTrimmed(const std::optional<QString>& value) {
    return value ? text::trim(*value) : QString();
}

// One line of plain text in a palette colour, cut with an ellipsis when it does not fit.
class ElidedText : public KitText {
public:
    ElidedText(int pixelSize, Role role, QWidget* parent)
        : KitText(QString(), pixelSize, QFont::Normal, role, parent) {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setMinimumWidth(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(color());
        painter.setFont(font());
        const QRect area = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
};

// A glyph of the icon font in a palette colour.
class GlyphMark : public QWidget {
public:
    GlyphMark(QChar glyph, int size, QWidget* parent) : QWidget(parent), m_glyph(glyph) {
        setFixedSize(size, size);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(&AppThemeState::instance(), &AppThemeState::changed, this,
                qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QString family = AppAssets::loadIconFont();
        if (family.isEmpty()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont font(family);
        font.setPixelSize(height());
        painter.setFont(font);
        painter.setPen(AppPalette::of(this).iconMuted);
        painter.drawText(rect(), Qt::AlignCenter, QString(m_glyph));
    }

private:
    QChar m_glyph;
};

}  // namespace

// The ring of a running transfer: the received fraction as an arc, or a turning spinner while
// the fraction is unknown.
class TransferRing : public QWidget {
public:
    explicit TransferRing(QWidget* parent)
        : QWidget(parent),
          m_spinner(new KitSpinner(kRingSize, kRingStroke, &AppPalette::accent, this)) {
        setFixedSize(kRingSize, kRingSize);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("chat-attachment-progress"));
        connect(&AppThemeState::instance(), &AppThemeState::changed, this,
                qOverload<>(&QWidget::update));
    }

    void setValue(std::optional<double> value) {
        m_value = value;
        m_spinner->setVisible(!value);
        update();
    }
    std::optional<double> value() const { return m_value; }
    bool turning() const { return m_spinner->isVisible(); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_value) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal inset = kRingStroke / 2;
        const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        const QColor accent = AppPalette::of(this).accent;
        painter.setPen(QPen(faded(accent, 0.2), kRingStroke));
        painter.drawEllipse(r);
        painter.setPen(QPen(accent, kRingStroke, Qt::SolidLine, Qt::FlatCap));
        // From the top, clockwise (Qt counts 1/16 degrees anticlockwise).
        painter.drawArc(r, 90 * 16, -int(std::clamp(*m_value, 0.0, 1.0) * 360 * 16));
    }

private:
    KitSpinner* m_spinner;
    std::optional<double> m_value;
};

QCoro::Task<> openLocalAttachment(const ChatAttachment& attachment, FilePlatform& platform) {
    const QString path = attachment.path;
    if (path.isEmpty()) co_return;
    const QString target =
        FileDownloadService::isExecutableKind(path) ? QFileInfo(path).absolutePath() : path;
    platform.openWithSystem(target);
    co_return;
}

std::shared_ptr<FilePlatform> defaultAttachmentPlatform() {
    static const std::shared_ptr<FilePlatform> platform = std::make_shared<SystemFilePlatform>();
    return platform;
}

MessageFileAttachment::MessageFileAttachment(const ChatAttachment& attachment,
                                             FileDownloadService* downloads,
                                             RetryExport onRetryExport, QWidget* parent)
    : QWidget(parent),
      m_attachment(attachment),
      m_downloads(downloads),
      m_onRetryExport(std::move(onRetryExport)),
      m_icon(new AttachmentIcon(attachment, this)),
      m_name(new ElidedText(12, &AppPalette::textPrimary, this)),
      m_status(new ElidedText(11, &AppPalette::textMuted, this)),
      m_end(new QWidget(this)),
      m_interaction(new KitInteraction(this)) {
    setObjectName(QStringLiteral("chat-attachment-file-") + attachment.id);
    setFixedWidth(cardWidth);
    setMinimumHeight(minimumCardHeight);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    m_name->setObjectName(QStringLiteral("chat-attachment-name"));
    m_status->setObjectName(QStringLiteral("chat-attachment-status"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 6, 4);
    row->setSpacing(0);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addStretch(1);
    column->addWidget(m_name);
    column->addWidget(m_status);
    column->addStretch(1);
    row->addLayout(column, 1);
    row->addSpacing(8);
    auto* end = new QHBoxLayout(m_end);
    end->setContentsMargins(0, 0, 0, 0);
    end->setSpacing(0);
    row->addWidget(m_end, 0, Qt::AlignVCenter);
    refresh();
}

MessageFileAttachment::~MessageFileAttachment() = default;

void MessageFileAttachment::setAttachment(const ChatAttachment& attachment) {
    if (attachment == m_attachment) return;
    m_attachment = attachment;
    refresh();
}

void MessageFileAttachment::setDownloads(FileDownloadService* downloads) {
    m_downloads = downloads;
}

void MessageFileAttachment::setOnRetryExport(RetryExport onRetryExport) {
    m_onRetryExport = std::move(onRetryExport);
}

void MessageFileAttachment::setFilePlatform(std::shared_ptr<FilePlatform> platform) {
    m_platform = std::move(platform);
}

bool MessageFileAttachment::canSave(const ChatAttachment& attachment) {
    return attachment.ready() && !optionalTrimmed(attachment.url).isEmpty();
}

QString MessageFileAttachment::statusLabel(const ChatAttachment& attachment) {
    if (attachment.generating()) return QStringLiteral("正在生成 · 完成后自动更新");
    if (attachment.failed()) return QStringLiteral("生成失败 · 点击重试");
    const bool save = canSave(attachment);
    const QString hint =
        save ? QStringLiteral("点击卡片预览 · 右侧另存为") : QStringLiteral("点击预览");
    if (attachment.fileSize <= 0) return hint;
    constexpr qint64 mega = 1048576;
    const QString size =
        attachment.fileSize < mega
            ? QString::number(double(attachment.fileSize) / 1024.0, 'f', 1) + QStringLiteral(" KB")
            : QString::number(double(attachment.fileSize) / double(mega), 'f', 1) +
                  QStringLiteral(" MB");
    return size + QStringLiteral(" · ") + hint;
}

QWidget* MessageFileAttachment::endWidget(EndPart part) {
    auto* layout = static_cast<QHBoxLayout*>(m_end->layout());
    switch (part) {
        case EndPart::transfer:
            if (!m_ring) {
                m_ring = new TransferRing(m_end);
                layout->addWidget(m_ring, 0, Qt::AlignVCenter);
            }
            return m_ring;
        case EndPart::failed:
            if (!m_failedMark) {
                m_failedMark = new AssetIcon(QStringLiteral("assets/images/original/refresh.png"),
                                             kMarkSize, kFailedRed, m_end);
                m_failedMark->setObjectName(QStringLiteral("chat-attachment-failed"));
                m_failedMark->setAttribute(Qt::WA_TransparentForMouseEvents);
                layout->addWidget(m_failedMark, 0, Qt::AlignVCenter);
            }
            return m_failedMark;
        case EndPart::generating:
            if (!m_generatingRing) {
                m_generatingRing =
                    new KitSpinner(kRingSize, kRingStroke, &AppPalette::accent, m_end);
                m_generatingRing->setObjectName(QStringLiteral("chat-attachment-generating"));
                layout->addWidget(m_generatingRing, 0, Qt::AlignVCenter);
            }
            return m_generatingRing;
        case EndPart::idle:
            if (!m_idle) {
                m_idle = new QWidget(m_end);
                auto* idle = new QHBoxLayout(m_idle);
                idle->setContentsMargins(0, 0, 0, 0);
                idle->setSpacing(0);
                m_previewMark = new GlyphMark(QChar(kEyeGlyph), kMarkSize, m_idle);
                m_previewMark->setObjectName(QStringLiteral("chat-attachment-preview-mark"));
                idle->addWidget(m_previewMark, 0, Qt::AlignVCenter);
                layout->addWidget(m_idle, 0, Qt::AlignVCenter);
            }
            return m_idle;
        case EndPart::none:
            break;
    }
    return nullptr;
}

void MessageFileAttachment::refresh() {
    m_icon->setAttachment(m_attachment);
    m_name->setText(m_attachment.name);
    m_status->setText(statusLabel(m_attachment));
    if (m_attachment.failed()) {
        m_status->setFixedColor(kFailedRed);
    } else {
        m_status->setRole(&AppPalette::textMuted);
    }
    setAccessibleName(m_attachment.name);
    setAccessibleDescription(m_status->text());

    EndPart part = EndPart::idle;
    if (m_opening || m_saving) {
        part = EndPart::transfer;
    } else if (m_attachment.failed()) {
        part = EndPart::failed;
    } else if (m_attachment.generating()) {
        part = EndPart::generating;
    }
    QWidget* shown = endWidget(part);
    for (QWidget* w : {static_cast<QWidget*>(m_ring), m_failedMark,
                       static_cast<QWidget*>(m_generatingRing), m_idle}) {
        if (w && w != shown) w->hide();
    }
    if (shown) shown->show();
    m_endPart = part;
    if (m_ring) m_ring->setValue(m_progress);

    if (part == EndPart::idle) {
        const bool save = canSave(m_attachment);
        if (save && !m_saveButton) {
            m_saveButton = new KitIconButton(QStringLiteral("assets/images/original/download.png"),
                                             kMarkSize, kSaveButtonSize, m_idle);
            m_saveButton->setToolTip(QStringLiteral("下载/另存为"));
            m_saveButton->setAccessibleName(QStringLiteral("下载/另存为"));
            connect(m_saveButton, &QAbstractButton::clicked, this, [this] { saveAs(); });
            auto* idle = static_cast<QHBoxLayout*>(m_idle->layout());
            idle->addSpacing(4);
            idle->addWidget(m_saveButton, 0, Qt::AlignVCenter);
        }
        if (m_saveButton) {
            m_saveButton->setObjectName(QStringLiteral("chat-attachment-save-as-") +
                                        m_attachment.id);
            m_saveButton->setVisible(save);
        }
    }
    update();
}

void MessageFileAttachment::setProgress(qint64 received, std::optional<qint64> total) {
    if (total && *total != 0) {
        m_progress = std::clamp(double(received) / double(*total), 0.0, 1.0);
    } else {
        m_progress.reset();
    }
    if (m_ring) m_ring->setValue(m_progress);
}

DownloadProgress MessageFileAttachment::progressCallback() {
    const QPointer<MessageFileAttachment> self(this);
    const SessionScope::Guard guard = m_session.guard();
    return [self, guard](qint64 received, std::optional<qint64> total) {
        if (self && guard) self->setProgress(received, total);
    };
}

void MessageFileAttachment::showMessage(const QString& text) {
    MessageBar::show(this, text, MessageBar::defaultDuration, MessageBar::Mode::replace);
}

void MessageFileAttachment::open() {
    if (m_opening || m_saving) return;
    const ChatAttachment attachment = m_attachment;
    if (attachment.generating()) {
        showMessage(QStringLiteral("文件正在生成，完成后会自动更新"));
        return;
    }
    if (attachment.failed()) {
        const QString exportId = optionalTrimmed(attachment.exportId);
        if (!exportId.isEmpty() && m_onRetryExport) {
            const RetryExport retry = m_onRetryExport;
            retry(exportId);
            showMessage(QStringLiteral("已重新提交文件生成任务"));
        } else {
            showMessage(attachment.errorMessage.isEmpty() ? QStringLiteral("文件生成失败")
                                                          : attachment.errorMessage);
        }
        return;
    }
    const QString url = optionalTrimmed(attachment.url);
    if (!url.isEmpty()) {
        spawn(runPreview(url, attachment.name));
        return;
    }
    const std::shared_ptr<FilePlatform> platform =
        m_platform ? m_platform : defaultAttachmentPlatform();
    auto local = [](ChatAttachment a, std::shared_ptr<FilePlatform> p) -> QCoro::Task<> {
        co_await openLocalAttachment(a, *p);
    };
    spawn(local(attachment, platform));
}

void MessageFileAttachment::saveAs() {
    if (m_opening || m_saving) return;
    if (!canSave(m_attachment)) return;
    spawn(runSaveAs(optionalTrimmed(m_attachment.url), m_attachment.name));
}

QCoro::Task<> MessageFileAttachment::runPreview(QString url, QString name) {
    const auto guard = m_session.guard();
    m_opening = true;
    m_progress.reset();
    refresh();
    FileDownloadService* downloads = m_downloads;
    QString message;
    try {
        if (!downloads) throw std::runtime_error("no download service");
        const DownloadProgress onProgress = progressCallback();
        const DownloadedFile result = co_await downloads->preview(url, name, onProgress);
        message =
            result.reused ? QStringLiteral("已从预览缓存打开") : QStringLiteral("文件预览已缓存");
    } catch (...) {
        message = QStringLiteral("文件下载失败，请检查网络后重试");
    }
    if (!guard) co_return;
    m_opening = false;
    m_progress.reset();
    refresh();
    showMessage(message);
}

QCoro::Task<> MessageFileAttachment::runSaveAs(QString url, QString name) {
    const auto guard = m_session.guard();
    m_saving = true;
    m_progress.reset();
    refresh();
    FileDownloadService* downloads = m_downloads;
    QString message;
    try {
        if (!downloads) throw std::runtime_error("no download service");
        const DownloadProgress onProgress = progressCallback();
        const std::optional<DownloadedFile> saved =
            co_await downloads->saveAs(url, name, onProgress);
        if (saved) {
            message =
                QStringLiteral("已另存为：") + FileDownloadService::sanitizeFileName(saved->file);
        }
    } catch (...) {
        message = QStringLiteral("文件保存失败，请检查保存位置后重试");
    }
    if (!guard) co_return;
    m_saving = false;
    m_progress.reset();
    refresh();
    if (!message.isEmpty()) showMessage(message);
}

QSize MessageFileAttachment::sizeHint() const {
    return {cardWidth, std::max(minimumCardHeight, layout()->sizeHint().height())};
}

QSize MessageFileAttachment::minimumSizeHint() const { return sizeHint(); }

void MessageFileAttachment::paintEvent(QPaintEvent*) {
    const AppPalette& palette = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, kCardRadius, kCardRadius);
    painter.setPen(QPen(hasFocus() ? palette.borderStrong : palette.border, 1));
    painter.setBrush(palette.surfaceMuted);
    painter.drawPath(shape);
    m_interaction->paint(painter, shape);
}

void MessageFileAttachment::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    event->accept();
}

void MessageFileAttachment::mouseReleaseEvent(QMouseEvent* event) {
    const bool tap = m_pressed && event->button() == Qt::LeftButton &&
                     rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (tap) open();
}

void MessageFileAttachment::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
        case Qt::Key_Select:
            if (!event->isAutoRepeat()) open();
            event->accept();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

}  // namespace vorlane
