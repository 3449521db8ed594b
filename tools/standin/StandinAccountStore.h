#pragma once

#include "StandinStore.h"

#include <boost/json.hpp>

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace vorlane::standin {

// A file the stand-in serves: its bytes and their media type.
struct StoredFile {
    std::string bytes;
    std::string contentType;
};

// The signed-in account's profile and the files uploaded during the run (avatars, chat
// attachments), served back under "/files/". Safe to call from several threads.
class StandinAccountStore {
public:
    static constexpr std::size_t kMaxFileBytes = 20 * 1024 * 1024;
    // The oldest uploads are forgotten beyond this many bytes in all.
    static constexpr std::size_t kMaxStoredBytes = 256 * 1024 * 1024;

    explicit StandinAccountStore(std::string account);

    // The current user as the profile call answers it.
    boost::json::object profile() const;
    // Takes "name", "nickname" and, when present, "avatar" (texts, trimmed; the nickname may be
    // empty, the name may not).
    StoreAnswer updateInfo(const boost::json::object& body);

    // Keeps an upload into `dir` (letters, digits, "-", "_" and "/" between names) under
    // `fileName`; answers {"id", "name", "url"} with a server-relative "/files/..." address.
    StoreAnswer upload(const std::optional<std::string>& dir,
                       const std::optional<std::string>& fileName, std::string bytes);
    // The file at a "/files/..." path; none when unknown.
    std::optional<StoredFile> file(const std::string& path) const;

private:
    struct Upload {
        std::string path;
        StoredFile file;
    };

    const std::string m_account;
    mutable std::mutex m_mutex;
    std::string m_name = "演示账号";
    std::string m_nickname = "维澜体验官";
    std::string m_avatar;
    std::deque<Upload> m_uploads;  // oldest first
    std::size_t m_storedBytes = 0;
    long long m_nextFileId = 1;
};

}  // namespace vorlane::standin
