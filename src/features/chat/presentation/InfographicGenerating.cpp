/*
 * Shows a spinner and a label side by side in a row layout, and paints the rounded, outlined box
 * behind them in the current palette's colours.
 */
#include "features/chat/presentation/InfographicGenerating.h"

#include "ui/kit/KitSpinner.h"
#include "ui/kit/KitText.h"
#include "ui/theme/AppPalette.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace vorlane {

namespace {
constexpr int kPadding = 12;
constexpr qreal kGeneratingRadius = 6;
}  // namespace

InfographicGenerating::InfographicGenerating(QWidget* parent)
    : Themed<QWidget>(parent), m_spinner(new KitSpinner(16, 2, &AppPalette::accent, this)) {
    setObjectName(QStringLiteral("chat-infographic-generating"));
    setMaximumWidth(maxWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    row->setSpacing(0);
    row->addWidget(m_spinner);
    row->addSpacing(10);
    row->addWidget(new KitText(text(), 12, QFont::Normal, &AppPalette::textSecondary, this));
    // The stretch takes the spare width, keeping spinner and label together at the start edge.
    row->addStretch(1);
}

QString InfographicGenerating::text() const { return QStringLiteral("信息图生成中"); }

void InfographicGenerating::paintEvent(QPaintEvent*) {
    const AppPalette& p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // The 1 px pen is centred on the path, so the half-pixel inset keeps the outline inside the
    // widget and on whole pixels: at width 420 the path runs from 0.5 to 419.5 and the stroke
    // covers 0 to 420.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kGeneratingRadius,
                       kGeneratingRadius);
    painter.fillPath(box, p.surface);
    painter.strokePath(box, QPen(p.divider, 1));
}

}  // namespace vorlane
