/*
 * Lays out and runs the slides prompt box: the text, the picked documents, the mode menu, voice
 * input and a settings panel that takes the place of the text. User actions change a member and
 * emit changed; sync() then writes that state, along with whether a run is going on, to the
 * controls, so it has to follow each change. Height goes its own way: heightChanged tells that
 * wantedHeight() may give a new answer, and layoutContent() places the parts within the size
 * actually given. Showing and hiding comes first in sync(), because both the layout and the wanted
 * height depend on it.
 */
#include "features/ppt/presentation/PptComposer.h"

#include "media/VoiceInput.h"
#include "ui/animation/AnimatedValue.h"
#include "ui/files/ComposerFilePicker.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitInteraction.h"
#include "ui/kit/KitSelect.h"
#include "ui/kit/KitText.h"
#include "ui/kit/KitTextArea.h"
#include "ui/kit/KitWrapLayout.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/DialogRoute.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/MessageBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vorlane {

namespace {

constexpr QChar kPaperclipGlyph{0xE12D};
constexpr QChar kSlidersGlyph{0xE29A};
constexpr QChar kCheckGlyph{0xE06C};

// The column inside the shadow's room; the toolbar's strip at its bottom, its controls in the
// strip's first 47 px, 14 px in from its ends; the documents and the prompt 20 px in, 8 px below
// the column's top, 6 px apart.
constexpr int kColumnTop = 1;
constexpr int kColumnBottom = 9;
// The strip is 6 px higher than the toolbar, which leaves that room under the controls.
constexpr int kStripHeight = 53;
constexpr int kToolbarHeight = 47;
constexpr int kToolbarSide = 14;
constexpr int kBodySide = 20;
constexpr int kBodyTop = 8;
constexpr int kChipGap = 6;

QColor pageBlue() { return QColor::fromRgba(0xFF1877F2); }

// A free function, because its result goes to the base constructor, before any member of the
// composer exists.
KitComposer::Setup pptSetup() {
    KitComposer::Setup setup;
    setup.box.fill = KitComposerBoxLook::Fill::card;
    setup.sendTooltip = QStringLiteral("生成PPT");
    setup.enterBlockers =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    return setup;
}

// Made outside the composer because the base constructor needs the field. The public constructor
// passes it to the private one, which hands it to the base and keeps it in m_prompt.
KitTextArea* promptField() {
    auto* prompt = new KitTextArea(2);
    prompt->setObjectName(QStringLiteral("ppt-prompt-field"));
    prompt->setBare(true);
    prompt->setPlaceholderText(QStringLiteral("添加你的需求"));
    prompt->setFont(tokens::font(13));
    return prompt;
}

// A picked document: its name and a remove mark.
class FileChip : public Themed<QWidget> {
public:
    FileChip(const QString& name, std::function<void()> onRemove, QWidget* parent = nullptr)
        : Themed<QWidget>(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 0, 4, 0);
        row->setSpacing(4);
        m_label = new KitText(name, 12, QFont::Normal, &AppPalette::textSecondary);
        // File names are shown as they are: one that contains tags such as <b> must not be read as
        // rich text.
        m_label->setTextFormat(Qt::PlainText);
        m_label->setMaximumWidth(220);
        row->addWidget(m_label);
        m_remove = KitIconButton::glyph(KitGlyph::close, 12, 20);
        m_remove->setToolTip(QStringLiteral("移除"));
        // With the chip as context, the connection ends when the chip is destroyed.
        connect(m_remove, &QAbstractButton::clicked, this, std::move(onRemove));
        row->addWidget(m_remove);
        // Twice the corner radius used in paintEvent, which gives the chip round ends.
        setFixedHeight(28);
    }
    KitIconButton* removeButton() const { return m_remove; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppPalette& p = AppPalette::of(this);
        QPainterPath shape;
        // The half pixel puts the 1 px border on whole pixels: at a height of 28 the path runs
        // from 0.5 to 27.5 and its stroke fills the first and last row. Without it the line would
        // blur over two rows and be cut at the edge.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        painter.fillPath(shape, p.surfaceMuted);
        painter.strokePath(shape, QPen(p.border, 1));
    }

private:
    KitText* m_label;
    KitIconButton* m_remove;
};

// The mode menu's face: the mode and a down arrow in a rounded muted box 36 px high; the menu,
// 96 px wide, opens above it.
KitSelect* modeChip(QWidget* parent) {
    auto* chip = new KitSelect(parent);
    chip->setObjectName(QStringLiteral("ppt-mode-chip"));
    chip->setToolTip(QStringLiteral("生成模式"));
    KitSelect::TriggerLook look;
    look.height = 36;
    look.radius = 18;
    look.paddingLeft = 12;
    look.paddingRight = 10;
    look.chevronSize = 16;
    look.fill = &AppPalette::surfaceMuted;
    look.border = &AppPalette::border;
    look.chevron = &AppPalette::iconMuted;
    look.focusPolicy = Qt::StrongFocus;
    chip->setTriggerLook(look);
    QStringList labels;
    QStringList keys;
    // Labels and keys are filled in one pass over kPptModes, so an entry's position in the menu is
    // also the mode's position in the array. buildToolbar and sync() depend on that.
    for (PptMode mode : kPptModes) {
        labels << pptModeLabel(mode);
        keys << QStringLiteral("ppt-mode-") + pptModeName(mode);
    }
    chip->setEntries(labels);
    KitSelect::MenuLook menu;
    menu.options.width = 96;
    menu.options.itemHeight = 39;
    menu.above = true;
    menu.key = QStringLiteral("ppt-mode-menu");
    menu.entryKeys = keys;
    chip->setMenuLook(std::move(menu));
    return chip;
}

}  // namespace

PptComposer::PptComposer(PptController* controller, PptSettings* settings,
                         PptSettingsPanel::Actions actions, QWidget* parent)
    : PptComposer(controller, settings, std::move(actions), promptField(), parent) {}

PptComposer::PptComposer(PptController* controller, PptSettings* settings,
                         PptSettingsPanel::Actions actions, KitTextArea* prompt, QWidget* parent)
    : KitComposer(pptSetup(), prompt, parent), m_prompt(prompt) {
    setObjectName(QStringLiteral("ppt-composer"));
    box()->setShadow(QColor(0, 0, 0, 5), 4, 3, QMargins(6, 0, 6, 8));
    // A message shows above the composer, not over its controls.
    setProperty(MessageBar::keepClearProperty, true);

    m_panel = new PptSettingsPanel(controller, settings, std::move(actions), this);
    m_panel->hide();
    // The column sizes the panel when it shows: Qt must not fit it to its own hint first.
    m_panel->setAttribute(Qt::WA_Resized);
    m_chips = new QWidget(this);
    m_chips->setObjectName(QStringLiteral("ppt-file-chips"));
    m_chipLayout = new KitWrapLayout(8, 8, m_chips);
    m_chipLayout->setContentsMargins(0, 0, 0, 0);
    m_chips->hide();
    setTopSlot(m_chips);
    buildToolbar();
    // Over the panel while it grows into the toolbar's strip.
    toolbar()->raise();
    connect(this, &KitComposer::textChanged, this, &PptComposer::changed);
    connect(this, &KitComposer::sendRequested, this, &PptComposer::submitRequested);

    // Each step of the animation emits heightChanged, so the composer's height follows the opening
    // and closing of the settings gradually.
    m_height = new AnimatedValue(closedHeight, this);
    connect(m_height, &AnimatedValue::valueChanged, this, &PptComposer::heightChanged);
}

void PptComposer::buildToolbar() {
    QWidget* bar = toolbar();
    bar->setObjectName(QStringLiteral("ppt-toolbar"));

    m_modeChip = modeChip(bar);
    // The index is the entry's position in the menu, 0 to 2; at() throws for anything else. The
    // mode is kept in m_mode, and sync() sets the menu's face from it.
    connect(m_modeChip, &KitSelect::activated, this, [this](int index) {
        m_mode = kPptModes.at(index);
        Q_EMIT changed();
    });
    leftSlot()->addWidget(m_modeChip, 0, Qt::AlignVCenter);
    leftSlot()->addSpacing(12);

    m_pickFiles = KitIconButton::glyph(kPaperclipGlyph, 21, 36, bar);
    m_pickFiles->setObjectName(QStringLiteral("ppt-pick-files"));
    m_pickFiles->setToolTip(QStringLiteral("上传文件"));
    connect(m_pickFiles, &QAbstractButton::clicked, this, &PptComposer::pickRequested);
    leftSlot()->addWidget(m_pickFiles, 0, Qt::AlignVCenter);

    m_settingsToggle = KitIconButton::glyph(kSlidersGlyph, 21, 36, bar);
    m_settingsToggle->setObjectName(QStringLiteral("ppt-settings-toggle"));
    m_settingsToggle->setToolTip(QStringLiteral("PPT参数设置"));
    connect(m_settingsToggle, &QAbstractButton::clicked, this,
            [this] { setSettingsOpen(!m_settingsOpen); });
    leftSlot()->addWidget(m_settingsToggle, 0, Qt::AlignVCenter);
    leftSlot()->addSpacing(4);

    // The same limit that setPromptText cuts to, so the counter and the text agree.
    setCounterLimit(promptLimit);
    counter()->setObjectName(QStringLiteral("ppt-counter"));
    leftSlot()->addWidget(counter(), 0, Qt::AlignVCenter);

    auto* duration = new KitText(QString(), 13, QFont::Normal, &AppPalette::textSecondary);
    duration->setObjectName(QStringLiteral("ppt-record-label"));
    auto* cancel = KitIconButton::glyph(KitGlyph::close, 19, 34);
    cancel->setObjectName(QStringLiteral("ppt-record-cancel"));
    cancel->setToolTip(QStringLiteral("取消录音"));
    auto* confirm = KitIconButton::glyph(kCheckGlyph, 19, 34);
    confirm->setObjectName(QStringLiteral("ppt-record-confirm"));
    confirm->setToolTip(QStringLiteral("完成录音"));
    auto* start = new KitIconButton(QStringLiteral("assets/images/original/voice.png"), 21, 36);
    start->setObjectName(QStringLiteral("ppt-voice"));
    KitComposerVoiceRow* voice = addVoiceRow({start, duration, cancel, confirm}, {0, 0, 8});
    // As high as the toolbar, so its controls centre on the same line as the others.
    voice->setFixedHeight(kToolbarHeight);
    // Given as a function and not as a pointer, because setVoice() may set or replace the voice
    // input after the toolbar is built.
    voice->drive([this] { return m_voice; });
    sendButton()->setObjectName(QStringLiteral("ppt-send"));
}

// Emits nothing, so the controls show the new input's state at the next sync(). Null is allowed
// there and means no recording.
void PptComposer::setVoice(VoiceInput* voice) { m_voice = voice; }

KitMenu* PptComposer::modeMenu() const { return m_modeChip->menu(); }

void PptComposer::openModeMenu() { m_modeChip->openMenu(); }

void PptComposer::setFiles(const QStringList& paths) {
    // Keeps the first maxFiles paths in their order and drops the rest without a message.
    m_files = paths.mid(0, maxFiles);
    syncChips();
    Q_EMIT changed();
}

void PptComposer::setSettingsOpen(bool open) {
    // Setting the state it already has neither restarts the animation nor emits changed.
    if (m_settingsOpen == open) return;
    m_settingsOpen = open;
    // Starts the change of height only. The panel and the prompt trade places in sync(), which
    // therefore has to run after changed.
    m_height->animateTo(open ? openHeight : closedHeight, heightMs, standardEasing());
    Q_EMIT changed();
}

void PptComposer::setPromptText(const QString& text) {
    // Appended text stops at the field's limit.
    setTextAtEnd(firstCharacters(text, promptLimit));
}

int PptComposer::wantedHeight(int width) const {
    int height = int(std::round(m_height->value()));
    // The documents add their height only with the settings closed and the animation at rest. The
    // width taken off must match the body in layoutContent(), or the rows would wrap differently
    // there. One row of 28 px chips adds 28 + 6 = 34 px.
    if (!m_settingsOpen && !m_height->isAnimating() && m_chips->isVisible())
        height += m_chips->heightForWidth(width - 2 * shadowSide - 2 * kBodySide) + kChipGap;
    return height + shadowBelow;
}

// Rebuilds all chips instead of changing one, because each chip's handler and object name hold its
// index. Of three files, removing number 1 makes the third file number 1.
void PptComposer::syncChips() {
    while (QLayoutItem* item = m_chipLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            // Not deleted at once: a click on the chip's own remove button can be what led here,
            // and that button is still sending its signal. Hiding it first takes it off the screen
            // until then.
            w->deleteLater();
        }
        // takeAt() hands over the layout item, which does not own its widget, so the two are freed
        // separately.
        delete item;
    }
    // The old marks are about to be destroyed, so no pointer to them may stay in the list.
    m_removes.clear();
    for (int i = 0; i < m_files.size(); ++i) {
        auto* chip = new FileChip(pickedFileName(m_files.at(i)), [this, i] { removeFile(i); });
        chip->setObjectName(QStringLiteral("ppt-file-chip-%1").arg(i));
        chip->removeButton()->setObjectName(QStringLiteral("ppt-file-chip-remove-%1").arg(i));
        m_chipLayout->addWidget(chip);
        // Shown only after the layout has given it a parent; without one it would open as a window
        // of its own.
        chip->show();
        m_removes << chip->removeButton();
    }
    m_chips->setVisible(!m_settingsOpen && !m_files.isEmpty());
    relayout();
    // The number of rows may have changed, and with it wantedHeight().
    Q_EMIT heightChanged();
}

void PptComposer::removeFile(int index) {
    // An index outside the list does nothing.
    if (index < 0 || index >= m_files.size()) return;
    // Asked before syncChips(), which replaces the marks and with them the one that has the focus.
    const bool focused = m_removes.value(index) && m_removes.at(index)->hasFocus();
    m_files.removeAt(index);
    syncChips();
    Q_EMIT changed();
    // The keyboard stays in place: on the mark that took the removed one's place, else on the
    // prompt.
    if (!focused) return;
    if (m_removes.isEmpty()) {
        m_prompt->setFocus(Qt::TabFocusReason);
    } else {
        // Of three files, removing number 2 leaves two marks, and min(2, 1) picks the last;
        // removing number 0 picks the new number 0.
        m_removes.at(std::min(index, int(m_removes.size()) - 1))->setFocus(Qt::TabFocusReason);
    }
}

void PptComposer::sync(bool running) {
    // The panel and the prompt with its documents exclude each other, and layoutContent() chooses
    // its branch by the panel's state, so these three lines come before relayout().
    m_panel->setVisible(m_settingsOpen);
    m_prompt->setVisible(!m_settingsOpen);
    m_chips->setVisible(!m_settingsOpen && !m_files.isEmpty());
    // The panel fills itself at the size it shows at.
    relayout();
    if (m_settingsOpen) m_panel->sync();

    // The position in kPptModes is the menu's index, the reverse of the lookup made when an entry
    // is chosen.
    m_modeChip->setCurrentIndex(
        int(std::find(kPptModes.begin(), kPptModes.end(), m_mode) - kPptModes.begin()));
    // A run locks the file picker and the settings; the mode menu stays usable.
    m_pickFiles->setEnabled(!running);
    m_settingsToggle->setEnabled(!running);
    m_settingsToggle->setColor(m_settingsOpen ? KitColor(pageBlue())
                                              : KitColor(&AppPalette::iconMuted));

    KitComposerVoiceRow::State voice;
    // Without a voice input each of these falls back to false or an empty text.
    voice.recording = m_voice && m_voice->isRecording();
    voice.transcribing = m_voice && m_voice->isTranscribing();
    voice.duration = m_voice ? m_voice->recordDurationLabel() : QString();
    voiceRow()->setState(voice);

    // While a run goes on the send rests, and looks it.
    const bool canSend = !text().trimmed().isEmpty() && !running;
    setSendState(canSend ? SendFace::Look::ready : SendFace::Look::disabled, canSend);
    relayout();
}

void PptComposer::layoutContent() {
    box()->setGeometry(rect());
    const QRect column = rect().adjusted(shadowSide, kColumnTop, -shadowSide, -kColumnBottom);
    // QRect::bottom() is the last row inside, hence the + 1. In a composer 200 px high the column
    // covers rows 1 to 190 and the strip starts at 191 - 53 = 138.
    int stripTop = column.bottom() + 1 - kStripHeight;
    // isHidden() asks for the widget's own flag, so the right branch is taken even before the
    // window is on screen.
    if (!m_panel->isHidden()) {
        // Room beyond the panel and the strip goes before, between and after them alike; with
        // less, the panel runs under the strip.
        const int panel = PptSettingsPanel::panelHeight;
        const int spare = column.height() - panel - kStripHeight;
        // With 30 px to spare, 10 go above the panel, 10 between it and the strip and 10 below the
        // strip. A remainder of 1 or 2 px ends up at the bottom. Below zero the gap is 0 and the
        // strip keeps its place at the column's end.
        const int gap = std::max(0, spare) / 3;
        m_panel->setGeometry(column.left(), column.top() + gap, column.width(), panel);
        if (spare >= 0) stripTop = column.top() + gap + panel + gap;
    } else {
        // The room above the strip; the limits at 0 keep a very small composer from giving
        // negative sizes.
        const QRect body(column.left() + kBodySide, column.top() + kBodyTop,
                         std::max(0, column.width() - 2 * kBodySide),
                         std::max(0, stripTop - column.top() - kBodyTop));
        const int promptHeight = textHeight();
        // Without documents the prompt is centred: 40 px of text in a body of 100 start 30 px
        // down. Text higher than the body starts at its top.
        int promptTop = body.top() + std::max(0, body.height() - promptHeight) / 2;
        if (!m_chips->isHidden()) {
            // The documents take what the prompt leaves; the prompt sits at the bottom.
            const int chips = std::max(0, body.height() - kChipGap - promptHeight);
            m_chips->setGeometry(body.left(), body.top(), body.width(), chips);
            promptTop = body.top() + chips + kChipGap;
        }
        m_prompt->setGeometry(body.left(), promptTop, body.width(), promptHeight);
    }
    // Placed in both cases, since the strip moves up with the panel when there is room to spare.
    toolbar()->setGeometry(column.left() + kToolbarSide, stripTop,
                           std::max(0, column.width() - 2 * kToolbarSide), kToolbarHeight);
}

bool PptComposer::event(QEvent* event) {
    // A child changed its size (the prompt's lines, the documents' rows): place them again.
    if (event->type() == QEvent::LayoutRequest) relayout();
    // The event still goes to the base class, which may have work of its own for it.
    return KitComposer::event(event);
}

}  // namespace vorlane
