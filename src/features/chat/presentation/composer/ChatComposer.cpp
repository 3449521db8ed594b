/*
 * Holds the unsent question, its text and pending attachments, and hands it on through replaceable
 * callbacks. User input, the recorder and the owner's generating flag all end in rebuild(), which
 * derives the state of each control from the members, so no control is updated piecemeal. File
 * dialogs run as coroutines that may outlast the composer; a session guard taken before the wait
 * tells them whether they may still touch it. follow() ties the composer to a controller, which is
 * held weakly throughout.
 */
#include "features/chat/presentation/composer/ChatComposer.h"

#include "core/async/Spawn.h"
#include "core/errors/VorlaneError.h"
#include "features/chat/application/ChatController.h"
#include "features/chat/presentation/composer/ChatUploadStrip.h"
#include "features/chat/presentation/composer/ComposerFiles.h"
#include "features/chat/presentation/composer/ComposerIcon.h"
#include "media/VoiceInput.h"
#include "ui/kit/KitText.h"
#include "ui/theme/AppPalette.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/SendFace.h"
#include "ui/widgets/ViewSync.h"

#include <QHBoxLayout>
#include <QPointer>

#include <algorithm>
#include <chrono>

namespace vorlane {

namespace {

constexpr int kFontSize = 13;
constexpr qreal kLineHeight = 1.65;
constexpr int kMaxLines = 5;
constexpr int kStripGap = 10;
constexpr int kRowGap = 8;
// Gaps between what is seen: the icons sit inside larger tap areas, whose spare edge counts.
constexpr int kToolGap = 20;
constexpr int kRecordGap = 12;
// The empty edge on one side of an icon. It comes off a gap once for each icon bordering that gap,
// so the visible distance stays as named.
constexpr int kIconInset = (ComposerIcon::areaSize - ComposerIcon::iconSize) / 2;
constexpr int kDurationSize = 12;
constexpr std::chrono::milliseconds kMessageDuration{3000};

const QString kImageAsset = QStringLiteral("assets/images/original/take_photo.png");
const QString kFileAsset = QStringLiteral("assets/images/original/file.png");
const QString kVoiceAsset = QStringLiteral("assets/images/original/voice.png");
const QString kCancelAsset = QStringLiteral("assets/images/original/close.png");
const QString kConfirmAsset = QStringLiteral("assets/images/original/ok.png");

// The co_return is never reached, but it makes this a coroutine: the exception is then kept in the
// task and reaches whoever awaits it, not the caller that creates the task.
QCoro::Task<QString> noTranscription() {
    throw StateException(QStringLiteral("No transcription."));
    co_return QString();
}

// A free function with parameters by value, because a coroutine keeps its parameters but not the
// captures of a lambda that started it. A controller that is already gone yields empty text.
QCoro::Task<QString> transcribeWith(QPointer<ChatController> controller, QByteArray bytes) {
    if (!controller) co_return QString();
    co_return co_await controller->transcribeAudio(std::move(bytes));
}

KitComposer::Setup chatSetup() {
    KitComposer::Setup setup;
    setup.box.fill = KitComposerBoxLook::Fill::glass;
    setup.box.radius = ChatComposer::cornerRadius;
    setup.box.borderFollowsFocus = true;
    setup.box.focusMs = ChatComposer::focusMs;
    setup.box.shadowBlur = 20;
    setup.box.focusedShadowBlur = 24;
    // The size hints and the maximum width add these same margins, so the box and the widget
    // around it agree only while all of them use shadowMargins().
    setup.box.margins = ChatComposer::shadowMargins();
    setup.inner = ChatComposer::innerMargins();
    setup.topGap = kStripGap;
    setup.textGap = kRowGap;
    setup.toolbarHeight = ChatComposer::rowHeight;
    setup.minBoxHeight = ChatComposer::minBoxHeight;
    setup.maxBoxHeight = ChatComposer::maxBoxHeight;
    setup.sendTooltip = QStringLiteral("发送");
    return setup;
}

KitSpacedTextArea* chatInput() {
    auto* input = new KitSpacedTextArea(kFontSize, kLineHeight, kMaxLines);
    input->setObjectName(QStringLiteral("chat-input-field"));
    input->setPlaceholderText(QStringLiteral("输入您的问题..."));
    return input;
}

}  // namespace

// The callbacks hold the controller weakly and may outlive it: sending and stopping then do
// nothing.
ChatComposerCallbacks chatComposerCallbacks(ChatController& controller) {
    QPointer<ChatController> c(&controller);
    ChatComposerCallbacks callbacks;
    callbacks.onSend = [c](QString text, QList<ChatAttachment> attachments) {
        if (c) c->transcript().send(std::move(text), std::move(attachments));
    };
    callbacks.onStop = [c] {
        // The stop runs on its own; the button does not wait for it.
        if (c) spawn(c->transcript().stop());
    };
    callbacks.onTranscribe = [c](QByteArray bytes) { return transcribeWith(c, std::move(bytes)); };
    return callbacks;
}

// ---- ChatComposer ---------------------------------------------------------------------------

ChatComposer::ChatComposer(bool isGenerating, ChatComposerCallbacks callbacks, QWidget* parent)
    : ChatComposer(isGenerating, std::move(callbacks), chatInput(), parent) {}

// The base class needs the input during its own construction, before any member exists. Passing it
// through this private constructor lets the same pointer reach both the base and m_input.
ChatComposer::ChatComposer(bool isGenerating, ChatComposerCallbacks callbacks,
                           KitSpacedTextArea* input, QWidget* parent)
    : KitComposer(chatSetup(), input, parent),
      m_generating(isGenerating),
      m_callbacks(std::move(callbacks)),
      m_picker(defaultComposerFilePicker()),
      m_input(input),
      m_strip(
          new ChatUploadStrip([this](const ChatAttachment& a) { removeAttachment(a.id); }, this)),
      m_pickImage(new ComposerIcon(kImageAsset, QStringLiteral("拍照"), {}, toolbar())),
      m_pickFiles(new ComposerIcon(kFileAsset, QStringLiteral("上传文件"), {}, toolbar())),
      m_voice(nullptr),
      m_stop(new InteractiveScale(
          new SendFace(SendFace::Look::stop),
          [this] {
              // Looked up at the click, so callbacks set later apply without touching the button.
              if (m_callbacks.onStop) m_callbacks.onStop();
          },
          QStringLiteral("停止生成"), InteractiveScale::defaultHoverScale,
          InteractiveScale::defaultPressedScale, toolbar())) {
    setObjectName(QStringLiteral("chat-composer"));
    // A message about the composer shows above it, not over its buttons.
    setProperty(MessageBar::keepClearProperty, true);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // 744 for the box plus 20 on either side for the shadow makes 784.
    setMaximumWidth(maxBoxWidth + shadowMargins().left() + shadowMargins().right());

    m_pickImage->setObjectName(QStringLiteral("chat-pick-image"));
    m_pickFiles->setObjectName(QStringLiteral("chat-pick-files"));
    sendButton()->setObjectName(QStringLiteral("chat-send"));
    m_stop->setObjectName(QStringLiteral("chat-stop"));
    m_strip->hide();
    setTopSlot(m_strip);

    leftSlot()->addWidget(m_pickImage, 0, Qt::AlignVCenter);
    // Both neighbours are icons, so two edges come off the gap.
    leftSlot()->addSpacing(kToolGap - 2 * kIconInset);
    leftSlot()->addWidget(m_pickFiles, 0, Qt::AlignVCenter);
    endSlot()->addWidget(m_stop, 0, Qt::AlignVCenter);

    KitComposerVoiceRow::Parts parts;
    parts.start = new ComposerIcon(kVoiceAsset, QStringLiteral("语音输入"), {});
    parts.duration = new KitText(QStringLiteral("00:00"), kDurationSize, QFont::Normal,
                                 &AppPalette::textSecondary);
    parts.cancel = new ComposerIcon(kCancelAsset, QStringLiteral("取消录音"), {});
    parts.confirm = new ComposerIcon(kConfirmAsset, QStringLiteral("完成录音"), {});
    parts.start->setObjectName(QStringLiteral("chat-record-start"));
    parts.duration->setObjectName(QStringLiteral("chat-record-duration"));
    parts.cancel->setObjectName(QStringLiteral("chat-record-cancel"));
    parts.confirm->setObjectName(QStringLiteral("chat-record-confirm"));
    // The send button's picture fills its box: only the voice icon's spare edge counts there.
    KitComposerVoiceRow* row = addVoiceRow(
        parts, {kRecordGap - kIconInset, kRecordGap - 2 * kIconInset, kToolGap - kIconInset});
    row->setObjectName(QStringLiteral("chat-voice-controls"));
    // A composer icon without an action looks the same and ignores taps.
    row->setEnabler([](QAbstractButton* button, bool usable) {
        // The cast holds because the start, cancel and confirm buttons given to the row are all
        // ComposerIcon.
        static_cast<ComposerIcon*>(button)->setOnTap(usable ? std::function<void()>([] {})
                                                            : std::function<void()>());
    });

    VoiceInput::Options voiceOptions;
    voiceOptions.filePrefix = QStringLiteral("voice_");
    // Asked at each attempt, so it follows the current state, not the one at construction.
    voiceOptions.startRefused = [this] { return m_generating; };
    // Each confirm takes its own copy of the callback, so a later setCallbacks keeps it valid.
    voiceOptions.transcribe = [this](QByteArray bytes) -> QCoro::Task<QString> {
        const auto transcribe = m_callbacks.onTranscribe;
        // Without a callback the recording ends in a failed task, which stays distinct from a
        // transcription that came back empty.
        if (!transcribe) return noTranscription();
        return transcribe(std::move(bytes));
    };
    voiceOptions.showMessage = [this](const QString& text) { showPickMessage(text); };
    voiceOptions.text = [this] { return text(); };
    voiceOptions.setText = [this](const QString& text) { setTextAtEnd(text); };
    m_voice = new VoiceInput(std::move(voiceOptions), this);
    connect(m_voice, &VoiceInput::changed, this, &ChatComposer::rebuild);
    row->drive([this] { return m_voice; });

    // Connected only now because rebuild() reads m_voice, which must exist before a text or focus
    // signal can arrive.
    connect(this, &KitComposer::sendRequested, this, &ChatComposer::submit);
    connect(this, &KitComposer::focusChanged, this, &ChatComposer::rebuild);
    connect(this, &KitComposer::textChanged, this, &ChatComposer::rebuild);
    // Focus given to the composer as a whole lands in the text field.
    setFocusProxy(m_input);
    rebuild();
}

ChatComposer::~ChatComposer() {
    // Ends the session first, so a file dialog that finishes later finds its guard invalid and
    // leaves the composer alone.
    m_session.end();
    // The recording goes before the widgets it would update.
    QObject::disconnect(m_voice, nullptr, this, nullptr);
    m_voice->dispose();
}

void ChatComposer::setGenerating(bool isGenerating) {
    if (isGenerating == m_generating) return;
    m_generating = isGenerating;
    rebuild();
}

// Needs no rebuild(): nothing on screen depends on the callbacks, and they are read when used.
void ChatComposer::setCallbacks(ChatComposerCallbacks callbacks) {
    m_callbacks = std::move(callbacks);
}

void ChatComposer::follow(ChatController& controller) {
    setCallbacks(chatComposerCallbacks(controller));
    // Drops the previous controller's signal, and with it the ViewSync its slot owns, so only one
    // controller drives the generating state. On the first call there is nothing to disconnect.
    QObject::disconnect(m_followed);
    QPointer<ChatController> c(&controller);
    auto sync = std::make_shared<ViewSync>(this, [this, c] {
        // Checked again here, as the controller may be gone by the time the sync runs.
        if (c) setGenerating(c->transcript().isGenerating());
    });
    m_followed =
        connect(&controller, &ChatController::changed, this, [sync] { sync->markDirty(); });
    // Takes over the current state at once; otherwise it would stay stale until the controller's
    // next change.
    setGenerating(controller.transcript().isGenerating());
}

void ChatComposer::setFilePicker(std::shared_ptr<ComposerFilePicker> picker) {
    m_picker = picker ? std::move(picker) : defaultComposerFilePicker();
}

void ChatComposer::setFilePlatform(std::shared_ptr<FilePlatform> platform) {
    m_platform = std::move(platform);
    m_strip->setFilePlatform(m_platform);
}

// Counted from the list each time, so removing or sending attachments needs no counter kept in
// step.
int ChatComposer::imageCount() const {
    return int(std::count_if(m_attachments.cbegin(), m_attachments.cend(),
                             [](const auto& a) { return a.kind == ChatAttachmentKind::image; }));
}

bool ChatComposer::canSend() const {
    // Blank text alone is not enough, but one attachment is: two spaces with a file can be sent,
    // and the spaces go along untrimmed.
    return (!m_input->text().trimmed().isEmpty() || !m_attachments.isEmpty()) && !m_generating;
}

// Copies the question, empties the composer and only then calls out, so the callback already sees
// an empty composer. The composer is emptied even when no onSend is set.
void ChatComposer::submit() {
    if (!canSend()) return;
    const QString text = m_input->text();
    const QList<ChatAttachment> attachments = m_attachments;
    m_input->clear();
    m_attachments.clear();
    // Clearing the attachment list sends no signal, so the strip and the send button have to be
    // refreshed here.
    rebuild();
    if (m_callbacks.onSend) {
        // The local copy keeps the function alive if the callback itself leads to setCallbacks().
        const auto onSend = m_callbacks.onSend;
        onSend(text, attachments);
    }
}

QCoro::Task<> ChatComposer::pickImage() {
    if (m_generating) co_return;
    // Taken before the wait, because afterwards the composer may no longer exist; no member may be
    // read until the guard has been checked.
    const auto guard = m_session.guard();
    // Shared ownership keeps the picker alive while its dialog is open, even if setFilePicker()
    // replaces it meanwhile.
    const std::shared_ptr<ComposerFilePicker> picker = m_picker;
    const std::optional<QString> path = co_await picker->pickImage(window());
    if (!guard) co_return;
    if (path) addFiles({*path});
}

// Follows the same order as pickImage(): guard, own picker, wait, check. Generating is tested only
// before the dialog opens, so files chosen while an answer starts are still added.
QCoro::Task<> ChatComposer::pickFiles() {
    if (m_generating) co_return;
    const auto guard = m_session.guard();
    const std::shared_ptr<ComposerFilePicker> picker = m_picker;
    const QStringList paths = co_await picker->pickFiles(window());
    if (!guard) co_return;
    if (!paths.isEmpty()) addFiles(paths);
}

void ChatComposer::addFiles(const QStringList& paths) {
    // Starts from the pictures already pending: with 8 pending and 4 picked, two are added and two
    // skipped. Other files have no limit here.
    int images = imageCount();
    bool overflow = false;
    QList<ChatAttachment> picked;
    for (const QString& path : paths) {
        const bool image = isImageName(path);
        if (image && images >= maxImages) {
            // Only noted, so that several surplus pictures lead to one message after the loop.
            overflow = true;
            continue;
        }
        std::optional<QByteArray> bytes = m_picker->readFile(path);
        if (!bytes) {
            showPickMessage(QStringLiteral("无法读取所选文件"));
            // An unreadable file does not end the batch, and since the count rises only after a
            // successful read, it uses up none of the ten places.
            continue;
        }
        // The seed grows across calls, so picking the same path twice still passes different
        // numbers.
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
    // An unknown id changes nothing and therefore causes no rebuild.
    if (removed > 0) rebuild();
}

void ChatComposer::showPickMessage(const QString& text) {
    MessageBar::show(this, text, kMessageDuration, MessageBar::Mode::queue);
}

// Sets every control from the current state and keeps nothing of its own, so it can run after any
// change and as often as needed.
void ChatComposer::rebuild() {
    const bool send = canSend();
    using Action = std::function<void()>;
    // While an answer runs the pickers get an empty action, which makes them ignore taps without
    // looking different.
    m_pickImage->setOnTap(m_generating ? Action() : Action([this] { spawn(pickImage()); }));
    m_pickFiles->setOnTap(m_generating ? Action() : Action([this] { spawn(pickFiles()); }));
    KitComposerVoiceRow::State voice;
    voice.recording = m_voice->isRecording();
    voice.transcribing = m_voice->isTranscribing();
    voice.startAllowed = !m_generating;
    voice.duration = m_voice->recordDurationLabel();
    voiceRow()->setState(voice);
    // Send and stop take turns in the same place: exactly one of them is set visible.
    sendButton()->setVisible(!m_generating);
    m_stop->setVisible(m_generating);
    setSendState(send ? SendFace::Look::ready : SendFace::Look::disabled, send);
    m_strip->setAttachments(m_attachments);
    m_strip->setVisible(!m_attachments.isEmpty());
    // Comes after the strip and the buttons have their final visibility, and the signal comes
    // last, so listeners find the finished state.
    relayout();
    Q_EMIT rebuilt();
}

QSize ChatComposer::sizeHint() const {
    const QMargins s = shadowMargins();
    // The height follows the box as the text grows: a box of 104 gives 144 with the 16 and 24 of
    // shadow margin, one of 190 gives 230.
    return {maxBoxWidth + s.left() + s.right(), boxHeight() + s.top() + s.bottom()};
}

QSize ChatComposer::minimumSizeHint() const {
    const QMargins s = shadowMargins();
    // The box may shrink to 200 wide, 240 with the margins, but keeps its full current height.
    return {200 + s.left() + s.right(), boxHeight() + s.top() + s.bottom()};
}

}  // namespace vorlane
