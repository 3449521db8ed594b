#pragma once

#include <QScrollBar>

class QAbstractScrollArea;

namespace vorlane {

// The kit's thin vertical bar laid over the right edge of a scroll area instead of beside its
// viewport, so the content keeps its width whether or not it scrolls. The area's own bar keeps
// the range and the position but takes no room; this one mirrors it and shows only while there
// is something to scroll.
class OverlayScrollBar : public QScrollBar {
    Q_OBJECT

public:
    explicit OverlayScrollBar(QAbstractScrollArea* area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();
    void place();

    QAbstractScrollArea* m_area;
};

}  // namespace vorlane
