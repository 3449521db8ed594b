/*
 * Caches each destination's history rows and message, and signals when they change. Subclasses
 * supply both through readEntries and readMessage, which refresh compares with the cache; the
 * history operations do nothing unless overridden. Destinations owns the set and finds members by
 * id.
 */
#include "app/shell/Destination.h"

#include <algorithm>
#include <utility>

namespace vorlane {

Destination::Destination(AppDestination id, DestinationTile tile, QObject* parent)
    : QObject(parent), m_id(id), m_tile(std::move(tile)) {}

void Destination::refresh() {
    // Both values are read and stored before either signal goes out, so a listener to one never
    // sees the other out of date.
    QList<SidebarHistoryEntry> entries = readEntries();
    DestinationText message = readMessage();
    const bool historyDiffers = entries != m_entries;
    const bool messageDiffers = message != m_message;
    if (historyDiffers) m_entries = std::move(entries);
    if (messageDiffers) m_message = std::move(message);
    if (historyDiffers) Q_EMIT historyChanged();
    if (messageDiffers) Q_EMIT messageChanged();
}

void Destination::say(const QString& text) {
    SetText said;
    said = text;
    m_message = said;
    // Sent without comparing, so saying the same text twice signals twice.
    Q_EMIT messageChanged();
}

void Destination::selectHistory(const QString&) {}

void Destination::renameHistory(const QString&, const QString&) {}

void Destination::deleteHistory(const QString&) {}

void Destination::togglePinned(const QString&) {}

void Destination::reorderHistory(int, int) {}

QCoro::Task<> Destination::exportHistory(QString, QWidget*) { co_return; }

Destinations::Destinations() = default;

Destinations::~Destinations() = default;

Destination& Destinations::add(std::unique_ptr<Destination> destination) {
    m_all.push_back(std::move(destination));
    return *m_all.back();
}

// Returns the first match; a duplicate id added later is not reached.
Destination* Destinations::find(AppDestination id) const {
    for (const std::unique_ptr<Destination>& d : m_all) {
        if (d->id() == id) return d.get();
    }
    return nullptr;
}

QList<Destination*> Destinations::inSidebarOrder() const {
    QList<Destination*> ordered;
    for (const std::unique_ptr<Destination>& d : m_all) ordered.append(d.get());
    // Stable, so tiles with equal order keep the order they were added in.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Destination* a, const Destination* b) {
                         return a->tile().order < b->tile().order;
                     });
    return ordered;
}

}  // namespace vorlane
