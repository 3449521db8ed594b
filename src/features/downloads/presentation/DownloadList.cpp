#include "features/downloads/presentation/DownloadList.h"

#include "ui/widgets/OverlayScrollBar.h"

#include <QScrollBar>
#include <QSet>

#include <algorithm>

namespace vorlane {

namespace {

constexpr int kWheelStep = 22;

}  // namespace

DownloadList::DownloadList(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(kWheelStep);
    // The bar lies over the tiles' right edge, so they keep the width of the search field.
    m_bar = new OverlayScrollBar(this);
    m_bar->setObjectName(QStringLiteral("download-list-bar"));
}

void DownloadList::setEntries(QList<DownloadTileState> entries) {
    m_entries = std::move(entries);
    m_index.clear();
    m_index.reserve(m_entries.size());
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const QString key = m_entries.at(i).item.key();
        if (!m_index.contains(key)) m_index.insert(key, int(i));  // a repeated key shows once
    }
    syncScrollBar();
    placeTiles();
}

void DownloadList::updateEntry(const DownloadTileState& entry) {
    const QString key = entry.item.key();
    const int i = m_index.value(key, -1);
    if (i < 0) return;
    m_entries[i] = entry;
    if (DownloadTile* tile = m_tiles.value(key)) tile->setState(entry);
}

const DownloadTileState* DownloadList::entry(const QString& key) const {
    const int i = m_index.value(key, -1);
    return i < 0 ? nullptr : &m_entries.at(i);
}

QStringList DownloadList::visibleKeys() const {
    QList<std::pair<int, QString>> rows;
    for (auto it = m_tiles.begin(); it != m_tiles.end(); ++it) {
        const QRect r = it.value()->geometry();
        if (r.bottom() >= 0 && r.top() < viewport()->height()) rows.append({r.top(), it.key()});
    }
    std::sort(rows.begin(), rows.end());
    QStringList out;
    for (const auto& r : rows) out << r.second;
    return out;
}

void DownloadList::syncScrollBar() {
    const int n = int(m_entries.size());
    const int total = n > 0 ? topGap + n * pitch - tileGap : 0;
    const int h = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(h);
    bar->setRange(0, std::max(0, total - h));
}

DownloadTile* DownloadList::takeTile() {
    if (!m_spare.isEmpty()) return m_spare.takeLast();
    auto* tile = new DownloadTile(viewport());
    connect(tile, &DownloadTile::openRequested, this, &DownloadList::openRequested);
    connect(tile, &DownloadTile::downloadRequested, this, &DownloadList::downloadRequested);
    connect(tile, &DownloadTile::retryRequested, this, &DownloadList::retryRequested);
    connect(tile, &DownloadTile::pinRequested, this, &DownloadList::pinRequested);
    connect(tile, &DownloadTile::deleteRequested, this, &DownloadList::deleteRequested);
    return tile;
}

void DownloadList::placeTiles() {
    const int n = int(m_entries.size());
    const int offset = verticalScrollBar()->value();
    const int h = viewport()->height();
    const int w = viewport()->width();
    int first = 0;
    int last = -1;
    if (n > 0) {
        first = std::max(0, (offset - topGap) / pitch - 1);
        last = std::min(n - 1, (offset + h - topGap) / pitch + 1);
    }
    QSet<QString> wanted;
    for (int i = first; i <= last; ++i) wanted.insert(m_entries.at(i).item.key());
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        // A tile that had the focus gives it back to the list rather than to a random widget.
        if (it.value()->hasFocus()) setFocus();
        it.value()->hide();
        it.value()->park();
        m_spare.append(it.value());
        it = m_tiles.erase(it);
    }
    QSet<QString> placed;
    for (int i = first; i <= last; ++i) {
        const DownloadTileState& entry = m_entries.at(i);
        const QString key = entry.item.key();
        if (placed.contains(key)) continue;  // a repeated key shows once
        placed.insert(key);
        DownloadTile* tile = m_tiles.value(key);
        if (!tile) {
            tile = takeTile();
            m_tiles.insert(key, tile);
        }
        tile->setState(entry);
        const QRect geometry(0, topGap + i * pitch - offset, w, DownloadTile::tileHeight);
        if (tile->geometry() != geometry) tile->setGeometry(geometry);
        if (!tile->isVisible()) tile->show();
    }
}

void DownloadList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    syncScrollBar();
    placeTiles();
}

void DownloadList::scrollContentsBy(int, int) { placeTiles(); }

}  // namespace vorlane
