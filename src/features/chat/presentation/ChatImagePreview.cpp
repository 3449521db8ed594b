#include "features/chat/presentation/ChatImagePreview.h"

#include "core/async/Spawn.h"
#include "features/chat/presentation/AttachmentIcon.h"
#include "features/chat/presentation/MessageImageAttachment.h"
#include "ui/animation/AnimatedValue.h"
#include "ui/animation/MotionPreference.h"
#include "ui/kit/KitSpinner.h"
#include "ui/widgets/AssetIcon.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/ModalBarrier.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorlane {

namespace {

constexpr int kFadeMs = 200;
constexpr int kCloseIconSize = 22;
const QColor kCloseFill = QColor::fromRgba(0xFF303133);
// One wheel notch (120 units) zooms by about 22 %.
constexpr double kWheelZoomPerUnit = 0.2 / 120.0;
// The picture is decoded at up to this many device pixels on its longer edge.
constexpr int kMaxDecodeEdge = 4096;

// The standard easing: cubic Bézier (0.2, 0.0, 0.0, 1.0).
QEasingCurve standardCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.2, 0.0), QPointF(0.0, 1.0), QPointF(1.0, 1.0));
    return curve;
}

// The close button's face: a dark disc with a white cross, faded with its viewer.
class CloseFace : public QWidget {
public:
    explicit CloseFace(const ChatImagePreview* preview) : m_preview(preview) {
        setFixedSize(ChatImagePreview::closeButtonSize, ChatImagePreview::closeButtonSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(m_preview->presence());
        painter.setPen(Qt::NoPen);
        painter.setBrush(kCloseFill);
        painter.drawEllipse(QRectF(rect()));
        const QSizeF icon(kCloseIconSize, kCloseIconSize);
        const QRectF box(QRectF(rect()).center() - QPointF(icon.width() / 2, icon.height() / 2),
                         icon);
        painter.drawImage(box, AssetIcon::render(QStringLiteral("assets/images/original/close.png"),
                                                 icon, Qt::white, devicePixelRatioF()));
    }

private:
    const ChatImagePreview* m_preview;
};

// Fades a viewer in when its layer opens and out before the layer closes.
class LayerFade : public QObject {
public:
    LayerFade(ModalBarrier* barrier, ChatImagePreview* preview)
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
        m_presence->animateTo(1.0, kFadeMs, standardCurve());
    }

    void fadeOutAndClose() {
        if (m_closing) return;
        m_closing = true;
        if (MotionPreference::current().animationsDisabled()) {
            m_barrier->done(0);
            return;
        }
        const QPointer<ModalBarrier> barrier = m_barrier;
        m_presence->animateTo(0.0, kFadeMs, standardCurve(), [barrier] {
            if (barrier) barrier->done(0);
        });
    }

private:
    ModalBarrier* m_barrier;
    QPointer<ChatImagePreview> m_preview;
    AnimatedValue* m_presence;
    bool m_closing = false;
};

}  // namespace

ChatImagePreview::ChatImagePreview(const ChatAttachment& attachment, FileDownloadService* downloads,
                                   std::function<void()> onClose, QWidget* parent)
    : QWidget(parent),
      m_attachment(attachment),
      m_downloads(downloads),
      m_onClose(std::move(onClose)),
      m_close(new InteractiveScale(
          new CloseFace(this), [this] { requestClose(); }, QStringLiteral("关闭"),
          InteractiveScale::defaultHoverScale, InteractiveScale::defaultPressedScale, this)),
      m_fallback(new AttachmentIcon(attachment, this)),
      m_spinner(new KitSpinner(36, 3, &AppPalette::accent, this)) {
    setObjectName(QStringLiteral("chat-image-preview"));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(attachment.name);
    m_close->setObjectName(QStringLiteral("chat-image-preview-close"));
    m_close->setAccessibleName(QStringLiteral("关闭"));
    m_close->setGeometry(closeButtonInset, closeButtonInset, closeButtonSize, closeButtonSize);
    m_fallback->setObjectName(QStringLiteral("chat-image-preview-icon"));
    m_fallback->hide();
    m_spinner->setObjectName(QStringLiteral("chat-image-preview-loading"));
    spawn(loadPicture());
    updateChildren();
}

ChatImagePreview::~ChatImagePreview() = default;

void ChatImagePreview::setOnClose(std::function<void()> onClose) { m_onClose = std::move(onClose); }

void ChatImagePreview::requestClose() {
    if (!m_onClose) return;
    const auto close = m_onClose;  // it may delete this viewer
    close();
}

QCoro::Task<> ChatImagePreview::loadPicture() {
    const auto guard = m_session.guard();
    QSize target(1920, 1080);
    if (const QScreen* screen = QApplication::primaryScreen())
        target = screen->size() * screen->devicePixelRatio();
    // Room for zooming in.
    target = (target * 2).boundedTo(QSize(kMaxDecodeEdge, kMaxDecodeEdge));
    QImage image =
        co_await loadAttachmentImage(m_attachment, m_downloads, target, PictureFit::contain);
    if (!guard) co_return;
    m_image = std::move(image);
    m_failed = m_image.isNull();
    m_loading = false;
    updateChildren();
    update();
    if (!m_failed) Q_EMIT pictureLoaded();
}

void ChatImagePreview::setPresence(double presence) {
    presence = std::clamp(presence, 0.0, 1.0);
    if (presence == m_presence) return;
    m_presence = presence;
    m_close->child()->update();
    updateChildren();
    update();
}

void ChatImagePreview::updateChildren() {
    // Drawn by themselves, they show only once the viewer is fully in.
    const bool in = m_presence >= 1.0;
    m_spinner->setVisible(in && m_loading);
    m_fallback->setVisible(in && m_failed);
}

QRectF ChatImagePreview::fittedRect() const {
    if (m_image.isNull() || width() <= 0 || height() <= 0) return {};
    const QSizeF picture = m_image.deviceIndependentSize();
    const QSizeF fitted = picture.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                  fitted);
}

QRectF ChatImagePreview::pictureRect() const {
    const QRectF fitted = fittedRect();
    if (fitted.isEmpty()) return {};
    return QRectF(fitted.topLeft() * m_zoom + m_pan, fitted.size() * m_zoom);
}

void ChatImagePreview::clampPan() {
    // The page itself is what zooms: it may not be moved off the viewport while larger, and is
    // centred while smaller.
    const auto clampAxis = [this](double pan, double extent) {
        const double scaled = extent * m_zoom;
        if (scaled <= extent) return (extent - scaled) / 2;
        return std::clamp(pan, extent - scaled, 0.0);
    };
    m_pan = QPointF(clampAxis(m_pan.x(), width()), clampAxis(m_pan.y(), height()));
}

void ChatImagePreview::zoomBy(double factor, QPointF anchor) {
    const double zoom = std::clamp(m_zoom * factor, minZoom, maxZoom);
    if (zoom == m_zoom) return;
    // The page point under the anchor stays under it.
    m_pan = anchor - (anchor - m_pan) * (zoom / m_zoom);
    m_zoom = zoom;
    clampPan();
    update();
}

void ChatImagePreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(m_presence);
    painter.fillRect(rect(), Qt::black);
    const QRectF target = pictureRect();
    if (target.isEmpty()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
}

void ChatImagePreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    clampPan();
    const QPoint centre = rect().center();
    m_fallback->move(centre - QPoint(AttachmentIcon::iconSize / 2, AttachmentIcon::iconSize / 2));
    m_spinner->move(centre - QPoint(m_spinner->width() / 2, m_spinner->height() / 2));
    m_close->raise();
}

void ChatImagePreview::wheelEvent(QWheelEvent* event) {
    event->accept();
    const int delta = event->angleDelta().y();
    if (delta == 0) return;
    zoomBy(std::exp(delta * kWheelZoomPerUnit), event->position());
}

void ChatImagePreview::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    m_dragging = true;
    m_dragFrom = event->position();
}

void ChatImagePreview::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!m_dragging) return;
    m_pan += event->position() - m_dragFrom;
    m_dragFrom = event->position();
    clampPan();
    update();
}

void ChatImagePreview::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton) m_dragging = false;
}

void ChatImagePreview::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        requestClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<> showChatImagePreview(QWidget* anyWidgetInWindow, ChatAttachment attachment,
                                   FileDownloadService* downloads) {
    if (!anyWidgetInWindow) co_return;
    ModalBarrier::Options options;
    // The viewer paints the black page itself, with its fade.
    options.color = Qt::transparent;
    options.dismissOnTapOutside = false;
    options.dismissOnEscape = false;
    options.inset = 0;
    options.label = QStringLiteral("图片预览");
    auto* preview = new ChatImagePreview(attachment, downloads, {});
    auto* barrier = new ModalBarrier(anyWidgetInWindow, preview, options);
    barrier->setObjectName(QStringLiteral("chat-image-preview-layer"));
    // The viewer fills the layer.
    barrier->layout()->setAlignment(preview, Qt::Alignment());
    auto* fade = new LayerFade(barrier, preview);
    preview->setOnClose([fade] { fade->fadeOutAndClose(); });
    fade->fadeIn();
    co_await barrier->exec();
}

}  // namespace vorlane
