#pragma once

#include "core/async/SessionScope.h"
#include "features/chat/domain/ChatAttachment.h"

#include <QImage>
#include <QPointF>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace vorlane {

class FileDownloadService;
class InteractiveScale;
class KitSpinner;

// The full-window picture viewer: a black page with the picture fitted whole inside it, zoomed
// by the wheel (0.8x to 2.5x, about the pointer) and panned by dragging, and a round close
// button at the top left. Escape closes it too. Every viewer starts unzoomed.
class ChatImagePreview : public QWidget {
    Q_OBJECT

public:
    static constexpr double minZoom = 0.8;
    static constexpr double maxZoom = 2.5;
    static constexpr int closeButtonSize = 38;
    static constexpr int closeButtonInset = 16;

    ChatImagePreview(const ChatAttachment& attachment, FileDownloadService* downloads,
                     std::function<void()> onClose, QWidget* parent = nullptr);
    ~ChatImagePreview() override;

    void setOnClose(std::function<void()> onClose);
    // Asks the owner to close the viewer (the close button and Escape).
    void requestClose();

    const ChatAttachment& attachment() const { return m_attachment; }
    bool hasPicture() const { return !m_image.isNull(); }
    bool pictureFailed() const { return m_failed; }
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

Q_SIGNALS:
    void pictureLoaded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCoro::Task<> loadPicture();
    // The fitted picture before zoom and pan.
    QRectF fittedRect() const;
    void clampPan();
    void updateChildren();

    ChatAttachment m_attachment;
    FileDownloadService* m_downloads;
    std::function<void()> m_onClose;
    QImage m_image;
    bool m_failed = false;
    bool m_loading = true;
    double m_presence = 1.0;
    double m_zoom = 1.0;
    QPointF m_pan;
    bool m_dragging = false;
    QPointF m_dragFrom;
    InteractiveScale* m_close;
    QWidget* m_fallback;
    KitSpinner* m_spinner;
    SessionScope m_session;
};

// Shows the viewer over the whole window of `anyWidgetInWindow` as a modal layer that fades in
// and out (black once shown) and does not close on a click; completes once it has closed.
QCoro::Task<> showChatImagePreview(QWidget* anyWidgetInWindow, ChatAttachment attachment,
                                   FileDownloadService* downloads);

}  // namespace vorlane
