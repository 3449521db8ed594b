#pragma once

#include "core/async/SessionScope.h"
#include "ui/widgets/ImagePreview.h"

#include <QPointF>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

namespace vorlane {

class AnimatedValue;
class FileDownloadService;
class InteractiveScale;

// The full-window viewer of a finished picture: the shared pan-and-zoom viewer, where a double
// click zooms to 2.5x about the clicked point (or back to 1x) over 160 ms, with a download
// control at the bottom right.
class GenerationImageViewer : public ImagePreview {
    Q_OBJECT

public:
    static constexpr int zoomMs = 160;
    static constexpr double tapZoom = 2.5;

    GenerationImageViewer(std::optional<QString> mediaAsset, std::optional<QString> mediaUrl,
                          FileDownloadService* downloads, QWidget* parent = nullptr);

    InteractiveScale* downloadButton() const { return m_download; }
    QPointF doubleTapPosition() const { return m_tapPosition; }
    bool isZooming() const;
    // Loads the picture at most at its fitted size times the pixel ratio times 2.5.
    void load();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void handleDoubleTap();
    void animateZoom(double zoom, QPointF pan);

    std::optional<QString> m_asset;
    std::optional<QString> m_url;
    FileDownloadService* m_downloads;
    InteractiveScale* m_download;
    AnimatedValue* m_zoomProgress;
    QPointF m_tapPosition;
    double m_fromZoom = 1;
    QPointF m_fromPan;
    double m_toZoom = 1;
    QPointF m_toPan;
    SessionScope m_scope;
};

// Opens the viewer over the whole window; completes when it closes.
QCoro::Task<> showGenerationImageViewer(QWidget* context, std::optional<QString> mediaAsset,
                                        FileDownloadService* downloads,
                                        std::optional<QString> mediaUrl);

}  // namespace vorlane
