#pragma once

#include "core/async/TimerSource.h"
#include "features/employees/domain/GenerationJob.h"
#include "ui/theme/Themed.h"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <optional>

namespace vorlane {

class AnimatedValue;

// The pulsing notice of a queued or running job: the input icon over its text, its opacity
// breathing between 0.45 and 1 every 900 ms. The editor's video notice counts the seconds since
// it was first shown. On a known ground (the page, the media frame's fill) it paints that ground
// itself, and a pulse frame comes only when the opacity reaches another colour level there; it
// repaints the icon and the text alone.
class GenerationProgressNotice : public Themed<QWidget> {
    Q_OBJECT

public:
    GenerationProgressNotice(bool isVideo, GenerationPhase phase, bool foreground,
                             QWidget* parent = nullptr);
    ~GenerationProgressNotice() override;

    void setPhase(GenerationPhase phase);
    const QString& text() const { return m_text; }
    int elapsedSeconds() const { return m_elapsed; }
    double opacity() const;
    // The icon's and the text's colour: on the media frame's fixed light grey it reads there.
    QColor color() const;
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void pulse(bool forwards);
    void onPulseFrame();
    // Asks for the next frame when the opacity reaches its next drawn level, or when the run
    // turns, whichever comes first.
    void scheduleStep();
    void syncText();
    void syncBackground();
    QFont textFont() const;
    const QPixmap& picture();
    // What lies under the notice when it is known: the media frame's fill or the page.
    std::optional<QColor> ground() const;
    // Colour levels between opacity 0 and 1 on what lies under it.
    int levels() const;
    // The rectangle around the icon and the text: all that a pulse frame changes.
    QRegion pulseRegion() const;

    bool m_isVideo;
    GenerationPhase m_phase;
    bool m_foreground;
    int m_elapsed = 0;
    bool m_started = false;
    bool m_forwards = true;  // the run under way raises the opacity
    AnimatedValue* m_pulse;
    Timer m_elapsedTimer;
    QString m_text;
    QPixmap m_picture;  // the notice at full opacity, as last drawn
    QRgb m_pictureColor = 0;
    QString m_pictureText;
    int m_drawnLevel = -1;  // the opacity last painted, in levels()
    qint64 m_stepMs = 0;    // the frame clock's time of the last step
};

}  // namespace vorlane
