/*
 * Turns wheel steps into a spring glide on a scroll area's own scroll bar, which remains the one
 * holder of the offset. A controller makes a SmoothScrollPosition per area; the position filters
 * wheel events from the viewport and the bar, adds them to a pending target and writes each
 * animated value back to the bar. Raising m_wheelGeneration disowns an older glide, and
 * m_settingOffset marks the position's own writes to the bar. A position is deleted with its area,
 * by detach() or with its controller.
 */
#include "ui/widgets/SmoothScrollController.h"

#include "ui/animation/AnimatedValue.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vorlane {

namespace {

constexpr SpringDescription wheelSpring{1, 1800, 85};

}  // namespace

const char* SmoothScrollPosition::positionProperty(Qt::Orientation orientation) {
    return orientation == Qt::Vertical ? "vorlaneSmoothScrollV" : "vorlaneSmoothScrollH";
}

SmoothScrollPosition* SmoothScrollPosition::of(const QAbstractScrollArea* area,
                                               Qt::Orientation orientation) {
    return qobject_cast<SmoothScrollPosition*>(
        area->property(positionProperty(orientation)).value<QObject*>());
}

SmoothScrollPosition::SmoothScrollPosition(QAbstractScrollArea* area, Qt::Orientation orientation,
                                           QObject* parent)
    : QObject(parent),
      m_area(area),
      m_areaObject(area),
      m_orientation(orientation),
      m_wheelController(new AnimatedValue(0, this)) {
    QScrollBar* bar = scrollBar();
    // Set before the connection, so the starting value is not written back to the bar.
    m_wheelController->setValue(bar ? bar->value() : 0);
    connect(m_wheelController, &AnimatedValue::valueChanged, this,
            &SmoothScrollPosition::onWheelValueChanged);
    if (area) {
        // Found by a mouse drag on the area (DragScrolling), which is the user's drag too.
        area->setProperty(positionProperty(orientation),
                          QVariant::fromValue(static_cast<QObject*>(this)));
        m_viewport = area->viewport();
        m_bar = bar;
        // A wheel turned over the scroll bar goes to the bar and not to the viewport, so both are
        // watched.
        area->viewport()->installEventFilter(this);
        bar->installEventFilter(this);
        // A drag of the scroll bar is the user's drag.
        connect(bar, &QScrollBar::sliderPressed, this, &SmoothScrollPosition::cancelGlide);
        connect(bar, &QScrollBar::sliderMoved, this, &SmoothScrollPosition::cancelGlide);
    }
}

SmoothScrollPosition::~SmoothScrollPosition() {
    // Left to the QObject destructor, the animation would go only after this object's members had
    // gone.
    delete m_wheelController;
    m_wheelController = nullptr;
    if (m_areaObject) {
        const char* name = positionProperty(m_orientation);
        if (m_areaObject->property(name).value<QObject*>() == this)
            m_areaObject->setProperty(name, {});
    }
    if (m_viewport) m_viewport->removeEventFilter(this);
    if (m_bar) m_bar->removeEventFilter(this);
}

QScrollBar* SmoothScrollPosition::scrollBar() const {
    if (!m_area) return nullptr;
    return m_orientation == Qt::Vertical ? m_area->verticalScrollBar()
                                         : m_area->horizontalScrollBar();
}

bool SmoothScrollPosition::hasPixels() const { return scrollBar() != nullptr; }

double SmoothScrollPosition::pixels() const {
    QScrollBar* bar = scrollBar();
    return bar ? bar->value() : 0.0;
}

double SmoothScrollPosition::minScrollExtent() const {
    QScrollBar* bar = scrollBar();
    return bar ? bar->minimum() : 0.0;
}

double SmoothScrollPosition::maxScrollExtent() const {
    QScrollBar* bar = scrollBar();
    return bar ? bar->maximum() : 0.0;
}

bool SmoothScrollPosition::isGliding() const {
    return m_wheelController && m_wheelController->isAnimating();
}

bool SmoothScrollPosition::pointerScroll(double delta) {
    if (delta == 0 || !hasPixels()) return false;
    const double pixels = this->pixels();
    // Steps add to where the glide is heading, not to where it is: at 120 on the way to 160, a
    // step of 60 aims at 220, not 180. Any shift of the content is folded in, as it is zeroed for
    // the new glide.
    const double base = m_pendingTarget ? *m_pendingTarget + m_glideShift : pixels;
    const double target = std::clamp(base + delta, minScrollExtent(), maxScrollExtent());
    // At the end of the range the clamped target is the present offset. False then lets
    // eventFilter() pass the wheel event on.
    if (target == pixels) {
        m_pendingTarget.reset();
        return false;
    }
    m_pendingTarget = target;
    m_glideShift = 0;
    const int generation = ++m_wheelGeneration;
    const double velocity = m_wheelController->isAnimating() ? m_wheelController->velocity() : 0.0;
    m_wheelController->setValue(pixels);
    m_wheelController->animateWith(
        std::make_unique<SpringSimulation>(wheelSpring, pixels, target, velocity),
        [this, generation, target] {
            // A finish call from a replaced or cancelled glide must not touch the target of the
            // present one.
            if (generation != m_wheelGeneration || !hasPixels()) return;
            setOffset(target + m_glideShift);
            m_pendingTarget.reset();
            m_glideShift = 0;
        });
    return true;
}

void SmoothScrollPosition::cancelGlide() {
    // While the slider is held, setValue() on the bar emits sliderMoved too; without this check
    // the position's own write would count as the user's drag.
    if (m_settingOffset) return;
    ++m_wheelGeneration;
    m_wheelController->stop();
    m_pendingTarget.reset();
    m_glideShift = 0;
}

void SmoothScrollPosition::shiftBy(double delta) {
    // Moves nothing itself: a glide to 200 with a shift of 40 ends at 240. Without a glide there
    // is no target to correct.
    if (isGliding()) m_glideShift += delta;
}

void SmoothScrollPosition::applyUserDrag(double delta) {
    cancelGlide();
    if (hasPixels()) setOffset(std::clamp(pixels() + delta, minScrollExtent(), maxScrollExtent()));
}

void SmoothScrollPosition::setOffset(double offset) {
    QScrollBar* bar = scrollBar();
    if (!bar) return;
    m_settingOffset = true;
    // The bar holds whole pixels; the fractions stay in the animated value, so rounding does not
    // add up over a glide.
    bar->setValue(int(std::lround(offset)));
    m_settingOffset = false;
}

void SmoothScrollPosition::onWheelValueChanged() {
    if (!hasPixels()) return;
    setOffset(std::clamp(m_wheelController->value() + m_glideShift, minScrollExtent(),
                         maxScrollExtent()));
}

bool SmoothScrollPosition::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel || !m_area) return QObject::eventFilter(watched, event);
    auto* wheel = static_cast<QWheelEvent*>(event);
    const bool vertical = m_orientation == Qt::Vertical;
    const QPoint pixelDelta = wheel->pixelDelta();
    double delta = 0;
    if (!pixelDelta.isNull()) {
        delta = vertical ? pixelDelta.y() : pixelDelta.x();
    } else {
        const int angle = vertical ? wheel->angleDelta().y() : wheel->angleDelta().x();
        // One notch is 120: with 3 lines and a single step of 20 it gives 60 px. A wheel turned
        // only along the other axis gives 0 and is passed on.
        delta = angle / 120.0 * QApplication::wheelScrollLines() * scrollBar()->singleStep();
    }
    // Turning the wheel away from the user scrolls toward the start.
    if (!pointerScroll(-delta)) return false;
    wheel->accept();
    return true;
}

SmoothScrollController::SmoothScrollController(double initialScrollOffset, QObject* parent)
    : QObject(parent), m_initialScrollOffset(initialScrollOffset) {}

SmoothScrollController::~SmoothScrollController() {
    for (const auto& position : std::as_const(m_positions)) delete position.data();
}

SmoothScrollPosition* SmoothScrollController::attach(QAbstractScrollArea* area,
                                                     Qt::Orientation orientation) {
    if (!area) return nullptr;
    // Attaching an area again replaces its position, so its wheel events are not handled twice.
    detach(area);
    if (auto* view = qobject_cast<QAbstractItemView*>(area)) {
        if (orientation == Qt::Vertical) {
            view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        } else {
            view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        }
    }
    QScrollBar* bar =
        orientation == Qt::Vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
    // The bar clamps this to its present range, so it reaches only as far as the content does at
    // this moment. It comes before the position, which starts its animated value from the bar.
    if (m_initialScrollOffset != 0) bar->setValue(int(std::lround(m_initialScrollOffset)));
    auto* position = new SmoothScrollPosition(area, orientation, this);
    m_positions.append(position);
    // The position goes with its scroll area.
    connect(area, &QObject::destroyed, position, [position] { delete position; });
    return position;
}

void SmoothScrollController::detach(QAbstractScrollArea* area) {
    for (auto it = m_positions.begin(); it != m_positions.end();) {
        // Entries emptied when their area went are dropped along the way; erase() gives the next
        // entry, so only the other branch steps on.
        if (!*it || (*it)->area() == area) {
            delete it->data();
            it = m_positions.erase(it);
        } else {
            ++it;
        }
    }
}

QList<SmoothScrollPosition*> SmoothScrollController::positions() const {
    QList<SmoothScrollPosition*> list;
    for (const auto& position : m_positions)
        if (position) list.append(position);
    return list;
}

SmoothScrollPosition* SmoothScrollController::position() const {
    const auto list = positions();
    return list.isEmpty() ? nullptr : list.constFirst();
}

double SmoothScrollController::offset() const {
    auto* p = position();
    return p ? p->pixels() : 0.0;
}

void SmoothScrollController::jumpTo(double offset) {
    auto* p = position();
    if (!p || !p->area()) return;
    QScrollBar* bar = p->orientation() == Qt::Vertical ? p->area()->verticalScrollBar()
                                                       : p->area()->horizontalScrollBar();
    bar->setValue(int(std::lround(offset)));
}

}  // namespace vorlane
