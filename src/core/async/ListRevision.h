#pragma once

#include <QtGlobal>

namespace vorlane {

// Counts the changes the client makes itself to a list it also loads (a deletion, an upload, a
// rename). A load takes a mark before it asks; an answer that arrives after the count moved was
// asked before such a change and would undo it, so the load asks again instead of applying it.
class ListRevision {
public:
    quint64 mark() const { return m_count; }
    bool changedSince(quint64 mark) const { return m_count != mark; }
    // The client changed the list.
    void bump() { ++m_count; }

private:
    quint64 m_count = 0;
};

}  // namespace vorlane
