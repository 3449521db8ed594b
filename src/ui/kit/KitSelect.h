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
    // How the entries' menu opens.
    struct MenuLook {
        KitMenu::Options options;
        // The icon of an entry, made as the menu opens (none: labels only).
        std::function<KitMenu::Icon(int index)> icon;
        // Where its top-left corner stands from the select's top-left; none: under the select.
        std::optional<QPoint> offset;
        // A last touch on the built menu (its rows' names, a mark on the current one).
        std::function<void(KitMenu&)> finish;
    };

    explicit KitSelect(QWidget* parent = nullptr);

    // Draws the select as a trigger; its focus shows as the theme's overlay.
    void setTriggerLook(const TriggerLook& look);
    bool isTrigger() const { return m_trigger.has_value(); }
    void setMenuLook(MenuLook look);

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
    // The height of the menu's rows (the menu's default without one).
    void setMenuItemHeight(int height) { m_menuOptions.itemHeight = height; }
    // The open menu, or null.
    KitMenu* menu() const { return m_menu; }
    void openMenu();

    // How the menu opens: its options (the width is at least the control's without a width of
    // its own) and whether it stands above the control, `gap` px away, instead of below.
    void setMenuOptions(const KitMenu::Options& options) { m_menuOptions = options; }
    void setMenuAbove(bool above, int gap);
    // Keys of the menu and of its rows, in the order of the entries.
    void setMenuKeys(const QString& menu, const QStringList& entries);
    // A glyph before each entry in the menu.
    void setEntryGlyphs(const QList<QChar>& glyphs) { m_entryGlyphs = glyphs; }
    // The current entry's row is checked and drawn, glyph and label, in `color`.
    void setCurrentMark(KitColor color) { m_currentMark = color; }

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
    std::optional<MenuLook> m_menuLook;
    QStringList m_entries;
    QString m_hint;
    int m_current = -1;
    QChar m_leading;
    int m_leadingSize = 0;
    int m_leadingGap = 0;
    QChar m_chevron;
    int m_chevronSize = 0;
    KitMenu::Options m_menuOptions;
    bool m_menuAbove = false;
    int m_menuGap = 4;
    QString m_menuKey;
    QStringList m_entryKeys;
    QList<QChar> m_entryGlyphs;
    KitColor m_currentMark;
    QPointer<KitMenu> m_menu;
};

}  // namespace vorlane
