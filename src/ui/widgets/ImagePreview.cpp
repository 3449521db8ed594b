/*
 * Shows a picture on a black page that can be zoomed and panned, and opens such a viewer as a
 * modal layer. The page, as large as the viewer, is scaled by m_zoom and then moved by m_pan;
 * input handlers change these two and clampPan brings the pan back in bounds. In showImagePreview
 * a PreviewLayerFade drives the viewer's presence, and a close request runs through m_onClose to
 * its fade-out, which ends the barrier that the coroutine awaits.
 */
#include "ui/widgets/ImagePreview.h"

#include "ui/animation/AnimatedValue.h"
#include "ui/animation/MotionPreference.h"
#include "ui/kit/KitInteraction.h"
#include "ui/kit/KitSpinner.h"
#include "ui/widgets/AssetIcon.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/ModalBarrier.h"

#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorlane {

namespace {

constexpr int kPreviewFadeMs = 200;
constexpr int kPreviewCloseIconSize = 22;
const QColor kPreviewCloseFill = QColor::fromRgba(0xFF303133);
// One wheel notch (120 units) zooms by about 22 %.
constexpr double kWheelZoomPerUnit = 0.2 / 120.0;

// The close button's face: a dark disc with a white cross, faded with its viewer.
class PreviewCloseFace : public QWidget {
public:
    explicit PreviewCloseFace(const ImagePreview* preview) : m_preview(preview) {
        setFixedSize(ImagePreview::closeButtonSize, ImagePreview::closeButtonSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Read at paint time, so the face needs a repaint of its own when the presence changes;
        // setPresence asks for it.
        painter.setOpacity(m_preview->presence());
        painter.setPen(Qt::NoPen);
        painter.setBrush(kPreviewCloseFill);
        painter.drawEllipse(QRectF(rect()));
        const QSizeF icon(kPreviewCloseIconSize, kPreviewCloseIconSize);
        const QRectF box(QRectF(rect()).center() - QPointF(icon.width() / 2, icon.height() / 2),
                         icon);
        painter.drawImage(box, AssetIcon::render(QStringLiteral("assets/images/original/close.png"),
                                                 icon, Qt::white, devicePixelRatioF()));
    }

private:
    const ImagePreview* m_preview;
};

// Fades a viewer in when its layer opens and out before the layer closes.
class PreviewLayerFade : public QObject {
public:
    PreviewLayerFade(ModalBarrier* barrier, ImagePreview* preview)
        : QObject(barrier),
          m_barrier(barrier),
          m_preview(preview),
          m_presence(new AnimatedValue(0.0, this)) {
        connect(m_presence, &AnimatedValue::valueChanged, this, [this] {
            if (m_preview) m_preview->setPresence(m_presence->value());
        });
    }

    void fadeIn() {
        if (MotionPreference::current().animationsDisabled()) {
            m_presence->setValue(1.0);
            return;
        }
        m_presence->setValue(0.0);
        m_presence->animateTo(1.0, kPreviewFadeMs, standardEasing());
    }

    void fadeOutAndClose() {
        // A second request during the fade-out, such as Escape after a click on the button, must
        // not start it again or end the barrier twice.
        if (m_closing) return;
        m_closing = true;
        if (MotionPreference::current().animationsDisabled()) {
            m_barrier->done(0);
            return;
        }
        // The callback runs after the fade, so it holds a guarded pointer and does nothing if the
        // barrier has been deleted by then.
        const QPointer<ModalBarrier> barrier = m_barrier;
        m_presence->animateTo(0.0, kPreviewFadeMs, standardEasing(), [barrier] {
            if (barrier) barrier->done(0);
        });
    }

private:
    ModalBarrier* m_barrier;
    QPointer<ImagePreview> m_preview;
    AnimatedValue* m_presence;
    bool m_closing = false;
};

}  // namespace

ImagePreview::ImagePreview(std::function<void()> onClose, QWidget* parent)
    : QWidget(parent),
      m_onClose(std::move(onClose)),
      m_close(new InteractiveScale(
          new PreviewCloseFace(this), [this] { requestClose(); }, QStringLiteral("关闭"),
          InteractiveScale::defaultHoverScale, InteractiveScale::defaultPressedScale, this)),
      m_spinner(new KitSpinner(36, 3, &AppPalette::accent, this)) {
    setObjectName(QStringLiteral("image-preview"));
    // Lets the viewer take the keyboard focus, without which Escape would not reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    m_close->setObjectName(QStringLiteral("image-preview-close"));
    m_close->setRadius(-1);
    m_close->setAccessibleName(QStringLiteral("关闭"));
    m_close->setGeometry(closeButtonInset, closeButtonInset, closeButtonSize, closeButtonSize);
    m_spinner->setObjectName(QStringLiteral("image-preview-loading"));
    updateChildren();
}

ImagePreview::~ImagePreview() = default;

void ImagePreview::setOnClose(std::function<void()> onClose) { m_onClose = std::move(onClose); }

void ImagePreview::requestClose() {
    if (!m_onClose) return;
    const auto close = m_onClose;  // it may delete this viewer
    close();
}

void ImagePreview::setImage(QImage image) {
    // The zoom is kept, so a picture that arrives late appears under the zoom already set.
    m_image = std::move(image);
    m_loading = false;
    m_failed = false;
    clampPan();
    updateChildren();
    update();
}

void ImagePreview::setLoading(bool loading) {
    if (loading == m_loading) return;
    m_loading = loading;
    updateChildren();
}

void ImagePreview::setFailed(bool failed) {
    if (failed == m_failed) return;
    m_failed = failed;
    // Ends the wait, so the spinner goes as the fallback comes. Clearing the failure does not
    // start loading again.
    if (failed) m_loading = false;
    updateChildren();
}

void ImagePreview::setFallback(QWidget* fallback) {
    // Must come before the delete: setting the same widget again would otherwise destroy the one
    // just passed. A null pointer removes the fallback.
    if (fallback == m_fallback) return;
    delete m_fallback;
    m_fallback = fallback;
    if (m_fallback) {
        // QWidget::setParent hides the widget, so updateChildren below decides whether it shows.
        m_fallback->setParent(this);
        placeCentred();
    }
    updateChildren();
}

void ImagePreview::setPresence(double presence) {
    presence = std::clamp(presence, 0.0, 1.0);
    if (presence == m_presence) return;
    m_presence = presence;
    m_close->child()->update();
    updateChildren();
    update();
}

void ImagePreview::updateChildren() {
    // Drawn by themselves, they show only once the viewer is fully in.
    const bool in = m_presence >= 1.0;
    m_spinner->setVisible(in && m_loading);
    if (m_fallback) m_fallback->setVisible(in && m_failed);
}

QRectF ImagePreview::fittedRect() const {
    if (m_image.isNull() || width() <= 0 || height() <= 0) return {};
    // Logical size, so a picture of ratio 2 counts at half its pixels. Small pictures are enlarged
    // too: 400 by 200 in a 1000 by 800 viewer becomes 1000 by 500 at (0, 150).
    const QSizeF picture = m_image.deviceIndependentSize();
    const QSizeF fitted = picture.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                  fitted);
}

QRectF ImagePreview::pictureRect() const {
    const QRectF fitted = fittedRect();
    if (fitted.isEmpty()) return {};
    // With that picture, a zoom of 2 and a pan of (-500, -400), the corner (0, 150) goes to (-500,
    // -100) and the size to 2000 by 1000.
    return QRectF(fitted.topLeft() * m_zoom + m_pan, fitted.size() * m_zoom);
}

void ImagePreview::clampPan() {
    // The page itself is what zooms: it may not be moved off the viewport while larger, and is
    // centred while smaller.
    const auto clampAxis = [this](double pan, double extent) {
        // For an extent of 1000, a zoom of 2 allows pans from -1000 to 0, while a zoom of 0.8
        // fixes the pan at 100. Dragging therefore moves the page only when the zoom is above 1.
        const double scaled = extent * m_zoom;
        if (scaled <= extent) return (extent - scaled) / 2;
        return std::clamp(pan, extent - scaled, 0.0);
    };
    m_pan = QPointF(clampAxis(m_pan.x(), width()), clampAxis(m_pan.y(), height()));
}

void ImagePreview::zoomBy(double factor, QPointF anchor) {
    const double zoom = std::clamp(m_zoom * factor, minZoom, maxZoom);
    // At a limit the clamped zoom does not change, and the pan is left alone too.
    if (zoom == m_zoom) return;
    // The page point under the anchor stays under it.
    m_pan = anchor - (anchor - m_pan) * (zoom / m_zoom);
    // Set after the pan, which needs the old zoom, and before clampPan, which reads the new one.
    // Going from 1 to 2 about x = 300 with no pan gives -300, and 300 * 2 - 300 is 300 again;
    // clampPan may still shift the point when the page would leave its bounds.
    m_zoom = zoom;
    clampPan();
    update();
}

void ImagePreview::setTransform(double zoom, QPointF pan) {
    m_zoom = std::clamp(zoom, minZoom, maxZoom);
    m_pan = pan;
    clampPan();
    update();
}

void ImagePreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(m_presence);
    // Painted before the check for a picture, so that the spinner or the fallback also stands on
    // black.
    painter.fillRect(rect(), Qt::black);
    const QRectF target = pictureRect();
    if (target.isEmpty()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
}

void ImagePreview::placeCentred() {
    const QPoint centre = rect().center();
    if (m_fallback) {
        // The size it has now: the fallback is placed when it is set and when the viewer is
        // resized, not when it changes size by itself.
        const QSize size = m_fallback->size();
        m_fallback->move(centre - QPoint(size.width() / 2, size.height() / 2));
    }
    m_spinner->move(centre - QPoint(m_spinner->width() / 2, m_spinner->height() / 2));
}

void ImagePreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The bounds of the pan depend on the viewer's size, so they are applied again here.
    clampPan();
    placeCentred();
    m_close->raise();
}

void ImagePreview::wheelEvent(QWheelEvent* event) {
    // Accepted even without a vertical turn, so that the wheel does not scroll what lies behind
    // the viewer.
    event->accept();
    const int delta = event->angleDelta().y();
    if (delta == 0) return;
    // The exponential makes turns multiply: two of 60 units zoom as much as one of 120, and a turn
    // back undoes a turn forward unless a limit cut in.
    zoomBy(std::exp(delta * kWheelZoomPerUnit), event->position());
}

void ImagePreview::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    m_dragging = true;
    m_dragFrom = event->position();
}

void ImagePreview::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!m_dragging) return;
    m_pan += event->position() - m_dragFrom;
    // Moves on even when clampPan holds the page at its edge, so turning back moves the page at
    // once, without first making up the distance dragged too far.
    m_dragFrom = event->position();
    clampPan();
    update();
}

void ImagePreview::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton) m_dragging = false;
}

void ImagePreview::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        requestClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<> showImagePreview(QWidget* anyWidgetInWindow, ImagePreview* preview, QString label) {
    if (!preview) co_return;
    // The function owns the preview from the call on, so without a window to show it in, it is
    // deleted here.
    if (!anyWidgetInWindow) {
        delete preview;
        co_return;
    }
    ModalBarrier::Options options;
    // The viewer paints the black page itself, with its fade.
    options.color = Qt::transparent;
    // With both off, Escape and clicks do not end the barrier directly, which would skip the
    // fade-out; the viewer handles Escape itself.
    options.dismissOnTapOutside = false;
    options.dismissOnEscape = false;
    options.inset = 0;
    options.label = std::move(label);
    auto* barrier = new ModalBarrier(anyWidgetInWindow, preview, options);
    barrier->setObjectName(preview->objectName() + QStringLiteral("-layer"));
    // The viewer fills the layer.
    barrier->layout()->setAlignment(preview, Qt::Alignment());
    auto* fade = new PreviewLayerFade(barrier, preview);
    // Replaces a close callback given to the viewer earlier.
    preview->setOnClose([fade] { fade->fadeOutAndClose(); });
    fade->fadeIn();
    // Suspends until the fade calls done on the barrier, so the close callback and the fade-in
    // have to be set up before it.
    co_await barrier->exec();
}

}  // namespace vorlane
