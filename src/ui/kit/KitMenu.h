#pragma once

#include "ui/theme/Themed.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace vorlane {

class AnimatedValue;
class KitButton;
class KitMenuEffect;

// A pop-up menu on a `surface` card: one row per item, each a kit text button. One row at most is
// highlighted: the row under the pointer, or the row the keys moved to. Opened by the pointer no
// row is highlighted; opened by a key the first row is. Up and Down move between rows, Enter or a
// click runs the item and closes the menu, Escape or a click outside closes it. Options give it a
// fixed width, row height, corner radius and an opening and closing fade on the standard easing; by
// default it opens and closes at once. With a closing transition a close() (also Qt's on a click
// outside) becomes the transition and the menu then hides: such a menu is deleted on closed(), not
// through WA_DeleteOnClose. On X11 the menu carries a window mask of its rounded card, so that its
// corners stay clear without a compositing manager.
class KitMenu : public Themed<QWidget> {
    Q_OBJECT

public:
    struct Options {
        // Exact width; without it the menu is as wide as its rows (at least 140).
        std::optional<int> width;
        int itemHeight = 36;
        qreal radius = 12;
        int padding = 6;
        // Space before a row's icon (or label) and after its label.
        int itemInset = 12;
        int iconSize = 18;
        int iconGap = 8;
        // Transition times in milliseconds; 0 is instant.
        int openMs = 0;
        int closeMs = 0;
    };

    // An item's icon: an asset tinted in a colour (the label's colour without one), or an icon.
    struct Icon {
        QString asset;
        std::optional<QColor> tint;
        QIcon icon;

        static Icon fromAsset(QString asset, std::optional<QColor> tint = std::nullopt) {
            return Icon{std::move(asset), tint, {}};
        }
        static Icon fromIcon(QIcon icon) { return Icon{{}, std::nullopt, std::move(icon)}; }
        bool isNull() const { return asset.isEmpty() && icon.isNull(); }
    };

    explicit KitMenu(QWidget* parent = nullptr);
    explicit KitMenu(Options options, QWidget* parent = nullptr);
    ~KitMenu() override;

    const Options& options() const { return m_options; }

    // A row; `color` overrides the label colour (the red of a destructive action). The caller
    // keys the returned button with its objectName.
    KitButton* addItem(const QString& text, std::function<void()> action,
                       std::optional<QColor> color = std::nullopt);
    KitButton* addItem(const Icon& icon, const QString& text, std::function<void()> action,
                       std::optional<QColor> color = std::nullopt);
    QList<KitButton*> items() const { return m_items; }
    // The highlighted row, if any.
    KitButton* highlightedItem() const;
    // A thin line between groups of rows, in the palette's divider colour. It takes no focus and
    // no click, so Up, Down and the pointer pass over it; it is not one of items().
    QWidget* addDivider();

    // Shows the menu with its top-left corner at `globalPos`, kept on the screen.
    void popup(const QPoint& globalPos);
    // Closes the menu through its closing transition (at once without one).
    void dismiss();

    // The eased presence of the transition: 0 hidden, 1 fully shown.
    double presence() const;
    bool isClosing() const { return m_closing; }

Q_SIGNALS:
    // The menu is hidden (after its closing transition).
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void moveFocus(int step);
    void onPresence();
    void setHighlighted(KitButton* item);
    void syncMask();
    static bool needsMask();

    Options m_options;
    QWidget* m_sheet;
    QVBoxLayout* m_rows;
    QList<KitButton*> m_items;
    AnimatedValue* m_progress;
    KitMenuEffect* m_effect = nullptr;
    KitButton* m_highlighted = nullptr;
    QSize m_maskSize;
    bool m_closing = false;
};

}  // namespace vorlane
