/*
 * Puts one child in a scroll area that scrolls along one axis, with wheel gliding from a
 * SmoothScrollController that is the caller's or the view's own. The area's scroll bar holds the
 * range and the offset in either scroll bar mode; an overlay bar is only a mirror of it, tied to
 * it both ways. Scrolling ends in scrollContentsBy(), which copies a band of pixels when
 * m_copiedBand gives one and otherwise leaves the work to QScrollArea.
 */
#include "ui/widgets/SmoothSingleChildScrollView.h"

#include "ui/kit/KitStyle.h"
#include "ui/widgets/SmoothScrollController.h"

#include <QBoxLayout>
#include <QGraphicsEffect>
#include <QScrollBar>

namespace vorlane {

namespace {

// Drawn through a graphics effect of its own or of a widget it is in: the window's pixels there
// are the effect's, not to be copied.
bool drawnThroughEffect(const QWidget* w) {
    for (; w; w = w->parentWidget()) {
        if (w->graphicsEffect() && w->graphicsEffect()->isEnabled()) return true;
        if (w->isWindow()) break;
    }
    return false;
}

}  // namespace

SmoothSingleChildScrollView::SmoothSingleChildScrollView(QWidget* child,
                                                         Qt::Orientation scrollDirection,
                                                         QMargins padding,
                                                         SmoothScrollController* controller,
                                                         QWidget* parent)
    : QScrollArea(parent), m_scrollDirection(scrollDirection), m_padding(padding), m_child(child) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    const bool vertical = scrollDirection == Qt::Vertical;
    setHorizontalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);

    auto* content = new QWidget;
    auto* layout =
        new QBoxLayout(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, content);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    if (child) layout->addWidget(child);
    setWidget(content);
    // Transparent like the page around it (setWidget switches the fill on).
    content->setAutoFillBackground(false);

    // Last, because attaching reads the scroll bar and may move it, which needs the content in
    // place.
    setController(controller);
}

SmoothSingleChildScrollView::~SmoothSingleChildScrollView() {
    // A caller's controller outlives the view: leave it without a position for this area.
    if (m_controller && m_controller != m_ownController) m_controller->detach(this);
}

SmoothScrollController* SmoothSingleChildScrollView::controller() const { return m_controller; }

void SmoothSingleChildScrollView::setController(SmoothScrollController* controller) {
    if (controller && controller == m_controller) return;
    // A null controller asks for the view's own: one that exists stays in use, and after a
    // caller's controller a new one is made.
    if (!controller && m_ownController) return;
    // The old position goes first, or both would filter the viewport and answer the same wheel
    // step.
    if (m_controller) m_controller->detach(this);
    if (m_ownController) {
        delete m_ownController;
        m_ownController = nullptr;
    }
    if (!controller) {
        m_ownController = new SmoothScrollController(0, this);
        controller = m_ownController;
    }
    m_controller = controller;
    controller->attach(this, m_scrollDirection);
}

SmoothScrollPosition* SmoothSingleChildScrollView::position() const {
    if (!m_controller) return nullptr;
    for (auto* p : m_controller->positions())
        if (p->area() == this) return p;
    return nullptr;
}

QScrollBar* SmoothSingleChildScrollView::scrollBar() const {
    return m_scrollDirection == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
}

void SmoothSingleChildScrollView::setScrollBarOverlays(bool overlays) {
    if (overlays == (m_overlayBar != nullptr)) return;
    const bool vertical = m_scrollDirection == Qt::Vertical;
    if (!overlays) {
        delete m_overlayBar;
        m_overlayBar = nullptr;
        if (vertical)
            setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        else
            setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        return;
    }
    // The area's own bar keeps the range and the position but takes no room; the overlay bar
    // mirrors it.
    if (vertical)
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    else
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollBar* own = scrollBar();
    m_overlayBar = new QScrollBar(m_scrollDirection, this);
    m_overlayBar->setObjectName(objectName() + QStringLiteral("-bar"));
    // The kit's thin bar, whatever the application's style.
    KitStyle::ensureOn(m_overlayBar);
    connect(own, &QScrollBar::rangeChanged, m_overlayBar, [this](int, int) { syncOverlayBar(); });
    // Each bar is written only when it differs, so a change crosses once and does not come back.
    connect(own, &QScrollBar::valueChanged, m_overlayBar, [this](int value) {
        if (m_overlayBar->value() != value) m_overlayBar->setValue(value);
    });
    connect(m_overlayBar, &QScrollBar::valueChanged, own, [own](int value) {
        if (own->value() != value) own->setValue(value);
    });
    syncOverlayBar();
}

void SmoothSingleChildScrollView::syncOverlayBar() {
    if (!m_overlayBar) return;
    const QScrollBar* own = scrollBar();
    // The range must precede the value, which is clamped to it: a new bar ends at 99, so a value
    // of 300 set first would become 99.
    m_overlayBar->setRange(own->minimum(), own->maximum());
    m_overlayBar->setPageStep(own->pageStep());
    m_overlayBar->setSingleStep(own->singleStep());
    m_overlayBar->setValue(own->value());
    placeOverlayBar();
    m_overlayBar->setVisible(own->maximum() > own->minimum());
    m_overlayBar->raise();
}

void SmoothSingleChildScrollView::placeOverlayBar() {
    if (!m_overlayBar) return;
    // The bar lies in the view's own coordinates, so resizeEvent() has to place it again: at a
    // width of 400 and an extent of 8, x is 392.
    const int extent = m_overlayBar->sizeHint().width();
    if (m_scrollDirection == Qt::Vertical) {
        m_overlayBar->setGeometry(width() - extent, 0, extent, height());
    } else {
        const int thickness = m_overlayBar->sizeHint().height();
        m_overlayBar->setGeometry(0, height() - thickness, width(), thickness);
    }
}

void SmoothSingleChildScrollView::scrollContentsBy(int dx, int dy) {
    QWidget* inner = widget();
    QWidget* port = viewport();
    // Both widgets must have updates enabled beforehand, since they are switched on at the end
    // whatever they were. An opaque viewport paints all of its pixels itself, so what is copied
    // holds no background of a parent.
    const bool copies = m_copiedBand && inner && dx == 0 && dy != 0 && port->isVisible() &&
                        port->testAttribute(Qt::WA_OpaquePaintEvent) && port->updatesEnabled() &&
                        inner->updatesEnabled();
    const QRect band =
        copies && !drawnThroughEffect(this) ? m_copiedBand() & port->rect() : QRect();
    if (band.isEmpty()) {
        QScrollArea::scrollContentsBy(dx, dy);
        return;
    }
    // The content moves without marking all it covers for a repaint; the viewport's scroll then
    // copies the band's pixels along and marks what comes in, and the rest is painted anew.
    inner->setAttribute(Qt::WA_UpdatesDisabled, true);
    // The attribute is set directly: setUpdatesEnabled(true) would ask for a full repaint
    // afterwards.
    port->setAttribute(Qt::WA_UpdatesDisabled, true);
    QScrollArea::scrollContentsBy(dx, dy);
    port->setAttribute(Qt::WA_UpdatesDisabled, false);
    inner->setAttribute(Qt::WA_UpdatesDisabled, false);
    // With a rectangle, scroll() leaves child widgets where they are; the base class has moved the
    // content already. For a band of rows 0 to 599 and a dy of -40, rows 560 to 599 are marked for
    // painting.
    port->scroll(0, dy, band);
    // This needs updates on again, as update() does nothing while they are off.
    port->update(QRegion(port->rect()) - band);
}

void SmoothSingleChildScrollView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    placeOverlayBar();
}

}  // namespace vorlane
