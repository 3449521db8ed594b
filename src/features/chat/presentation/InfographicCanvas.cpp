#include "features/chat/presentation/InfographicCanvas.h"

#include "features/chat/presentation/InfographicTile.h"
#include "ui/theme/AppPalette.h"

#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>

#include <utility>

namespace vorlane {

namespace {

QFont canvasTitleFont(const QFont& base) {
    QFont f = base;
    f.setPixelSize(18);
    f.setWeight(QFont::DemiBold);
    return f;
}

QFont canvasDescFont(const QFont& base) {
    QFont f = base;
    f.setPixelSize(12);
    return f;
}

constexpr int kCanvasWrapFlags = Qt::TextWordWrap | Qt::TextWrapAnywhere;

int canvasTextHeight(const QFont& font, const QString& text, int width) {
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, std::max(1, width), 100000), kCanvasWrapFlags, text)
        .height();
}

}  // namespace

InfographicCanvas::InfographicCanvas(InfographicDocument document, QWidget* parent)
    : Themed<QWidget>(parent), m_document(std::move(document)) {
    setObjectName(QStringLiteral("infographic-canvas"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The set of tiles does not depend on the width: make them once, in layout order.
    for (const auto& tile : geometryFor(0).tiles) {
        m_tiles.append(new InfographicTile(*tile.item, tile.colorIndex, this));
    }
}

InfographicGeometry InfographicCanvas::geometryFor(int width) const {
    const QFont base = font();
    InfographicGeometry::Metrics metrics;
    metrics.titleHeight = [&](int w) {
        return canvasTextHeight(canvasTitleFont(base), m_document.title, w);
    };
    metrics.descHeight = [&](int w) {
        return canvasTextHeight(canvasDescFont(base), m_document.desc, w);
    };
    metrics.tileHeight = [&](const InfographicItem& item, int w) {
        return InfographicTile::layoutFor(item, w, base).height;
    };
    return InfographicGeometry::compute(m_document, width, metrics);
}

int InfographicCanvas::heightForWidth(int width) const { return geometryFor(width).height; }

QSize InfographicCanvas::sizeHint() const {
    // Once laid out, the height at the width given, so that layouts without height-for-width
    // still make room for a narrow canvas.
    const int w = width() > 0 ? width() : 480;
    return {w, heightForWidth(w)};
}

QSize InfographicCanvas::minimumSizeHint() const { return {160, 0}; }

void InfographicCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeTiles();
    if (event->size().width() != event->oldSize().width()) updateGeometry();
}

void InfographicCanvas::placeTiles() {
    const InfographicGeometry g = geometryFor(width());
    for (qsizetype i = 0; i < m_tiles.size() && i < g.tiles.size(); ++i) {
        m_tiles[i]->setGeometry(g.tiles[i].rect);
    }
}

void InfographicCanvas::paintEvent(QPaintEvent*) {
    const AppPalette& p = AppPalette::of(this);
    const InfographicGeometry g = geometryFor(width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!g.title.isEmpty()) {
        painter.setFont(canvasTitleFont(font()));
        painter.setPen(p.textPrimary);
        painter.drawText(g.title, Qt::AlignLeft | Qt::AlignTop | kCanvasWrapFlags,
                         m_document.title);
    }
    if (!g.desc.isEmpty()) {
        painter.setFont(canvasDescFont(font()));
        painter.setPen(p.textSecondary);
        painter.drawText(g.desc, Qt::AlignLeft | Qt::AlignTop | kCanvasWrapFlags, m_document.desc);
    }
    for (const QRect& rail : g.rails) painter.fillRect(rail, p.divider);
    QFont number = font();
    number.setPixelSize(11);
    painter.setFont(number);
    for (const auto& disc : g.discs) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(InfographicTile::accentColor(disc.colorIndex));
        painter.drawEllipse(disc.rect);
        painter.setPen(Qt::white);
        painter.drawText(disc.rect, Qt::AlignCenter, QString::number(disc.number));
    }
}

}  // namespace vorlane
