#include "features/music/presentation/MusicComposer.h"

#include "core/async/Spawn.h"
#include "core/text/Text.h"
#include "features/music/presentation/MusicLook.h"
#include "features/music/presentation/MusicSettingsPanel.h"
#include "features/music/presentation/MusicTrackList.h"
#include "media/VoiceInput.h"
#include "ui/animation/AnimatedValue.h"
#include "ui/animation/Simulation.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitSelect.h"
#include "ui/kit/KitSpinner.h"
#include "ui/kit/KitText.h"
#include "ui/kit/KitTextArea.h"
#include "ui/kit/KitTextField.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/AssetIcon.h"
#include "ui/widgets/DialogRoute.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/SendFace.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace vorlane {

namespace {

constexpr int kToolbarHeight = 46;
constexpr int kHeightMs = 160;
constexpr int kFadeMs = 90;
constexpr qreal kRadius = 20;

// A small icon of the toolbar: the asset in `iconMuted`, blue while active.
KitIconButton* toolbarIcon(const char* name, const QString& tooltip, QWidget* parent) {
    auto* b = new KitIconButton(musicAsset(name), 20, 32, parent);
    b->setToolTip(tooltip);
    return b;
}

// The mode trigger: the mode, then a down arrow in the label's colour; a menu above it marks
// the current mode in blue.
KitSelect* modeTrigger(QWidget* parent) {
    auto* trigger = new KitSelect(parent);
    trigger->setObjectName(QStringLiteral("music-mode-trigger"));
    trigger->setToolTip(QStringLiteral("切换创作模式"));
    trigger->setFocusPolicy(Qt::TabFocus);
    trigger->setFixedHeight(32);
    trigger->setRadius(10);
    trigger->setFont(tokens::font(tokens::type::body, QFont::Medium));
    trigger->setFill(KitColor());
    trigger->setBorder(KitColor());
    trigger->setGlyphColor(&AppPalette::textPrimary);
    trigger->setChevronGlyph(musicglyph::chevronDown, 14);
    trigger->setTriggerFace(10, 8, 10);
    trigger->setEntries({QStringLiteral("简单模式"), QStringLiteral("歌词模式")});
    trigger->setCurrentIndex(0);
    KitMenu::Options menu;
    menu.width = 150;
    menu.itemHeight = 38;
    menu.openMs = 160;
    menu.closeMs = 90;
    trigger->setMenuOptions(menu);
    trigger->setMenuAbove(true, 6);
    trigger->setMenuKeys(QStringLiteral("music-mode-menu"), {QStringLiteral("music-mode-simple"),
                                                             QStringLiteral("music-mode-lyrics")});
    trigger->setEntryGlyphs({musicglyph::chart, musicglyph::picture});
    trigger->setCurrentMark(musicBlue());
    return trigger;
}

}  // namespace

MusicComposer::MusicComposer(QWidget* parent) : KitCard(parent) {
    setObjectName(QStringLiteral("music-composer"));
    setRadius(kRadius);
    // A message shows above the composer, not over its controls.
    setProperty(MessageBar::keepClearProperty, true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 12, 0);
    column->setSpacing(0);
    auto* stackHost = new QWidget(this);
    auto* stack = new QStackedLayout(stackHost);
    stack->setStackingMode(QStackedLayout::StackAll);
    m_inputs = buildInputs(stackHost);
    m_panel = new MusicSettingsPanel(stackHost);
    connect(m_panel, &MusicSettingsPanel::changed, this, &MusicComposer::changed);
    connect(m_panel, &MusicSettingsPanel::closeRequested, this, [this] { setSettingsOpen(false); });
    stack->addWidget(m_inputs);
    stack->addWidget(m_panel);
    m_panel->hide();
    column->addWidget(stackHost, 1);
    column->addWidget(buildToolbar(this));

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
}

QWidget* MusicComposer::buildInputs(QWidget* parent) {
    auto* inputs = new QWidget(parent);
    inputs->setObjectName(QStringLiteral("music-inputs"));
    auto* column = new QVBoxLayout(inputs);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_title = new KitTextField(KitTextField::Variant::bare, QStringLiteral("添加歌曲名称"), false,
                               inputs);
    m_title->setObjectName(QStringLiteral("music-title-field"));
    m_title->setFieldHeight(30);
    m_title->setTextSize(14);
    m_title->setAccessibleName(QStringLiteral("添加歌曲名称"));
    connect(m_title, &QLineEdit::returnPressed, this, [this] { m_prompt->setFocus(); });
    column->addWidget(m_title);
    m_prompt = new KitTextArea(3, inputs);
    m_prompt->setObjectName(QStringLiteral("music-prompt-field"));
    m_prompt->setPlaceholderText(QStringLiteral("输入您的问题..."));
    m_prompt->setAccessibleName(QStringLiteral("输入您的问题..."));
    m_prompt->setMaxCharacters(simpleLimit);
    m_prompt->setBare(true);
    m_prompt->installEventFilter(this);
    connect(m_prompt, &QPlainTextEdit::textChanged, this, &MusicComposer::changed);
    column->addWidget(m_prompt, 1);
    return inputs;
}

QWidget* MusicComposer::buildToolbar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("music-toolbar"));
    bar->setFixedHeight(kToolbarHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 6);
    row->setSpacing(6);

    m_modeTrigger = modeTrigger(bar);
    connect(m_modeTrigger, &KitSelect::activated, this, [this](int index) { setMode(index == 1); });
    row->addWidget(m_modeTrigger);

    m_settingsTrigger = toolbarIcon("music_style", QStringLiteral("音乐参数设置"), bar);
    m_settingsTrigger->setObjectName(QStringLiteral("music-settings-trigger"));
    connect(m_settingsTrigger, &QAbstractButton::clicked, this,
            [this] { setSettingsOpen(!m_settingsOpen); });
    row->addWidget(m_settingsTrigger);

    m_polish = new KitButton(KitButton::Variant::text, QStringLiteral("AI润色"), bar);
    m_polish->setObjectName(QStringLiteral("music-polish-button"));
    m_polish->setRadius(10);
    m_polish->setFixedHeight(32);
    m_polish->setPadding(10);
    m_polish->setLabel(musicBlue());
    m_polish->setIcon(QIcon(QPixmap::fromImage(
        AssetIcon::render(musicAsset("input_icon"), QSizeF(16, 16), musicBlue(), 2))));
    connect(m_polish, &QAbstractButton::clicked, this, &MusicComposer::polishRequested);
    row->addWidget(m_polish);
    row->addStretch(1);

    m_counter = new KitText(QString(), 12, QFont::Normal, &AppPalette::textMuted, bar);
    m_counter->setObjectName(QStringLiteral("music-prompt-counter"));
    row->addWidget(m_counter);
    row->addSpacing(4);

    m_recordDuration = new KitText(QString(), 12, QFont::Normal, &AppPalette::textSecondary, bar);
    m_recordDuration->setObjectName(QStringLiteral("music-record-duration"));
    row->addWidget(m_recordDuration);
    m_recordCancel = toolbarIcon("close", QStringLiteral("取消录音"), bar);
    m_recordCancel->setObjectName(QStringLiteral("music-record-cancel"));
    connect(m_recordCancel, &QAbstractButton::clicked, this, [this] {
        if (m_voice) spawn(m_voice->cancelVoice());
    });
    row->addWidget(m_recordCancel);
    m_recordConfirm = toolbarIcon("ok", QStringLiteral("完成录音"), bar);
    m_recordConfirm->setObjectName(QStringLiteral("music-record-confirm"));
    m_recordConfirm->setColor(musicBlue());
    connect(m_recordConfirm, &QAbstractButton::clicked, this, [this] {
        if (m_voice) spawn(m_voice->confirmVoice());
    });
    row->addWidget(m_recordConfirm);
    m_recordStart = toolbarIcon("voice", QStringLiteral("语音输入"), bar);
    m_recordStart->setObjectName(QStringLiteral("music-record-start"));
    connect(m_recordStart, &QAbstractButton::clicked, this, [this] {
        if (m_voice) spawn(m_voice->startVoice());
    });
    row->addWidget(m_recordStart);

    // The send picture, ready or not, or a spinner while a song is generated.
    auto* sendFace = new QWidget;
    sendFace->setFixedSize(32, 32);
    m_sendPicture = new QWidget(sendFace);
    m_sendPicture->setGeometry(0, 0, 32, 32);
    m_sendOn = new SendFace(m_sendPicture);
    m_sendOn->setActive(true);
    m_sendOn->setObjectName(QStringLiteral("music-send-on"));
    m_sendOff = new SendFace(m_sendPicture);
    m_sendOff->setObjectName(QStringLiteral("music-send-off"));
    m_sendOn->move(0, 0);
    m_sendOff->move(0, 0);
    m_sendSpinner = new KitSpinner(20, 2.2, &AppPalette::accent, sendFace);
    m_sendSpinner->setObjectName(QStringLiteral("music-send-spinner"));
    m_sendSpinner->setGeometry(6, 6, 20, 20);
    // The spinner stands on the composer's fill and paints that fill itself, so its frames
    // repaint nothing under it.
    m_sendSpinner->setAttribute(Qt::WA_OpaquePaintEvent);
    m_sendSpinner->installEventFilter(this);
    // It turns for as long as a song is made, minutes: 30 frames a second.
    m_sendSpinner->setFrameInterval(33);
    m_send = new InteractiveScale(
        sendFace, [this] { Q_EMIT submitRequested(); }, QStringLiteral("发送"),
        InteractiveScale::defaultHoverScale, InteractiveScale::defaultPressedScale, bar);
    m_send->setObjectName(QStringLiteral("music-send-button"));
    m_send->setRadius(-1);
    row->addSpacing(4);
    row->addWidget(m_send);
    return bar;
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
    if (!lyrics && characterCount(prompt) > simpleLimit) {
        m_prompt->setMaxCharacters(simpleLimit);
        setPromptText(prompt);
    } else {
        m_prompt->setMaxCharacters(promptLimit());
    }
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
    m_counter->setText(QString::number(characterCount(m_prompt->toPlainText())) + u'/' +
                       QString::number(promptLimit()));
    m_panel->sync();

    const bool recording = m_voice && m_voice->isRecording();
    const bool transcribing = m_voice && m_voice->isTranscribing();
    m_recordDuration->setText(m_voice ? m_voice->recordDurationLabel() : QString());
    m_recordDuration->setVisible(recording);
    m_recordCancel->setVisible(recording);
    m_recordConfirm->setVisible(recording);
    m_recordStart->setVisible(!recording);
    m_recordStart->setEnabled(!transcribing);
    m_recordStart->setToolTip(transcribing ? QStringLiteral("正在识别")
                                           : QStringLiteral("语音输入"));

    const bool sendable = canSend(busy);
    m_sendSpinner->setVisible(generating);
    m_sendPicture->setVisible(!generating);
    m_sendOn->setVisible(sendable);
    m_sendOff->setVisible(!sendable);
    if (sendable != m_send->isInteractive()) {
        m_send->setOnTap(sendable ? std::function<void()>([this] { Q_EMIT submitRequested(); })
                                  : std::function<void()>());
    }
}

bool MusicComposer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_sendSpinner && event->type() == QEvent::Paint)
        QPainter(m_sendSpinner).fillRect(m_sendSpinner->rect(), AppPalette::of(this).surface);
    if (watched == m_prompt && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            mods == Qt::NoModifier) {
            Q_EMIT submitRequested();
            return true;
        }
    }
    return KitCard::eventFilter(watched, event);
}

}  // namespace vorlane
