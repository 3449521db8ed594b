/*
 * Holds one account's profile and its uploaded files in memory, both guarded by one mutex.
 * Requests are checked before the lock is taken, so a refused call changes nothing. An upload gets
 * a random path that file later matches exactly, and the oldest uploads make room once the total
 * grows too large.
 */
#include "StandinAccountStore.h"

#include <algorithm>
#include <cctype>
#include <random>
#include <string_view>
#include <utility>

namespace vorlane::standin {

namespace bj = boost::json;

namespace {

// Accepts names joined by single slashes, such as "chat/images". "/chat", "chat/" and "a//b" fail
// on their slashes, and "../x" fails because a dot is not in the allowed set.
bool safeDir(std::string_view dir) {
    if (dir.empty() || dir.front() == '/' || dir.back() == '/') return false;
    if (dir.find("//") != std::string_view::npos) return false;
    return std::all_of(dir.begin(), dir.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '/';
    });
}

// The name's extension in lower case when it is short and plain, else "".
std::string extensionOf(std::string_view name) {
    // The last dot counts: "a.tar.GZ" gives "gz", while "name" and "name." give "". The result
    // goes into a served path, so one odd character discards the whole extension.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 >= name.size()) return {};
    std::string ext(name.substr(dot + 1));
    if (ext.size() > 8) return {};
    for (char& c : ext) {
        // The cast matters: a plain char may be negative for non-ASCII bytes, which isalnum and
        // tolower do not accept.
        if (!std::isalnum(static_cast<unsigned char>(c))) return {};
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return ext;
}

// Expects the lower-case result of extensionOf; an unknown or empty extension falls through to the
// generic binary type.
std::string contentTypeOf(const std::string& ext) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"webp", "image/webp"},
        {"gif", "image/gif"},
        {"bmp", "image/bmp"},
        {"pdf", "application/pdf"},
        {"txt", "text/plain; charset=utf-8"},
        {"md", "text/markdown; charset=utf-8"},
        {"wav", "audio/wav"},
        {"mp3", "audio/mpeg"},
        {"mp4", "video/mp4"},
    };
    for (const auto& [e, type] : kTypes) {
        if (ext == e) return type;
    }
    return "application/octet-stream";
}

// A name nobody can guess, so one upload's address does not lead to another's.
std::string randomKey() {
    std::random_device rd;
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    // Each digit keeps four random bits, so sixteen digits carry 64 bits.
    for (int i = 0; i < 16; ++i) out += kHex[rd() & 0xF];
    return out;
}

}  // namespace

StandinAccountStore::StandinAccountStore(std::string account) : m_account(std::move(account)) {}

bj::object StandinAccountStore::profile() const {
    std::lock_guard lock(m_mutex);
    return bj::object{{"appUser", bj::object{{"userId", "10001"},
                                             {"username", m_account},
                                             {"name", m_name},
                                             {"nickname", m_nickname},
                                             {"phone", ""},
                                             {"email", m_account},
                                             {"avatar", m_avatar}}}};
}

StoreAnswer StandinAccountStore::updateInfo(const bj::object& body) {
    // A missing key and a value that is not text both come back as nullopt, which differs from a
    // text that is empty after trimming.
    const auto textOf = [&body](const char* key) -> std::optional<std::string> {
        const auto* v = body.if_contains(key);
        if (v == nullptr || !v->is_string()) return std::nullopt;
        return trimmed(std::string(v->get_string()));
    };
    const auto name = textOf("name");
    const auto nickname = textOf("nickname");
    if (!name || name->empty()) return StoreAnswer::badRequest("用户名不能为空");
    if (!nickname) return StoreAnswer::badRequest("缺少参数 nickname");
    const auto avatar = textOf("avatar");
    std::lock_guard lock(m_mutex);
    m_name = *name;
    m_nickname = *nickname;
    // Without an avatar in the body the old one stays; an empty text clears it.
    if (avatar) m_avatar = *avatar;
    return StoreAnswer::ok();
}

StoreAnswer StandinAccountStore::upload(const std::optional<std::string>& dir,
                                        const std::optional<std::string>& fileName,
                                        std::string bytes) {
    if (!dir || !safeDir(*dir)) return StoreAnswer::badRequest("上传目录不合法");
    const std::string name = fileName ? trimmed(*fileName) : std::string();
    if (name.empty()) return StoreAnswer::badRequest("缺少参数 fileName");
    if (bytes.empty()) return StoreAnswer::badRequest("上传的文件是空的");
    // A file of exactly kMaxFileBytes is still accepted.
    if (bytes.size() > kMaxFileBytes) return StoreAnswer::badRequest("文件不能超过 20 MB");
    const std::string ext = extensionOf(name);
    const std::string path = "/files/" + *dir + "/" + randomKey() + (ext.empty() ? "" : "." + ext);
    std::lock_guard lock(m_mutex);
    const long long id = m_nextFileId++;
    // The size is added before the bytes are moved into the deque, since the moved-from string no
    // longer tells it.
    m_storedBytes += bytes.size();
    m_uploads.push_back(Upload{path, StoredFile{std::move(bytes), contentTypeOf(ext)}});
    // With 20 MB files, twelve make 240 MB and stay; the thirteenth makes 260 MB, so the first is
    // dropped and 240 MB remain. The size check keeps the upload just added.
    while (m_storedBytes > kMaxStoredBytes && m_uploads.size() > 1) {
        m_storedBytes -= m_uploads.front().file.bytes.size();
        m_uploads.pop_front();
    }
    return StoreAnswer::ok(bj::object{{"id", id}, {"name", name}, {"url", path}});
}

std::optional<StoredFile> StandinAccountStore::file(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    for (const Upload& u : m_uploads) {
        // Returns a copy, so the caller can send it after the lock is released even if a later
        // upload evicts the original.
        if (u.path == path) return u.file;
    }
    return std::nullopt;
}

}  // namespace vorlane::standin
