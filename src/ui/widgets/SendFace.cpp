/*
 * Paints the send button's face from the current look, with the colours of the palette in force at
 * each paint. setLook() switches the child spinner and the painted face together: while busy the
 * spinner alone is seen and paintEvent() draws nothing. The last tinted image is kept, so repaints
 * in the same look, colour and pixel ratio reuse it.
 */
#include "ui/widgets/SendFace.h"

#include "ui/assets/AppAssets.h"
#include "ui/kit/KitSpinner.h"
#include "ui/theme/AppPalette.h"
#include "ui/widgets/AssetIcon.h"

#include <QPainter>

namespace vorlane {

namespace {

const QString kSendAsset = QStringLiteral("assets/images/original/send.png");
const QString kSendDisabledAsset = QStringLiteral("assets/images/original/send_disable.png");
const QString kStopAsset = QStringLiteral("assets/images/original/stop.png");
constexpr int kStopMark = 16;
constexpr int kStopInset = 8;
constexpr int kSpinner = 20;
constexpr qreal kSpinnerStroke = 2.2;

}  // namespace

SendFace::SendFace(QWidget* parent) : SendFace(Look::disabled, parent) {}

SendFace::SendFace(Look look, QWidget* parent)
    : QWidget(parent),
      m_look(look),
      m_spinner(new KitSpinner(kSpinner, kSpinnerStroke, &AppPalette::accent, this)) {
    setFixedSize(side, side);
    // Centred: (32 - 20) / 2 = 6 px on each side.
    m_spinner->setGeometry((side - kSpinner) / 2, (side - kSpinner) / 2, kSpinner, kSpinner);
    m_spinner->setVisible(look == Look::busy);
}

void SendFace::setLook(Look look) {
    if (look == m_look) return;
    m_look = look;
    m_spinner->setVisible(look == Look::busy);
    update();
}

void SendFace::paintEvent(QPaintEvent*) {
    if (m_look == Look::busy) return;
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    const AppPalette& p = AppPalette::of(this);
    const auto cached = [&](const QString& asset, QSizeF size, const QColor& tint) {
        // The look stands for the asset and its size in the key, since each look uses one of each.
        // A theme change shows in the colour, a move to another screen in the pixel ratio.
        if (m_cache.isNull() || m_cacheColor != tint.rgba() || m_cacheLook != m_look ||
            !qFuzzyCompare(m_cache.devicePixelRatio(), ratio)) {
            m_cache = AssetIcon::render(asset, size, tint, ratio);
            m_cacheColor = tint.rgba();
            m_cacheLook = m_look;
        }
        return m_cache;
    };
    if (m_look == Look::stop) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(p.accent);
        painter.drawEllipse(QRectF(rect()));
        painter.drawImage(QPointF(kStopInset, kStopInset),
                          cached(kStopAsset, QSizeF(kStopMark, kStopMark), p.background));
        return;
    }
    const bool dark = p.background.lightness() < 128;
    // The grey picture keeps its own colours, so it goes round the tint cache.
    if (m_look == Look::disabled && !dark) {
        painter.drawPixmap(QPointF(0, 0),
                           AppAssets::pixmap(kSendDisabledAsset, QSize(side, side), ratio));
        return;
    }
    const QColor tint = m_look == Look::ready ? p.accent : p.borderStrong;
    painter.drawImage(QPointF(0, 0), cached(kSendAsset, QSizeF(side, side), tint));
}

}  // namespace vorlane
