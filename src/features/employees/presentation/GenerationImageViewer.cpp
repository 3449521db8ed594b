/*
 * Shows one generated picture, from a web address or a bundled asset, with an animated
 * double-click zoom and a download button in the corner. The entry coroutine sizes the viewer,
 * starts loading and then awaits the preview, so a web picture can arrive while it is already on
 * screen. Zooming stores a start and an end transform, and a single 0 to 1 progress value moves
 * between them.
 */
#include "features/employees/presentation/GenerationImageViewer.h"

#include "features/employees/presentation/GenerationDownloadFace.h"
#include "features/employees/presentation/GenerationMediaDownload.h"
#include "features/employees/presentation/GenerationResult.h"

#include "core/async/Spawn.h"
#include "ui/animation/AnimatedValue.h"
#include "ui/animation/Simulation.h"
#include "ui/widgets/AssetPixmap.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/PictureLoader.h"

#include <QMouseEvent>
#include <QPointer>

#include <algorithm>

namespace vorlane {

namespace {

// The viewer's round controls: a dark circle with a white icon.
const QColor kControlFill = QColor::fromRgba(0xFF303133);

}  // namespace

GenerationImageViewer::GenerationImageViewer(std::optional<QString> mediaAsset,
                                             std::optional<QString> mediaUrl,
                                             FileDownloadService* downloads, QWidget* parent)
    : ImagePreview({}, parent),
      m_asset(std::move(mediaAsset)),
      m_url(std::move(mediaUrl)),
      m_downloads(downloads),
      m_zoomProgress(new AnimatedValue(1, this)) {
    setObjectName(QStringLiteral("generation-image-viewer"));
    m_download = new InteractiveScale(
        new GenerationDownloadFace(38, kControlFill, 1.0, QRectF(8, 8, 22, 22), Qt::white),
        [this] { spawn(downloadGenerationMedia(this, m_asset, m_downloads, m_url)); },
        QStringLiteral("下载"), 1.008, 0.975, this);
    m_download->setObjectName(QStringLiteral("generation-viewer-download"));
    m_download->setRadius(-1);
    // Zoom and pan share one eased fraction, so they move in step: halfway through the curve, a
    // zoom from 1 to 2 stands at 1.5 with the pan half covered.
    connect(m_zoomProgress, &AnimatedValue::valueChanged, this, [this] {
        const double t =
            workspaceCurve().valueForProgress(std::clamp(m_zoomProgress->value(), 0.0, 1.0));
        setTransform(m_fromZoom + (m_toZoom - m_fromZoom) * t,
                     m_fromPan + (m_toPan - m_fromPan) * t);
    });
}

bool GenerationImageViewer::isZooming() const { return m_zoomProgress->isAnimating(); }

// The URL wins when both sources are set, and a rejected URL fails at once without trying the
// asset. With neither set, nothing happens.
void GenerationImageViewer::load() {
    if (m_url) {
        if (!generation::isWebAddress(m_url)) {
            setFailed(true);
            return;
        }
        setLoading(true);
        const QPointer<GenerationImageViewer> self(this);
        const auto guard = m_scope.guard();
        // At most the fitted size at the highest zoom; the loader never goes past the source.
        const QSize window = (size().isEmpty() ? QSize(1440, 900) : size());
        // Depends on the widget's size, so the viewer must be resized before loading. At 1440 x
        // 900 and a pixel ratio of 2, the limit is 2880 x 1800 times maxZoom.
        const QSize limit = window * devicePixelRatioF() * maxZoom;
        // Takes everything as parameters, which are copied into the coroutine frame; captures
        // would live in this local lambda and be gone when the load resumes.
        auto task = [](QPointer<GenerationImageViewer> viewer, SessionScope::Guard alive,
                       QString url, QSize limit) -> QCoro::Task<> {
            QImage image = co_await PictureLoader::shared().load(url, limit, PictureFit::contain);
            // The viewer can be destroyed during the wait, so both checks come before it is
            // touched again.
            if (!alive || !viewer) co_return;
            if (image.isNull()) {
                viewer->setFailed(true);
            } else {
                viewer->setImage(std::move(image));
            }
        };
        spawn(task(self, guard, *m_url, limit));
        return;
    }
    if (m_asset) {
        QPixmap pixmap = assetPixmap(*m_asset, devicePixelRatioF());
        if (pixmap.isNull()) {
            setFailed(true);
        } else {
            setImage(pixmap.toImage());
        }
    }
}

void GenerationImageViewer::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    m_tapPosition = event->position();
    handleDoubleTap();
}

void GenerationImageViewer::handleDoubleTap() {
    // The small margin lets a zoom that is only a rounding error above 1 count as fitted.
    if (zoom() > 1.01) {
        animateZoom(1.0, QPointF());
    } else {
        // With a point p drawn at zoom * p + pan, this pan keeps the clicked point in place. For a
        // zoom of 2 and a click at (300, 200) the pan is (-300, -200), and 2 * 300 - 300 = 300.
        animateZoom(tapZoom, -(tapZoom - 1.0) * m_tapPosition);
    }
}

void GenerationImageViewer::animateZoom(double zoom, QPointF pan) {
    m_zoomProgress->stop();
    // Starting from the current transform lets a second double-click reverse a running zoom
    // without a jump. The four fields are stored before the progress is reset, because the
    // valueChanged handler reads them.
    m_fromZoom = this->zoom();
    m_fromPan = this->pan();
    m_toZoom = zoom;
    m_toPan = pan;
    m_zoomProgress->setValue(0);
    m_zoomProgress->animateTo(1.0, zoomMs);
}

void GenerationImageViewer::resizeEvent(QResizeEvent* event) {
    ImagePreview::resizeEvent(event);
    m_download->adjustSize();
    // Keeps a 24 px margin at the right and bottom: in a 1440 x 900 viewer the button ends at 1416
    // and 876.
    m_download->move(width() - 24 - m_download->width(), height() - 24 - m_download->height());
    m_download->raise();
}

QCoro::Task<> showGenerationImageViewer(QWidget* context, std::optional<QString> mediaAsset,
                                        FileDownloadService* downloads,
                                        std::optional<QString> mediaUrl) {
    if (!context) co_return;
    auto* viewer = new GenerationImageViewer(std::move(mediaAsset), std::move(mediaUrl), downloads);
    if (QWidget* window = context->window()) viewer->resize(window->size());
    viewer->load();
    co_await showImagePreview(context, viewer, QStringLiteral("图片预览"));
}

}  // namespace vorlane
