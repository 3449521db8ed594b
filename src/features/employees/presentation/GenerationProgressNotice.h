#pragma once

#include "core/async/TimerSource.h"
#include "features/employees/domain/GenerationJob.h"
#include "ui/theme/Themed.h"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace vorlane {

class AnimatedValue;

// The pulsing notice of a queued or running job: the input icon over its text, its opacity
// breathing between 0.45 and 1 every 900 ms. The editor's video notice counts the seconds since
// it was first shown.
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
    void syncText();
    void syncBackground();
    QFont textFont() const;
    const QPixmap& picture();

    bool m_isVideo;
    GenerationPhase m_phase;
    bool m_foreground;
    int m_elapsed = 0;
    bool m_started = false;
    AnimatedValue* m_pulse;
    Timer m_elapsedTimer;
    QString m_text;
    QPixmap m_picture;  // the notice at full opacity, as last drawn
    QRgb m_pictureColor = 0;
    QString m_pictureText;
    bool m_pictureOnFill = false;
    int m_levels = 255;     // colour levels between opacity 0 and 1 on what lies under it
    int m_drawnLevel = -1;  // the opacity last painted, in those levels
};

}  // namespace vorlane
