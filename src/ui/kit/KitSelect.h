#pragma once

#include "ui/kit/KitColor.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitMenu.h"
#include "ui/kit/KitPressable.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

namespace vorlane {

// A drop-down field: drawn like the text field (`surfaceMuted` fill, 1 px border, `borderStrong`
// with the focus) showing the chosen entry, or the hint in `textMuted`, and a chevron at its end.
// A click, Space or Enter opens a kit menu of the entries below it; picking one emits
// activated(index). Its text() is what it shows.
// Set up as a trigger (setTriggerLook) it draws the shown entry and a chevron right after it, as
// wide as they are, with the fill, border and colours its look gives: the mode triggers of the
// composers' toolbars.
class KitSelect : public KitPressable {
    Q_OBJECT

public:
    // How a trigger looks.
    struct TriggerLook {
        int height = 34;
        qreal radius = 8;
        int textSize = 13;
        QFont::Weight weight = QFont::Normal;
        // Before the value, between the value and the chevron, after the chevron.
        int paddingLeft = 5;
        int gap = 4;
        int paddingRight = 5;
        // A glyph of the icon font, `chevronSize` px; a null glyph: the drawn chevron, 10 px.
        QChar chevronGlyph = KitGlyph::chevronDown;
        int chevronSize = 14;
        // The fill and the 1 px border, `borderStrong` with the focus (none: clear, no border).
        KitColor fill;
        KitColor border;
        KitColor value = &AppPalette::textPrimary;
        KitColor chevron = &AppPalette::textSecondary;
        // Width the value's box keeps beyond its whole pixels (the last one may be cut without).
        int valueSlack = 1;
        // Value and chevron centred in a trigger wider than they are.
        bool centred = false;
        // The content's opacity while disabled.
        double disabledOpacity = 0.45;
        Qt::FocusPolicy focusPolicy = Qt::TabFocus;
    };
    // How the entries' menu opens and what its rows show.
    struct MenuLook {
        // Its options: the width is at least the select's without a width of its own.
        KitMenu::Options options;
        // The icon of an entry, made as the menu opens (none: labels only, or `glyphs`).
        std::function<KitMenu::Icon(int index)> icon;
        // A glyph of the icon font before each entry, in its label's colour.
        QList<QChar> glyphs;
        // The current entry's row is checked and drawn, glyph and label, in this colour.
        KitColor currentMark;
        // Keys of the menu and of its rows, in the order of the entries.
        QString key;
        QStringList entryKeys;
        // Where its top-left corner stands from the select's top-left; none: below the select
        // (or above it, with `above`), `gap` px away.
        std::optional<QPoint> offset;
        bool above = false;
        int gap = 4;
        // A last touch on the built menu.
        std::function<void(KitMenu&)> finish;
    };

    explicit KitSelect(QWidget* parent = nullptr);

    // Draws the select as a trigger; its focus shows as the theme's overlay.
    void setTriggerLook(const TriggerLook& look);
    bool isTrigger() const { return m_trigger.has_value(); }
    void setMenuLook(MenuLook look);
    const MenuLook& menuLook() const { return m_menuLook; }

    void setEntries(const QStringList& entries);
    const QStringList& entries() const { return m_entries; }
    // -1 shows the hint.
    void setCurrentIndex(int index);
    int currentIndex() const { return m_current; }
    void setHint(const QString& hint);
    const QString& hint() const { return m_hint; }

    // A glyph of the icon font before the value, `size` px, then `gap` px (none: a null glyph).
    void setLeadingGlyph(QChar glyph, int size, int gap);
    QChar leadingGlyph() const { return m_leading; }
    // A glyph of the icon font in place of the drawn chevron of the field, `size` px.
    void setChevronGlyph(QChar glyph, int size);
    // The open menu, or null.
    KitMenu* menu() const { return m_menu; }
    void openMenu();

    QSize sizeHint() const override;

Q_SIGNALS:
    void activated(int index);

protected:
    void paintBackground(QPainter& painter, const KitControlState& state) override;
    void paintContent(QPainter& painter, const KitControlState& state) override;

private:
    QString shownText() const;
    void syncText();
    void paintTrigger(QPainter& painter, const KitControlState& state);
    int chevronWidth() const;
    void paintChevron(QPainter& painter, qreal centreX, const QColor& color);

    std::optional<TriggerLook> m_trigger;
    MenuLook m_menuLook;
    QStringList m_entries;
    QString m_hint;
    int m_current = -1;
    QChar m_leading;
    int m_leadingSize = 0;
    int m_leadingGap = 0;
    QChar m_chevron;
    int m_chevronSize = 0;
    QPointer<KitMenu> m_menu;
};

}  // namespace vorlane
