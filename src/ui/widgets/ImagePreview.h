#pragma once

#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace vorlane {

class InteractiveScale;
class KitSpinner;

// A full-window picture viewer: a black page with the picture fitted whole inside it, zoomed by
// the wheel (0.8x to 2.5x, about the pointer) and panned by dragging, and a round close button
// at the top left. Escape closes it too. Every viewer starts unzoomed. Until its picture comes
// it shows a spinner while loading, or the fallback widget once the picture has failed.
class ImagePreview : public QWidget {
    Q_OBJECT

public:
    static constexpr double minZoom = 0.8;
    static constexpr double maxZoom = 2.5;
    static constexpr int closeButtonSize = 38;
    static constexpr int closeButtonInset = 16;

    explicit ImagePreview(std::function<void()> onClose = {}, QWidget* parent = nullptr);
    ~ImagePreview() override;

    void setOnClose(std::function<void()> onClose);
    // Asks the owner to close the viewer (the close button and Escape).
    void requestClose();

    // The picture shown, at its own device pixel ratio; it ends the loading and a failure.
    void setImage(QImage image);
    const QImage& image() const { return m_image; }
    bool hasPicture() const { return !m_image.isNull(); }
    // Waiting for the picture: the spinner shows.
    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    // No picture can be had: the fallback shows.
    void setFailed(bool failed);
    bool pictureFailed() const { return m_failed; }
    // What shows at the centre after a failure (the viewer takes it); none by default.
    void setFallback(QWidget* fallback);
    QWidget* fallback() const { return m_fallback; }
    KitSpinner* spinner() const { return m_spinner; }

    double zoom() const { return m_zoom; }
    QPointF pan() const { return m_pan; }
    // Where the picture is drawn, in the viewer's coordinates.
    QRectF pictureRect() const;
    InteractiveScale* closeButton() const { return m_close; }

    // How far the viewer has faded in, 0 to 1 (1 unless a fade runs). The viewer paints its own
    // fade, the close button's included, so that no graphics effect holds the button's.
    void setPresence(double presence);
    double presence() const { return m_presence; }

    // Zooms by `factor` about `anchor`, within the limits.
    void zoomBy(double factor, QPointF anchor);
    // Sets the zoom and the pan at once: the zoom within the limits, the pan kept in bounds.
    void setTransform(double zoom, QPointF pan);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The fitted picture before zoom and pan.
    QRectF fittedRect() const;
    void clampPan();
    void placeCentred();
    void updateChildren();

    std::function<void()> m_onClose;
    QImage m_image;
    bool m_loading = false;
    bool m_failed = false;
    double m_presence = 1.0;
    double m_zoom = 1.0;
    QPointF m_pan;
    bool m_dragging = false;
    QPointF m_dragFrom;
    InteractiveScale* m_close;
    KitSpinner* m_spinner;
    QWidget* m_fallback = nullptr;
};

// Shows `preview` over the whole window of `anyWidgetInWindow` as a modal layer (named after the
// preview, with "-layer") that fades in and out, black once shown, and does not close on a
// click; the layer takes the preview and sets its close. Completes once it has closed.
QCoro::Task<> showImagePreview(QWidget* anyWidgetInWindow, ImagePreview* preview,
                               QString label = QStringLiteral("图片预览"));

}  // namespace vorlane
