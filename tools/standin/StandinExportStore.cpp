/*
 * Keeps a list of conversation exports in memory and answers the HTTP calls that list, create,
 * retry, pin, delete and download them. install binds the routes to the other methods. No timer
 * moves an export along: reading the list does, and finish completes a record after enough reads.
 * A non-empty fileUrl marks a record as downloadable, both in the JSON and in the file lookup. The
 * methods called by the routes take the mutex themselves; find, json and finish do not, so their
 * callers must hold it once the store is shared.
 */
#include "StandinExportStore.h"

#include "StandinHttp.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace vorlane::standin {

namespace bj = boost::json;

namespace {

constexpr std::string_view kExportApi = "/api/admin/aiChatExport/";
constexpr std::string_view kFiles = "/standin-exports/";

// The segments of the decoded path below `prefix`.
std::vector<std::string> segmentsBelow(const std::string& path, std::string_view prefix) {
    // An empty result means the prefix did not match. A path equal to the prefix gives one empty
    // segment, and a trailing slash adds an empty last one, so callers compare the exact count.
    std::vector<std::string> out;
    if (path.rfind(prefix, 0) != 0) return out;
    std::string_view rest = std::string_view(path).substr(prefix.size());
    for (;;) {
        const auto slash = rest.find('/');
        // For "create/77" the first pass takes "create" and the second "77"; with no slash left,
        // npos makes substr take the whole rest.
        out.emplace_back(rest.substr(0, slash));
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return out;
}

// Goes by the file name's ending, case-sensitively, because a record stores no media type.
std::string exportContentType(const std::string& name) {
    if (name.ends_with(".docx"))
        return "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    if (name.ends_with(".xlsx"))
        return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    if (name.ends_with(".md")) return "text/markdown; charset=utf-8";
    return "application/octet-stream";
}

// The stand-in's bytes of an export: the conversation as text, repeated to a size that shows a
// transfer's progress.
std::string exportBytes(const std::string& title, int repeats) {
    // The bytes are Markdown-like text whatever the file name's extension says. A line takes a
    // little over 50 bytes in UTF-8, so 1200 repeats give roughly 64 KB.
    std::string out = "# " + title + "\n\n";
    for (int i = 0; i < repeats; ++i) {
        out += "- 第 " + std::to_string(i + 1) + " 段：演示后端导出的会话内容。\n";
    }
    return out;
}

}  // namespace

// Seeds one record for each situation a client has to show: a finished download, a failure, an
// export still in progress, a success without a file, and a pinned one served without a length.
StandinExportStore::StandinExportStore() {
    auto add = [this](Export e) { m_exports.push_back(std::move(e)); };
    Export word;
    word.id = 9001;
    word.sessionName = "季度经营复盘";
    word.fileName = "季度经营复盘.docx";
    word.status = "SUCCESS";
    word.createTime = "2026-12-10 09:30:00";
    word.completedTime = "2026-12-10 09:31:12";
    word.bytes = exportBytes(word.sessionName, 1200);
    add(word);
    Export failed;
    failed.id = 9002;
    failed.sessionName = "新品定价讨论";
    failed.status = "FAILED";
    failed.errorMessage = "会话内容过长，导出失败";
    failed.createTime = "2026-12-12 14:05:00";
    failed.hasFile = false;
    add(failed);
    Export moving;
    moving.id = 9003;
    moving.sessionName = "渠道合作方案";
    moving.fileName = "渠道合作方案.xlsx";
    // Left without a fileUrl, so the record is not downloadable until page has been read often
    // enough to finish it.
    moving.status = "PENDING";
    moving.createTime = "2026-12-14 16:20:00";
    moving.bytes = exportBytes(moving.sessionName, 400);
    add(moving);
    Export noFile;
    noFile.id = 9004;
    noFile.sessionName = "客服话术整理";
    noFile.fileName = "客服话术整理.docx";
    noFile.status = "SUCCESS";
    noFile.createTime = "2026-12-08 11:00:00";
    noFile.completedTime = "2026-12-08 11:00:40";
    // Keeps the loop below from calling finish, so fileUrl stays empty: the record reads as
    // SUCCESS with size 0, and its download is not found.
    noFile.hasFile = false;
    add(noFile);
    Export markdown;
    markdown.id = 9005;
    markdown.sessionName = "客户访谈纪要";
    markdown.fileName = "客户访谈纪要.md";
    markdown.status = "SUCCESS";
    // Takes a number from the same counter as setPinned, so later pins get higher values than this
    // one.
    markdown.pinTime = m_nextPin++;
    markdown.createTime = "2026-12-01 08:45:00";
    markdown.completedTime = "2026-12-01 08:45:30";
    markdown.withLength = false;
    markdown.bytes = exportBytes(markdown.sessionName, 300);
    add(markdown);
    for (Export& e : m_exports) {
        // These records already have their name, time and bytes; finish is called here for the
        // fileUrl it builds.
        if (e.status == "SUCCESS" && e.hasFile) finish(e);
    }
}

// Fills only what is still empty, so seeded times, names and bytes survive. The address is built
// last because it needs the final file name, which file compares with the requested one.
void StandinExportStore::finish(Export& e) {
    e.status = "SUCCESS";
    if (e.completedTime.empty()) e.completedTime = nowText();
    if (e.fileName.empty()) e.fileName = e.sessionName + ".docx";
    if (e.bytes.empty()) e.bytes = exportBytes(e.sessionName, 200);
    e.fileUrl = std::string(kFiles) + std::to_string(e.id) + "/" + e.fileName;
}

bj::object StandinExportStore::json(const Export& e) {
    bj::object o{{"id", e.id},
                 {"sessionName", e.sessionName},
                 {"fileName", e.fileName},
                 {"fileUrl", e.fileUrl},
                 {"fileSize", e.fileUrl.empty() ? 0 : std::int64_t(e.bytes.size())},
                 {"status", e.status},
                 {"errorMessage", e.errorMessage},
                 {"pinTime", e.pinTime},
                 {"createTime", e.createTime}};
    // The key is left out rather than sent empty while the export has not completed.
    if (!e.completedTime.empty()) o["completedTime"] = e.completedTime;
    return o;
}

// Ids are compared as decimal text, so "9001" matches and "09001" or "abc" simply finds nothing,
// with no parsing to fail. The pointer refers into m_exports and is valid only until the list
// changes, so use it under the same lock.
StandinExportStore::Export* StandinExportStore::find(const std::string& id) {
    const auto it = std::find_if(m_exports.begin(), m_exports.end(),
                                 [&id](const Export& e) { return std::to_string(e.id) == id; });
    return it == m_exports.end() ? nullptr : &*it;
}

const StandinExportStore::Export* StandinExportStore::find(const std::string& id) const {
    // The cast only shares the search; the other overload modifies nothing, and the result is
    // const again on return.
    return const_cast<StandinExportStore*>(this)->find(id);
}

// Reading the list also changes it, which is why this method is not const. Every unfinished record
// advances, including those outside the requested page.
bj::object StandinExportStore::page(long long current, long long size) {
    std::lock_guard lock(m_mutex);
    for (Export& e : m_exports) {
        if (e.status != "PENDING" && e.status != "GENERATING") continue;
        ++e.reads;
        if (e.reads >= 4) {
            finish(e);
        } else {
            // With reads starting at 0, the first call reports PENDING, the second and third
            // GENERATING, and the fourth reaches finish and reports SUCCESS.
            e.status = e.reads <= 1 ? "PENDING" : "GENERATING";
        }
    }
    bj::array all;
    for (const Export& e : m_exports) all.push_back(json(e));
    return pageOf(std::move(all), current, size, 100);
}

StoreAnswer StandinExportStore::create(const std::string& sessionId, const std::string& format) {
    if (sessionId.empty()) return StoreAnswer::badRequest("缺少会话 id");
    // An absent format arrives here as an empty text and is refused by the same test.
    if (format != "docx" && format != "md" && format != "xlsx")
        return StoreAnswer::badRequest("format 只能是 docx、md 或 xlsx");
    std::lock_guard lock(m_mutex);
    Export e;
    e.id = m_nextId++;
    e.sessionName = "会话 " + sessionId;
    e.fileName = "会话导出-" + sessionId + "." + format;
    e.status = "PENDING";
    e.createTime = nowText();
    e.bytes = exportBytes(e.sessionName, 200);
    // New exports go to the front, ahead of the existing ones. The record is copied in, so e can
    // still be used for the answer.
    m_exports.insert(m_exports.begin(), e);
    return StoreAnswer::ok(bj::object{{"id", e.id}, {"status", e.status}});
}

StoreAnswer StandinExportStore::detail(const std::string& id) const {
    std::lock_guard lock(m_mutex);
    const Export* e = find(id);
    if (!e) return StoreAnswer::refused("导出记录不存在");
    return StoreAnswer::ok(json(*e));
}

StoreAnswer StandinExportStore::remove(const bj::object& body) {
    const auto* ids = body.if_contains("ids");
    if (!ids || !ids->is_array() || ids->get_array().empty())
        return StoreAnswer::badRequest("缺少导出记录 id");
    // All ids are converted before the lock is taken and anything is erased, so one invalid entry
    // refuses the request and leaves the list whole. Numbers and texts are both accepted: 9001 and
    // "9001" name the same record.
    std::vector<std::string> wanted;
    for (const auto& v : ids->get_array()) {
        if (v.is_int64()) {
            wanted.push_back(std::to_string(v.get_int64()));
        } else if (v.is_string()) {
            wanted.emplace_back(v.get_string());
        } else {
            return StoreAnswer::badRequest("导出记录 id 无效");
        }
    }
    std::lock_guard lock(m_mutex);
    // Ids that match no record are ignored, so deleting the same export twice still answers ok.
    std::erase_if(m_exports, [&wanted](const Export& e) {
        return std::find(wanted.begin(), wanted.end(), std::to_string(e.id)) != wanted.end();
    });
    return StoreAnswer::ok();
}

StoreAnswer StandinExportStore::setPinned(const std::string& id, bool pinned) {
    std::lock_guard lock(m_mutex);
    Export* e = find(id);
    if (!e) return StoreAnswer::refused("导出记录不存在");
    // Zero means not pinned. Pinning takes the next number each time, so pinning a record again
    // moves it past those pinned in between.
    e->pinTime = pinned ? m_nextPin++ : 0;
    return StoreAnswer::ok();
}

StoreAnswer StandinExportStore::retry(const std::string& id) {
    std::lock_guard lock(m_mutex);
    Export* e = find(id);
    if (!e) return StoreAnswer::refused("导出记录不存在");
    if (e->status != "FAILED") return StoreAnswer::refused("只有导出失败的记录可以重试");
    e->status = "PENDING";
    e->errorMessage.clear();
    // The count restarts so that the retried export passes through PENDING and GENERATING again.
    // For seeded record 9002, the fourth list read then gives it a .docx name from its session
    // name and 200 lines of text.
    e->reads = 0;
    e->hasFile = true;
    return StoreAnswer::ok(json(*e));
}

std::optional<StandinExportStore::File> StandinExportStore::file(const std::string& path) const {
    const auto segments = segmentsBelow(path, kFiles);
    // Exactly an id and a file name are expected, as in "/standin-exports/9005/" followed by the
    // name that finish put into the address.
    if (segments.size() != 2) return std::nullopt;
    std::lock_guard lock(m_mutex);
    const Export* e = find(segments[0]);
    // Both parts must belong to the same record, so a right id with a wrong name finds nothing, as
    // does a record not yet finished.
    if (!e || e->fileUrl.empty() || segments[1] != e->fileName) return std::nullopt;
    return File{e->bytes, exportContentType(e->fileName), e->withLength};
}

// The handlers capture this, so the store must outlive the server's use of these routes.
void StandinExportStore::install(test::FakeBackend& server, const Wrap& wrap) {
    const std::string api(kExportApi);
    server.on("GET", api + "page",
              wrap(
                  [this](const httplib::Request& req, httplib::Response& res) {
                      send(res, StoreAnswer::ok(
                                    page(intParam(req, "current", 1), intParam(req, "size", 100))));
                  },
                  true));
    server.on("POST", api + "delete",
              wrap([this](const httplib::Request& req,
                          httplib::Response& res) { send(res, remove(bodyObject(req))); },
                   true));
    server.onPrefix("POST", api,
                    wrap(
                        [this](const httplib::Request& req, httplib::Response& res) {
                            const auto segments = segmentsBelow(req.path, kExportApi);
                            // The two forms put the id in different places: "create/77" has it
                            // second, "9002/retry" has it first.
                            if (segments.size() == 2 && segments[0] == "create") {
                                const boost::json::object body = bodyObject(req);
                                const auto* format = body.if_contains("format");
                                send(res,
                                     create(segments[1], format && format->is_string()
                                                             ? std::string(format->get_string())
                                                             : std::string()));
                            } else if (segments.size() == 2 && segments[1] == "retry") {
                                send(res, retry(segments[0]));
                            } else {
                                send(res, {nullptr, Refusal{404, 404, "演示后端没有这个接口"}});
                            }
                        },
                        true));
    server.onPrefix("GET", api,
                    wrap(
                        [this](const httplib::Request& req, httplib::Response& res) {
                            const auto segments = segmentsBelow(req.path, kExportApi);
                            if (segments.size() == 1) {
                                send(res, detail(segments[0]));
                            } else if (segments.size() == 2 &&
                                       (segments[1] == "pin" || segments[1] == "unpin")) {
                                // Pinning is a GET here although it changes the record.
                                send(res, setPinned(segments[0], segments[1] == "pin"));
                            } else {
                                send(res, {nullptr, Refusal{404, 404, "演示后端没有这个接口"}});
                            }
                        },
                        true));
    server.onPrefix(
        "GET", std::string(kFiles),
        wrap(
            [this](const httplib::Request& req, httplib::Response& res) {
                // A copy of the record's bytes, so the response can be written without holding the
                // lock while other requests change the list.
                const auto found = file(req.path);
                if (!found) {
                    res.status = 404;
                    res.set_content("not found", "text/plain");
                    return;
                }
                res.status = 200;
                // Tells a browser to keep to the declared type instead of guessing one from the
                // content, which is plain text even for .docx names.
                res.set_header("X-Content-Type-Options", "nosniff");
                if (found->withLength) {
                    res.set_content(found->bytes, found->contentType.c_str());
                    return;
                }
                // Without a length: the body in chunks.
                auto bytes = std::make_shared<std::string>(found->bytes);
                // The server calls the provider after this handler has returned, so the bytes and
                // the position live in shared pointers the lambda owns, not in locals.
                auto sent = std::make_shared<std::size_t>(0);
                res.set_chunked_content_provider(
                    found->contentType, [bytes, sent](std::size_t, httplib::DataSink& sink) {
                        if (*sent >= bytes->size()) {
                            sink.done();
                            return true;
                        }
                        // A body of 10000 bytes goes out as 4096, 4096 and 1808; the next call
                        // finds nothing left and ends the transfer with done.
                        const std::size_t n = std::min<std::size_t>(4096, bytes->size() - *sent);
                        // Returning false stops the transfer when the write fails; the position
                        // moves only after a successful write.
                        if (!sink.write(bytes->data() + *sent, n)) return false;
                        *sent += n;
                        return true;
                    });
            },
            false));
}

}  // namespace vorlane::standin
