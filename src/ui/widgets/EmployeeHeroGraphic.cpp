/*
 * Paints a stage, a kind picture and a tinted badge over one another around the centre of a box,
 * all under one entrance scale. The first show starts the entrance value, and each change of it,
 * like a change of theme, repaints the widget. paintEvent looks the theme up each time: a light
 * page gets the stage picture clipped to its window, a dark one a tinted copy that darkStage
 * builds once and keeps for the screen's pixel ratio.
 */
#include "ui/widgets/EmployeeHeroGraphic.h"

#include "ui/animation/AnimatedValue.h"
#include "ui/animation/MotionPreference.h"
#include "ui/theme/AppThemeState.h"
#include "ui/widgets/AssetIcon.h"
#include "ui/widgets/AssetPixmap.h"

#include <QLinearGradient>
#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorlane {

namespace {

const QString stageAsset = QStringLiteral("assets/images/original/agent_bg.png");
constexpr QSizeF stageSize(430, 308);
// As wide as the stage but lower: of a picture 308 high, (308 - 246) / 2 = 31 are cut off at the
// top and again at the bottom.
constexpr QSizeF stageWindow(430, 246);
constexpr qreal stageOffsetY = 22;
constexpr qreal kindSide = 100;
constexpr qreal badgeSide = 46;
constexpr QRgb stageGlow = 0x1689F4;
constexpr qreal stageFade = 24;  // on a dark page the window's cut edges fade over this height
// Room for the stage to the left of the box; the stage's lower edge sets the height.
constexpr int leftOverflow = int((430 - EmployeeHeroGraphic::boxSide) / 2);
// 110 + 123 + 22 = 255. The window's upper edge lies at 110 + 22 - 123 = 9, so the stage needs no
// room above the box.
constexpr int widgetHeight = int(EmployeeHeroGraphic::boxSide / 2 + 246 / 2 + stageOffsetY);

// The rect of a picture fitted inside a box centred on a point, proportions kept.
QRectF fitted(const QPixmap& picture, QSizeF box, QPointF centre) {
    // The logical size, so the pixel ratio a picture was loaded at does not change its proportions
    // or place. A 200 by 100 picture in a 100 by 100 box becomes 100 by 50; a null one gives an
    // empty rect.
    QSizeF size = picture.deviceIndependentSize();
    if (size.isEmpty()) return {};
    size.scale(box, Qt::KeepAspectRatio);
    return QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
}

}  // namespace

QImage stageOnDarkPage(const QImage& picture) {
    // This format is not premultiplied, so the pixels below can be read and written as plain
    // colour and alpha. Writing through scanLine detaches the image, which leaves `picture`
    // unchanged.
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const QColor blue = QColor::fromRgb(stageGlow);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = line[x];
            const int alpha = qAlpha(px);
            if (alpha == 0) continue;
            const double lightness = qGray(px) / 255.0;
            // Up to a lightness of 0.75 a pixel keeps 0.9 of its alpha, then the share falls
            // evenly to 0.35 for white. An opaque white pixel ends at an alpha of 89, and one of
            // lightness 0.875 keeps 0.625 of its alpha.
            const double pale = std::clamp((lightness - 0.75) / 0.25, 0.0, 1.0);
            const int shown = int(std::lround(alpha * (0.9 - 0.55 * pale)));
            line[x] = qRgba(blue.red(), blue.green(), blue.blue(), shown);
        }
    }
    return image;
}

EmployeeHeroGraphic::EmployeeHeroGraphic(QString backgroundAsset, QString iconAsset,
                                         QColor iconColor, qreal iconOffsetY, bool flip,
                                         QWidget* parent)
    : QWidget(parent),
      m_backgroundAsset(std::move(backgroundAsset)),
      m_iconAsset(std::move(iconAsset)),
      m_iconColor(std::move(iconColor)),
      m_iconOffsetY(iconOffsetY),
      m_flip(flip),
      m_entrance(new AnimatedValue(0.97, this)) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TranslucentBackground);
    connect(m_entrance, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&AppThemeState::instance(), &AppThemeState::changed, this,
            qOverload<>(&QWidget::update));
}

const QPixmap& EmployeeHeroGraphic::darkStage(qreal ratio) {
    if (!m_darkStage.isNull() && qFuzzyCompare(m_darkStage.devicePixelRatio(), ratio))
        return m_darkStage;
    // Dropped first, so that a picture that cannot be loaded returns a null pixmap and not one of
    // the old ratio. The next call then tries again.
    m_darkStage = QPixmap();
    const QPixmap stage = assetPixmap(stageAsset, ratio);
    if (stage.isNull()) return m_darkStage;
    const QPointF windowCentre(stageWindow.width() / 2, stageWindow.height() / 2);
    // Rounded up to whole pixels: at a ratio of 1.25 the 430 by 246 window takes 538 by 308. With
    // the ratio set on the pixmap, the painting below works in logical units.
    QPixmap cut(qCeil(stageWindow.width() * ratio), qCeil(stageWindow.height() * ratio));
    cut.setDevicePixelRatio(ratio);
    cut.fill(Qt::transparent);
    QPainter painter(&cut);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(fitted(stage, stageSize, windowCentre), stage, QRectF(stage.rect()));
    QLinearGradient fade(0, 0, 0, stageWindow.height());
    fade.setColorAt(0, Qt::transparent);
    fade.setColorAt(stageFade / stageWindow.height(), Qt::black);
    fade.setColorAt(1 - stageFade / stageWindow.height(), Qt::black);
    fade.setColorAt(1, Qt::transparent);
    // Keeps what is painted, multiplied by the gradient's alpha; the black of the stops never
    // shows. The fade comes before the tint because stageOnDarkPage scales the alpha it finds, so
    // the soft edges survive it.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.fillRect(QRectF(QPointF(), stageWindow), fade);
    painter.end();
    m_darkStage = QPixmap::fromImage(stageOnDarkPage(cut.toImage()));
    m_darkStage.setDevicePixelRatio(ratio);
    return m_darkStage;
}

QRect EmployeeHeroGraphic::boxRect() const { return {leftOverflow, 0, boxSide, boxSide}; }

qreal EmployeeHeroGraphic::scale() const { return m_entrance->value(); }

QSize EmployeeHeroGraphic::sizeHint() const { return {2 * leftOverflow + boxSide, widgetHeight}; }

void EmployeeHeroGraphic::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show plays the entrance; hiding the widget and showing it again leaves the
    // scale alone.
    if (m_shown) return;
    m_shown = true;
    if (MotionPreference::current().animationsDisabled()) {
        m_entrance->setValue(1.0);
    } else {
        m_entrance->animateTo(1.0, 160, workspaceCurve());
    }
}

void EmployeeHeroGraphic::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Taken from a QRectF, as the centre of a QRect is rounded to whole pixels: here y is 110, not
    // 109. The translations around the scale keep this point fixed.
    const QPointF centre = QRectF(boxRect()).center();
    painter.translate(centre);
    painter.scale(scale(), scale());
    painter.translate(-centre);
    // The entrance scale is part of the ratio, so the pictures are asked for at the pixel size
    // they have on screen.
    const qreal ratio = devicePixelRatioF() * scale();

    const QPointF stageCentre = centre + QPointF(0, stageOffsetY);
    const QRectF window(stageCentre - QPointF(stageWindow.width() / 2, stageWindow.height() / 2),
                        stageWindow);
    if (AppThemeState::instance().isDark()) {
        // The ratio without the entrance scale: with it, each step of the animation would miss the
        // cached stage and build it anew.
        const QPixmap& dark = darkStage(devicePixelRatioF());
        if (!dark.isNull()) painter.drawPixmap(window, dark, QRectF(dark.rect()));
    } else if (const QPixmap stage = assetPixmap(stageAsset, ratio); !stage.isNull()) {
        painter.save();
        painter.setClipRect(window);
        painter.drawPixmap(fitted(stage, stageSize, stageCentre), stage, QRectF(stage.rect()));
        painter.restore();
    }

    const QPointF lowered = centre + QPointF(0, m_iconOffsetY);
    const QPixmap kind = assetPixmap(m_backgroundAsset, ratio);
    if (!kind.isNull()) {
        const QRectF target = fitted(kind, QSizeF(kindSide, kindSide), lowered);
        painter.save();
        if (m_flip) {
            // Mirrors top to bottom about the picture's own centre, mapping y to 2c - y. With the
            // centre at 167 and a height of 100, the upper edge at 117 lands on 217 and the
            // picture keeps its place.
            painter.translate(0, 2 * target.center().y());
            painter.scale(1, -1);
        }
        painter.drawPixmap(target, kind, QRectF(kind.rect()));
        painter.restore();
    }

    // Drawn after the restore above, so a flipped kind picture does not turn the badge over.
    const QImage badge =
        AssetIcon::render(m_iconAsset, QSizeF(badgeSide, badgeSide), m_iconColor, ratio);
    painter.drawImage(
        QRectF(lowered - QPointF(badgeSide / 2, badgeSide / 2), QSizeF(badgeSide, badgeSide)),
        badge);
}

}  // namespace vorlane
