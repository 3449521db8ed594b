/*
 * Shows a file attached to a message as a clickable card and runs its preview, save and retry
 * actions. State flows one way: setters and transfers change members, then refresh() derives the
 * texts, colours and the widget at the card's right end from them. A click either reports a
 * generating file, retries a failed one, previews through the download service, or opens a local
 * path. Transfers are coroutines that set a busy flag, which blocks further actions until they
 * finish. The card may disappear while one is suspended, so a session guard is tested before
 * members are touched again.
 */
#include "features/chat/presentation/MessageFileAttachment.h"

#include "core/async/Spawn.h"
#include "core/text/Text.h"
#include "features/chat/presentation/AttachmentIcon.h"
#include "ui/files/SystemFilePlatform.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitInteraction.h"
#include "ui/kit/KitSpinner.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/ElidedText.h"
#include "ui/widgets/MessageBar.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <utility>

namespace vorlane {

namespace {

const QColor kFileFailedRed = QColor::fromRgba(0xFFE94B4B);
constexpr qreal kFileCardRadius = 10;
constexpr int kRingSize = 18;
constexpr qreal kRingStroke = 2;
constexpr int kFileMarkSize = 20;
constexpr int kSaveButtonSize = 30;

QString optionalTrimmed(const std::optional<QString>& value) {
    return value ? text::trim(*value) : QString();
}

}  // namespace

// The ring of a running transfer: the received fraction as an arc, or a turning spinner while
// the fraction is unknown.
class TransferRing : public Themed<QWidget> {
public:
    explicit TransferRing(QWidget* parent)
        : Themed<QWidget>(parent),
          m_spinner(new KitSpinner(kRingSize, kRingStroke, &AppPalette::accent, this)) {
        setFixedSize(kRingSize, kRingSize);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("chat-attachment-progress"));
    }

    void setValue(std::optional<double> value) {
        m_value = value;
        // The spinner is a child that covers the ring, so it must be hidden for the arc drawn in
        // paintEvent() to be seen.
        m_spinner->setVisible(!value);
        update();
    }
    std::optional<double> value() const { return m_value; }
    // isVisible() also depends on the parents, so this is false while the ring itself is hidden,
    // even if the fraction is unknown.
    bool turning() const { return m_spinner->isVisible(); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_value) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen is centred on its path, so half the stroke is taken off each side to keep the ring
        // from being clipped at the widget's edge.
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

// Opens a local file with the system. For a file classed as executable it opens the containing
// folder instead, so a click on the card does not run the program. An empty path does nothing.
QCoro::Task<> openLocalAttachment(const ChatAttachment& attachment, FilePlatform& platform) {
    const QString path = attachment.path;
    if (path.isEmpty()) co_return;
    const QString target =
        FileDownloadService::isExecutableKind(path) ? QFileInfo(path).absolutePath() : path;
    platform.openWithSystem(target);
    co_return;
}

std::shared_ptr<FilePlatform> defaultAttachmentPlatform() {
    // Created on first use and then shared by the cards that have no platform of their own.
    static const std::shared_ptr<FilePlatform> platform = std::make_shared<SystemFilePlatform>();
    return platform;
}

// Builds the fixed parts of the card: icon, name above status, and an empty holder at the end that
// refresh() fills. The refresh comes last because it needs the labels and the holder's layout to
// exist.
MessageFileAttachment::MessageFileAttachment(const ChatAttachment& attachment,
                                             FileDownloadService* downloads,
                                             RetryExport onRetryExport, QWidget* parent)
    : KitPressable(parent),
      m_attachment(attachment),
      m_downloads(downloads),
      m_onRetryExport(std::move(onRetryExport)),
      m_icon(new AttachmentIcon(attachment, this)),
      m_name(new ElidedText(QString(), 12, 1, QFont::Normal, &AppPalette::textPrimary, this)),
      m_status(new ElidedText(QString(), 11, 1, QFont::Normal, &AppPalette::textMuted, this)),
      m_end(new QWidget(this)) {
    setObjectName(QStringLiteral("chat-attachment-file-") + attachment.id);
    // A card laid out like a panel, not a push button.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFixedWidth(cardWidth);
    setMinimumHeight(minimumCardHeight);
    setRadius(kFileCardRadius);
    for (ElidedText* line : {m_name, m_status})
        line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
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
    connect(this, &QAbstractButton::clicked, this, &MessageFileAttachment::open);
    refresh();
}

MessageFileAttachment::~MessageFileAttachment() = default;

void MessageFileAttachment::setAttachment(const ChatAttachment& attachment) {
    // Equal data is skipped, so repeated updates of a message do not rebuild the card's state.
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

// Saving needs a ready file and an address that is not blank; an address of spaces alone counts as
// missing.
bool MessageFileAttachment::canSave(const ChatAttachment& attachment) {
    return attachment.ready() && !optionalTrimmed(attachment.url).isEmpty();
}

QString MessageFileAttachment::statusLabel(const ChatAttachment& attachment) {
    if (attachment.generating()) return QStringLiteral("正在生成 · 完成后自动更新");
    if (attachment.failed()) return QStringLiteral("生成失败 · 点击重试");
    const bool save = canSave(attachment);
    const QString hint =
        save ? QStringLiteral("点击卡片预览 · 右侧另存为") : QStringLiteral("点击预览");
    // A size of zero or less is treated as unknown and left out, leaving only the hint.
    if (attachment.fileSize <= 0) return hint;
    constexpr qint64 mega = 1048576;
    const QString size =
        attachment.fileSize < mega
            ? QString::number(double(attachment.fileSize) / 1024.0, 'f', 1) + QStringLiteral(" KB")
            : QString::number(double(attachment.fileSize) / double(mega), 'f', 1) +
                  QStringLiteral(" MB");
    return size + QStringLiteral(" · ") + hint;
}

// Returns the widget for one state of the card's end, creating it on first use and keeping it for
// later. A card that never transfers or fails therefore never builds those widgets. The holder
// owns them, and refresh() decides which one is visible.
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
                m_failedMark = KitGlyph::asset(QStringLiteral("assets/images/original/refresh.png"),
                                               kFileMarkSize, kFileFailedRed, m_end);
                m_failedMark->setObjectName(QStringLiteral("chat-attachment-failed"));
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
                m_previewMark =
                    new KitGlyph(KitGlyph::eye, kFileMarkSize, &AppPalette::iconMuted, m_idle);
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

// Brings the whole card in line with its members and may be called at any time. Code that changes
// the attachment or a busy flag must call it afterwards, as nothing here watches them.
void MessageFileAttachment::refresh() {
    m_icon->setAttachment(m_attachment);
    m_name->setText(m_attachment.name);
    m_status->setText(statusLabel(m_attachment));
    if (m_attachment.failed()) {
        m_status->setFixedColor(kFileFailedRed);
    } else {
        // Returns the line to the theme colour; without this, a card that recovers from a failure
        // would keep the fixed red.
        m_status->setRole(&AppPalette::textMuted);
    }
    setAccessibleName(m_attachment.name);
    // Read back from the status line, so it has to come after the text is set above.
    setAccessibleDescription(m_status->text());

    EndPart part = EndPart::idle;
    // A running transfer outranks the attachment's own state, so an update that arrives during a
    // download does not take the ring away.
    if (m_opening || m_saving) {
        part = EndPart::transfer;
    } else if (m_attachment.failed()) {
        part = EndPart::failed;
    } else if (m_attachment.generating()) {
        part = EndPart::generating;
    }
    // Must run before the loop below, because it may create the very member that the list reads.
    QWidget* shown = endWidget(part);
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_ring, m_failedMark, m_generatingRing, m_idle}) {
        // Parts that were never created are null and are skipped. The others are hidden before the
        // chosen one is shown, so two parts do not take up space side by side.
        if (w && w != shown) w->hide();
    }
    if (shown) shown->show();
    m_endPart = part;
    // Passes on the current fraction, since a ring created just now has none yet.
    if (m_ring) m_ring->setValue(m_progress);

    if (part == EndPart::idle) {
        const bool save = canSave(m_attachment);
        // Created only once saving is possible, and only in this branch, because its parent m_idle
        // exists only after the idle part has been requested.
        if (save && !m_saveButton) {
            m_saveButton = new KitIconButton(QStringLiteral("assets/images/original/download.png"),
                                             kFileMarkSize, kSaveButtonSize, m_idle);
            m_saveButton->setToolTip(QStringLiteral("下载/另存为"));
            m_saveButton->setAccessibleName(QStringLiteral("下载/另存为"));
            connect(m_saveButton, &QAbstractButton::clicked, this, [this] { saveAs(); });
            auto* idle = static_cast<QHBoxLayout*>(m_idle->layout());
            idle->addSpacing(4);
            idle->addWidget(m_saveButton, 0, Qt::AlignVCenter);
        }
        if (m_saveButton) {
            // Set again on each idle refresh, since setAttachment() may have brought an attachment
            // with a different id.
            m_saveButton->setObjectName(QStringLiteral("chat-attachment-save-as-") +
                                        m_attachment.id);
            m_saveButton->setVisible(save);
        }
    }
    update();
}

void MessageFileAttachment::setProgress(qint64 received, std::optional<qint64> total) {
    // A missing or zero total gives no fraction, which avoids a division by zero and makes the
    // ring spin. 512 of 2048 bytes gives 0.25, and receiving more than the total stays at 1.
    if (total && *total != 0) {
        m_progress = std::clamp(double(received) / double(*total), 0.0, 1.0);
    } else {
        m_progress.reset();
    }
    if (m_ring) m_ring->setValue(m_progress);
}

// Builds a callback that the download service can hold longer than the card lives. It checks both
// the widget pointer and the session guard before each update and otherwise drops the report.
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

// Decides what a click does, in a fixed order: busy cards ignore it, generating and failed files
// are answered with a message or a retry, a download address leads to a preview, and only a card
// without an address tries its local path.
void MessageFileAttachment::open() {
    if (m_opening || m_saving) return;
    // A copy, so the values stay the same if a callback or message below leads to setAttachment().
    const ChatAttachment attachment = m_attachment;
    if (attachment.generating()) {
        showMessage(QStringLiteral("文件正在生成，完成后会自动更新"));
        return;
    }
    if (attachment.failed()) {
        const QString exportId = optionalTrimmed(attachment.exportId);
        if (!exportId.isEmpty() && m_onRetryExport) {
            // Copied before the call because the callback may lead to setOnRetryExport(), which
            // would replace the function while it runs.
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
        spawn(runTransfer(Transfer::preview, url, attachment.name));
        return;
    }
    const std::shared_ptr<FilePlatform> platform =
        m_platform ? m_platform : defaultAttachmentPlatform();
    // The lambda captures nothing on purpose. Captures live in the closure, which is gone when
    // open() returns, while by-value parameters are stored in the coroutine frame. They therefore
    // outlive the references that openLocalAttachment() takes.
    auto local = [](ChatAttachment a, std::shared_ptr<FilePlatform> p) -> QCoro::Task<> {
        co_await openLocalAttachment(a, *p);
    };
    spawn(local(attachment, platform));
}

void MessageFileAttachment::saveAs() {
    // One transfer at a time: preview and save share m_progress and the ring, so a second one
    // would mix its reports into the first.
    if (m_opening || m_saving) return;
    if (!canSave(m_attachment)) return;
    spawn(runTransfer(Transfer::saveAs, optionalTrimmed(m_attachment.url), m_attachment.name));
}

// Runs one preview or save from start to finish: mark busy, show the ring, await the service, then
// restore the card and report the outcome. The address and name are taken by value because the
// caller's temporaries are gone once the coroutine suspends.
QCoro::Task<> MessageFileAttachment::runTransfer(Transfer kind, QString url, QString name) {
    const auto guard = m_session.guard();
    const bool saving = kind == Transfer::saveAs;
    // Refers to a member of the card, so it may only be used after the guard check once the await
    // has returned.
    bool& busy = saving ? m_saving : m_opening;
    busy = true;
    m_progress.reset();
    refresh();
    // A local copy, so setDownloads() during a transfer affects only the next one.
    FileDownloadService* downloads = m_downloads;
    QString message;
    try {
        // Thrown inside the try so that a missing service ends in the same failure message and
        // cleanup as a failed download.
        if (!downloads) throw std::runtime_error("no download service");
        const DownloadProgress onProgress = progressCallback();
        if (saving) {
            const std::optional<DownloadedFile> saved =
                co_await downloads->saveAs(url, name, onProgress);
            // An empty result is not an error: the message stays empty and the card returns to its
            // normal state without a notice.
            if (saved) {
                message = QStringLiteral("已另存为：") +
                          FileDownloadService::sanitizeFileName(saved->file);
            }
        } else {
            const DownloadedFile result = co_await downloads->preview(url, name, onProgress);
            message = result.reused ? QStringLiteral("已从预览缓存打开")
                                    : QStringLiteral("文件预览已缓存");
        }
    } catch (...) {
        message = saving ? QStringLiteral("文件保存失败，请检查保存位置后重试")
                         : QStringLiteral("文件下载失败，请检查网络后重试");
    }
    // The card may have been destroyed during the await. Up to this point only locals have been
    // used, and from here on members are touched.
    if (!guard) co_return;
    // Cleared before refresh(), which would otherwise choose the transfer ring again.
    busy = false;
    m_progress.reset();
    refresh();
    if (!message.isEmpty()) showMessage(message);
}

QSize MessageFileAttachment::sizeHint() const {
    // The width is constant, while the height grows beyond the minimum if the two text lines need
    // more room, for instance with a larger font.
    return {cardWidth, std::max(minimumCardHeight, layout()->sizeHint().height())};
}

QSize MessageFileAttachment::minimumSizeHint() const { return sizeHint(); }

void MessageFileAttachment::paintBackground(QPainter& painter, const KitControlState& state) {
    const AppPalette& palette = AppPalette::of(this);
    const qreal r = radius();
    QPainterPath shape;
    // The half-pixel inset keeps the 1 px outline sharp and within the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    painter.setPen(QPen(state.focused ? palette.borderStrong : palette.border, 1));
    painter.setBrush(palette.surfaceMuted);
    painter.drawPath(shape);
}

// Left empty because the icon, texts and end part are child widgets that paint themselves.
void MessageFileAttachment::paintContent(QPainter&, const KitControlState&) {}

}  // namespace vorlane
