#pragma once

#include <optional>

#include "ui/kit/KitMenu.h"
#include "ui/kit/KitPressable.h"

#include <QPointer>
#include <QStringList>

namespace vorlane {

// A drop-down field: drawn like the text field (fill, 1 px border, `borderStrong` with the
// focus) showing the chosen entry, or the hint in `textMuted`, and a chevron at its end. A click,
// Space or Enter opens a kit menu of the entries below it; picking one emits activated(index).
class KitSelect : public KitPressable {
    Q_OBJECT

public:
    explicit KitSelect(QWidget* parent = nullptr);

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
