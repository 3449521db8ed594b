#include "features/music/presentation/MusicWorkspace.h"

#include "core/async/Spawn.h"
#include "core/errors/VorlaneError.h"
#include "core/files/FileDownloadService.h"
#include "core/text/Text.h"
#include "features/music/presentation/MusicExtendDialog.h"
#include "media/MediaPlayer.h"
#include "media/VoiceInput.h"
#include "ui/animation/AnimatedValue.h"
#include "ui/animation/Simulation.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitChoiceChip.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitInteraction.h"
#include "ui/kit/KitMenu.h"
#include "ui/kit/KitPicture.h"
#include "ui/kit/KitSpinner.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/KitText.h"
#include "ui/kit/KitTextArea.h"
#include "ui/kit/KitTextField.h"
#include "ui/kit/KitWrapLayout.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/AssetIcon.h"
#include "ui/widgets/DialogRoute.h"
#include "ui/widgets/EmployeeHeroGraphic.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/SendFace.h"
#include "ui/widgets/SmoothSingleChildScrollView.h"
#include "ui/widgets/WorkspaceHeader.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace vorlane {

namespace {

// The mode trigger: its label, then the down arrow (the icon, tinted as the label).
class ModeTrigger : public KitButton {
public:
    explicit ModeTrigger(QWidget* parent) : KitButton(Variant::text, QString(), parent) {}

protected:
    void paintContent(QPainter& painter, const KitControlState&) override {
        const QColor label = labelColor();
        const QSize arrow = iconSize();
        const int textWidth = KitStyle::textWidth(font(), text());
        const qreal left = (width() - (textWidth + kArrowGap + arrow.width())) / 2.0;
        painter.setPen(label);
        painter.setFont(font());
        painter.drawText(QRectF(left, 0, textWidth + 1, height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
        QImage tinted = icon().pixmap(arrow, devicePixelRatioF()).toImage();
        {
            QPainter tint(&tinted);
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(tinted.rect(), label);
        }
        painter.drawImage(
            QRectF(QPointF(left + textWidth + kArrowGap, (height() - arrow.height()) / 2.0),
                   QSizeF(arrow)),
            tinted);
    }

private:
    static constexpr int kArrowGap = 8;  // the gap the button keeps beside its icon
};

const QColor kBlue = QColor::fromRgba(0xFF1689F4);
const QColor kDanger = QColor::fromRgba(0xFFE94B4B);
const QColor kFootnoteGrey = QColor::fromRgba(0xFF949494);
constexpr int kToolbarHeight = 46;
constexpr int kFooterHeight = 28;
constexpr int kErrorHeight = 24;
constexpr int kEmptyClearance = 24;  // at least this much free above and below the empty state
constexpr int kHeightMs = 160;
constexpr int kFadeMs = 90;
constexpr qreal kComposerRadius = 20;

QCoro::Task<QString> studioGone() {
    throw StateException(QStringLiteral("The music studio is gone."));
    co_return QString();
}

QString asset(const char* name) {
    return QStringLiteral("assets/images/original/") + QLatin1String(name) + QStringLiteral(".png");
}

// A voice choice ("女声", "男声"): the blue border and label while selected, else the palette's
// border and secondary text.
KitButton* genderButton(const QString& label, QWidget* parent) {
    auto* b = new KitButton(KitButton::Variant::outlined, label, parent);
    b->setRadius(10);
    b->setFixedHeight(36);
    b->setMinimumWidth(88);
    return b;
}

void setGenderSelected(KitButton* b, bool selected) {
    b->setBorder(selected ? KitColor(kBlue) : KitColor(&AppPalette::border));
    b->setLabel(selected ? KitColor(kBlue) : KitColor(&AppPalette::textSecondary));
    b->setFill(selected ? KitColor(QColor(0x16, 0x89, 0xF4, 20)) : KitColor());
}

// A style chip: the music blue for border and label over an 8 % fill of it while chosen, the
// palette's border and secondary text otherwise; no check mark.
class MusicStyleChip : public KitChoiceChip {
public:
    using KitChoiceChip::KitChoiceChip;

    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(text()) + 2 * kPadding, kHeight};
    }

protected:
    void paintBackground(QPainter& painter, const KitControlState& state) override {
        const AppPalette& p = AppPalette::of(this);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
        if (!state.enabled) painter.setOpacity(tokens::disabledOpacity);
        if (state.checked) {
            QColor fill = kBlue;
            fill.setAlphaF(0.08);
            painter.fillPath(shape, fill);
        }
        painter.strokePath(shape, QPen(state.checked ? kBlue : p.border, 1));
    }

    void paintContent(QPainter& painter, const KitControlState& state) override {
        painter.setPen(state.checked ? kBlue : AppPalette::of(this).textSecondary);
        painter.setFont(font());
        painter.drawText(QRectF(rect()).adjusted(kPadding, 0, -kPadding, 0),
                         Qt::AlignCenter | Qt::TextSingleLine, text());
    }

private:
    static constexpr int kHeight = 32;
    static constexpr int kPadding = 12;
    static constexpr qreal kRadius = 8;
};

// A small icon of the toolbar: the asset in `iconMuted`, blue while active.
KitIconButton* toolbarIcon(const char* name, const QString& tooltip, QWidget* parent) {
    auto* b = new KitIconButton(asset(name), 20, 32, parent);
    b->setToolTip(tooltip);
    return b;
}

}  // namespace

// The composer's box: a rounded `surface` card with a `border` outline.
class MusicComposerBox : public Themed<QWidget> {
public:
    using Themed<QWidget>::Themed;

protected:
    void paintEvent(QPaintEvent*) override {
        const AppPalette& p = AppPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kComposerRadius,
                             kComposerRadius);
        painter.fillPath(shape, p.surface);
        painter.strokePath(shape, QPen(p.border, 1));
    }
};

const QStringList& MusicWorkspace::styleChips() {
    static const QStringList chips = {
        QStringLiteral("朋克"),   QStringLiteral("金属"),   QStringLiteral("蓝调"),
        QStringLiteral("乡村"),   QStringLiteral("迪斯科"), QStringLiteral("R&B"),
        QStringLiteral("嘻哈"),   QStringLiteral("民谣"),   QStringLiteral("电子"),
        QStringLiteral("轻音乐"), QStringLiteral("摇滚"),   QStringLiteral("爵士"),
        QStringLiteral("流行"),   QStringLiteral("古典")};
    return chips;
}

MusicWorkspace::MusicWorkspace(MusicController* controller, FileDownloadService* downloadService,
                               std::function<void()> onToggleSidebar, bool sidebarVisible,
                               QWidget* parent)
    : WorkspacePage(std::move(onToggleSidebar), sidebarVisible, parent),
      m_controller(controller),
      m_downloads(downloadService),
      m_sync(this, [this] { sync(); }) {
    setObjectName(QStringLiteral("music-workspace"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    header()->setObjectName(QStringLiteral("music-header"));
    header()->setTitle(title());
    header()->installEventFilter(this);
    m_newButton = new KitButton(KitButton::Variant::outlined, QStringLiteral("新建"), header());
    m_newButton->setObjectName(QStringLiteral("music-new-button"));
    m_newButton->setIcon(musicGlyphIcon(musicglyph::plus, Qt::black, 16, 2));
    m_newButton->setRadius(17);
    m_newButton->setFixedHeight(34);
    m_newButton->setPadding(14);
    m_newButton->hide();
    connect(m_newButton, &QAbstractButton::clicked, this, [this] {
        if (m_controller) m_controller->showEditor();
    });
    root->addWidget(header());

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("music-body"));
    m_body->installEventFilter(this);
    root->addWidget(m_body, 1);

    m_list = new MusicTrackList(m_body);
    m_list->setColumn(composerWidth, sideMargin);
    connect(m_list, &MusicTrackList::toggleRequested, this, &MusicWorkspace::toggleTrack);
    connect(m_list, &MusicTrackList::actionRequested, this, &MusicWorkspace::runAction);

    m_empty = new QWidget(m_body);
    m_empty->setObjectName(QStringLiteral("music-empty-state"));
    auto* empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(0, 0, 0, 0);
    empty->setSpacing(0);
    empty->addStretch(1);
    m_hero =
        new EmployeeHeroGraphic(asset("music_bg"), asset("g_music"), kBlue, 57, false, m_empty);
    m_hero->setObjectName(QStringLiteral("music-empty-picture"));
    empty->addWidget(m_hero, 0, Qt::AlignHCenter);
    m_heroGap = new QWidget(m_empty);
    m_heroGap->setFixedHeight(8);
    empty->addWidget(m_heroGap);
    m_emptyHeading = new KitText(QString(), 22, QFont::Bold, &AppPalette::accent, m_empty);
    m_emptyHeading->setObjectName(QStringLiteral("music-empty-heading"));
    m_emptyHeading->setFixedColor(kBlue);
    m_emptyHeading->setAlignment(Qt::AlignCenter);
    empty->addWidget(m_emptyHeading);
    empty->addSpacing(8);
    m_emptyText = new KitText(QString(), 14, QFont::Normal, &AppPalette::textSecondary, m_empty);
    m_emptyText->setObjectName(QStringLiteral("music-empty-text"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    empty->addWidget(m_emptyText);
    empty->addStretch(1);

    m_error = new KitText(QString(), 13, QFont::Normal, &AppPalette::textPrimary, m_body);
    m_error->setObjectName(QStringLiteral("music-error-line"));
    m_error->setFixedColor(kDanger);
    m_error->setAlignment(Qt::AlignCenter);
    // The window's bar stands above the line as above the composer.
    m_error->setProperty(MessageBar::keepClearProperty, true);
    m_error->hide();

    buildComposer();

    m_footer = new KitText(QStringLiteral("内容由 AI 生成"), 11, QFont::Normal,
                           &AppPalette::textMuted, m_body);
    m_footer->setObjectName(QStringLiteral("music-footer"));
    m_footer->setFixedColor(kFootnoteGrey);
    m_footer->setAlignment(Qt::AlignCenter);

    m_height = new AnimatedValue(composerHeight, this);
    connect(m_height, &AnimatedValue::valueChanged, this, &MusicWorkspace::layoutBody);

    VoiceInput::Options voice;
    voice.filePrefix = QStringLiteral("music_voice_");
    voice.startRefused = [this] { return m_controller && m_controller->generating(); };
    const QPointer<MusicController> owner = m_controller;
    voice.transcribe = [owner](QByteArray bytes) -> QCoro::Task<QString> {
        if (!owner) return studioGone();
        return owner->transcribeAudio(std::move(bytes));
    };
    voice.showMessage = [this](const QString& text) { showMessage(text); };
    voice.text = [this] { return m_prompt->toPlainText(); };
    voice.setText = [this](const QString& text) { setPromptText(text); };
    m_voice = new VoiceInput(std::move(voice), this);
    connect(m_voice, &VoiceInput::changed, this, [this] { m_sync.markDirty(); });

    if (m_controller) {
        connect(m_controller, &MusicController::changed, this, [this] { m_sync.markDirty(); });
    }
    // Stacked once: restacking repaints what moves, also when it ends where it was.
    m_list->lower();
    m_composer->raise();
    m_error->raise();
    m_sync.markDirty();
    m_sync.flush();
}

QString MusicWorkspace::title() { return QStringLiteral("音乐员工"); }

MusicWorkspace::~MusicWorkspace() {
    // A field may hold the focus: its focus-out must not reach a half-destroyed page.
    for (QObject* child : {static_cast<QObject*>(m_title), static_cast<QObject*>(m_prompt),
                           static_cast<QObject*>(m_style)})
        if (child) child->disconnect(this);
    m_scope.end();
    if (m_voice) m_voice->dispose();
    if (m_player) {
        m_player->disconnect(this);
        m_player->release();
    }
}

void MusicWorkspace::buildComposer() {
    m_composer = new MusicComposerBox(m_body);
    m_composer->setObjectName(QStringLiteral("music-composer"));
    // A message shows above the composer, not over its controls.
    m_composer->setProperty(MessageBar::keepClearProperty, true);
    auto* column = new QVBoxLayout(m_composer);
    column->setContentsMargins(16, 10, 12, 0);
    column->setSpacing(0);
    auto* stackHost = new QWidget(m_composer);
    auto* stack = new QStackedLayout(stackHost);
    stack->setStackingMode(QStackedLayout::StackAll);
    m_inputs = buildInputs(stackHost);
    m_panel = buildPanel(stackHost);
    stack->addWidget(m_inputs);
    stack->addWidget(m_panel);
    m_panel->hide();
    column->addWidget(stackHost, 1);
    column->addWidget(buildToolbar(m_composer));

    auto* inputsFade = new QGraphicsOpacityEffect(m_inputs);
    auto* panelFade = new QGraphicsOpacityEffect(m_panel);
    inputsFade->setOpacity(1);
    panelFade->setOpacity(1);
    m_inputs->setGraphicsEffect(inputsFade);
    m_panel->setGraphicsEffect(panelFade);
    m_fade = new AnimatedValue(1, this);
    connect(m_fade, &AnimatedValue::valueChanged, this, [this, inputsFade, panelFade] {
        const double t = m_fade->value();
        QWidget* shown = m_settingsOpen ? m_panel : m_inputs;
        QWidget* gone = m_settingsOpen ? m_inputs : m_panel;
        (m_settingsOpen ? panelFade : inputsFade)->setOpacity(t);
        (m_settingsOpen ? inputsFade : panelFade)->setOpacity(1 - t);
        shown->setVisible(true);
        gone->setVisible(t < 1);
        shown->raise();
    });
}

QWidget* MusicWorkspace::buildInputs(QWidget* parent) {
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
    connect(m_prompt, &QPlainTextEdit::textChanged, this, [this] { m_sync.markDirty(); });
    column->addWidget(m_prompt, 1);
    return inputs;
}

QWidget* MusicWorkspace::buildPanel(QWidget* parent) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("music-settings-panel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 4, 4, 4);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(new KitText(QStringLiteral("音乐参数设置"), 15, QFont::Bold,
                               &AppPalette::textPrimary, panel));
    top->addStretch(1);
    auto* close = new KitIconButton(asset("close"), 16, 30, panel);
    close->setObjectName(QStringLiteral("music-settings-close"));
    close->setToolTip(QStringLiteral("关闭"));
    connect(close, &QAbstractButton::clicked, this, [this] { setSettingsOpen(false); });
    top->addWidget(close);
    column->addLayout(top);

    column->addWidget(new KitText(QStringLiteral("声音配置"), 13, QFont::Medium,
                                  &AppPalette::textSecondary, panel));
    auto* genders = new QHBoxLayout;
    genders->setContentsMargins(0, 0, 0, 0);
    genders->setSpacing(10);
    m_female = genderButton(QStringLiteral("女声"), panel);
    m_female->setObjectName(QStringLiteral("music-gender-f"));
    m_male = genderButton(QStringLiteral("男声"), panel);
    m_male->setObjectName(QStringLiteral("music-gender-m"));
    connect(m_female, &QAbstractButton::clicked, this, [this] {
        m_vocalGender = QStringLiteral("f");
        m_sync.markDirty();
    });
    connect(m_male, &QAbstractButton::clicked, this, [this] {
        m_vocalGender = QStringLiteral("m");
        m_sync.markDirty();
    });
    genders->addWidget(m_female);
    genders->addWidget(m_male);
    genders->addStretch(1);
    column->addLayout(genders);

    column->addWidget(new KitText(QStringLiteral("音乐风格"), 13, QFont::Medium,
                                  &AppPalette::textSecondary, panel));
    m_style = new KitTextArea(4, panel);
    m_style->setObjectName(QStringLiteral("music-style-field"));
    m_style->setPlaceholderText(QStringLiteral("描述音乐风格..."));
    m_style->setAccessibleName(QStringLiteral("描述音乐风格..."));
    m_style->setMaxCharacters(styleLimit);
    m_style->setMinLines(3);
    m_style->setRadius(12);
    connect(m_style, &QPlainTextEdit::textChanged, this, [this] { m_sync.markDirty(); });
    column->addWidget(m_style);
    m_styleCounter = new KitText(QString(), 11, QFont::Normal, &AppPalette::textMuted, panel);
    m_styleCounter->setObjectName(QStringLiteral("music-style-counter"));
    m_styleCounter->setAlignment(Qt::AlignRight);
    column->addWidget(m_styleCounter);

    auto* chipHost = new QWidget;
    auto* chips = new KitWrapLayout(8, 8, chipHost);
    chips->setContentsMargins(0, 0, 0, 0);
    for (const QString& label : styleChips()) {
        auto* chip = new MusicStyleChip(label, chipHost);
        // "R&B" is a label, not a mnemonic.
        chip->setShortcut(QKeySequence());
        chip->setObjectName(QStringLiteral("music-style-chip-") + label);
        connect(chip, &QAbstractButton::clicked, this, [this, label] { toggleStyle(label); });
        chips->addWidget(chip);
        m_chips << chip;
    }
    auto* chipScroll = new SmoothSingleChildScrollView(chipHost);
    chipScroll->setObjectName(QStringLiteral("music-style-chips"));
    chipScroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(chipScroll, 1);
    return panel;
}

QWidget* MusicWorkspace::buildToolbar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("music-toolbar"));
    bar->setFixedHeight(kToolbarHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 6);
    row->setSpacing(6);

    m_modeTrigger = new ModeTrigger(bar);
    m_modeTrigger->setObjectName(QStringLiteral("music-mode-trigger"));
    m_modeTrigger->setToolTip(QStringLiteral("切换创作模式"));
    m_modeTrigger->setRadius(10);
    m_modeTrigger->setFixedHeight(32);
    m_modeTrigger->setPadding(10);
    m_modeTrigger->setIcon(musicGlyphIcon(musicglyph::chevronDown, Qt::black, 14, 2));
    connect(m_modeTrigger, &QAbstractButton::clicked, this, &MusicWorkspace::openModeMenu);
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
    m_polish->setLabel(kBlue);
    m_polish->setIcon(QIcon(
        QPixmap::fromImage(AssetIcon::render(asset("input_icon"), QSizeF(16, 16), kBlue, 2))));
    connect(m_polish, &QAbstractButton::clicked, this, [this] { spawn(optimizePrompt()); });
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
    connect(m_recordCancel, &QAbstractButton::clicked, this,
            [this] { spawn(m_voice->cancelVoice()); });
    row->addWidget(m_recordCancel);
    m_recordConfirm = toolbarIcon("ok", QStringLiteral("完成录音"), bar);
    m_recordConfirm->setObjectName(QStringLiteral("music-record-confirm"));
    m_recordConfirm->setColor(kBlue);
    connect(m_recordConfirm, &QAbstractButton::clicked, this,
            [this] { spawn(m_voice->confirmVoice()); });
    row->addWidget(m_recordConfirm);
    m_recordStart = toolbarIcon("voice", QStringLiteral("语音输入"), bar);
    m_recordStart->setObjectName(QStringLiteral("music-record-start"));
    connect(m_recordStart, &QAbstractButton::clicked, this,
            [this] { spawn(m_voice->startVoice()); });
    row->addWidget(m_recordStart);

    auto* sendFace = new QWidget;
    sendFace->setFixedSize(32, 32);
    m_sendPicture = new QWidget(sendFace);
    m_sendPicture->setGeometry(0, 0, 32, 32);
    auto* on = new SendFace(m_sendPicture);
    on->setActive(true);
    on->setObjectName(QStringLiteral("music-send-on"));
    auto* off = new KitPicture(asset("send_disable"), QSize(32, 32), m_sendPicture);
    off->setObjectName(QStringLiteral("music-send-off"));
    on->setGeometry(0, 0, 32, 32);
    off->setGeometry(0, 0, 32, 32);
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
        sendFace, [this] { spawn(generate()); }, QStringLiteral("发送"),
        InteractiveScale::defaultHoverScale, InteractiveScale::defaultPressedScale, bar);
    m_send->setObjectName(QStringLiteral("music-send-button"));
    row->addSpacing(4);
    row->addWidget(m_send);
    return bar;
}

QString MusicWorkspace::styleText() const {
    QStringList parts = m_selectedStyles;
    const QString description = text::trim(m_style->toPlainText());
    if (!description.isEmpty()) parts << description;
    return parts.join(u',');
}

int MusicWorkspace::shownComposerHeight() const { return qRound(m_height->value()); }

bool MusicWorkspace::canSend() const {
    return !text::trim(m_prompt->toPlainText()).isEmpty() &&
           !(m_controller && m_controller->busy());
}

void MusicWorkspace::showMessage(const QString& text) {
    MessageBar::show(this, text, MessageBar::defaultDuration, MessageBar::Mode::replace);
}

void MusicWorkspace::setPromptText(const QString& text) {
    m_prompt->setPlainText(firstCharacters(text, promptLimit()));
    m_prompt->moveCursor(QTextCursor::End);
    m_prompt->setFocus();
}

void MusicWorkspace::setMode(bool lyrics) {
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
    m_sync.markDirty();
}

void MusicWorkspace::setSettingsOpen(bool open) {
    if (open && !m_lyricsMode) open = false;
    if (open == m_settingsOpen) return;
    m_settingsOpen = open;
    m_height->animateTo(open ? composerOpenHeight : composerHeight, kHeightMs, workspaceCurve());
    m_fade->setValue(0);
    m_fade->animateTo(1, kFadeMs);
    m_sync.markDirty();
}

void MusicWorkspace::toggleStyle(const QString& label) {
    if (m_selectedStyles.contains(label)) {
        m_selectedStyles.removeAll(label);
    } else {
        m_selectedStyles << label;
    }
    m_sync.markDirty();
}

void MusicWorkspace::openModeMenu() {
    KitMenu::Options options;
    options.width = 150;
    options.itemHeight = 38;
    options.openMs = 160;
    options.closeMs = 90;
    auto* menu = new KitMenu(options, this);
    const AppPalette& p = AppPalette::of(this);
    const QPointer<MusicWorkspace> self(this);
    const struct {
        bool lyrics;
        QChar glyph;
        const char* label;
        const char* key;
    } modes[] = {{false, musicglyph::chart, "简单模式", "music-mode-simple"},
                 {true, musicglyph::picture, "歌词模式", "music-mode-lyrics"}};
    for (const auto& mode : modes) {
        const bool current = mode.lyrics == m_lyricsMode;
        const QColor color = current ? kBlue : p.textPrimary;
        KitButton* item = menu->addItem(
            KitMenu::Icon::fromIcon(musicGlyphIcon(mode.glyph, color, 18, devicePixelRatioF())),
            QString::fromUtf8(mode.label),
            [self, lyrics = mode.lyrics] {
                if (self) self->setMode(lyrics);
            },
            current ? std::optional<QColor>(kBlue) : std::nullopt);
        item->setObjectName(QString::fromLatin1(mode.key));
        item->setCheckable(true);
        item->setChecked(current);
    }
    connect(menu, &KitMenu::closed, menu, &QObject::deleteLater);
    menu->adjustSize();
    menu->popup(m_modeTrigger->mapToGlobal(QPoint(0, -menu->height() - 6)));
}

QList<MusicTrackEntry> MusicWorkspace::entries() const {
    QList<MusicTrackEntry> out;
    if (!m_controller) return out;
    const QList<MusicTrackDto> tracks = m_controller->tracks();
    QSet<QString> used;
    for (int i = 0; i < tracks.size(); ++i) {
        MusicTrackEntry e;
        e.track = tracks.at(i);
        e.key = e.track.id;
        // An empty or repeated id takes its position, so no two rows share a key.
        if (e.key.isEmpty() || used.contains(e.key))
            e.key = QStringLiteral("#") + QString::number(i);
        used.insert(e.key);
        const QString url = playableAudioUrl(e.track);
        e.playing = !url.isEmpty() && url == m_currentAudioUrl && m_playing;
        e.busy = m_busyKey == e.key;
        out << e;
    }
    return out;
}

std::optional<MusicTrackDto> MusicWorkspace::trackOf(const QString& key) const {
    for (const MusicTrackEntry& e : entries())
        if (e.key == key) return e.track;
    return std::nullopt;
}

void MusicWorkspace::sync() {
    const bool generating = m_controller && m_controller->generating();
    const bool hasTracks = m_controller && !m_controller->tracks().isEmpty();
    m_newButton->setVisible(m_controller && m_controller->selectedTaskId().has_value());
    m_emptyHeading->setText(generating ? QStringLiteral("音乐生成中...")
                                       : QStringLiteral("AI音乐创作"));
    m_emptyText->setText(generating ? QStringLiteral("正在为您编排旋律与歌词")
                                    : QStringLiteral("我们将为您创作出令人惊叹的视觉效果"));
    stopPlaybackWithoutRow();
    m_list->setEntries(entries());
    m_list->setVisible(hasTracks);
    m_empty->setVisible(!hasTracks);
    const std::optional<QString> error = m_controller ? m_controller->errorMessage() : std::nullopt;
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());

    // The arrow is drawn again only for a new pixel ratio: a new icon repaints the chip.
    m_modeTrigger->setText(m_lyricsMode ? QStringLiteral("歌词模式") : QStringLiteral("简单模式"));
    if (m_modeIconRatio != devicePixelRatioF()) {
        m_modeIconRatio = devicePixelRatioF();
        m_modeTrigger->setIcon(
            musicGlyphIcon(musicglyph::chevronDown, Qt::black, 14, m_modeIconRatio));
    }
    m_settingsTrigger->setVisible(m_lyricsMode);
    m_settingsTrigger->setColor(m_settingsOpen ? KitColor(kBlue)
                                               : KitColor(&AppPalette::iconMuted));
    m_polish->setVisible(!m_lyricsMode);
    m_polish->setBusy(m_polishing);
    m_counter->setText(QString::number(characterCount(m_prompt->toPlainText())) + u'/' +
                       QString::number(promptLimit()));
    m_styleCounter->setText(QString::number(characterCount(m_style->toPlainText())) +
                            QStringLiteral("/1000"));
    setGenderSelected(m_female, m_vocalGender == u"f");
    setGenderSelected(m_male, m_vocalGender == u"m");
    for (KitChoiceChip* chip : std::as_const(m_chips))
        chip->setChecked(m_selectedStyles.contains(chip->text()));

    const bool recording = m_voice->isRecording();
    const bool transcribing = m_voice->isTranscribing();
    m_recordDuration->setText(m_voice->recordDurationLabel());
    m_recordDuration->setVisible(recording);
    m_recordCancel->setVisible(recording);
    m_recordConfirm->setVisible(recording);
    m_recordStart->setVisible(!recording);
    m_recordStart->setEnabled(!transcribing);
    m_recordStart->setToolTip(transcribing ? QStringLiteral("正在识别")
                                           : QStringLiteral("语音输入"));

    const bool sendable = canSend();
    m_sendSpinner->setVisible(generating);
    m_sendPicture->setVisible(!generating);
    m_sendPicture->findChild<QWidget*>(QStringLiteral("music-send-on"))->setVisible(sendable);
    m_sendPicture->findChild<QWidget*>(QStringLiteral("music-send-off"))->setVisible(!sendable);
    if (sendable != m_send->isInteractive()) {
        m_send->setOnTap(sendable ? std::function<void()>([this] { spawn(generate()); })
                                  : std::function<void()>());
    }
    layoutBody();
}

void MusicWorkspace::layoutBody() {
    const int w = m_body->width();
    const int h = m_body->height();
    const int boxWidth = std::max(0, std::min(composerWidth, w - 2 * sideMargin));
    const int boxHeight = shownComposerHeight();
    const int x = (w - boxWidth) / 2;
    m_footer->setGeometry(0, h - kFooterHeight, w, kFooterHeight);
    const int boxTop = h - kFooterHeight - boxHeight;
    m_composer->setGeometry(x, boxTop, boxWidth, boxHeight);
    m_error->setGeometry(x, boxTop - kErrorHeight - 4, boxWidth, kErrorHeight);
    m_list->setGeometry(0, 0, w, h - kFooterHeight);
    // The empty state stands centred in the room above the composer, clear of it. Where the open
    // settings panel leaves too little room for the picture, the heading and its line show alone;
    // only where even they do not fit do they slide up behind the header.
    const int emptyBottom = std::max(0, m_error->isVisible() ? m_error->y() : boxTop);
    const int texts = m_emptyHeading->sizeHint().height() + 8 + m_emptyText->sizeHint().height();
    const bool pictureFits =
        emptyBottom >= m_hero->height() + m_heroGap->height() + texts + 2 * kEmptyClearance;
    m_hero->setVisible(pictureFits);
    m_heroGap->setVisible(pictureFits);
    const int needed = pictureFits ? emptyBottom : texts;
    const int emptyHeight = std::max(emptyBottom, needed);
    m_empty->setGeometry(0, std::min(0, emptyBottom - emptyHeight), w, emptyHeight);
}

void MusicWorkspace::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutBody();
}

bool MusicWorkspace::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_sendSpinner && event->type() == QEvent::Paint) {
        QPainter(m_sendSpinner).fillRect(m_sendSpinner->rect(), AppPalette::of(this).surface);
    }
    if (watched == m_body && event->type() == QEvent::Resize) layoutBody();
    if (watched == header() && event->type() == QEvent::Resize) {
        m_newButton->adjustSize();
        m_newButton->move(header()->width() - m_newButton->width() - 16,
                          (header()->height() - m_newButton->height()) / 2);
    }
    if (watched == m_prompt && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            mods == Qt::NoModifier) {
            spawn(generate());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> MusicWorkspace::generate() {
    if (!canSend() || !m_controller) co_return;
    const auto guard = m_scope.guard();
    const QPointer<MusicController> controller = m_controller;
    MusicSongRequest request;
    request.prompt = m_prompt->toPlainText();
    request.customMode = m_lyricsMode;
    request.title = m_title->text();
    request.style = styleText();
    request.vocalGender = m_vocalGender;
    request.prePolishPrompt = m_prePolishPrompt;
    // The call is made first: GCC 12 mishandles temporaries inside a co_await's operands.
    QCoro::Task<> submission = controller->generate(std::move(request));
    co_await std::move(submission);
    if (!guard || !controller) co_return;
    // A refused or failed submission keeps every input.
    if (controller->errorMessage()) co_return;
    m_prompt->clear();
    m_title->clear();
    m_prePolishPrompt.reset();
    setSettingsOpen(false);
    m_sync.markDirty();
}

QCoro::Task<> MusicWorkspace::optimizePrompt() {
    const QString prompt = text::trim(m_prompt->toPlainText());
    if (prompt.isEmpty()) {
        showMessage(QStringLiteral("请先输入内容后再润色"));
        co_return;
    }
    if (m_polishing || !m_controller) co_return;
    const auto guard = m_scope.guard();
    const QPointer<MusicController> controller = m_controller;
    m_polishing = true;
    m_sync.markDirty();
    QString answer;
    bool failed = false;
    try {
        answer = co_await controller->polish(prompt);
    } catch (...) {
        failed = true;
    }
    if (!guard) co_return;
    m_polishing = false;
    m_sync.markDirty();
    if (failed) {
        showMessage(QStringLiteral("AI润色失败，请稍后重试"));
        co_return;
    }
    m_prePolishPrompt = prompt;
    setPromptText(answer);
}

void MusicWorkspace::toggleTrack(const QString& key) {
    const std::optional<MusicTrackDto> track = trackOf(key);
    if (!track) return;
    const QString url = playableAudioUrl(*track);
    if (url.isEmpty()) return;
    if (!m_player) {
        m_player = mediaPlayerFactory()();
        if (!m_player) return;
        // The one subscription: the playing state, and the end or failure of the current open.
        connect(m_player.get(), &MediaPlayer::playingChanged, this, [this](bool playing) {
            m_playing = playing;
            m_sync.markDirty();
        });
        const auto ended = [this](quint64 open) {
            if (!m_player || open != m_player->currentOpen()) return;
            m_openEnded = true;
            m_playing = false;
            m_sync.markDirty();
        };
        connect(m_player.get(), &MediaPlayer::ended, this, ended);
        connect(m_player.get(), &MediaPlayer::failed, this, [this](quint64 open, const QString&) {
            if (m_player && open == m_player->currentOpen()) trackFailed();
        });
    }
    if (url != m_currentAudioUrl || m_openEnded) {
        m_currentAudioUrl = url;
        m_openEnded = false;
        spawn(openTrack(url, ++m_openSerial));
    } else if (m_playing) {
        m_player->pause();
    } else {
        m_player->resume();
    }
    m_sync.markDirty();
}

QCoro::Task<> MusicWorkspace::openTrack(QString url, quint64 serial) {
    const auto guard = m_scope.guard();
    MediaPlayer* player = m_player.get();
    try {
        co_await player->open(url, true);
    } catch (...) {
        // An open replaced by a later one is that one's business.
        if (!guard || serial != m_openSerial) co_return;
        trackFailed();
    }
}

void MusicWorkspace::trackFailed() {
    // The open and the player may both report one failure: it is told once, and only while a
    // row shows the track.
    if (m_openEnded || m_currentAudioUrl.isEmpty()) return;
    m_openEnded = true;
    m_playing = false;
    showMessage(QStringLiteral("音频无法播放"));
    m_sync.markDirty();
}

void MusicWorkspace::stopPlaybackWithoutRow() {
    if (!m_player || m_currentAudioUrl.isEmpty()) return;
    const QList<MusicTrackDto> tracks =
        m_controller ? m_controller->tracks() : QList<MusicTrackDto>();
    for (const MusicTrackDto& track : tracks) {
        if (playableAudioUrl(track) == m_currentAudioUrl) return;
    }
    // Another task, the composer or a new song took the page: nothing on it could stop the sound.
    m_currentAudioUrl.clear();
    m_playing = false;
    m_openEnded = false;
    ++m_openSerial;  // an open still loading ends without a word
    spawn(m_player->stop());
}

void MusicWorkspace::runAction(const QString& key, const QString& value) {
    if (value == u"download") {
        spawn(downloadTrack(key));
    } else if (value == u"video") {
        spawn(generateMusicVideo(key));
    } else if (value == u"extend") {
        spawn(extendMusic(key));
    } else if (value == u"vocal" || value == u"stems") {
        spawn(separateMusic(key, value == u"stems"));
    }
}

QCoro::Task<> MusicWorkspace::downloadTrack(QString key) {
    const std::optional<MusicTrackDto> track = trackOf(key);
    if (!track || m_busyKey || !m_downloads) co_return;
    const QString url = playableAudioUrl(*track);
    if (url.isEmpty()) co_return;
    const auto guard = m_scope.guard();
    m_busyKey = key;
    m_sync.markDirty();
    showMessage(QStringLiteral("音频下载中..."));
    QString message;
    try {
        const QString fileName = track->title + QStringLiteral(".mp3");
        QCoro::Task<DownloadedFile> download = m_downloads->downloadAndOpen(url, fileName);
        const DownloadedFile file = co_await std::move(download);
        message =
            file.reused ? QStringLiteral("已打开下载音频") : QStringLiteral("音频已保存到下载目录");
    } catch (...) {
        message = QStringLiteral("音频下载失败，请稍后重试");
    }
    if (!guard) co_return;
    showMessage(message);
    m_busyKey.reset();
    m_sync.markDirty();
}

QCoro::Task<> MusicWorkspace::separateMusic(QString key, bool splitStem) {
    const std::optional<MusicTrackDto> track = trackOf(key);
    if (!track || m_busyKey || !m_controller) co_return;
    const auto guard = m_scope.guard();
    const QPointer<MusicController> controller = m_controller;
    m_busyKey = key;
    m_sync.markDirty();
    const QString id = co_await controller->separateTrack(*track, splitStem);
    if (!guard) co_return;
    if (!id.isEmpty()) {
        showMessage(splitStem ? QStringLiteral("12 轨分离任务已提交")
                              : QStringLiteral("人声分离任务已提交"));
    }
    m_busyKey.reset();
    m_sync.markDirty();
}

QCoro::Task<> MusicWorkspace::generateMusicVideo(QString key) {
    const std::optional<MusicTrackDto> track = trackOf(key);
    if (!track || m_busyKey || !m_controller) co_return;
    const auto guard = m_scope.guard();
    const QPointer<MusicController> controller = m_controller;
    m_busyKey = key;
    m_sync.markDirty();
    const QString id = co_await controller->generateVideo(*track);
    if (!guard) co_return;
    if (!id.isEmpty()) showMessage(QStringLiteral("MV 生成任务已提交"));
    m_busyKey.reset();
    m_sync.markDirty();
}

QCoro::Task<> MusicWorkspace::extendMusic(QString key) {
    const std::optional<MusicTrackDto> track = trackOf(key);
    if (!track || !m_controller) co_return;
    const auto guard = m_scope.guard();
    const QPointer<MusicController> controller = m_controller;
    const std::optional<MusicExtendRequest> request = co_await showMusicExtendDialog(this, *track);
    if (!guard || !controller || !request || m_busyKey) co_return;
    m_busyKey = key;
    m_sync.markDirty();
    QCoro::Task<QString> extension =
        controller->extendTrack(*track, request->continueAt, request->defaultParamFlag,
                                request->prompt, request->style, request->title);
    const QString id = co_await std::move(extension);
    if (!guard) co_return;
    if (!id.isEmpty()) showMessage(QStringLiteral("音乐延长任务已提交"));
    m_busyKey.reset();
    m_sync.markDirty();
}

}  // namespace vorlane
