#include "features/chat/presentation/composer/ChatComposer.h"

#include "core/async/Spawn.h"
#include "core/errors/VorlaneError.h"
#include "features/chat/application/ChatController.h"
#include "features/chat/presentation/composer/ChatUploadStrip.h"
#include "features/chat/presentation/composer/ComposerFiles.h"
#include "features/chat/presentation/composer/ComposerIcon.h"
#include "media/VoiceInput.h"
#include "ui/animation/AnimatedValue.h"
#include "ui/animation/MotionPreference.h"
#include "ui/assets/AppAssets.h"
#include "ui/kit/KitInteraction.h"
#include "ui/kit/KitPressable.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/KitText.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/AssetIcon.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/SendFace.h"
#include "ui/widgets/ViewSync.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace vorlane {

namespace {

constexpr int kStripGap = 10;
constexpr int kRowGap = 8;
// Gaps between what is seen: the icons sit inside larger tap areas, whose spare edge counts.
constexpr int kToolGap = 20;
constexpr int kRecordGap = 12;
constexpr int kIconInset = (ComposerIcon::areaSize - ComposerIcon::iconSize) / 2;
constexpr int kDurationSize = 12;
constexpr int kSendSize = 32;
constexpr int kStopMark = 16;
constexpr int kStopInset = 8;
constexpr qreal kBlur = 20;
constexpr qreal kFocusedBlur = 24;
constexpr std::chrono::milliseconds kMessageDuration{3000};

const QString kImageAsset = QStringLiteral("assets/images/original/take_photo.png");
const QString kFileAsset = QStringLiteral("assets/images/original/file.png");
const QString kStopAsset = QStringLiteral("assets/images/original/stop.png");
const QString kVoiceAsset = QStringLiteral("assets/images/original/voice.png");
const QString kCancelAsset = QStringLiteral("assets/images/original/close.png");
const QString kConfirmAsset = QStringLiteral("assets/images/original/ok.png");

QColor mixColor(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// The focus look's easing: cubic Bézier (0.4, 0.0, 0.2, 1.0).
QEasingCurve focusCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
    return curve;
}

// One pass of a running-sum box blur over an 8-bit alpha image, along rows or columns.
void boxBlurPass(QImage& image, int radius, bool horizontal) {
    const int w = image.width();
    const int h = image.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    const int window = 2 * radius + 1;
    std::vector<uchar> line(static_cast<size_t>(length));
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> uchar& {
            return horizontal ? image.scanLine(l)[i] : image.scanLine(i)[l];
        };
        for (int i = 0; i < length; ++i) line[size_t(i)] = at(i);
        int sum = 0;
        for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < length) ? line[size_t(i)] : 0;
        for (int i = 0; i < length; ++i) {
            at(i) = uchar(sum / window);
            const int out = i - radius;
            const int in = i + radius + 1;
            if (out >= 0) sum -= line[size_t(out)];
            if (in < length) sum += line[size_t(in)];
        }
    }
}

// The stop button's face: the stop mark in the background colour on an accent disc.
class StopFace : public QWidget {
public:
    explicit StopFace(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(kSendSize, kSendSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppPalette& p = AppPalette::of(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(p.accent);
        painter.drawEllipse(QRectF(rect()));
        if (m_cache.isNull() || m_cacheColor != p.background.rgba()) {
            m_cache = AssetIcon::render(kStopAsset, QSizeF(kStopMark, kStopMark), p.background,
                                        devicePixelRatioF());
            m_cacheColor = p.background.rgba();
        }
        painter.drawImage(QPointF(kStopInset, kStopInset), m_cache);
    }

private:
    QImage m_cache;
    QRgb m_cacheColor = 0;
};

QCoro::Task<QString> noTranscription() {
    throw StateException(QStringLiteral("No transcription."));
    co_return QString();
}

QCoro::Task<QString> transcribeWith(QPointer<ChatController> controller, QByteArray bytes) {
    if (!controller) co_return QString();
    co_return co_await controller->transcribeAudio(std::move(bytes));
}

}  // namespace

ChatComposerCallbacks chatComposerCallbacks(ChatController& controller) {
    QPointer<ChatController> c(&controller);
    ChatComposerCallbacks callbacks;
    callbacks.onSend = [c](QString text, QList<ChatAttachment> attachments) {
        if (c) c->transcript().send(std::move(text), std::move(attachments));
    };
    callbacks.onStop = [c] {
        if (c) spawn(c->transcript().stop());
    };
    callbacks.onTranscribe = [c](QByteArray bytes) { return transcribeWith(c, std::move(bytes)); };
    return callbacks;
}

// ---- ComposerInput --------------------------------------------------------------------------

ComposerInput::ComposerInput(QWidget* parent) : Themed<QTextEdit>(parent) {
    setObjectName(QStringLiteral("chat-input-field"));
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setPlaceholderText(QStringLiteral("输入您的问题..."));
    const QFont f = tokens::font(fontSize);
    setFont(f);
    document()->setDefaultFont(f);
    document()->setDocumentMargin(0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    setTabChangesFocus(true);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    applyLineHeight();
    syncColors();
    connect(document(), &QTextDocument::contentsChanged, this, &ComposerInput::applyLineHeight);
}

void ComposerInput::applyLineHeight() {
    if (m_formatting) return;
    m_formatting = true;
    // Every block, also those made by a paste or a line break, gets the line box of 1.65.
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        QTextBlockFormat format = b.blockFormat();
        if (format.lineHeightType() == QTextBlockFormat::FixedHeight &&
            qFuzzyCompare(format.lineHeight(), lineBox())) {
            continue;
        }
        format.setLineHeight(lineBox(), QTextBlockFormat::FixedHeight);
        // Joined to the edit that made the block, so that an undo does not stop at it.
        QTextCursor cursor(b);
        cursor.joinPreviousEditBlock();
        cursor.setBlockFormat(format);
        cursor.endEditBlock();
    }
    m_formatting = false;
}

void ComposerInput::themeChanged() { syncColors(); }

void ComposerInput::syncColors() {
    const AppPalette& p = AppPalette::of(this);
    applyTextFieldPalette(this, p.textPrimary, p.textPrimary, p.textMuted);
    viewport()->update();
}

int ComposerInput::lineCount() const {
    // Makes sure the blocks are laid out at the current width.
    document()->documentLayout()->documentSize();
    int lines = 0;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        const QTextLayout* layout = b.layout();
        lines += layout && layout->lineCount() > 0 ? layout->lineCount() : 1;
    }
    return lines;
}

int ComposerInput::visibleLines() const { return std::clamp(lineCount(), 1, maxLines); }

int ComposerInput::preferredHeight() const { return int(std::ceil(visibleLines() * lineBox())); }

void ComposerInput::keyPressEvent(QKeyEvent* event) {
    if (isActivationKey(event)) {
        event->accept();
        Q_EMIT submitRequested();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void ComposerInput::insertFromMimeData(const QMimeData* source) {
    // Plain text only, whatever the clipboard offers.
    if (source && source->hasText()) {
        textCursor().insertText(source->text());
        ensureCursorVisible();
    }
}

void ComposerInput::focusInEvent(QFocusEvent* event) {
    QTextEdit::focusInEvent(event);
    Q_EMIT focusChanged(true);
}

void ComposerInput::focusOutEvent(QFocusEvent* event) {
    QTextEdit::focusOutEvent(event);
    Q_EMIT focusChanged(false);
}

// ---- ChatComposer ---------------------------------------------------------------------------

ChatComposer::ChatComposer(bool isGenerating, ChatComposerCallbacks callbacks, QWidget* parent)
    : Themed<QWidget>(parent),
      m_generating(isGenerating),
      m_callbacks(std::move(callbacks)),
      m_picker(defaultComposerFilePicker()),
      m_strip(
          new ChatUploadStrip([this](const ChatAttachment& a) { removeAttachment(a.id); }, this)),
      m_input(new ComposerInput(this)),
      m_row(new QWidget(this)),
      m_pickImage(new ComposerIcon(kImageAsset, QStringLiteral("拍照"), {}, m_row)),
      m_pickFiles(new ComposerIcon(kFileAsset, QStringLiteral("上传文件"), {}, m_row)),
      m_voiceSlot(new QWidget(m_row)),
      m_recordStart(new ComposerIcon(kVoiceAsset, QStringLiteral("语音输入"), {}, m_voiceSlot)),
      m_recordDuration(new KitText(QStringLiteral("00:00"), kDurationSize, QFont::Normal,
                                   &AppPalette::textSecondary, m_voiceSlot)),
      m_recordCancel(new ComposerIcon(kCancelAsset, QStringLiteral("取消录音"), {}, m_voiceSlot)),
      m_recordConfirm(new ComposerIcon(kConfirmAsset, QStringLiteral("完成录音"), {}, m_voiceSlot)),
      m_voice(nullptr),
      m_send(new InteractiveScale(new SendFace, {}, QStringLiteral("发送"),
                                  InteractiveScale::defaultHoverScale,
                                  InteractiveScale::defaultPressedScale, m_row)),
      m_stop(new InteractiveScale(
          new StopFace,
          [this] {
              if (m_callbacks.onStop) m_callbacks.onStop();
          },
          QStringLiteral("停止生成"), InteractiveScale::defaultHoverScale,
          InteractiveScale::defaultPressedScale, m_row)),
      m_focusLook(new AnimatedValue(0, this)) {
    setObjectName(QStringLiteral("chat-composer"));
    // A message about the composer shows above it, not over its buttons.
    setProperty(MessageBar::keepClearProperty, true);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMaximumWidth(maxBoxWidth + shadowMargins().left() + shadowMargins().right());

    m_pickImage->setObjectName(QStringLiteral("chat-pick-image"));
    m_pickFiles->setObjectName(QStringLiteral("chat-pick-files"));
    m_voiceSlot->setObjectName(QStringLiteral("chat-voice-controls"));
    m_send->setObjectName(QStringLiteral("chat-send"));
    m_stop->setObjectName(QStringLiteral("chat-stop"));
    m_strip->hide();

    auto* row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_pickImage, 0, Qt::AlignVCenter);
    row->addSpacing(kToolGap - 2 * kIconInset);
    row->addWidget(m_pickFiles, 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_recordStart->setObjectName(QStringLiteral("chat-record-start"));
    m_recordDuration->setObjectName(QStringLiteral("chat-record-duration"));
    m_recordCancel->setObjectName(QStringLiteral("chat-record-cancel"));
    m_recordConfirm->setObjectName(QStringLiteral("chat-record-confirm"));
    auto* voice = new QHBoxLayout(m_voiceSlot);
    // The send button's picture fills its box: only the voice icon's spare edge counts there.
    voice->setContentsMargins(0, 0, kToolGap - kIconInset, 0);
    voice->setSpacing(0);
    voice->addWidget(m_recordStart, 0, Qt::AlignVCenter);
    voice->addWidget(m_recordDuration, 0, Qt::AlignVCenter);
    voice->addSpacing(kRecordGap - kIconInset);
    voice->addWidget(m_recordCancel, 0, Qt::AlignVCenter);
    voice->addSpacing(kRecordGap - 2 * kIconInset);
    voice->addWidget(m_recordConfirm, 0, Qt::AlignVCenter);
    row->addWidget(m_voiceSlot, 0, Qt::AlignVCenter);

    VoiceInput::Options voiceOptions;
    voiceOptions.filePrefix = QStringLiteral("voice_");
    voiceOptions.startRefused = [this] { return m_generating; };
    // Each confirm takes its own copy of the callback, so a later setCallbacks keeps it valid.
    voiceOptions.transcribe = [this](QByteArray bytes) -> QCoro::Task<QString> {
        const auto transcribe = m_callbacks.onTranscribe;
        if (!transcribe) return noTranscription();
        return transcribe(std::move(bytes));
    };
    voiceOptions.showMessage = [this](const QString& text) { showPickMessage(text); };
    voiceOptions.text = [this] { return m_input->text(); };
    voiceOptions.setText = [this](const QString& text) { setTextFromVoice(text); };
    m_voice = new VoiceInput(std::move(voiceOptions), this);
    connect(m_voice, &VoiceInput::changed, this, &ChatComposer::rebuild);

    row->addWidget(m_send, 0, Qt::AlignVCenter);
    row->addWidget(m_stop, 0, Qt::AlignVCenter);

    connect(m_input, &ComposerInput::submitRequested, this, &ChatComposer::submit);
    connect(m_input, &ComposerInput::focusChanged, this, &ChatComposer::onFocusChanged);
    connect(m_input, &QTextEdit::textChanged, this, &ChatComposer::rebuild);
    connect(m_focusLook, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
    setFocusProxy(m_input);
    rebuild();
}

ChatComposer::~ChatComposer() {
    m_session.end();
    // ~QWidget clears the focus after this class's members are gone: the input's focus-out must
    // not reach them.
    QObject::disconnect(m_input, nullptr, this, nullptr);
    // The recording goes before the widgets it would update.
    QObject::disconnect(m_voice, nullptr, this, nullptr);
    m_voice->dispose();
}

void ChatComposer::setGenerating(bool isGenerating) {
    if (isGenerating == m_generating) return;
    m_generating = isGenerating;
    rebuild();
}

void ChatComposer::setCallbacks(ChatComposerCallbacks callbacks) {
    m_callbacks = std::move(callbacks);
}

void ChatComposer::follow(ChatController& controller) {
    setCallbacks(chatComposerCallbacks(controller));
    QObject::disconnect(m_followed);
    QPointer<ChatController> c(&controller);
    auto sync = std::make_shared<ViewSync>(this, [this, c] {
        if (c) setGenerating(c->transcript().isGenerating());
    });
    m_followed =
        connect(&controller, &ChatController::changed, this, [sync] { sync->markDirty(); });
    setGenerating(controller.transcript().isGenerating());
}

void ChatComposer::setFilePicker(std::shared_ptr<ComposerFilePicker> picker) {
    m_picker = picker ? std::move(picker) : defaultComposerFilePicker();
}

void ChatComposer::setFilePlatform(std::shared_ptr<FilePlatform> platform) {
    m_platform = std::move(platform);
    m_strip->setFilePlatform(m_platform);
}

QString ChatComposer::text() const { return m_input->text(); }

int ChatComposer::imageCount() const {
    return int(std::count_if(m_attachments.cbegin(), m_attachments.cend(),
                             [](const auto& a) { return a.kind == ChatAttachmentKind::image; }));
}

bool ChatComposer::canSend() const {
    return (!m_input->text().trimmed().isEmpty() || !m_attachments.isEmpty()) && !m_generating;
}

double ChatComposer::focusLook() const { return m_focusLook->value(); }

void ChatComposer::submit() {
    if (!canSend()) return;
    const QString text = m_input->text();
    const QList<ChatAttachment> attachments = m_attachments;
    m_input->clear();
    m_attachments.clear();
    rebuild();
    if (m_callbacks.onSend) {
        const auto onSend = m_callbacks.onSend;
        onSend(text, attachments);
    }
}

QCoro::Task<> ChatComposer::pickImage() {
    if (m_generating) co_return;
    const auto guard = m_session.guard();
    const std::shared_ptr<ComposerFilePicker> picker = m_picker;
    const std::optional<QString> path = co_await picker->pickImage(window());
    if (!guard) co_return;
    if (path) addFiles({*path});
}

QCoro::Task<> ChatComposer::pickFiles() {
    if (m_generating) co_return;
    const auto guard = m_session.guard();
    const std::shared_ptr<ComposerFilePicker> picker = m_picker;
    const QStringList paths = co_await picker->pickFiles(window());
    if (!guard) co_return;
    if (!paths.isEmpty()) addFiles(paths);
}

void ChatComposer::addFiles(const QStringList& paths) {
    int images = imageCount();
    bool overflow = false;
    QList<ChatAttachment> picked;
    for (const QString& path : paths) {
        const bool image = isImageName(path);
        if (image && images >= maxImages) {
            overflow = true;
            continue;
        }
        std::optional<QByteArray> bytes = m_picker->readFile(path);
        if (!bytes) {
            showPickMessage(QStringLiteral("无法读取所选文件"));
            continue;
        }
        picked.append(pickedAttachment(path, std::move(*bytes), m_attachmentSeed++));
        if (image) ++images;
    }
    if (!picked.isEmpty()) {
        m_attachments.append(picked);
        rebuild();
    }
    if (overflow) showPickMessage(QStringLiteral("最多只能选取 10 张图片"));
}

void ChatComposer::removeAttachment(const QString& id) {
    const auto removed = m_attachments.removeIf([&id](const auto& a) { return a.id == id; });
    if (removed > 0) rebuild();
}

void ChatComposer::showPickMessage(const QString& text) {
    MessageBar::show(this, text, kMessageDuration, MessageBar::Mode::queue);
}

void ChatComposer::setTextFromVoice(const QString& text) {
    m_input->setPlainText(text);
    QTextCursor end = m_input->textCursor();
    end.movePosition(QTextCursor::End);
    m_input->setTextCursor(end);
    m_input->setFocus(Qt::OtherFocusReason);
}

void ChatComposer::onFocusChanged(bool focused) {
    if (focused == m_focused) return;
    m_focused = focused;
    const double target = focused ? 1.0 : 0.0;
    if (!isVisible() || MotionPreference::current().animationsDisabled()) {
        m_focusLook->setValue(target);
    } else {
        m_focusLook->animateTo(target, focusMs, focusCurve());
    }
    rebuild();
}

void ChatComposer::rebuild() {
    const bool send = canSend();
    using Action = std::function<void()>;
    m_pickImage->setOnTap(m_generating ? Action() : Action([this] { spawn(pickImage()); }));
    m_pickFiles->setOnTap(m_generating ? Action() : Action([this] { spawn(pickFiles()); }));
    const bool recording = m_voice->isRecording();
    const bool transcribing = m_voice->isTranscribing();
    m_recordStart->setVisible(!recording);
    m_recordStart->setToolTip(transcribing ? QStringLiteral("正在识别")
                                           : QStringLiteral("语音输入"));
    m_recordStart->setOnTap(
        m_generating || transcribing ? Action() : Action([this] { spawn(m_voice->startVoice()); }));
    m_recordDuration->setVisible(recording);
    m_recordDuration->setText(m_voice->recordDurationLabel());
    m_recordCancel->setVisible(recording);
    m_recordCancel->setOnTap(Action([this] { spawn(m_voice->cancelVoice()); }));
    m_recordConfirm->setVisible(recording);
    m_recordConfirm->setOnTap(Action([this] { spawn(m_voice->confirmVoice()); }));
    // The gaps between the recording controls take room only while they show.
    if (auto* voice = static_cast<QHBoxLayout*>(m_voiceSlot->layout())) {
        int gap = 0;
        for (int i = 0; i < voice->count(); ++i) {
            QSpacerItem* spacer = voice->itemAt(i)->spacerItem();
            if (!spacer) continue;
            const int width = !recording   ? 0
                              : gap++ == 0 ? kRecordGap - kIconInset
                                           : kRecordGap - 2 * kIconInset;
            if (spacer->sizeHint().width() != width) {
                spacer->changeSize(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
                voice->invalidate();
            }
        }
    }
    m_send->setVisible(!m_generating);
    m_stop->setVisible(m_generating);
    static_cast<SendFace*>(m_send->child())->setActive(send);
    if (send != m_send->isInteractive()) {
        m_send->setOnTap(send ? Action([this] { submit(); }) : Action());
    }
    m_strip->setAttachments(m_attachments);
    m_strip->setVisible(!m_attachments.isEmpty());
    relayout();
    Q_EMIT rebuilt();
}

QSize ChatComposer::sizeHint() const {
    const QMargins s = shadowMargins();
    return {maxBoxWidth + s.left() + s.right(), m_boxHeight + s.top() + s.bottom()};
}

QSize ChatComposer::minimumSizeHint() const {
    const QMargins s = shadowMargins();
    return {200 + s.left() + s.right(), m_boxHeight + s.top() + s.bottom()};
}

QRect ChatComposer::boxRect() const {
    const QMargins s = shadowMargins();
    return QRect(s.left(), s.top(), std::max(0, width() - s.left() - s.right()), m_boxHeight);
}

void ChatComposer::relayout() {
    const QMargins in = innerMargins();
    const int strip = m_attachments.isEmpty() ? 0 : ChatUploadStrip::stripHeight + kStripGap;
    const int fixed = in.top() + in.bottom() + strip + kRowGap + rowHeight;
    const QRect box = boxRect();
    const int innerWidth = std::max(0, box.width() - in.left() - in.right());
    // The input's lines at the width it will have.
    if (m_input->width() != innerWidth) m_input->resize(innerWidth, m_input->height());
    const int wanted = fixed + m_input->preferredHeight();
    const int height = std::clamp(wanted, minBoxHeight, maxBoxHeight);
    if (height != m_boxHeight) {
        m_boxHeight = height;
        const QMargins s = shadowMargins();
        setFixedHeight(height + s.top() + s.bottom());
        updateGeometry();
    }
    const QRect inner = boxRect().marginsRemoved(in);
    int y = inner.top();
    if (strip > 0) {
        m_strip->setGeometry(inner.left(), y, inner.width(), ChatUploadStrip::stripHeight);
        y += strip;
    }
    const int rowTop = inner.bottom() + 1 - rowHeight;
    m_input->setGeometry(inner.left(), y, inner.width(), std::max(0, rowTop - kRowGap - y));
    m_row->setGeometry(inner.left(), rowTop, inner.width(), rowHeight);
    update();
}

void ChatComposer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

const QImage& ChatComposer::shadowImage(QSize box, qreal blur) {
    const qreal ratio = devicePixelRatioF();
    if (box == m_shadowBox && qFuzzyCompare(blur, m_shadowBlur) &&
        qFuzzyCompare(ratio, m_shadowRatio)) {
        return m_shadow;
    }
    m_shadowBox = box;
    m_shadowBlur = blur;
    m_shadowRatio = ratio;
    // A blur radius as sigma (radius / sqrt(3) + 0.5), three box passes of about 2 sigma.
    const qreal sigma = blur * 0.57735 + 0.5;
    const int extent = int(std::ceil(3 * sigma));
    const int radius = std::max(1, int(std::round(sigma * ratio)));
    const QSize size = QSize(box.width() + 2 * extent, box.height() + 2 * extent) * ratio;
    QImage alpha(size, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter painter(&alpha);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        // Spread 1.
        painter.drawRoundedRect(QRectF(extent - 1, extent - 1, box.width() + 2, box.height() + 2),
                                cornerRadius + 1, cornerRadius + 1);
    }
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurPass(alpha, radius, true);
        boxBlurPass(alpha, radius, false);
    }
    QImage shadow(size, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    {
        QPainter painter(&shadow);
        painter.drawImage(0, 0, alpha);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(shadow.rect(), QColor(0, 0, 0, 0x0A));
    }
    shadow.setDevicePixelRatio(ratio);
    m_shadow = shadow;
    return m_shadow;
}

void ChatComposer::paintEvent(QPaintEvent*) {
    const QRect box = boxRect();
    if (box.isEmpty()) return;
    const AppPalette& p = AppPalette::of(this);
    const double look = std::clamp(m_focusLook->value(), 0.0, 1.0);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const qreal blur = kBlur + (kFocusedBlur - kBlur) * look;
    const QImage& shadow = shadowImage(box.size(), blur);
    const qreal sigma = blur * 0.57735 + 0.5;
    const int extent = int(std::ceil(3 * sigma));
    painter.drawImage(QPointF(box.left() - extent, box.top() - extent + 4), shadow);

    QPainterPath shape;
    shape.addRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(shape, composite(p.background, faded(p.surface, 0.4)));
    painter.strokePath(shape, QPen(mixColor(p.border, p.borderStrong, look), 1));
}

}  // namespace vorlane
