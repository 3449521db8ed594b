/*
 * Builds the blurred shadow of a rounded box as a picture. picture() paints the box in opaque
 * black on an 8-bit alpha image with room for the blur around it, smooths that image with three
 * rounds of row and column box blurs, and hands it to tinted() for the colour. Sizes and the blur
 * are in logical units until `ratio` turns them into pixels. No state is kept between calls.
 */
#include "ui/widgets/SoftShadow.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vorlane::softshadow {

namespace {

// One running-sum box blur pass of `radius` over an 8-bit alpha image, along rows or columns.
void blurPass(QImage& alpha, int radius, bool horizontal) {
    const int lines = horizontal ? alpha.height() : alpha.width();
    const int length = horizontal ? alpha.width() : alpha.height();
    const int window = 2 * radius + 1;
    std::vector<int> line(static_cast<size_t>(length));
    for (int l = 0; l < lines; ++l) {
        const auto at = [&](int i) -> uchar& {
            return horizontal ? alpha.scanLine(l)[i] : alpha.scanLine(i)[l];
        };
        // The line is copied first because the image is overwritten while later sums still take
        // away unblurred values.
        for (int i = 0; i < length; ++i) line[size_t(i)] = at(i);
        const auto value = [&](int i) { return i < 0 || i >= length ? 0 : line[size_t(i)]; };
        int sum = 0;
        // Sums the window of pixel 0 without its right end, which the loop adds: -2 to 1 for
        // radius 2.
        for (int i = -radius; i < radius; ++i) sum += value(i);
        for (int i = 0; i < length; ++i) {
            sum += value(i + radius);
            // Half a window rounds to the nearest: 13 over 5 gives 3.
            at(i) = uchar((sum + window / 2) / window);
            sum -= value(i - radius);
        }
    }
}

}  // namespace

qreal sigma(qreal blur) { return blur > 0 ? blur * 0.57735 + 0.5 : 0; }

// Rounded up: a blur of 12 has sigma 7.43 and reaches 23.
int reach(qreal blur) { return int(std::ceil(3 * sigma(blur))); }

QImage picture(QSizeF size, qreal radius, qreal blur, const QColor& color, qreal ratio) {
    const int margin = reach(blur);
    const QSize pixels =
        (QSizeF(size.width() + 2 * margin, size.height() + 2 * margin) * ratio).toSize();
    if (pixels.isEmpty()) return {};
    // The shape at full strength, blurred, then tinted: the blur keeps 8 bits of precision
    // however faint the colour.
    QImage alpha(pixels, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter painter(&alpha);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRectF(QPointF(margin, margin), size), radius, radius);
    }
    // Three box passes whose variance r(r + 1) matches the Gaussian's.
    const qreal s = sigma(blur) * ratio;
    // Solves r(r + 1) = s * s: s = 2 gives 1.56, rounded to 2.
    const int box = std::max(0, int(std::lround((std::sqrt(4 * s * s + 1) - 1) / 2)));
    if (box > 0) {
        for (int pass = 0; pass < 3; ++pass) {
            blurPass(alpha, box, true);
            blurPass(alpha, box, false);
        }
    }
    return tinted(alpha, color, ratio);
}

QImage tinted(const QImage& alpha, const QColor& color, qreal ratio) {
    QImage shadow(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    {
        QPainter painter(&shadow);
        painter.drawImage(0, 0, alpha);
        // SourceIn keeps the painted alpha as a mask for the colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(shadow.rect(), color);
    }
    // Set after painting, since a painter would otherwise scale shadow.rect() by it.
    shadow.setDevicePixelRatio(ratio);
    return shadow;
}

}  // namespace vorlane::softshadow
