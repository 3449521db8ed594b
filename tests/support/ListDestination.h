#pragma once

#include "app/shell/Destination.h"

#include <utility>

namespace vorlane::test {

// A destination whose history rows are given by hand; its operations do nothing. Conversations
// are renamed, dragged and exported; music tasks are not renamed.
class ListDestination final : public Destination {
public:
    explicit ListDestination(AppDestination id = AppDestination::chat)
        : Destination(id, QString()) {}

    void setEntries(QList<SidebarHistoryEntry> entries) {
        m_entries = std::move(entries);
        refresh();
    }
    bool renamesHistory() const override { return id() != AppDestination::musicEmployee; }
    bool reordersHistory() const override { return id() == AppDestination::chat; }
    bool exportsHistory() const override { return id() == AppDestination::chat; }

protected:
    QList<SidebarHistoryEntry> readEntries() const override { return m_entries; }

private:
    QList<SidebarHistoryEntry> m_entries;
};

}  // namespace vorlane::test
