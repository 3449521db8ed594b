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

void KitSelect::setChipLook(const ChipLook& look) {
    m_chip = look;
    setFixedHeight(look.height);
    setRadius(look.radius);
    setFocusPolicy(look.focusPolicy);
    setFont(tokens::font(look.textSize));
    // The chip shows its focus as the theme's overlay (a filled one also as its border).
    interaction().setShowsFocus(true);
    updateGeometry();
    update();
}

void KitSelect::setMenuLook(MenuLook look) { m_menuLook = std::move(look); }

void KitSelect::setEntries(const QStringList& entries) {
    m_entries = entries;
    if (m_current >= m_entries.size()) m_current = -1;
    syncText();
}

void KitSelect::setCurrentIndex(int index) {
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
    if (m_trigger || m_chip) updateGeometry();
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

void KitSelect::setTriggerFace(int left, int gap, int right) {
    m_trigger = TriggerFace{left, gap, right};
    updateGeometry();
    update();
}

void KitSelect::setFill(KitColor fill) {
    m_fill = fill;
    update();
}

void KitSelect::setBorder(KitColor border) {
    m_border = border;
    // Without a border the focus needs the overlay to show.
    interaction().setShowsFocus(border.isNone());
    update();
}

void KitSelect::setValueColor(KitColor color) {
    m_valueColor = color;
    update();
}

void KitSelect::setGlyphColor(KitColor color) {
    m_glyphColor = color;
    update();
}

void KitSelect::setMenuAbove(bool above, int gap) {
    m_menuAbove = above;
    m_menuGap = gap;
}

void KitSelect::setMenuKeys(const QString& menu, const QStringList& entries) {
    m_menuKey = menu;
    m_entryKeys = entries;
}

void KitSelect::openMenu() {
    if (!isEnabled() || m_entries.isEmpty()) return;
    if (m_menu) m_menu->close();
    if (m_menuLook) {
        auto* menu = new KitMenu(m_menuLook->options, this);
        for (int i = 0; i < m_entries.size(); ++i) {
            const auto choose = [this, i] {
                setCurrentIndex(i);
                Q_EMIT activated(i);
            };
            const KitMenu::Icon icon = m_menuLook->icon ? m_menuLook->icon(i) : KitMenu::Icon();
            if (icon.isNull()) {
                menu->addItem(m_entries[i], choose);
            } else {
                menu->addItem(icon, m_entries[i], choose);
            }
        }
        if (!m_menuLook->options.width) menu->setMinimumWidth(width());
        // Deleted once hidden, after a closing transition too.
        connect(menu, &KitMenu::closed, menu, &QObject::deleteLater);
        if (m_menuLook->finish) m_menuLook->finish(*menu);
        m_menu = menu;
        menu->popup(mapToGlobal(m_menuLook->offset.value_or(QPoint(0, height() + 4))));
        return;
    }
    auto* menu = new KitMenu(m_menuOptions, this);
    menu->setObjectName(m_menuKey);
    // A menu with a closing transition goes once it has hidden.
    if (m_menuOptions.closeMs > 0)
        connect(menu, &KitMenu::closed, menu, &QObject::deleteLater);
    else
        menu->setAttribute(Qt::WA_DeleteOnClose);
    for (int i = 0; i < m_entries.size(); ++i) {
        const bool current = i == m_current && !m_currentMark.isNone();
        const std::optional<QColor> mark =
            current ? std::optional<QColor>(m_currentMark.resolve(this)) : std::nullopt;
        KitMenu::Icon icon;
        if (i < m_entryGlyphs.size()) {
            const QColor tint = mark.value_or(AppPalette::of(this).textPrimary);
            icon = KitMenu::Icon::fromIcon(KitGlyph::icon(m_entryGlyphs[i], m_menuOptions.iconSize,
                                                          tint, devicePixelRatioF()));
        }
        KitButton* item = menu->addItem(
            icon, m_entries[i],
            [this, i] {
                setCurrentIndex(i);
                Q_EMIT activated(i);
            },
            mark);
        if (i < m_entryKeys.size()) item->setObjectName(m_entryKeys[i]);
        if (!m_currentMark.isNone()) {
            item->setCheckable(true);
            item->setChecked(current);
        }
    }
    if (!m_menuOptions.width) menu->setMinimumWidth(width());
    m_menu = menu;
    menu->adjustSize();
    menu->popup(mapToGlobal(m_menuAbove ? QPoint(0, -menu->height() - m_menuGap)
                                        : QPoint(0, height() + m_menuGap)));
}

int KitSelect::chevronWidth() const { return m_chevron.isNull() ? kChevron : m_chevronSize; }

QSize KitSelect::sizeHint() const {
    if (m_chip) {
        const int textWidth = fontMetrics().horizontalAdvance(text());
        return {m_chip->paddingLeft + textWidth + m_chip->chevronGap + m_chip->chevronSize +
                    m_chip->paddingRight,
                m_chip->height};
    }
    if (m_trigger) {
        const int value = KitStyle::textWidth(font(), shownText());
        return {m_trigger->left + value + m_trigger->gap + chevronWidth() + m_trigger->right,
                height()};
    }
    int widest = KitStyle::textWidth(font(), m_hint);
    for (const auto& e : m_entries) widest = std::max(widest, KitStyle::textWidth(font(), e));
    const int leading = m_leading.isNull() ? 0 : m_leadingSize + m_leadingGap;
    return {widest + 2 * tokens::space::l + leading + chevronWidth() + tokens::space::xs, height()};
}

void KitSelect::paintBackground(QPainter& painter, const KitControlState& state) {
    if (m_chip) {
        if (!m_chip->filled) return;
        const AppPalette& p = AppPalette::of(this);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius(), radius());
        painter.fillPath(shape, p.surfaceMuted);
        painter.strokePath(shape, QPen(state.focused ? p.borderStrong : p.border, 1));
        return;
    }
    if (m_fill.isNone()) return;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius(), radius());
    painter.fillPath(shape, m_fill.resolve(this));
}

void KitSelect::paintChip(QPainter& painter, const KitControlState& state) {
    const ChipLook& look = *m_chip;
    if (!state.enabled) painter.setOpacity(look.disabledOpacity);
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const int content = textWidth + look.chevronGap + look.chevronSize;
    const qreal left = look.centred ? (width() - content) / 2.0 : qreal(look.paddingLeft);
    painter.setPen(look.label.resolve(this));
    painter.setFont(font());
    painter.drawText(QRectF(left, 0, textWidth + look.labelSlack, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
    KitGlyph::paint(painter,
                    QRectF(left + textWidth + look.chevronGap, (height() - look.chevronSize) / 2.0,
                           look.chevronSize, look.chevronSize),
                    KitGlyph::chevronDown, look.chevron.resolve(this));
}

void KitSelect::paintContent(QPainter& painter, const KitControlState& state) {
    if (m_chip) {
        paintChip(painter, state);
        return;
    }
    const AppPalette& p = AppPalette::of(this);
    if (!m_border.isNone()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius(), radius());
        painter.strokePath(shape, QPen(state.focused ? p.borderStrong : m_border.resolve(this), 1));
    }

    const bool chosen = m_current >= 0;
    const QColor textColor = !state.enabled || !chosen ? p.textMuted : m_valueColor.resolve(this);
    const QColor iconColor = state.enabled ? m_glyphColor.resolve(this) : p.textMuted;
    const QString shown = shownText();
    painter.setFont(font());
    if (m_trigger) {
        // The value, then the chevron right after it.
        const int value = KitStyle::textWidth(font(), shown);
        painter.setPen(textColor);
        painter.drawText(QRectF(m_trigger->left, 0, value + 1, height()),
                         Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
        const qreal x = m_trigger->left + value + m_trigger->gap;
        if (!m_chevron.isNull()) {
            KitGlyph::paint(
                painter, QRectF(x, (height() - m_chevronSize) / 2.0, m_chevronSize, m_chevronSize),
                m_chevron, iconColor);
            return;
        }
        paintChevron(painter, x + kChevron / 2.0, iconColor);
        return;
    }

    const int l = tokens::space::l;
    int left = l;
    if (!m_leading.isNull()) {
        KitGlyph::paint(
            painter, QRectF(left, (height() - m_leadingSize) / 2.0, m_leadingSize, m_leadingSize),
            m_leading, iconColor);
        left += m_leadingSize + m_leadingGap;
    }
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
    paintChevron(painter, width() - l - kChevron / 2.0, iconColor);
}

void KitSelect::paintChevron(QPainter& painter, qreal centreX, const QColor& color) {
    const qreal cy = height() / 2.0;
    QPainterPath chevron;
    chevron.moveTo(centreX - kChevron / 2.0, cy - kChevron / 4.0);
    chevron.lineTo(centreX, cy + kChevron / 4.0);
    chevron.lineTo(centreX + kChevron / 2.0, cy - kChevron / 4.0);
    painter.strokePath(chevron, QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

}  // namespace vorlane
