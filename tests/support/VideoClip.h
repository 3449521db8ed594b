#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

namespace vorlane::test {

// The bar colours from left to right: white, yellow, cyan, green, magenta, red, blue.
inline const std::array<QColor, 7> kBarColours = {
    QColor(255, 255, 255), QColor(255, 255, 0), QColor(0, 255, 255), QColor(0, 255, 0),
    QColor(255, 0, 255),   QColor(255, 0, 0),   QColor(0, 0, 255),
};

// A clip of colour bars as YUV4MPEG2: raw 4:2:0 frames that libmpv reads without a decoder.
// The top three quarters show the bars in order, the bottom quarter in reverse, so that a
// mirrored or upside-down picture shows.
struct BarsClip {
    int width = 160;  // even
    int height = 90;  // even
    int fps = 10;
    int frames = 40;

    double seconds() const { return double(frames) / fps; }

    std::string bytes() const {
        const auto bar = [this](int x, int y) {
            const int index = x * 7 / width;
            return y < height * 3 / 4 ? index : 6 - index;
        };
        // BT.601 in limited range, what mpv assumes for a clip of this size.
        const auto luma = [](const QColor& c) {
            return 16 + (65.481 * c.redF() + 128.553 * c.greenF() + 24.966 * c.blueF());
        };
        const auto blueDiff = [](const QColor& c) {
            return 128 + (-37.797 * c.redF() - 74.203 * c.greenF() + 112.0 * c.blueF());
        };
        const auto redDiff = [](const QColor& c) {
            return 128 + (112.0 * c.redF() - 93.786 * c.greenF() - 18.214 * c.blueF());
        };
        const auto byte = [](double v) { return char(std::lround(v)); };
        std::string frame;
        frame.reserve(std::size_t(width * height * 3 / 2));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) frame += byte(luma(kBarColours[bar(x, y)]));
        for (double (*plane)(const QColor&) : {+blueDiff, +redDiff}) {
            for (int y = 0; y < height; y += 2)
                for (int x = 0; x < width; x += 2) frame += byte(plane(kBarColours[bar(x, y)]));
        }
        std::string out = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) +
                          " F" + std::to_string(fps) + ":1 Ip A1:1 C420jpeg\n";
        for (int i = 0; i < frames; ++i) out += "FRAME\n" + frame;
        return out;
    }
};

// Where a picture of `clip`'s shape lies when fitted inside `area` and centred.
inline QRect fittedRect(QSize clip, QSize area) {
    const QSize fitted = clip.scaled(area, Qt::KeepAspectRatio);
    return QRect(QPoint((area.width() - fitted.width()) / 2, (area.height() - fitted.height()) / 2),
                 fitted);
}

// Empty when `image` shows the bars inside `picture` and black around it; else the first
// difference found.
inline QString barsProblem(const QImage& image, QRect picture) {
    const auto near = [](const QColor& a, const QColor& b, int tolerance) {
        return std::abs(a.red() - b.red()) <= tolerance &&
               std::abs(a.green() - b.green()) <= tolerance &&
               std::abs(a.blue() - b.blue()) <= tolerance;
    };
    const auto describe = [](const QColor& c) {
        return QStringLiteral("(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue());
    };
    if (image.isNull()) return QStringLiteral("no image");
    for (int i = 0; i < 7; ++i) {
        const int x = picture.left() + (2 * i + 1) * picture.width() / 14;
        const int top = picture.top() + picture.height() * 3 / 8;
        const int bottom = picture.top() + picture.height() * 7 / 8;
        for (const auto& [y, expected] :
             {std::pair{top, kBarColours[i]}, std::pair{bottom, kBarColours[6 - i]}}) {
            const QColor seen = image.pixelColor(x, y);
            if (!near(seen, expected, 64)) {
                return QStringLiteral("bar at %1,%2 is %3, not %4")
                    .arg(x)
                    .arg(y)
                    .arg(describe(seen), describe(expected));
            }
        }
    }
    // The area outside the picture, a few pixels off its edges.
    const QRect outside[] = {
        QRect(0, 0, image.width(), picture.top() - 2),
        QRect(0, picture.bottom() + 3, image.width(), image.height() - picture.bottom() - 3),
        QRect(0, 0, picture.left() - 2, image.height()),
        QRect(picture.right() + 3, 0, image.width() - picture.right() - 3, image.height()),
    };
    for (const QRect& band : outside) {
        if (band.width() <= 0 || band.height() <= 0) continue;
        for (int y = band.top(); y <= band.bottom(); y += 3) {
            for (int x = band.left(); x <= band.right(); x += 3) {
                const QColor seen = image.pixelColor(x, y);
                if (!near(seen, Qt::black, 24)) {
                    return QStringLiteral("%1,%2 outside the picture is %3, not black")
                        .arg(x)
                        .arg(y)
                        .arg(describe(seen));
                }
            }
        }
    }
    return {};
}

// True when every pixel of `image` is black.
inline bool allBlack(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffff) != 0) return false;
    return true;
}

}  // namespace vorlane::test
