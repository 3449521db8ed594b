/*
 * Shows one entry of a list, or a hint, and builds a new menu each time it opens. The entries, the
 * index and the hint all pass through syncText(), which copies the shown string into the button's
 * text(). A click leads to openMenu(), whose rows set the index and then emit activated(). With a
 * trigger look set, measuring and painting take separate branches, and each pair must add up the
 * same widths or the content no longer fits its size hint.
 */
#include "ui/kit/KitSelect.h"

#include "ui/kit/KitButton.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitInteraction.h"
#include "ui/kit/KitMenu.h"
#include "ui/kit/KitStyle.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vorlane {

namespace {

constexpr int kChevron = 10;

}  // namespace

KitSelect::KitSelect(QWidget* parent) : KitPressable(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(tokens::size::controlHeight);
    setFont(tokens::font(tokens::type::field));
    setRadius(tokens::radius::field);
    // The focus shows as the border.
    interaction().setShowsFocus(false);
    connect(this, &QAbstractButton::clicked, this, &KitSelect::openMenu);
}

void KitSelect::setTriggerLook(const TriggerLook& look) {
    m_trigger = look;
    setFixedHeight(look.height);
    setRadius(look.radius);
    setFocusPolicy(look.focusPolicy);
    // Set before updateGeometry(), because sizeHint() measures the text with this font.
    setFont(tokens::font(look.textSize, look.weight));
    // A border alone would not show the focus of a trigger without one.
    interaction().setShowsFocus(true);
    updateGeometry();
    update();
}

void KitSelect::setMenuLook(MenuLook look) { m_menuLook = std::move(look); }

void KitSelect::setEntries(const QStringList& entries) {
    m_entries = entries;
    // An index still in range is kept, though it may now name another entry; index 3 with three
    // entries left becomes -1.
    if (m_current >= m_entries.size()) m_current = -1;
    syncText();
}

void KitSelect::setCurrentIndex(int index) {
    // Anything out of range means no choice, so callers may pass the result of a failed search as
    // it is.
    index = index >= 0 && index < m_entries.size() ? index : -1;
    if (index == m_current) return;
    m_current = index;
    syncText();
}

void KitSelect::setHint(const QString& hint) {
    m_hint = hint;
    syncText();
}

QString KitSelect::shownText() const { return m_current >= 0 ? m_entries[m_current] : m_hint; }

void KitSelect::syncText() {
    const QString shown = shownText();
    if (shown == text()) return;
    setText(shown);
    // An entry is a label, not a mnemonic ("R&B").
    setShortcut(QKeySequence());
    // Only a trigger is as wide as its shown text. The field is measured over the hint and all
    // entries, so a new choice leaves its width alone.
    if (m_trigger) updateGeometry();
    update();
}

void KitSelect::setLeadingGlyph(QChar glyph, int size, int gap) {
    m_leading = glyph;
    m_leadingSize = size;
    m_leadingGap = gap;
    updateGeometry();
    update();
}

void KitSelect::setChevronGlyph(QChar glyph, int size) {
    m_chevron = glyph;
    m_chevronSize = size;
    updateGeometry();
    update();
}

void KitSelect::openMenu() {
    // Checked here as well because openMenu() is public and can be called without a click.
    if (!isEnabled() || m_entries.isEmpty()) return;
    if (m_menu) m_menu->close();
    const MenuLook& look = m_menuLook;
    auto* menu = new KitMenu(look.options, this);
    menu->setObjectName(look.key);
    // Deleted once hidden, after a closing transition too.
    connect(menu, &KitMenu::closed, menu, &QObject::deleteLater);
    for (int i = 0; i < m_entries.size(); ++i) {
        const bool current = i == m_current && !look.currentMark.isNone();
        // Stays empty unless a mark colour is set, and then only the current row gets one.
        const std::optional<QColor> mark =
            current ? std::optional<QColor>(look.currentMark.resolve(this)) : std::nullopt;
        KitMenu::Icon icon = look.icon ? look.icon(i) : KitMenu::Icon();
        // The callback's icon wins; a glyph steps in for an entry whose icon is null. A glyph list
        // shorter than the entries leaves the remaining rows without one.
        if (icon.isNull() && i < look.glyphs.size()) {
            const QColor tint = mark.value_or(AppPalette::of(this).textPrimary);
            icon = KitMenu::Icon::fromIcon(
                KitGlyph::icon(look.glyphs[i], look.options.iconSize, tint, devicePixelRatioF()));
        }
        KitButton* item = menu->addItem(
            icon, m_entries[i],
            [this, i] {
                // The index is stored first, so a slot of activated() reads the new choice.
                // Picking the current entry again changes nothing here but still emits.
                setCurrentIndex(i);
                Q_EMIT activated(i);
            },
            mark);
        if (i < look.entryKeys.size()) item->setObjectName(look.entryKeys[i]);
        if (!look.currentMark.isNone()) {
            item->setCheckable(true);
            item->setChecked(current);
        }
    }
    if (!look.options.width) menu->setMinimumWidth(width());
    // Comes before adjustSize(), so that whatever the callback changes counts towards the menu's
    // size.
    if (look.finish) look.finish(*menu);
    m_menu = menu;
    // The height must be settled before the position is worked out: opening above, a 200 px menu
    // with a gap of 4 goes to y = -204.
    menu->adjustSize();
    const QPoint at = look.offset  ? *look.offset
                      : look.above ? QPoint(0, -menu->height() - look.gap)
                                   : QPoint(0, height() + look.gap);
    menu->popup(mapToGlobal(at));
}

int KitSelect::chevronWidth() const {
    // A trigger ignores the glyph from setChevronGlyph() and uses the one in its look. Size hint
    // and painting both ask here, so they agree on the width.
    if (m_trigger) return m_trigger->chevronGlyph.isNull() ? kChevron : m_trigger->chevronSize;
    return m_chevron.isNull() ? kChevron : m_chevronSize;
}

QSize KitSelect::sizeHint() const {
    if (m_trigger) {
        // With the default look, a 40 px value gives 5 + 40 + 4 + 14 + 5 = 68 px.
        const int value = KitStyle::textWidth(font(), shownText());
        return {m_trigger->paddingLeft + value + m_trigger->gap + chevronWidth() +
                    m_trigger->paddingRight,
                m_trigger->height};
    }
    int widest = KitStyle::textWidth(font(), m_hint);
    for (const auto& e : m_entries) widest = std::max(widest, KitStyle::textWidth(font(), e));
    // paintContent() takes the same parts off the width, so at the hinted size the widest text
    // gets exactly the room it needs.
    const int leading = m_leading.isNull() ? 0 : m_leadingSize + m_leadingGap;
    return {widest + 2 * tokens::space::l + leading + chevronWidth() + tokens::space::xs, height()};
}

void KitSelect::paintBackground(QPainter& painter, const KitControlState&) {
    if (m_trigger && m_trigger->fill.isNone()) return;
    const QColor fill =
        m_trigger ? m_trigger->fill.resolve(this) : AppPalette::of(this).surfaceMuted;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius(), radius());
    painter.fillPath(shape, fill);
}

void KitSelect::paintContent(QPainter& painter, const KitControlState& state) {
    const AppPalette& p = AppPalette::of(this);
    const bool bordered = !m_trigger || !m_trigger->border.isNone();
    if (bordered) {
        const QColor border = m_trigger ? m_trigger->border.resolve(this) : p.border;
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius(), radius());
        painter.strokePath(shape, QPen(state.focused ? p.borderStrong : border, 1));
    }
    if (m_trigger) {
        paintTrigger(painter, state);
        return;
    }

    const bool chosen = m_current >= 0;
    // The hint is muted even while enabled, which tells it from a chosen entry.
    const QColor textColor = !state.enabled || !chosen ? p.textMuted : p.textPrimary;
    const QColor iconColor = state.enabled ? p.iconMuted : p.textMuted;
    const QString shown = shownText();
    const int l = tokens::space::l;
    int left = l;
    if (!m_leading.isNull()) {
        KitGlyph::paint(
            painter, QRectF(left, (height() - m_leadingSize) / 2.0, m_leadingSize, m_leadingSize),
            m_leading, iconColor);
        left += m_leadingSize + m_leadingGap;
    }
    // Space for the chevron is reserved whichever kind is drawn, and text that does not fit is
    // elided to this width.
    const QRectF textRect(left, 0, width() - left - l - chevronWidth() - tokens::space::xs,
                          height());
    // The glyphs set the icon font.
    painter.setFont(font());
    painter.setPen(textColor);
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     KitStyle::elided(font(), shown, textRect.width()));

    if (!m_chevron.isNull()) {
        KitGlyph::paint(painter,
                        QRectF(width() - l - m_chevronSize, (height() - m_chevronSize) / 2.0,
                               m_chevronSize, m_chevronSize),
                        m_chevron, iconColor);
        return;
    }
    // The centre lies half a chevron inwards, so its right tip ends at the same padding as a glyph
    // would.
    paintChevron(painter, width() - l - kChevron / 2.0, iconColor);
}

void KitSelect::paintTrigger(QPainter& painter, const KitControlState& state) {
    const TriggerLook& look = *m_trigger;
    // Set after the fill and border are painted, so only the value and the chevron fade.
    if (!state.enabled) painter.setOpacity(look.disabledOpacity);
    // The value, then the chevron right after it.
    const QString shown = shownText();
    const int value = KitStyle::textWidth(font(), shown);
    const int chevron = chevronWidth();
    // Centring counts the value, gap and chevron: 40 + 4 + 14 in a 100 px trigger leaves 42, so
    // the value starts at 21. The slack is left out.
    const qreal left =
        look.centred ? (width() - (value + look.gap + chevron)) / 2.0 : qreal(look.paddingLeft);
    painter.setFont(font());
    painter.setPen(m_current >= 0 ? look.value.resolve(this) : AppPalette::of(this).textMuted);
    painter.drawText(QRectF(left, 0, value + look.valueSlack, height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    // Measured from the text's own width, so valueSlack widens the text box without pushing the
    // chevron away.
    const qreal x = left + value + look.gap;
    const QColor color = look.chevron.resolve(this);
    if (look.chevronGlyph.isNull()) {
        paintChevron(painter, x + kChevron / 2.0, color);
        return;
    }
    KitGlyph::paint(painter, QRectF(x, (height() - chevron) / 2.0, chevron, chevron),
                    look.chevronGlyph, color);
}

void KitSelect::paintChevron(QPainter& painter, qreal centreX, const QColor& color) {
    // The stroke's path is 10 px wide and 5 px high, from 2.5 px above the middle to 2.5 px below
    // it.
    const qreal cy = height() / 2.0;
    QPainterPath chevron;
    chevron.moveTo(centreX - kChevron / 2.0, cy - kChevron / 4.0);
    chevron.lineTo(centreX, cy + kChevron / 4.0);
    chevron.lineTo(centreX + kChevron / 2.0, cy - kChevron / 4.0);
    painter.strokePath(chevron, QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

}  // namespace vorlane
