#pragma once

#include <boost/json.hpp>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vorlane::standin {

// Why a request was not carried out: the HTTP status, the envelope's code and its message.
struct Refusal {
    int status = 200;
    int code = 1;
    std::string message;
};

// `s` without ASCII white space and ideographic spaces at either end.
std::string trimmed(std::string s);

// The local time as the backend writes it: "yyyy-MM-dd HH:mm:ss".
std::string nowText();

// Page `current` (from 1) of `all`, `size` records long (1 to `maxSize`), with the list's total.
boost::json::object pageOf(boost::json::array all, long long current, long long size,
                           long long maxSize = 500);

// What an operation of the store answers: the envelope's data, or a refusal.
struct StoreAnswer {
    boost::json::value data;
    std::optional<Refusal> refusal;

    static StoreAnswer ok(boost::json::value data = nullptr) { return {std::move(data), {}}; }
    static StoreAnswer badRequest(std::string message) {
        return {nullptr, Refusal{400, 400, std::move(message)}};
    }
    static StoreAnswer refused(std::string message) {
        return {nullptr, Refusal{200, 1, std::move(message)}};
    }
};

// The stand-in's state for one run: the project folder tree and the conversations, each filed in
// at most one folder. Seeded with a few of both; every change is kept until the process ends.
// Safe to call from several threads.
class StandinStore {
public:
    StandinStore();

    // The top-level folders with their "children", each level pinned first (latest pin on
    // top), then by descending sort order.
    boost::json::array folderTree() const;
    // `parentId` none or "" makes a top-level folder. Answers the new folder.
    StoreAnswer createFolder(const std::optional<std::string>& name,
                             const std::optional<std::string>& parentId);
    StoreAnswer renameFolder(const std::string& id, const std::optional<std::string>& name);
    // Deletes the folder with its subtree; their conversations leave every folder.
    StoreAnswer removeFolder(const std::string& id);
    StoreAnswer setFolderPinned(const std::string& id, bool pinned);
    // Places `currentId` "before" or "after" its sibling `targetId`.
    StoreAnswer sortFolder(const std::string& currentId, const std::string& targetId,
                           const std::string& position);

    // Files the conversation of record `sessionId` in `folderId`; none or "" takes it out of
    // every folder.
    StoreAnswer moveSession(const std::string& sessionId,
                            const std::optional<std::string>& folderId);
    // One page of the conversations filed directly in `folderId`, pinned first, then the latest
    // first. A blank keyword or category filters nothing.
    StoreAnswer searchFolder(const std::string& folderId, const std::string& keyword,
                             const std::string& category, long long current, long long size) const;
    // One page of the conversation list in stored order; `excludeFiled` leaves out the
    // conversations filed in a folder.
    boost::json::object sessionPage(const std::string& category, bool excludeFiled,
                                    long long current, long long size) const;
    // Keeps one question and its answer under `recordId` in the conversation `conversationId`;
    // an id the store does not know starts a new conversation of `assistantType`, listed first
    // and named after its first question.
    StoreAnswer addTurn(const std::string& conversationId, const std::string& assistantType,
                        const std::string& recordId, const std::string& question,
                        const std::string& answer);
    // One page of the questions and answers of a conversation, oldest first; empty for an
    // unknown id.
    boost::json::object history(const std::string& conversationId, long long current,
                                long long size) const;

private:
    struct Folder {
        std::string id;
        std::string name;
        std::string parentId;  // "" at the top level
        long long pinTime = 0;
        long long sortOrder = 0;
        std::string createTime;
    };
    struct Record {
        std::string recordId;
        std::string question;
        std::string answer;
        std::string createTime;
    };
    struct Conversation {
        std::string id;
        std::string conversationId;
        std::string assistantType;
        std::string businessCategory;
        std::string sessionName;
        std::optional<std::string> customName;  // none: the member is left out
        long long pinTime = 0;
        long long sortOrder = 0;
        std::string updateTime;
        std::string folderId;  // "" when filed nowhere
        std::vector<Record> records;
    };

    const Folder* findFolder(const std::string& id) const;
    Folder* findFolder(const std::string& id);
    // The folders under `parentId` in the order the tree lists them.
    std::vector<const Folder*> orderedChildren(const std::string& parentId) const;
    boost::json::object folderJson(const Folder& folder) const;
    static boost::json::object summaryJson(const Conversation& c);

    mutable std::mutex m_mutex;
    std::vector<Folder> m_folders;  // in creation order
    std::vector<Conversation> m_conversations;
    long long m_nextFolderId = 3001;
    long long m_nextConversationId = 701;
    long long m_lastPinTime = 0;
};

}  // namespace vorlane::standin
