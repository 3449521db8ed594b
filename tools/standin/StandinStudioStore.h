#pragma once

#include "StandinAccountStore.h"
#include "StandinStore.h"

#include <boost/json.hpp>

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vorlane::standin {

// The image and video studios for one run: the material log (pictures drawn at start, one
// colour-bar clip and one failed job without a file), the jobs started against it, and the
// material library of reference files. Every change is kept until the process ends. Safe to call
// from several threads.
class StandinStudioStore {
public:
    enum class Kind { image, video };
    // How many status polls of a job answer "running" before it is done.
    static constexpr int kRunningPolls = 2;

    StandinStudioStore();

    // A picture or clip of the stand-in's own at a "/files/studio/..." path; none for any other.
    std::optional<StoredFile> file(const std::string& path) const;

    // The log, newest first, of one "materialType" ("IMAGE", "VIDEO") or of all.
    boost::json::object materialPage(const std::optional<std::string>& materialType,
                                     long long current, long long size) const;
    // `body` is the array of record ids (numbers or texts); one unknown id deletes nothing.
    StoreAnswer removeMaterials(const boost::json::value& body);

    // Starts a job of the posted body (a non-blank "prompt"): a new running record of the log,
    // answered with its "taskId".
    StoreAnswer create(Kind kind, const boost::json::object& body);
    // A job's state: "RUNNING" for kRunningPolls polls, then "SUCCESS" with the stand-in's
    // picture or clip, which its record of the log shows too.
    StoreAnswer status(Kind kind, const std::optional<std::string>& taskId);

    // The library's files, newest first, of one type ("image", "video") or of all.
    boost::json::object storageFiles(const std::optional<std::string>& fileType, long long current,
                                     long long size) const;
    // Registers an uploaded file: "fileName", "fileType" (image or video) and "fileUrl", which
    // `known` must accept (a "/files/..." path of this stand-in, possibly behind its origin), and
    // the integer "fileSize". Answers the new entry.
    StoreAnswer addStorageFile(const boost::json::object& body,
                               const std::function<bool(const std::string&)>& known);
    StoreAnswer removeStorageFile(const std::string& id);

    // The "/files/..." path of an address: itself, or what follows the origin of an http(s)
    // address; "" when it has none.
    static std::string filesPath(const std::string& address);

private:
    struct Media {
        std::string path;
        StoredFile file;
        std::string fileName;
    };
    struct Task {
        Kind kind = Kind::image;
        std::string recordId;
        const Media* result = nullptr;
        int polls = 0;
    };

    const Media& addMedia(std::string path, StoredFile file, std::string fileName);
    boost::json::object* findRecord(const std::string& id);

    // Made before any request and never changed, so read without the lock.
    std::deque<Media> m_media;
    std::vector<const Media*> m_pictures;
    const Media* m_clip = nullptr;

    mutable std::mutex m_mutex;
    std::vector<boost::json::object> m_records;  // newest first
    std::map<std::string, Task> m_tasks;
    std::vector<boost::json::object> m_library;  // newest first
    long long m_nextRecordId = 3100;
    long long m_nextTask = 1;
    long long m_nextFileId = 5100;
};

}  // namespace vorlane::standin
