#include "features/chat/presentation/InfographicCanvas.h"

#include "features/chat/presentation/InfographicTile.h"
#include "ui/theme/AppPalette.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QResizeEvent>

#include <algorithm>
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

int canvasTextHeight(const QFont& font, const QString& text, int width) {
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, std::max(1, width), 100000), InfographicWrappedText::wrapFlags,
                      text)
        .height();
}

}  // namespace

InfographicCanvas::InfographicCanvas(InfographicDocument document, QWidget* parent)
    : Themed<QWidget>(parent), m_document(std::move(document)) {
    setObjectName(QStringLiteral("infographic-canvas"));
    // What is painted stays where it is as the canvas grows: a change repaints only its part.
    setAttribute(Qt::WA_StaticContents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    makeTiles();
}

void InfographicCanvas::setDocument(InfographicDocument document) {
    if (document == m_document) return;
    const InfographicGeometry before = geometryAt(width());
    const bool sameShape = document.templateName == m_document.templateName &&
                           document.items.size() == m_document.items.size();
    const bool sameTitle = document.title == m_document.title;
    const bool sameDesc = document.desc == m_document.desc;
    m_document = std::move(document);
    // The heights of the tiles whose items stay are kept.
    m_geometries.clear();
    makeTiles(sameShape);
    placeTiles();
    updateGeometry();
    // The tiles repaint themselves; the canvas repaints only what it draws that changed.
    const InfographicGeometry& after = geometryAt(width());
    QRegion changed;
    if (!sameTitle || before.title != after.title) changed += before.title.united(after.title);
    if (!sameDesc || before.desc != after.desc) changed += before.desc.united(after.desc);
    for (qsizetype i = 0; i < std::max(before.rails.size(), after.rails.size()); ++i) {
        const QRect was = i < before.rails.size() ? before.rails[i] : QRect();
        const QRect is = i < after.rails.size() ? after.rails[i] : QRect();
        if (was != is) changed += was.united(is);
    }
    for (qsizetype i = 0; i < std::max(before.discs.size(), after.discs.size()); ++i) {
        const auto* was = i < before.discs.size() ? &before.discs[i] : nullptr;
        const auto* is = i < after.discs.size() ? &after.discs[i] : nullptr;
        if (was && is && was->rect == is->rect && was->number == is->number &&
            was->colorIndex == is->colorIndex) {
            continue;
        }
        if (was) changed += was->rect;
        if (is) changed += is->rect;
    }
    if (!changed.isEmpty()) update(changed);
}

void InfographicCanvas::makeTiles(bool sameShape) {
    // Flat tiles (one per item, in item order, not a hierarchy's) of as many items in the same
    // template stay the same tiles: only their items are given again.
    if (sameShape && m_flatTiles) {
        for (qsizetype i = 0; i < m_tiles.size(); ++i) {
            if (m_tiles[i]->setItem(m_document.items[i], int(i)))
                m_tileHeights[std::size_t(i)] = {};
        }
        return;
    }
    // The set of tiles does not depend on the width or on the texts' sizes: made in layout order,
    // the ones already there given their new items.
    InfographicGeometry::Metrics unmeasured;
    unmeasured.titleHeight = [](int) { return 0; };
    unmeasured.descHeight = [](int) { return 0; };
    unmeasured.tileHeight = [](const InfographicItem&, int) { return 0; };
    const InfographicGeometry order = InfographicGeometry::compute(m_document, 0, unmeasured);
    m_tileHeights.resize(std::size_t(order.tiles.size()));
    for (qsizetype i = 0; i < order.tiles.size(); ++i) {
        const auto& tile = order.tiles[i];
        if (i < m_tiles.size()) {
            if (m_tiles[i]->setItem(*tile.item, tile.colorIndex))
                m_tileHeights[std::size_t(i)] = {};
        } else {
            auto* made = new InfographicTile(*tile.item, tile.colorIndex, this);
            // Made after the canvas was shown, a child stays hidden unless told.
            if (isVisible()) made->show();
            m_tiles.append(made);
        }
    }
    while (m_tiles.size() > order.tiles.size()) delete m_tiles.takeLast();
    m_flatTiles = order.body != InfographicGeometry::Body::hierarchy;
    for (qsizetype i = 0; i < order.tiles.size() && m_flatTiles; ++i) {
        m_flatTiles = order.tiles[i].item == &m_document.items[i] && order.tiles[i].colorIndex == i;
    }
}

void InfographicCanvas::forgetLayout() {
    m_geometries.clear();
    for (auto& h : m_tileHeights) h = {};
}

void InfographicCanvas::changeEvent(QEvent* event) {
    Themed<QWidget>::changeEvent(event);
    if (event->type() == QEvent::FontChange) forgetLayout();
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
    // Asked for in tile order: each tile's height is kept for the width it was measured at.
    std::size_t next = 0;
    metrics.tileHeight = [&](const InfographicItem& item, int w) {
        const std::size_t i = next++;
        if (i >= m_tileHeights.size()) return InfographicTile::layoutFor(item, w, base).height;
        Heights& kept = m_tileHeights[i];
        for (const auto& [width, height] : kept.at) {
            if (width == w) return height;
        }
        const int height = InfographicTile::layoutFor(item, w, base).height;
        kept.at[kept.next] = {w, height};
        kept.next = (kept.next + 1) % kept.at.size();
        return height;
    };
    return InfographicGeometry::compute(m_document, width, metrics);
}

const InfographicGeometry& InfographicCanvas::geometryAt(int width) const {
    for (const auto& [w, g] : m_geometries) {
        if (w == width) return g;
    }
    if (m_geometries.size() >= 4) m_geometries.erase(m_geometries.begin());
    m_geometries.emplace_back(width, geometryFor(width));
    return m_geometries.back().second;
}

int InfographicCanvas::heightForWidth(int width) const { return geometryAt(width).height; }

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
    if (event->size().width() != event->oldSize().width()) {
        updateGeometry();
        // Laid out again at the new width; a change of height alone shows or hides the bottom.
        update();
    }
}

void InfographicCanvas::placeTiles() {
    const InfographicGeometry& g = geometryAt(width());
    // Only the tiles that moved or changed size are touched.
    for (qsizetype i = 0; i < m_tiles.size() && i < g.tiles.size(); ++i) {
        if (m_tiles[i]->geometry() != g.tiles[i].rect) m_tiles[i]->setGeometry(g.tiles[i].rect);
    }
}

void InfographicCanvas::paintEvent(QPaintEvent* event) {
    const AppPalette& p = AppPalette::of(this);
    const InfographicGeometry& g = geometryAt(width());
    const QRect dirty = event->rect();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!g.title.isEmpty()) {
        painter.setFont(canvasTitleFont(font()));
        painter.setPen(p.textPrimary);
        m_titleText.draw(painter, g.title, m_document.title);
    }
    if (!g.desc.isEmpty()) {
        painter.setFont(canvasDescFont(font()));
        painter.setPen(p.textSecondary);
        m_descText.draw(painter, g.desc, m_document.desc);
    }
    for (const QRect& rail : g.rails) {
        if (rail.intersects(dirty)) painter.fillRect(rail, p.divider);
    }
    QFont number = font();
    number.setPixelSize(11);
    painter.setFont(number);
    for (const auto& disc : g.discs) {
        // A disc's antialiased edge stays inside its square.
        if (!disc.rect.intersects(dirty)) continue;
        painter.setPen(Qt::NoPen);
        painter.setBrush(InfographicTile::accentColor(disc.colorIndex));
        painter.drawEllipse(disc.rect);
        painter.setPen(Qt::white);
        painter.drawText(disc.rect, Qt::AlignCenter, QString::number(disc.number));
    }
}

}  // namespace vorlane
