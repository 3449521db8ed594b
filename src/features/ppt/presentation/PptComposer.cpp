#include "features/ppt/presentation/PptComposer.h"

#include "core/async/Spawn.h"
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
#include "ui/widgets/SendFace.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorlane {

namespace {

constexpr QChar kPaperclipGlyph{0xE12D};
constexpr QChar kSlidersGlyph{0xE29A};
constexpr QChar kCheckGlyph{0xE06C};

QColor pageBlue() { return QColor::fromRgba(0xFF1877F2); }

// A picked document: its name and a remove mark.
class FileChip : public Themed<QWidget> {
public:
    FileChip(const QString& name, std::function<void()> onRemove, QWidget* parent = nullptr)
        : Themed<QWidget>(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 0, 4, 0);
        row->setSpacing(4);
        m_label = new KitText(name, 12, QFont::Normal, &AppPalette::textSecondary);
        m_label->setTextFormat(Qt::PlainText);
        m_label->setMaximumWidth(220);
        row->addWidget(m_label);
        m_remove = KitIconButton::glyph(KitGlyph::close, 12, 20);
        m_remove->setToolTip(QStringLiteral("移除"));
        connect(m_remove, &QAbstractButton::clicked, this, std::move(onRemove));
        row->addWidget(m_remove);
        setFixedHeight(28);
    }
    KitIconButton* removeButton() const { return m_remove; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppPalette& p = AppPalette::of(this);
        QPainterPath shape;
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
    for (PptMode mode : kPptModes) {
        labels << pptModeLabel(mode);
        keys << QStringLiteral("ppt-mode-") + pptModeName(mode);
    }
    chip->setEntries(labels);
    KitMenu::Options menu;
    menu.width = 96;
    menu.itemHeight = 39;
    chip->setMenuOptions(menu);
    chip->setMenuAbove(true, 4);
    chip->setMenuKeys(QStringLiteral("ppt-mode-menu"), keys);
    return chip;
}

}  // namespace

PptComposer::PptComposer(PptController* controller, PptSettings* settings,
                         PptSettingsPanel::Actions actions, QWidget* parent)
    : KitCard(parent) {
    setObjectName(QStringLiteral("ppt-composer"));
    setRadius(24);
    setShadow(QColor(0, 0, 0, 5), 4, 3, QMargins(6, 0, 6, 8));
    // A message shows above the composer, not over its controls.
    setProperty(MessageBar::keepClearProperty, true);
    auto* column = new QVBoxLayout(this);
    // The shadow's room around the card.
    column->setContentsMargins(shadowSide, 1, shadowSide, 9);
    column->setSpacing(0);

    m_panel = new PptSettingsPanel(controller, settings, std::move(actions), this);
    m_panel->hide();
    column->addWidget(m_panel);

    m_closedBody = new QWidget(this);
    auto* body = new QVBoxLayout(m_closedBody);
    body->setContentsMargins(20, 8, 20, 0);
    body->setSpacing(6);
    m_chips = new QWidget(m_closedBody);
    m_chips->setObjectName(QStringLiteral("ppt-file-chips"));
    m_chipLayout = new KitWrapLayout(8, 8, m_chips);
    m_chipLayout->setContentsMargins(0, 0, 0, 0);
    m_chips->hide();
    body->addWidget(m_chips);
    m_prompt = new KitTextArea(2, m_closedBody);
    m_prompt->setObjectName(QStringLiteral("ppt-prompt-field"));
    m_prompt->setBare(true);
    m_prompt->setMaxCharacters(promptLimit);
    m_prompt->setPlaceholderText(QStringLiteral("添加你的需求"));
    m_prompt->setFont(tokens::font(13));
    m_prompt->installEventFilter(this);
    connect(m_prompt, &QPlainTextEdit::textChanged, this, &PptComposer::changed);
    body->addWidget(m_prompt);
    column->addWidget(m_closedBody, 1);

    buildToolbar();

    m_height = new AnimatedValue(closedHeight, this);
    connect(m_height, &AnimatedValue::valueChanged, this, &PptComposer::heightChanged);
}

void PptComposer::buildToolbar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("ppt-toolbar"));
    bar->setFixedHeight(53);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 0, 14, 6);
    row->setSpacing(0);

    m_modeChip = modeChip(bar);
    connect(m_modeChip, &KitSelect::activated, this, [this](int index) {
        m_mode = kPptModes.at(index);
        Q_EMIT changed();
    });
    row->addWidget(m_modeChip, 0, Qt::AlignVCenter);
    row->addSpacing(12);

    m_pickFiles = KitIconButton::glyph(kPaperclipGlyph, 21, 36, bar);
    m_pickFiles->setObjectName(QStringLiteral("ppt-pick-files"));
    m_pickFiles->setToolTip(QStringLiteral("上传文件"));
    connect(m_pickFiles, &QAbstractButton::clicked, this, &PptComposer::pickRequested);
    row->addWidget(m_pickFiles, 0, Qt::AlignVCenter);

    m_settingsToggle = KitIconButton::glyph(kSlidersGlyph, 21, 36, bar);
    m_settingsToggle->setObjectName(QStringLiteral("ppt-settings-toggle"));
    m_settingsToggle->setToolTip(QStringLiteral("PPT参数设置"));
    connect(m_settingsToggle, &QAbstractButton::clicked, this,
            [this] { setSettingsOpen(!m_settingsOpen); });
    row->addWidget(m_settingsToggle, 0, Qt::AlignVCenter);
    row->addSpacing(4);

    m_counter = new KitText(QStringLiteral("0/1000"), 12, QFont::Normal, &AppPalette::textMuted);
    m_counter->setObjectName(QStringLiteral("ppt-counter"));
    row->addWidget(m_counter, 0, Qt::AlignVCenter);
    row->addStretch(1);

    m_recordLabel = new KitText(QString(), 13, QFont::Normal, &AppPalette::textSecondary);
    m_recordLabel->setObjectName(QStringLiteral("ppt-record-label"));
    row->addWidget(m_recordLabel, 0, Qt::AlignVCenter);
    m_recordCancel = KitIconButton::glyph(KitGlyph::close, 19, 34, bar);
    m_recordCancel->setObjectName(QStringLiteral("ppt-record-cancel"));
    m_recordCancel->setToolTip(QStringLiteral("取消录音"));
    connect(m_recordCancel, &QAbstractButton::clicked, this, [this] {
        if (m_voice) spawn(m_voice->cancelVoice());
    });
    row->addWidget(m_recordCancel, 0, Qt::AlignVCenter);
    m_recordConfirm = KitIconButton::glyph(kCheckGlyph, 19, 34, bar);
    m_recordConfirm->setObjectName(QStringLiteral("ppt-record-confirm"));
    m_recordConfirm->setToolTip(QStringLiteral("完成录音"));
    connect(m_recordConfirm, &QAbstractButton::clicked, this, [this] {
        if (m_voice) spawn(m_voice->confirmVoice());
    });
    row->addWidget(m_recordConfirm, 0, Qt::AlignVCenter);
    m_voiceButton =
        new KitIconButton(QStringLiteral("assets/images/original/voice.png"), 21, 36, bar);
    m_voiceButton->setObjectName(QStringLiteral("ppt-voice"));
    connect(m_voiceButton, &QAbstractButton::clicked, this, [this] {
        if (m_voice) spawn(m_voice->startVoice());
    });
    row->addWidget(m_voiceButton, 0, Qt::AlignVCenter);
    row->addSpacing(8);

    m_sendFace = new SendFace;
    m_send = new InteractiveScale(m_sendFace, {}, QStringLiteral("生成PPT"),
                                  InteractiveScale::defaultHoverScale,
                                  InteractiveScale::defaultPressedScale, bar);
    m_send->setObjectName(QStringLiteral("ppt-send"));
    m_send->setRadius(-1);
    row->addWidget(m_send, 0, Qt::AlignVCenter);
    static_cast<QVBoxLayout*>(layout())->addWidget(bar);
}

void PptComposer::setVoice(VoiceInput* voice) { m_voice = voice; }

KitMenu* PptComposer::modeMenu() const { return m_modeChip->menu(); }

void PptComposer::openModeMenu() { m_modeChip->openMenu(); }

void PptComposer::setFiles(const QStringList& paths) {
    m_files = paths.mid(0, maxFiles);
    syncChips();
    Q_EMIT changed();
}

void PptComposer::setSettingsOpen(bool open) {
    if (m_settingsOpen == open) return;
    m_settingsOpen = open;
    m_height->animateTo(open ? openHeight : closedHeight, heightMs, standardEasing());
    Q_EMIT changed();
}

void PptComposer::setPromptText(const QString& text) {
    // Appended text stops at the field's limit.
    m_prompt->setPlainText(firstCharacters(text, promptLimit));
    m_prompt->moveCursor(QTextCursor::End);
    m_prompt->setFocus(Qt::OtherFocusReason);
}

int PptComposer::wantedHeight(int width) const {
    int height = int(std::round(m_height->value()));
    if (!m_settingsOpen && !m_height->isAnimating() && m_chips->isVisible())
        height += m_chips->heightForWidth(width - 2 * shadowSide - 40) + 6;
    return height + shadowBelow;
}

void PptComposer::syncChips() {
    while (QLayoutItem* item = m_chipLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    for (int i = 0; i < m_files.size(); ++i) {
        const QString path = m_files.at(i);
        auto* chip = new FileChip(pickedFileName(path), [this, path] {
            m_files.removeOne(path);
            syncChips();
            Q_EMIT changed();
        });
        chip->setObjectName(QStringLiteral("ppt-file-chip-%1").arg(i));
        chip->removeButton()->setObjectName(QStringLiteral("ppt-file-chip-remove-%1").arg(i));
        m_chipLayout->addWidget(chip);
    }
    m_chips->setVisible(!m_files.isEmpty());
    Q_EMIT heightChanged();
}

void PptComposer::sync(bool running) {
    m_panel->setVisible(m_settingsOpen);
    m_closedBody->setVisible(!m_settingsOpen);
    if (m_settingsOpen) m_panel->sync();

    const QString text = m_prompt->toPlainText();
    const bool hasText = !text.trimmed().isEmpty();
    m_modeChip->setCurrentIndex(
        int(std::find(kPptModes.begin(), kPptModes.end(), m_mode) - kPptModes.begin()));
    m_pickFiles->setEnabled(!running);
    m_settingsToggle->setEnabled(!running);
    m_settingsToggle->setColor(m_settingsOpen ? KitColor(pageBlue())
                                              : KitColor(&AppPalette::iconMuted));
    m_counter->setText(QStringLiteral("%1/%2").arg(characterCount(text)).arg(promptLimit));

    const bool recording = m_voice && m_voice->isRecording();
    const bool transcribing = m_voice && m_voice->isTranscribing();
    m_recordLabel->setVisible(recording);
    m_recordCancel->setVisible(recording);
    m_recordConfirm->setVisible(recording);
    m_voiceButton->setVisible(!recording);
    m_recordLabel->setText(m_voice ? m_voice->recordDurationLabel() : QString());
    m_voiceButton->setEnabled(!transcribing);
    m_voiceButton->setToolTip(transcribing ? QStringLiteral("正在识别")
                                           : QStringLiteral("语音输入"));

    // While a run goes on the send rests, and looks it.
    const bool canSend = hasText && !running;
    m_sendFace->setActive(canSend);
    if (canSend != m_send->isInteractive())
        m_send->setOnTap(canSend ? std::function<void()>([this] { Q_EMIT submitRequested(); })
                                 : std::function<void()>());
}

bool PptComposer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_prompt && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const auto modifiers = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                                   Qt::AltModifier | Qt::MetaModifier);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !modifiers) {
            Q_EMIT submitRequested();
            return true;
        }
    }
    return KitCard::eventFilter(watched, event);
}

}  // namespace vorlane
