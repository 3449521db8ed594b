// Measurements the scenes make on their pictures: a scene that finds a look gone wrong counts a
// failure (Shots.h), so the run fails.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

class QWidget;

namespace shots {

// Where `w` shows in `root`, in `root`'s coordinates.
QRect placeIn(QWidget* w, QWidget* root);

// A picture of `w` one pixel to its coordinate unit, at any device pixel ratio, so that rectangles
// from placeIn() and lengths in pixels measure on it as in the widget.
QImage logicalShot(QWidget& w);

// The smallest rectangle holding the pixels of `area` whose lightness is more than `step` away
// from `ground`'s.
QRect inkBounds(const QImage& shot, const QRect& area, const QColor& ground, int step = 60);

// The runs of columns of `area` holding ink (as inkBounds takes it), each as its bounds; runs
// closer than `gap` empty columns count as one.
QList<QRect> inkRuns(const QImage& shot, const QRect& area, const QColor& ground, int gap,
                     int step = 60);

// Counts the pixels of `area` whose lightness differs by at least `step` between `a` and `b`.
int differingPixels(const QImage& a, const QImage& b, const QRect& area, int step);

// Keyboard focus reads unlike hover: along the straight parts of `control`'s edge (its corners
// rounded by `radius`), just inside it, the focused picture differs from the hovered one on most
// pixels (the focus ring); a failure counted under `name` otherwise.
void checkFocusRing(const QImage& focused, const QImage& hovered, const QRect& control, int radius,
                    const QString& name);

// A filled confirm stands out from its card and from the outlined cancel beside it: the fill
// beside its label against the card beside the cancel, and against the cancel's fill, at 3:1.
void checkConfirmStandsOut(const QImage& shot, const QRect& confirm, const QRect& cancel,
                           const QString& name);

// A select's chip draws its label, then its down arrow: the last run of ink across `chip` is the
// arrow (short and narrow), after a run of text as high as a character.
void checkChevronAfterLabel(const QImage& shot, const QRect& chip, const QString& name);

}  // namespace shots
