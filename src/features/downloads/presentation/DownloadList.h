#pragma once

#include "features/downloads/presentation/DownloadTile.h"
#include "ui/widgets/WindowedRows.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QScrollBar>
#include <QString>

#include <memory>

namespace vorlane {

// The scrolling list of downloads: 18 px above the first tile, tiles 8 px apart. Tiles exist
// only for the entries in view (plus one on each side) and stay with their entry's key as the
// list changes and moves, so a reload or a progress report keeps the scroll position, the hover
// and the ring.
class DownloadList : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr int topGap = 18;
    static constexpr int tileGap = 8;
    static constexpr int pitch = DownloadTile::tileHeight + tileGap;

    explicit DownloadList(QWidget* parent = nullptr);
    ~DownloadList() override;

    // Replaces the list (a repeated key shows once); tiles of entries still in view keep their
    // widget.
    void setEntries(const QList<DownloadTileState>& entries);
    // One entry changed in place: only its tile (when it has one) is updated.
    void updateEntry(const DownloadTileState& entry);
    const QList<DownloadTileState>& entries() const { return m_rows->items(); }
    // The entry of `key`, when listed.
    const DownloadTileState* entry(const QString& key) const { return m_rows->item(key); }

    // The tile showing `key`, when it is in view.
    DownloadTile* tileFor(const QString& key) const { return m_rows->row(key); }
    // Tile widgets alive, shown or kept for reuse.
    int tileWidgets() const { return m_rows->rowWidgets(); }
    // Keys of the tiles in view, top to bottom.
    QStringList visibleKeys() const { return m_rows->visibleKeys(); }
    // The scroll bar a user sees: laid over the tiles' right edge, taking no width.
    QScrollBar* overlayScrollBar() const { return m_bar; }

Q_SIGNALS:
    void openRequested(const QString& key);
    void downloadRequested(const QString& key);
    void retryRequested(const QString& key);
    void pinRequested(const QString& key);
    void deleteRequested(const QString& key);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    // Tab walks every row, scrolling it into view.
    bool focusNextPrevChild(bool next) override;

private:
    DownloadTile* makeTile(QWidget* viewport);

    std::unique_ptr<WindowedRows<DownloadTileState, DownloadTile>> m_rows;
    QScrollBar* m_bar = nullptr;
};

}  // namespace vorlane
