#pragma once

#include "StandinStore.h"
#include "support/FakeBackend.h"

#include <boost/json.hpp>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vorlane::standin {

// The conversation exports of one run: a done Word export, a failed one with its reason, one
// that moves from "PENDING" through "GENERATING" to "SUCCESS" over three reads of the list
// after the first, one done without a file and a done Markdown export, pinned. Creating,
// deleting, pinning and retrying show in every later read; a new or retried export moves as the
// moving one does. The files are served under "/standin-exports/", the Word one with its length
// and the Markdown one without (chunked).
class StandinExportStore {
public:
    using Handler = test::FakeBackend::Handler;
    // The routes' own wrapper: the token check (when asked for) and the request log.
    using Wrap = std::function<Handler(Handler handler, bool needsToken)>;

    StandinExportStore();

    // The export routes below "/api/admin/aiChatExport" and the files.
    void install(test::FakeBackend& server, const Wrap& wrap);

    // One page of the list; each read moves every export still being made by one step.
    boost::json::object page(long long current, long long size);
    StoreAnswer create(const std::string& sessionId, const std::string& format);
    StoreAnswer detail(const std::string& id) const;
    StoreAnswer remove(const boost::json::object& body);
    StoreAnswer setPinned(const std::string& id, bool pinned);
    // Only a failed export starts again.
    StoreAnswer retry(const std::string& id);

    struct File {
        std::string bytes;
        std::string contentType;
        bool withLength = true;
    };
    // The file at `path` ("/standin-exports/<id>/<name>"), when an export has it.
    std::optional<File> file(const std::string& path) const;

private:
    struct Export {
        long long id = 0;
        std::string sessionName;
        std::string fileName;
        std::string fileUrl;  // "" until made, or for the one without a file
        std::string status;
        std::string errorMessage;
        long long pinTime = 0;
        std::string createTime;
        std::string completedTime;
        // Reads of the list while being made; it is done after the fourth.
        int reads = 0;
        bool hasFile = true;
        bool withLength = true;
        std::string bytes;
    };
    static boost::json::object json(const Export& e);
    Export* find(const std::string& id);
    const Export* find(const std::string& id) const;
    void finish(Export& e);

    mutable std::mutex m_mutex;
    std::vector<Export> m_exports;
    long long m_nextId = 9101;
    long long m_nextPin = 100;
};

}  // namespace vorlane::standin
