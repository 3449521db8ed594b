#pragma once

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace vorlane {

class ReorderableColumnOverlay;

// A vertical list of row widgets that the caller makes, keys and deletes. setRows lays them out
// in the given order, reusing the ones already in it (never re-creating them). A row takes part
// in dragging only through a handle it registers: a press on the handle, a move past the drag
// distance and a release drag it inside the widget (no platform drag). While dragging, a picture
// of the row follows the pointer and the other rows make way: a gap as high as the row opens
// where it would land. The order of the list changes only on release.
// On release onReorder(oldIndex, newIndex) is called, `newIndex` counted before the row is taken
// out (row 0 dropped below row 2 gives (0, 3)); a drop back in place calls nothing. A press on a
// handle is taken by the column, so a surrounding drag-scroll does not scroll; other presses on
// a row are left to it. The column is as high as its rows and never scrolls itself.
class ReorderableColumn : public QWidget {
    Q_OBJECT

public:
    explicit ReorderableColumn(QWidget* parent = nullptr);
    ~ReorderableColumn() override;

    // The rows in order; they become children of the column. Rows left out are hidden and taken
    // out of the layout (the caller deletes them), and lose their handles.
    void setRows(const QList<QWidget*>& rows);
    QList<QWidget*> rows() const;

    // Makes `handle` (the row itself or a widget inside it) the drag handle of `row`, reported
    // as `index` (the row's index in the caller's list). A null handle makes the row fixed.
    void setHandle(QWidget* row, QWidget* handle, int index);
    void clearHandle(QWidget* row) { setHandle(row, nullptr, -1); }
    QWidget* handle(QWidget* row) const;

    void setOnReorder(std::function<void(int oldIndex, int newIndex)> onReorder);

    bool isDragging() const { return m_dragRow != nullptr; }
    // While dragging: where the row would land, counted before it is taken out.
    int dropIndex() const { return m_dropIndex; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Handle {
        QPointer<QWidget> widget;
        int index = -1;
    };

    QWidget* rowAtHandle(const QPoint& globalPos) const;
    void startDrag();
    void moveDrag(const QPoint& globalPos);
    void endDrag(bool drop);
    int slotFor(qreal rowCentreY) const;
    // Moves the other rows so that a gap opens at the drop place (their layout places them back
    // when the drag ends).
    void openGap();
    void updateAppFilter();

    QVBoxLayout* m_layout;
    QList<QPointer<QWidget>> m_rows;
    QHash<QWidget*, Handle> m_handles;
    std::function<void(int, int)> m_onReorder;
    ReorderableColumnOverlay* m_overlay;

    // A press on a handle that may become a drag.
    QPointer<QWidget> m_pressRow;
    QPointer<QWidget> m_pressTarget;
    QPoint m_pressGlobal;
    QPointer<QWidget> m_dragRow;
    QPoint m_grabOffset;
    int m_dropIndex = -1;
    // The rows' places when the drag started: where the drop place is decided.
    QHash<QWidget*, QRect> m_homes;
    // The dragged row, drawn clear while it is dragged.
    QPointer<QWidget> m_dragRowCleared;
    QPixmap m_ghost;
    qreal m_ghostTop = 0;
    ulong m_pressTime = 0;
    bool m_filtering = false;
    bool m_cancellingPress = false;

    friend class ReorderableColumnOverlay;
};

}  // namespace vorlane
