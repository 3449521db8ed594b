#pragma once

#include "ui/kit/KitColor.h"
#include "ui/kit/KitMenu.h"
#include "ui/kit/KitPressable.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

namespace vorlane {

// A drop-down field: drawn like the text field (fill, 1 px border, `borderStrong` with the
// focus) showing the chosen entry, or the hint in `textMuted`, and a chevron at its end. A click,
// Space or Enter opens a kit menu of the entries below it; picking one emits activated(index).
// The chip form (setChipLook) draws the chosen entry and a chevron glyph after it on a chip
// instead: the mode triggers of the composers' toolbars. The button's text is the shown entry.
class KitSelect : public KitPressable {
    Q_OBJECT

public:
    struct ChipLook {
        int height = 34;
        qreal radius = 8;
        // Before the label and after the chevron.
        int paddingLeft = 5;
        int paddingRight = 5;
        int textSize = 13;
        KitColor label = &AppPalette::textPrimary;
        // Width the label's box keeps beyond its whole pixels (the last one may be cut without).
        int labelSlack = 1;
        int chevronSize = 14;
        int chevronGap = 4;
        KitColor chevron = &AppPalette::textSecondary;
        // A `surfaceMuted` fill and a 1 px `border` that turns `borderStrong` with the focus.
        bool filled = false;
        // Label and chevron centred in a chip wider than they are.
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

    void setChipLook(const ChipLook& look);
    bool isChip() const { return m_chip.has_value(); }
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
    // A glyph of the icon font in place of the drawn chevron, `size` px.
    void setChevronGlyph(QChar glyph, int size);
    // The height of the menu's rows (the menu's default without one).
    void setMenuItemHeight(int height) { m_menuItemHeight = height; }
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
    void syncText();
    void paintChip(QPainter& painter, const KitControlState& state);

    std::optional<ChipLook> m_chip;
    std::optional<MenuLook> m_menuLook;
    QStringList m_entries;
    QString m_hint;
    int m_current = -1;
    QChar m_leading;
    int m_leadingSize = 0;
    int m_leadingGap = 0;
    QChar m_chevron;
    int m_chevronSize = 0;
    std::optional<int> m_menuItemHeight;
    QPointer<KitMenu> m_menu;
};

}  // namespace vorlane
