#pragma once

#include "StandinStore.h"
#include "support/FakeBackend.h"

#include <boost/json.hpp>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vorlane::standin {

// The slides studio of one run: a catalogue of eight templates whose covers are drawn at start,
// two templates of the user's, uploads that are processed over three status reads, and decks
// that are ready after three status reads of their task. The outline is made from the prompt.
// Covers and decks are served under "/standin-ppt/". Safe to call from several threads.
class StandinPptStore {
public:
    using Handler = test::FakeBackend::Handler;
    // The routes' own wrapper: the token check (when asked for) and the request log.
    using Wrap = std::function<Handler(Handler handler, bool needsToken)>;

    StandinPptStore();

    // The routes below "/api/admin/ppt/docmee", "/api/admin/completions/ppt" and the files.
    void install(test::FakeBackend& server, const Wrap& wrap);

    boost::json::object catalogue() const;
    boost::json::object ownTemplates() const;
    StoreAnswer outline(const boost::json::object& body);
    StoreAnswer createDeck(const boost::json::object& body);
    // One read of a deck's state; each read moves it one step.
    StoreAnswer deckStatus(const std::string& taskId);
    StoreAnswer upload(const std::string& bytes);
    // One read of an upload's state; the third makes the template.
    StoreAnswer uploadStatus(const std::string& taskId);
    StoreAnswer rename(const std::string& id, const boost::json::object& body);
    StoreAnswer remove(const std::string& id);
    StoreAnswer downloadAddress(const std::string& id) const;

    struct File {
        std::string bytes;
        std::string contentType;
    };
    std::optional<File> file(const std::string& path) const;

private:
    struct Own {
        std::string id;
        std::string name;
        std::string cover;
    };

    mutable std::mutex m_mutex;
    std::map<std::string, File> m_files;
    std::vector<Own> m_own;
    std::map<std::string, int> m_deckReads;
    std::map<std::string, int> m_uploadReads;
    long long m_next = 100;
};

}  // namespace vorlane::standin
