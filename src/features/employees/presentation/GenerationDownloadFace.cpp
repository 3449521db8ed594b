/*
 * Paints a fixed-size disc with a tinted icon on it, resolving both colours against the widget at
 * each paint, so no resolved colour is kept between paints.
 */
#include "features/employees/presentation/GenerationDownloadFace.h"

#include "ui/widgets/AssetIcon.h"

#include <QPainter>

namespace vorlane {

namespace {

const QString kDownloadIcon = QStringLiteral("assets/images/original/download.png");

}  // namespace

GenerationDownloadFace::GenerationDownloadFace(int size, KitColor fill, qreal fillAlpha,
                                               QRectF icon, KitColor tint, QWidget* parent)
    : Themed<QWidget>(parent), m_fill(fill), m_fillAlpha(fillAlpha), m_icon(icon), m_tint(tint) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void GenerationDownloadFace::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill = m_fill.resolve(this);
    // Replaces the resolved colour's own alpha instead of multiplying it: 1.0 gives an opaque disc
    // even if the colour came in translucent.
    fill.setAlphaF(m_fillAlpha);
    painter.setBrush(fill);
    painter.drawEllipse(rect());
    painter.drawImage(m_icon, AssetIcon::render(kDownloadIcon, m_icon.size(), m_tint.resolve(this),
                                                devicePixelRatioF()));
}

}  // namespace vorlane
