#pragma once

#include "StandinStore.h"

#include <boost/json.hpp>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vorlane::standin {

// The stand-in's long-term memories about the user and the two memory switches for one run.
// Seeded with a few dozen memories, two of them in conflict with older ones; every change is
// kept until the process ends. Safe to call from several threads.
class StandinMemoryStore {
public:
    StandinMemoryStore();

    // The memories whose content or category contains the trimmed `content` (any letter case
    // for ASCII), "newest" (also when none) or "oldest" first by creation time.
    StoreAnswer list(const std::optional<std::string>& content,
                     const std::optional<std::string>& orderBy) const;
    boost::json::object settings() const;
    // Both switches must be sent as JSON booleans.
    StoreAnswer updateSettings(const boost::json::object& body);
    // A correction: the text (trimmed, 1 to 500 characters) becomes the user's own, settled
    // memory. Answers the corrected memory.
    StoreAnswer update(const std::string& id, const boost::json::object& body);
    // A memory that conflicted with the deleted one is settled.
    StoreAnswer remove(const std::string& id);
    // "accept" keeps the conflicting memory and drops the one it conflicts with; "dismiss"
    // drops the conflicting memory.
    StoreAnswer resolve(const std::string& id, const boost::json::object& body);
    StoreAnswer clear();

private:
    struct Memory {
        std::string id;
        std::string content;
        std::string category;
        std::string source;
        long long importance = 0;
        long long hitCount = 0;
        std::string memoryStatus;
        std::string conflictWithId;  // "" when none
        std::string expiresAt;       // "" when none
        std::string createTime;
    };

    static boost::json::object memoryJson(const Memory& m);
    Memory* find(const std::string& id);

    mutable std::mutex m_mutex;
    std::vector<Memory> m_memories;
    bool m_memoryEnabled = true;
    bool m_historyEnabled = true;
};

}  // namespace vorlane::standin
