/*
 * Shows the voice, style description and style chips of a song and holds what was chosen. A click
 * or an edit changes the stored choice and emits `changed`; the widgets are not restyled there.
 * `sync` does that, drawing the counter, the voice buttons and the chips from the stored state, so
 * whoever listens to `changed` has to see that it runs. `styleText` joins chips and description
 * into one string on demand.
 */
#include "features/music/presentation/MusicSettingsPanel.h"

#include "core/text/Text.h"
#include "features/music/presentation/MusicLook.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitChoiceChip.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitInteraction.h"
#include "ui/kit/KitText.h"
#include "ui/kit/KitTextArea.h"
#include "ui/kit/KitWrapLayout.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/DialogRoute.h"
#include "ui/widgets/SmoothSingleChildScrollView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vorlane {

namespace {

// A voice choice ("女声", "男声"): the blue border and label while selected, else the palette's
// border and secondary text.
KitButton* genderButton(const QString& label, QWidget* parent) {
    auto* b = new KitButton(KitButton::Variant::outlined, label, parent);
    b->setRadius(10);
    b->setFixedHeight(36);
    b->setMinimumWidth(88);
    return b;
}

// The fill is the same blue as `musicBlue`, written out with alpha 20 of 255, about 8 %, to match
// the chosen chips; a new blue has to be changed here as well.
void setGenderSelected(KitButton* b, bool selected) {
    b->setBorder(selected ? KitColor(musicBlue()) : KitColor(&AppPalette::border));
    b->setLabel(selected ? KitColor(musicBlue()) : KitColor(&AppPalette::textSecondary));
    b->setFill(selected ? KitColor(QColor(0x16, 0x89, 0xF4, 20)) : KitColor());
}

// A style chip: the music blue for border and label over an 8 % fill of it while chosen, the
// palette's border and secondary text otherwise; no check mark.
class MusicStyleChip : public KitChoiceChip {
public:
    using KitChoiceChip::KitChoiceChip;

    // The label plus 12 px on either side: a text 40 px wide gives a chip of 64 by 32.
    // `paintContent` insets by the same padding, so the two must change together or the label is
    // cut.
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(text()) + 2 * kPadding, kHeight};
    }

protected:
    void paintBackground(QPainter& painter, const KitControlState& state) override {
        const AppPalette& p = AppPalette::of(this);
        QPainterPath shape;
        // Half a pixel in on each side, so that the 1 px border, which is centred on the path,
        // lies wholly inside the widget instead of losing its outer half.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
        // Set before the fill and the border, so both are dimmed.
        if (!state.enabled) painter.setOpacity(tokens::disabledOpacity);
        if (state.checked) {
            QColor fill = musicBlue();
            fill.setAlphaF(0.08);
            painter.fillPath(shape, fill);
        }
        painter.strokePath(shape, QPen(state.checked ? musicBlue() : p.border, 1));
    }

    void paintContent(QPainter& painter, const KitControlState& state) override {
        painter.setPen(state.checked ? musicBlue() : AppPalette::of(this).textSecondary);
        painter.setFont(font());
        // Without Qt's mnemonic flag an ampersand is drawn as it is, so "R&B" keeps it, in line
        // with the width measured from the full text.
        painter.drawText(QRectF(rect()).adjusted(kPadding, 0, -kPadding, 0),
                         Qt::AlignCenter | Qt::TextSingleLine, text());
    }

private:
    static constexpr int kHeight = 32;
    static constexpr int kPadding = 12;
    static constexpr qreal kRadius = 8;
};

}  // namespace

// The labels double as keys: a chip's text is what gets stored, compared in `sync` and joined in
// `styleText`. They must therefore stay distinct, and rewording one changes the style text too.
// The list is built once, so the returned reference stays valid.
const QStringList& MusicSettingsPanel::styleChips() {
    static const QStringList chips = {
        QStringLiteral("朋克"),   QStringLiteral("金属"),   QStringLiteral("蓝调"),
        QStringLiteral("乡村"),   QStringLiteral("迪斯科"), QStringLiteral("R&B"),
        QStringLiteral("嘻哈"),   QStringLiteral("民谣"),   QStringLiteral("电子"),
        QStringLiteral("轻音乐"), QStringLiteral("摇滚"),   QStringLiteral("爵士"),
        QStringLiteral("流行"),   QStringLiteral("古典")};
    return chips;
}

MusicSettingsPanel::MusicSettingsPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("music-settings-panel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 4, 4);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(new KitText(QStringLiteral("音乐参数设置"), 15, QFont::Bold,
                               &AppPalette::textPrimary, this));
    top->addStretch(1);
    auto* close =
        new KitIconButton(QStringLiteral("assets/images/original/close.png"), 16, 30, this);
    close->setObjectName(QStringLiteral("music-settings-close"));
    close->setToolTip(QStringLiteral("关闭"));
    // The panel does not hide itself; the composer owns the open state and animates the closing.
    connect(close, &QAbstractButton::clicked, this, &MusicSettingsPanel::closeRequested);
    top->addWidget(close);
    column->addLayout(top);

    column->addWidget(new KitText(QStringLiteral("声音配置"), 13, QFont::Medium,
                                  &AppPalette::textSecondary, this));
    auto* genders = new QHBoxLayout;
    genders->setContentsMargins(0, 0, 0, 0);
    genders->setSpacing(10);
    m_female = genderButton(QStringLiteral("女声"), this);
    m_female->setObjectName(QStringLiteral("music-gender-f"));
    m_male = genderButton(QStringLiteral("男声"), this);
    m_male->setObjectName(QStringLiteral("music-gender-m"));
    // A click sets the voice and never clears it: pressing the selected button again leaves it
    // selected. The stored "f" and "m" are the values `sync` compares with.
    connect(m_female, &QAbstractButton::clicked, this, [this] {
        m_vocalGender = QStringLiteral("f");
        Q_EMIT changed();
    });
    connect(m_male, &QAbstractButton::clicked, this, [this] {
        m_vocalGender = QStringLiteral("m");
        Q_EMIT changed();
    });
    genders->addWidget(m_female);
    genders->addWidget(m_male);
    genders->addStretch(1);
    column->addLayout(genders);

    column->addWidget(new KitText(QStringLiteral("音乐风格"), 13, QFont::Medium,
                                  &AppPalette::textSecondary, this));
    m_style = new KitTextArea(4, this);
    m_style->setObjectName(QStringLiteral("music-style-field"));
    m_style->setPlaceholderText(QStringLiteral("描述音乐风格..."));
    m_style->setAccessibleName(QStringLiteral("描述音乐风格..."));
    m_style->setMaxCharacters(styleLimit);
    m_style->setMinLines(3);
    m_style->setRadius(12);
    // Each edit is passed on as `changed`; the counter below the field follows only at the next
    // `sync`.
    connect(m_style, &QPlainTextEdit::textChanged, this, &MusicSettingsPanel::changed);
    column->addWidget(m_style);
    m_styleCounter = new KitText(QString(), 11, QFont::Normal, &AppPalette::textMuted, this);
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
        // Listens to `clicked`, not `toggled`: `sync` calls `setChecked`, which emits `toggled`,
        // and would otherwise flip the choice again. The label is captured by copy, as the handler
        // outlives the loop.
        connect(chip, &QAbstractButton::clicked, this, [this, label] { toggleStyle(label); });
        chips->addWidget(chip);
        m_chips << chip;
    }
    auto* chipScroll = new SmoothSingleChildScrollView(chipHost);
    chipScroll->setObjectName(QStringLiteral("music-style-chips"));
    chipScroll->setFrameShape(QFrame::NoFrame);
    // Tab goes from chip to chip; the area itself is no stop.
    chipScroll->setFocusPolicy(Qt::NoFocus);
    // The only stretched item of the column, so the chips take the height left over and scroll
    // when they need more.
    column->addWidget(chipScroll, 1);
}

// Chips come first in the order they were chosen, then the trimmed description. With "摇滚" and "爵士"
// chosen and " slow " typed the result is "摇滚,爵士,slow"; a blank description adds no trailing
// comma, and with nothing chosen the text is empty.
QString MusicSettingsPanel::styleText() const {
    QStringList parts = m_selectedStyles;
    const QString description = text::trim(m_style->toPlainText());
    if (!description.isEmpty()) parts << description;
    return parts.join(u',');
}

// Safe to run from a `changed` handler, since nothing here edits the description or emits
// `changed`, so no loop arises. It can be repeated at will: it only copies the stored state to the
// widgets.
void MusicSettingsPanel::sync() {
    // Counts the text as typed, including outer spaces that `styleText` trims. The "/1000" is
    // fixed text, not derived from `styleLimit`, so the two have to be kept in step by hand.
    m_styleCounter->setText(QString::number(characterCount(m_style->toPlainText())) +
                            QStringLiteral("/1000"));
    setGenderSelected(m_female, m_vocalGender == u"f");
    setGenderSelected(m_male, m_vocalGender == u"m");
    // The const view keeps the loop from detaching the Qt list. The stored selection decides the
    // check mark, overriding whatever state a click left on the chip.
    for (KitChoiceChip* chip : std::as_const(m_chips))
        chip->setChecked(m_selectedStyles.contains(chip->text()));
}

// Keeps each label in the list at most once. New choices go to the end, so clearing and choosing a
// style again moves it: from "摇滚", "爵士", two clicks on "摇滚" leave "爵士", "摇滚".
void MusicSettingsPanel::toggleStyle(const QString& label) {
    if (m_selectedStyles.contains(label)) {
        m_selectedStyles.removeAll(label);
    } else {
        m_selectedStyles << label;
    }
    Q_EMIT changed();
}

}  // namespace vorlane
