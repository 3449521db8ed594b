/*
 * Judges pictures of widgets by the lightness of their pixels, and two fills by contrast ratio.
 * placeIn() and logicalShot() bring rectangles and pixels into one coordinate system, which the
 * measuring functions and checks take for granted. inkBounds() and inkRuns() share one test for
 * ink and turn pixels into rectangles; checkChevronAfterLabel() then reasons about those runs. The
 * checks return nothing: a look gone wrong goes to fail() with its measured values where there are
 * some, and a good one is silent. Nothing is kept between calls.
 */
#include "Checks.h"

#include "Shots.h"
#include "ui/theme/Contrast.h"

#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace shots {

namespace {

// Hue plays no part: pure red on pure blue is no ink, as both have the same lightness. The limit
// itself is excluded: on white (255) with step 60, 195 is ground and 194 is ink.
bool isInk(const QImage& shot, int x, int y, int groundLightness, int step) {
    return std::abs(shot.pixelColor(x, y).lightness() - groundLightness) > step;
}

QString rectText(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

// mapTo() needs `root` to be an ancestor of `w`.
QRect placeIn(QWidget* w, QWidget* root) { return {w->mapTo(root, QPoint(0, 0)), w->size()}; }

QImage logicalShot(QWidget& w) {
    QImage shot = w.grab().toImage();
    // grab() renders in device pixels: at ratio 2 a 300x200 widget gives 600x400, which is scaled
    // down below.
    if (shot.size() == w.size()) return shot;
    shot = shot.scaled(w.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    shot.setDevicePixelRatio(1);
    return shot;
}

QRect inkBounds(const QImage& shot, const QRect& area, const QColor& ground, int step) {
    QRect found;
    // Clipped so that pixelColor() is not asked for a pixel outside the picture. Without an
    // overlap the loops don't run and the result is a null rectangle, as when no ink is found.
    const QRect inside = area & shot.rect();
    const int g = ground.lightness();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (isInk(shot, x, y, g, step)) found |= QRect(x, y, 1, 1);
    return found;
}

QList<QRect> inkRuns(const QImage& shot, const QRect& area, const QColor& ground, int gap,
                     int step) {
    QList<QRect> runs;
    const QRect inside = area & shot.rect();
    const int g = ground.lightness();
    int start = -1;
    int last = -1;
    // Ends the open run, if there is one. inkBounds() measures it again to trim the full-height
    // strip to the ink's own top and bottom.
    const auto close = [&] {
        if (start < 0) return;
        runs << inkBounds(shot, QRect(start, inside.top(), last - start + 1, inside.height()),
                          ground, step);
        start = -1;
    };
    for (int x = inside.left(); x <= inside.right(); ++x) {
        bool ink = false;
        for (int y = inside.top(); y <= inside.bottom() && !ink; ++y)
            ink = isInk(shot, x, y, g, step);
        if (!ink) continue;
        // A run is closed when the next ink turns up, so `last` still marks its final column. With
        // ink in columns 2, 3 and 6 there are 6 - 3 - 1 = 2 empty ones: two runs at gap 2, one run
        // at gap 3.
        if (start >= 0 && x - last - 1 >= gap) close();
        if (start < 0) start = x;
        last = x;
    }
    // The last run has no later ink to close it.
    close();
    return runs;
}

int differingPixels(const QImage& a, const QImage& b, const QRect& area, int step) {
    int count = 0;
    // Pictures of different sizes are compared on their common part, corner to corner, without
    // scaling.
    const QRect inside = area & a.rect() & b.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (std::abs(a.pixelColor(x, y).lightness() - b.pixelColor(x, y).lightness()) >= step)
                ++count;
    return count;
}

void checkFocusRing(const QImage& focused, const QImage& hovered, const QRect& control, int radius,
                    const QString& name) {
    // The ring's 3 px pen, clipped to the shape, lies on the edge's outermost pixels: each point
    // of the edge is looked at there and one pixel further in.
    QList<std::pair<QPoint, QPoint>> edge;
    // A 100x40 control with radius 10 gives columns 10 to 89 and rows 10 to 29: 160 + 40 = 200
    // points, of which 140 must be ringed.
    for (int x = control.left() + radius; x <= control.right() - radius; ++x) {
        edge.append({QPoint(x, control.top()), QPoint(0, 1)});
        edge.append({QPoint(x, control.bottom()), QPoint(0, -1)});
    }
    for (int y = control.top() + radius; y <= control.bottom() - radius; ++y) {
        edge.append({QPoint(control.left(), y), QPoint(1, 0)});
        edge.append({QPoint(control.right(), y), QPoint(-1, 0)});
    }
    // Without this an empty edge would pass, since 0 < 0 is false below.
    if (edge.isEmpty()) return fail("no edge to look for a focus ring on", name);
    const auto step = [&](QPoint at) {
        return std::abs(focused.pixelColor(at).lightness() - hovered.pixelColor(at).lightness());
    };
    int ringed = 0;
    for (const auto& [at, in] : edge)
        if (std::max(step(at), step(at + in)) >= 40) ++ringed;
    // Most of the edge: a child's own picture may lie over a little of it.
    if (ringed * 10 < edge.size() * 7)
        fail("keyboard focus looks like hover",
             QStringLiteral("%1 of %2 edge pixels ringed ").arg(ringed).arg(edge.size()) + name);
}

void checkConfirmStandsOut(const QImage& shot, const QRect& confirm, const QRect& cancel,
                           const QString& name) {
    // Left of the centred label, on the pill's straight middle.
    const QColor fill =
        shot.pixelColor(confirm.left() + confirm.height() / 2, confirm.center().y());
    const QColor cancelFill =
        shot.pixelColor(cancel.left() + cancel.height() / 2, cancel.center().y());
    // Takes the card to be bare 8 px left of the cancel, so the cancel must lie at least that far
    // inside the picture.
    const QColor card = shot.pixelColor(cancel.left() - 8, cancel.center().y());
    if (vorlane::contrastRatio(fill, card) < 3.0 || vorlane::contrastRatio(fill, cancelFill) < 3.0)
        fail("the confirm does not stand out from its card and the cancel",
             fill.name() + u' ' + cancelFill.name() + u' ' + card.name() + u' ' +
                 rectText(confirm) + u' ' + name);
}

void checkChevronAfterLabel(const QImage& shot, const QRect& chip, const QString& name) {
    // Steps inside the chip's outline; the corner pixel left there is taken as the chip's fill.
    const QRect inside = chip.adjusted(3, 3, -3, -3);
    const QColor ground = shot.pixelColor(inside.topLeft());
    const QList<QRect> runs = inkRuns(shot, inside, ground, 4, 50);
    if (runs.size() < 2) return fail("the chip shows no label and arrow", name);
    int text = 0;
    // The label may fall into several runs, so the tallest of all but the last stands for its
    // height.
    for (qsizetype i = 0; i + 1 < runs.size(); ++i) text = std::max(text, runs.at(i).height());
    const QRect arrow = runs.last();
    // At most three quarters of the text's height: beside text 14 high, an arrow 10 high passes
    // (40 <= 42) and one 11 high fails (44 > 42).
    if (arrow.width() > 16 || arrow.height() * 4 > text * 3)
        fail("the chip's arrow is not after its label",
             QStringLiteral("last ink %1, text %2 high ").arg(rectText(arrow)).arg(text) + name);
}

}  // namespace shots
