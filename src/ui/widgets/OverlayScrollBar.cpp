/*
 * Stands in for the area's own vertical bar, which is hidden by policy but still holds the range
 * and position. The two bars pass value changes to each other, and the comparison before each set
 * ends the exchange. A range change copies the whole state through sync(); a resize of the area
 * only moves the bar.
 */
#include "ui/widgets/OverlayScrollBar.h"

#include "ui/kit/KitStyle.h"

#include <QAbstractScrollArea>
#include <QEvent>

namespace vorlane {

OverlayScrollBar::OverlayScrollBar(QAbstractScrollArea* area)
    : QScrollBar(Qt::Vertical, area), m_area(area) {
    KitStyle::ensureOn(this);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollBar* own = area->verticalScrollBar();
    connect(own, &QScrollBar::rangeChanged, this, [this](int, int) { sync(); });
    connect(own, &QScrollBar::valueChanged, this, [this](int value) {
        if (this->value() != value) setValue(value);
    });
    connect(this, &QScrollBar::valueChanged, own, [own](int value) {
        if (own->value() != value) own->setValue(value);
    });
    area->installEventFilter(this);
    sync();
}

void OverlayScrollBar::sync() {
    const QScrollBar* own = m_area->verticalScrollBar();
    // The range goes before the value, because setValue() clamps to the range in force.
    setRange(own->minimum(), own->maximum());
    setPageStep(own->pageStep());
    setSingleStep(own->singleStep());
    setValue(own->value());
    place();
    setVisible(own->maximum() > own->minimum());
    raise();
}

void OverlayScrollBar::place() {
    const int extent = sizeHint().width();
    // Flush with the right edge: an area 300 px wide and an extent of 10 give x = 290.
    setGeometry(m_area->width() - extent, 0, extent, m_area->height());
}

bool OverlayScrollBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_area && event->type() == QEvent::Resize) place();
    return QScrollBar::eventFilter(watched, event);
}

}  // namespace vorlane
