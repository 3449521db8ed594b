#include "app/shell/Destination.h"

#include "app/shell/DestinationStandIn.h"

#include <utility>

namespace vorlane {

Destination::Destination(AppDestination id, QString label, QObject* parent)
    : QObject(parent), m_id(id), m_label(std::move(label)) {}

void Destination::refresh() {
    QList<SidebarHistoryEntry> entries = readEntries();
    std::optional<QString> message = readMessage();
    const bool historyDiffers = entries != m_entries;
    const bool messageDiffers = message != m_message;
    if (historyDiffers) m_entries = std::move(entries);
    if (messageDiffers) m_message = std::move(message);
    if (historyDiffers) Q_EMIT historyChanged();
    if (messageDiffers) Q_EMIT messageChanged();
}

void Destination::selectHistory(const QString&) {}

void Destination::renameHistory(const QString&, const QString&) {}

void Destination::deleteHistory(const QString&) {}

void Destination::togglePinned(const QString&) {}

void Destination::reorderHistory(int, int) {}

QCoro::Task<> Destination::exportHistory(QString, QWidget*) { co_return; }

QWidget* Destination::createPage(const PageShell& shell) {
    auto* page = new DestinationStandIn(m_label, shell.toggleSidebar);
    page->setShell(shell.sidebarOpen, shell.casting);
    return page;
}

void Destination::setPageShell(QWidget* page, const PageShell& shell) {
    if (auto* standIn = qobject_cast<DestinationStandIn*>(page))
        standIn->setShell(shell.sidebarOpen, shell.casting);
}

Destinations::Destinations() = default;

Destinations::~Destinations() = default;

Destination& Destinations::add(std::unique_ptr<Destination> destination) {
    m_all.push_back(std::move(destination));
    return *m_all.back();
}

Destination* Destinations::find(AppDestination id) const {
    for (const std::unique_ptr<Destination>& d : m_all) {
        if (d->id() == id) return d.get();
    }
    return nullptr;
}

}  // namespace vorlane
