#pragma once

#include <QMargins>
#include <QPointer>
#include <QScrollArea>

#include <functional>

class QScrollBar;

namespace vorlane {

class SmoothScrollController;
class SmoothScrollPosition;

// A scroll area around one child whose wheel steps glide (SmoothScrollController). Scrolls along
// one axis; the padding sits inside the scrolled content. Uses the caller's controller when one is
// given, else one of its own; it never deletes a caller's controller.
class SmoothSingleChildScrollView : public QScrollArea {
    Q_OBJECT

public:
    explicit SmoothSingleChildScrollView(QWidget* child,
                                         Qt::Orientation scrollDirection = Qt::Vertical,
                                         QMargins padding = {},
                                         SmoothScrollController* controller = nullptr,
                                         QWidget* parent = nullptr);
    ~SmoothSingleChildScrollView() override;

    Qt::Orientation scrollDirection() const { return m_scrollDirection; }
    QMargins padding() const { return m_padding; }
    QWidget* child() const { return m_child; }

    // The controller in effect: the caller's, or the view's own.
    SmoothScrollController* controller() const;
    bool ownsController() const { return m_ownController != nullptr; }
    // Switches to the caller's controller (the own one is deleted), or with nullptr back to a new
    // own one.
    void setController(SmoothScrollController* controller);
    SmoothScrollPosition* position() const;

    // Shows the scroll bar over the content's trailing edge instead of beside it, so that the
    // content keeps its width whether or not it scrolls. The bar shows only while there is
    // something to scroll.
    void setScrollBarOverlays(bool overlays);
    // The bar that overlays (null unless overlaying).
    QScrollBar* overlayScrollBar() const { return m_overlayBar; }

    // A vertical scroll copies what stays in view within `band` (viewport coordinates, asked
    // at each scroll) and paints only what comes in, instead of painting the whole viewport
    // again. Needs a viewport that paints all of itself (WA_OpaquePaintEvent); where something
    // lies over the band, or the band holds a repaint not yet done, Qt paints it all as before.
    void setCopiedScrollBand(std::function<QRect()> band) { m_copiedBand = std::move(band); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QScrollBar* scrollBar() const;
    void placeOverlayBar();
    void syncOverlayBar();

    Qt::Orientation m_scrollDirection;
    QMargins m_padding;
    QWidget* m_child;
    QPointer<SmoothScrollController> m_controller;
    SmoothScrollController* m_ownController = nullptr;
    QScrollBar* m_overlayBar = nullptr;
    std::function<QRect()> m_copiedBand;
};

}  // namespace vorlane
