/*
 * Shows the downloads as a vertical scroll of tiles. Entries enter through setEntries or
 * updateEntry and go to m_rows, which uses the constructor's hooks to identify, make, fill and
 * park tiles. Resizing and scrolling only prompt m_rows to arrange them again. Clicks travel the
 * other way: a tile's signal, carrying its entry's key, leaves as the list's own signal of the
 * same name.
 */
#include "features/downloads/presentation/DownloadList.h"

#include "ui/widgets/OverlayScrollBar.h"

#include <QScrollBar>
#include <QSet>

namespace vorlane {

namespace {

// With Qt's default of three lines a notch, the wheel moves 3 * 22 = 66 px: one tile of 58 px and
// its gap of 8.
constexpr int kWheelStep = 22;

}  // namespace

DownloadList::DownloadList(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(kWheelStep);
    // The bar lies over the tiles' right edge, so they keep the width of the search field.
    m_bar = new OverlayScrollBar(this);
    m_bar->setObjectName(QStringLiteral("download-list-bar"));
    WindowedRows<DownloadTileState, DownloadTile>::Hooks hooks;
    hooks.key = [](const DownloadTileState& e) { return e.item.key(); };
    hooks.make = [this](QWidget* viewport) { return makeTile(viewport); };
    hooks.update = [](DownloadTile* tile, const DownloadTileState& e) { tile->setState(e); };
    // A tile put aside answers to no key until it shows another entry.
    hooks.park = [](DownloadTile* tile) { tile->park(); };
    m_rows = std::make_unique<WindowedRows<DownloadTileState, DownloadTile>>(
        this, std::move(hooks), DownloadTile::tileHeight, tileGap, topGap);
}

DownloadList::~DownloadList() = default;

// Keeps the first entry of each key and the given order: keys A, B, A give A, B. Rows are looked
// up by key, so a key must not reach m_rows twice.
void DownloadList::setEntries(const QList<DownloadTileState>& entries) {
    QList<DownloadTileState> shown;
    shown.reserve(entries.size());
    QSet<QString> seen;
    for (const DownloadTileState& entry : entries) {
        const QString key = entry.item.key();
        if (seen.contains(key)) continue;
        seen.insert(key);
        shown.append(entry);
    }
    m_rows->setItems(shown);
}

void DownloadList::updateEntry(const DownloadTileState& entry) { m_rows->setItem(entry); }

// Connected once for the widget's life: the signals carry the key, so a tile reused for another
// entry needs no new connections.
DownloadTile* DownloadList::makeTile(QWidget* viewport) {
    auto* tile = new DownloadTile(viewport);
    connect(tile, &DownloadTile::openRequested, this, &DownloadList::openRequested);
    connect(tile, &DownloadTile::downloadRequested, this, &DownloadList::downloadRequested);
    connect(tile, &DownloadTile::retryRequested, this, &DownloadList::retryRequested);
    connect(tile, &DownloadTile::pinRequested, this, &DownloadList::pinRequested);
    connect(tile, &DownloadTile::deleteRequested, this, &DownloadList::deleteRequested);
    return tile;
}

void DownloadList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    m_rows->sync();
}

// The rows get the first try; when they decline, the base class moves the focus on.
bool DownloadList::focusNextPrevChild(bool next) {
    return m_rows->focusNextPrev(next) || QAbstractScrollArea::focusNextPrevChild(next);
}

void DownloadList::scrollContentsBy(int, int) { m_rows->place(); }

}  // namespace vorlane
