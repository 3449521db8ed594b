#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace vorlane {

class KitButton;

// A pop-up menu on a `surface` card: one row per item, each a kit text button with its own
// hover, focus and press overlays. Up and Down move between rows, Enter or a click runs the
// item and closes the menu, Escape or a click outside closes it.
class KitMenu : public QWidget {
    Q_OBJECT

public:
    explicit KitMenu(QWidget* parent = nullptr);

    // A row; `color` overrides the label colour (the red of a destructive action).
    KitButton* addItem(const QString& text, std::function<void()> action,
                       std::optional<QColor> color = std::nullopt);
    QList<KitButton*> items() const { return m_items; }

    // Shows the menu with its top-left corner at `globalPos`, kept on the screen.
    void popup(const QPoint& globalPos);

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void moveFocus(int step);

    QVBoxLayout* m_rows;
    QList<KitButton*> m_items;
};

}  // namespace vorlane
