#include "features/music/presentation/MusicComposer.h"

#include "core/text/Text.h"
#include "features/music/presentation/MusicLook.h"
#include "features/music/presentation/MusicSettingsPanel.h"
#include "features/music/presentation/MusicTrackList.h"
#include "media/VoiceInput.h"
#include "ui/animation/AnimatedValue.h"
#include "ui/animation/Simulation.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitSelect.h"
#include "ui/kit/KitSpinner.h"
#include "ui/kit/KitText.h"
#include "ui/kit/KitTextArea.h"
#include "ui/kit/KitTextField.h"
#include "ui/theme/AppPalette.h"
#include "ui/widgets/AssetIcon.h"
#include "ui/widgets/DialogRoute.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/SendFace.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vorlane {

namespace {

constexpr int kHeightMs = 160;
constexpr int kFadeMs = 90;

KitComposer::Setup musicSetup() {
    KitComposer::Setup setup;
    setup.box.radius = 20;
    setup.box.fill = KitComposerBoxLook::Fill::card;
    // The inputs or the panel above, the toolbar's 40 px row 6 px above the bottom.
    setup.inner = QMargins(16, 10, 12, 6);
    setup.textGap = 0;
    setup.toolbarHeight = 40;
    return setup;
}

KitTextArea* promptArea() {
    auto* prompt = new KitTextArea(3);
    prompt->setObjectName(QStringLiteral("music-prompt-field"));
    prompt->setPlaceholderText(QStringLiteral("输入您的问题..."));
    prompt->setAccessibleName(QStringLiteral("输入您的问题..."));
    prompt->setBare(true);
    return prompt;
}

// A small icon of the toolbar: the asset in `iconMuted`, blue while active.
KitIconButton* toolbarIcon(const char* name, const QString& tooltip, const char* key) {
    auto* b = new KitIconButton(musicAsset(name), 20, 32);
    b->setObjectName(QString::fromLatin1(key));
    b->setToolTip(tooltip);
    return b;
}

// The mode trigger: the mode, then a down arrow in the label's colour; a menu above it marks
// the current mode in blue.
KitSelect* modeTrigger(QWidget* parent) {
    auto* trigger = new KitSelect(parent);
    trigger->setObjectName(QStringLiteral("music-mode-trigger"));
    trigger->setToolTip(QStringLiteral("切换创作模式"));
    KitSelect::TriggerLook look;
    look.height = 32;
    look.radius = 10;
    look.textSize = 14;
    look.weight = QFont::Medium;
    look.paddingLeft = 10;
    look.gap = 8;
    look.paddingRight = 10;
    look.chevronGlyph = musicglyph::chevronDown;
    look.chevron = &AppPalette::textPrimary;
    trigger->setTriggerLook(look);
    trigger->setEntries({QStringLiteral("简单模式"), QStringLiteral("歌词模式")});
    trigger->setCurrentIndex(0);
    KitSelect::MenuLook menu;
    menu.options.width = 150;
    menu.options.itemHeight = 38;
    menu.options.openMs = 160;
    menu.options.closeMs = 90;
    menu.above = true;
    menu.gap = 6;
    menu.key = QStringLiteral("music-mode-menu");
    menu.entryKeys = {QStringLiteral("music-mode-simple"), QStringLiteral("music-mode-lyrics")};
    menu.glyphs = {musicglyph::chart, musicglyph::picture};
    menu.currentMark = musicBlue();
    trigger->setMenuLook(std::move(menu));
    return trigger;
}

}  // namespace

MusicComposer::MusicComposer(QWidget* parent) : MusicComposer(promptArea(), parent) {}

MusicComposer::MusicComposer(KitTextArea* prompt, QWidget* parent)
    : KitComposer(musicSetup(), prompt, parent), m_prompt(prompt) {
    setObjectName(QStringLiteral("music-composer"));
    // A message shows above the composer, not over its controls.
    setProperty(MessageBar::keepClearProperty, true);

    // The contents stand inside the card: Qt leaves an ancestor unpainted under its opaque
    // descendants (the send's spinner), not a sibling under another's.
    toolbar()->setParent(box());
    // The title above the prompt; they fade as one.
    m_inputs = new QWidget(box());
    m_inputs->setObjectName(QStringLiteral("music-inputs"));
    auto* column = new QVBoxLayout(m_inputs);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_title = new KitTextField(KitTextField::Variant::bare, QStringLiteral("添加歌曲名称"), false,
                               m_inputs);
    m_title->setObjectName(QStringLiteral("music-title-field"));
    m_title->setFieldHeight(30);
    m_title->setTextSize(14);
    m_title->setAccessibleName(QStringLiteral("添加歌曲名称"));
    connect(m_title, &QLineEdit::returnPressed, this, [this] { m_prompt->setFocus(); });
    column->addWidget(m_title);
    column->addWidget(m_prompt, 1);
    connect(m_prompt, &QPlainTextEdit::textChanged, this, &MusicComposer::changed);
    connect(this, &KitComposer::sendRequested, this, &MusicComposer::submitRequested);

    m_panel = new MusicSettingsPanel(box());
    connect(m_panel, &MusicSettingsPanel::changed, this, &MusicComposer::changed);
    connect(m_panel, &MusicSettingsPanel::closeRequested, this, [this] { setSettingsOpen(false); });
    m_panel->hide();
    buildToolbar();

    m_height = new AnimatedValue(closedHeight, this);
    connect(m_height, &AnimatedValue::valueChanged, this, &MusicComposer::heightChanged);

    auto* inputsFade = new QGraphicsOpacityEffect(m_inputs);
    auto* panelFade = new QGraphicsOpacityEffect(m_panel);
    inputsFade->setOpacity(1);
    panelFade->setOpacity(1);
    m_inputs->setGraphicsEffect(inputsFade);
    m_panel->setGraphicsEffect(panelFade);
    m_fade = new AnimatedValue(1, this);
    connect(m_fade, &AnimatedValue::valueChanged, this, [this, inputsFade, panelFade] {
        const double t = m_fade->value();
        QWidget* shown = m_settingsOpen ? static_cast<QWidget*>(m_panel) : m_inputs;
        QWidget* gone = m_settingsOpen ? m_inputs : static_cast<QWidget*>(m_panel);
        (m_settingsOpen ? panelFade : inputsFade)->setOpacity(t);
        (m_settingsOpen ? inputsFade : panelFade)->setOpacity(1 - t);
        shown->setVisible(true);
        gone->setVisible(t < 1);
        shown->raise();
    });
    // The title comes first for Tab.
    setTopSlot(m_inputs);
}

void MusicComposer::buildToolbar() {
    QWidget* bar = toolbar();
    bar->setObjectName(QStringLiteral("music-toolbar"));
    bar->layout()->setSpacing(6);

    m_modeTrigger = modeTrigger(bar);
    connect(m_modeTrigger, &KitSelect::activated, this, [this](int index) { setMode(index == 1); });
    leftSlot()->addWidget(m_modeTrigger);

    m_settingsTrigger =
        toolbarIcon("music_style", QStringLiteral("音乐参数设置"), "music-settings-trigger");
    connect(m_settingsTrigger, &QAbstractButton::clicked, this,
            [this] { setSettingsOpen(!m_settingsOpen); });
    leftSlot()->addWidget(m_settingsTrigger);

    m_polish = new KitButton(KitButton::Variant::text, QStringLiteral("AI润色"), bar);
    m_polish->setObjectName(QStringLiteral("music-polish-button"));
    m_polish->setRadius(10);
    m_polish->setFixedHeight(32);
    m_polish->setPadding(10);
    m_polish->setLabel(musicBlue());
    m_polish->setIcon(QIcon(QPixmap::fromImage(
        AssetIcon::render(musicAsset("input_icon"), QSizeF(16, 16), musicBlue(), 2))));
    connect(m_polish, &QAbstractButton::clicked, this, &MusicComposer::polishRequested);
    leftSlot()->addWidget(m_polish);

    setCounterLimit(simpleLimit);
    counter()->setObjectName(QStringLiteral("music-prompt-counter"));
    rightSlot()->addWidget(counter());
    // 4 px and the row's 6 before the voice controls.
    rightSlot()->addSpacing(4);

    auto* duration = new KitText(QString(), 12, QFont::Normal, &AppPalette::textSecondary);
    duration->setObjectName(QStringLiteral("music-record-duration"));
    // As high as the row, so its text stands where the row's middle is.
    duration->setFixedHeight(setup().toolbarHeight);
    KitIconButton* start = toolbarIcon("voice", QStringLiteral("语音输入"), "music-record-start");
    KitIconButton* cancel = toolbarIcon("close", QStringLiteral("取消录音"), "music-record-cancel");
    KitIconButton* confirm = toolbarIcon("ok", QStringLiteral("完成录音"), "music-record-confirm");
    confirm->setColor(musicBlue());
    // 6 px between the recording controls; 4 px and the row's 6 before the send.
    addVoiceRow({start, duration, cancel, confirm}, {6, 6, 4})->drive([this] { return m_voice; });

    sendButton()->setObjectName(QStringLiteral("music-send-button"));
    // The send is as high as the row: scaled, its picture keeps clear rows above and below.
    bar->layout()->setAlignment(sendButton(), Qt::Alignment());
    // While a song is made the send shows the face's spinner. It stands on the composer's fill
    // and paints that fill itself, so its frames repaint nothing under it.
    KitSpinner* spinner = sendFace()->spinner();
    spinner->setObjectName(QStringLiteral("music-send-spinner"));
    spinner->setAttribute(Qt::WA_OpaquePaintEvent);
    spinner->installEventFilter(this);
    // It turns for as long as a song is made, minutes: 30 frames a second.
    spinner->setFrameInterval(33);
}

void MusicComposer::setVoice(VoiceInput* voice) { m_voice = voice; }

int MusicComposer::shownHeight() const { return qRound(m_height->value()); }

bool MusicComposer::canSend(bool busy) const {
    return !text::trim(m_prompt->toPlainText()).isEmpty() && !busy;
}

void MusicComposer::setPromptText(const QString& text) {
    m_prompt->setPlainText(firstCharacters(text, promptLimit()));
    m_prompt->moveCursor(QTextCursor::End);
    m_prompt->setFocus();
}

void MusicComposer::setMode(bool lyrics) {
    if (lyrics == m_lyricsMode) return;
    m_lyricsMode = lyrics;
    setSettingsOpen(false);
    const QString prompt = m_prompt->toPlainText();
    setCounterLimit(promptLimit());
    if (!lyrics && characterCount(prompt) > simpleLimit) setPromptText(prompt);
    m_prompt->setFocus();
    Q_EMIT changed();
}

void MusicComposer::setSettingsOpen(bool open) {
    if (open && !m_lyricsMode) open = false;
    if (open == m_settingsOpen) return;
    m_settingsOpen = open;
    m_height->animateTo(open ? openHeight : closedHeight, kHeightMs, workspaceCurve());
    m_fade->setValue(0);
    m_fade->animateTo(1, kFadeMs);
    Q_EMIT changed();
}

void MusicComposer::clearSubmitted() {
    m_prompt->clear();
    m_title->clear();
    setSettingsOpen(false);
}

void MusicComposer::sync(bool generating, bool busy, bool polishing) {
    m_modeTrigger->setCurrentIndex(m_lyricsMode ? 1 : 0);
    m_settingsTrigger->setVisible(m_lyricsMode);
    m_settingsTrigger->setColor(m_settingsOpen ? KitColor(musicBlue())
                                               : KitColor(&AppPalette::iconMuted));
    m_polish->setVisible(!m_lyricsMode);
    m_polish->setBusy(polishing);
    m_panel->sync();

    KitComposerVoiceRow::State voice;
    voice.recording = m_voice && m_voice->isRecording();
    voice.transcribing = m_voice && m_voice->isTranscribing();
    voice.duration = m_voice ? m_voice->recordDurationLabel() : QString();
    voiceRow()->setState(voice);

    const bool sendable = canSend(busy);
    setSendState(generating ? SendFace::Look::busy
                 : sendable ? SendFace::Look::ready
                            : SendFace::Look::disabled,
                 sendable);
    // The face is named after the picture it shows.
    sendFace()->setObjectName(sendable ? QStringLiteral("music-send-on")
                                       : QStringLiteral("music-send-off"));

    // The controls that show or take the focus changed: Tab takes them in their new order.
    const int shape = (m_lyricsMode ? 1 : 0) | (voice.recording ? 2 : 0) | (sendable ? 4 : 0);
    if (shape != m_toolbarShape) {
        m_toolbarShape = shape;
        relayout();
    }
}

void MusicComposer::showEvent(QShowEvent* event) {
    KitComposer::showEvent(event);
    // Its controls are laid out only now that they show: Tab takes them in that order.
    relayout();
}

void MusicComposer::layoutContent() {
    // The card fills the widget, so its children's places are the widget's too.
    const QRect box = rect();
    this->box()->setGeometry(box);
    const QRect inner = box.marginsRemoved(setup().inner);
    const int rowTop = inner.bottom() + 1 - setup().toolbarHeight;
    const QRect above(inner.left(), inner.top(), inner.width(),
                      std::max(0, rowTop - setup().textGap - inner.top()));
    m_inputs->setGeometry(above);
    m_panel->setGeometry(above);
    toolbar()->setGeometry(inner.left(), rowTop, inner.width(), setup().toolbarHeight);
    // The row's controls stand where they show before Tab is ordered by them.
    toolbar()->layout()->setGeometry(toolbar()->rect());
}

bool MusicComposer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == sendFace()->spinner() && event->type() == QEvent::Paint) {
        auto* spinner = static_cast<QWidget*>(watched);
        QPainter(spinner).fillRect(spinner->rect(), AppPalette::of(this).surface);
    }
    return KitComposer::eventFilter(watched, event);
}

}  // namespace vorlane
