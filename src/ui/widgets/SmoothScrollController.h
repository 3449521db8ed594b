#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

class QAbstractScrollArea;
class QScrollBar;

namespace vorlane {

class AnimatedValue;

// The scroll position of one scroll area under a SmoothScrollController. Mouse-wheel steps add up
// on a pending target and glide there on a spring; a drag of the scroll bar stops the glide.
// Keyboard and scroll-bar scrolling keep Qt's ordinary behaviour. The offset is the scroll bar's
// value along the position's axis.
class SmoothScrollPosition : public QObject {
    Q_OBJECT

public:
    SmoothScrollPosition(QAbstractScrollArea* area, Qt::Orientation orientation,
                         QObject* parent = nullptr);
    ~SmoothScrollPosition() override;

    QAbstractScrollArea* area() const { return m_area; }
    Qt::Orientation orientation() const { return m_orientation; }
    // The offset and its extents are known while the scroll area lives.
    bool hasPixels() const;
    double pixels() const;
    double minScrollExtent() const;
    double maxScrollExtent() const;

    std::optional<double> pendingTarget() const {
        if (!m_pendingTarget) return std::nullopt;
        return *m_pendingTarget + m_glideShift;
    }
    int wheelGeneration() const { return m_wheelGeneration; }
    bool isGliding() const;

    // One wheel step: a signed delta along the axis. False when it aimed nowhere (no delta, or the
    // clamped target is where the offset already is).
    bool pointerScroll(double delta);
    // One drag movement by the user: stops a glide, then moves the offset by delta.
    void applyUserDrag(double delta);
    // The content moved under the offset by delta (heights above the view changed and the
    // offset followed): a glide in flight keeps its course over the content.
    void shiftBy(double delta);

    // The position attached to the area along that axis, if any.
    static SmoothScrollPosition* of(const QAbstractScrollArea* area, Qt::Orientation orientation);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static const char* positionProperty(Qt::Orientation orientation);
    QScrollBar* scrollBar() const;
    void cancelGlide();
    void setOffset(double offset);
    void onWheelValueChanged();

    QPointer<QAbstractScrollArea> m_area;
    // The same objects seen as plain QObjects, for the destructor: it may run while the area is
    // being destroyed, when the area is no longer a QAbstractScrollArea.
    QPointer<QObject> m_areaObject;
    QPointer<QObject> m_viewport;
    QPointer<QObject> m_bar;
    Qt::Orientation m_orientation;
    std::optional<double> m_pendingTarget;
    AnimatedValue* m_wheelController;
    int m_wheelGeneration = 0;
    bool m_settingOffset = false;
    // What the content moved by since the glide began.
    double m_glideShift = 0;
};

// A scroll controller whose positions scroll with the wheel behaviour above. Attach it to any
// QAbstractScrollArea (one position per area; item views are switched to scrolling per pixel).
class SmoothScrollController : public QObject {
    Q_OBJECT

public:
    explicit SmoothScrollController(double initialScrollOffset = 0, QObject* parent = nullptr);
    ~SmoothScrollController() override;

    double initialScrollOffset() const { return m_initialScrollOffset; }

    SmoothScrollPosition* attach(QAbstractScrollArea* area,
                                 Qt::Orientation orientation = Qt::Vertical);
    void detach(QAbstractScrollArea* area);

    QList<SmoothScrollPosition*> positions() const;
    bool hasClients() const { return !positions().isEmpty(); }
    // The one attached position (the first when there are several), or nullptr.
    SmoothScrollPosition* position() const;
    // The offset of position(); 0 without one.
    double offset() const;
    // Moves position() to the offset at once, as the ordinary scroll position does.
    void jumpTo(double offset);

private:
    double m_initialScrollOffset;
    QList<QPointer<SmoothScrollPosition>> m_positions;
};

}  // namespace vorlane
