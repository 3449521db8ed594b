#include "ui/widgets/EmployeeHeroGraphic.h"

#include "ui/animation/AnimatedValue.h"
#include "ui/animation/MotionPreference.h"
#include "ui/widgets/AssetIcon.h"
#include "ui/widgets/AssetPixmap.h"

#include <QPainter>

#include <utility>

namespace vorlane {

namespace {

const QString stageAsset = QStringLiteral("assets/images/original/agent_bg.png");
constexpr QSizeF stageSize(430, 308);
constexpr QSizeF stageWindow(430, 246);
constexpr qreal stageOffsetY = 22;
constexpr qreal kindSide = 100;
constexpr qreal badgeSide = 46;
// Room for the stage to the left of the box; the stage's lower edge sets the height.
constexpr int leftOverflow = int((430 - EmployeeHeroGraphic::boxSide) / 2);
constexpr int widgetHeight = int(EmployeeHeroGraphic::boxSide / 2 + 246 / 2 + stageOffsetY);

// The rect of a picture fitted inside a box centred on a point, proportions kept.
QRectF fitted(const QPixmap& picture, QSizeF box, QPointF centre) {
    QSizeF size = picture.deviceIndependentSize();
    if (size.isEmpty()) return {};
    size.scale(box, Qt::KeepAspectRatio);
    return QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
}

}  // namespace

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
}

QRect EmployeeHeroGraphic::boxRect() const { return {leftOverflow, 0, boxSide, boxSide}; }

qreal EmployeeHeroGraphic::scale() const { return m_entrance->value(); }

QSize EmployeeHeroGraphic::sizeHint() const { return {2 * leftOverflow + boxSide, widgetHeight}; }

void EmployeeHeroGraphic::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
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
    const QPointF centre = QRectF(boxRect()).center();
    painter.translate(centre);
    painter.scale(scale(), scale());
    painter.translate(-centre);
    const qreal ratio = devicePixelRatioF() * scale();

    const QPixmap stage = assetPixmap(stageAsset, ratio);
    if (!stage.isNull()) {
        const QPointF stageCentre = centre + QPointF(0, stageOffsetY);
        painter.save();
        painter.setClipRect(QRectF(
            stageCentre - QPointF(stageWindow.width() / 2, stageWindow.height() / 2), stageWindow));
        painter.drawPixmap(fitted(stage, stageSize, stageCentre), stage, QRectF(stage.rect()));
        painter.restore();
    }

    const QPointF lowered = centre + QPointF(0, m_iconOffsetY);
    const QPixmap kind = assetPixmap(m_backgroundAsset, ratio);
    if (!kind.isNull()) {
        const QRectF target = fitted(kind, QSizeF(kindSide, kindSide), lowered);
        painter.save();
        if (m_flip) {
            painter.translate(0, 2 * target.center().y());
            painter.scale(1, -1);
        }
        painter.drawPixmap(target, kind, QRectF(kind.rect()));
        painter.restore();
    }

    const QImage badge =
        AssetIcon::render(m_iconAsset, QSizeF(badgeSide, badgeSide), m_iconColor, ratio);
    painter.drawImage(
        QRectF(lowered - QPointF(badgeSide / 2, badgeSide / 2), QSizeF(badgeSide, badgeSide)),
        badge);
}

}  // namespace vorlane
