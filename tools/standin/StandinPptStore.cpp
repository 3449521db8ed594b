/*
 * Plays the slides service from memory: templates, an outline, decks and uploads, with no real
 * conversion behind them. install() binds thin handlers that unpack a request and call one public
 * method. Methods that touch the shared maps and lists lock m_mutex themselves, so one of them
 * must not call another. Slow jobs are imitated by counting status reads, not time: creating a
 * deck or an upload sets its counter to zero, and the third read reports success. Files are either
 * stored under their URL path in m_files or, for the user's own templates, made on request from
 * the current name.
 */
#include "StandinPptStore.h"

#include "StandinHttp.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>

namespace vorlane::standin {

namespace bj = boost::json;

namespace {

constexpr const char* kPptApi = "/api/admin/ppt/docmee";
constexpr const char* kFiles = "/standin-ppt/";
// Counts the successful read too: reads one and two answer as unfinished, read three as finished.
// Decks and uploads share it.
constexpr int kReadsUntilReady = 3;

// Entry i pairs with entry i of kCatalogueColors and with cover file i + 1. The loops in the
// constructor and in catalogue() run to a literal 8, and the total is a literal as well, so a
// ninth template means changing both arrays and those numbers together.
const char* const kCatalogueNames[] = {"蓝色商务汇报", "清新绿色总结", "橙色活力方案",
                                       "极简灰白",     "深色科技发布", "暖色教育课件",
                                       "紫色品牌故事", "红色年终盛典"};
const QRgb kCatalogueColors[] = {0xFF2F6FE4, 0xFF3BA776, 0xFFF08A24, 0xFF9AA3AE,
                                 0xFF1D2433, 0xFFE8B04B, 0xFF7A4FD6, 0xFFD64545};

// A cover: a coloured title band over a light slide with a few placeholder lines.
std::string drawCover(QRgb color, int variant) {
    QImage image(320, 180, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xFA, 0xFA, 0xFB));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = QColor::fromRgba(color);
    p.fillRect(QRect(0, 0, 320, 64), c);
    p.setBrush(c.lighter(140));
    p.setPen(Qt::NoPen);
    // The circle moves 9 pixels left per variant, from x = 270 for variant 0 to x = 207 for
    // variant 7, so covers differ in more than colour.
    p.drawEllipse(QPoint(270 - variant * 9, 32), 46, 46);
    p.setBrush(QColor(255, 255, 255, 230));
    p.drawRoundedRect(QRect(24, 22, 130, 12), 6, 6);
    p.setBrush(c.lighter(170));
    for (int i = 0; i < 3; ++i) p.drawRoundedRect(QRect(24, 92 + i * 22, 200 - i * 40, 10), 5, 5);
    p.setBrush(c);
    p.drawRoundedRect(QRect(244, 96, 52, 52), 8, 8);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

std::string text(const bj::object& body, const char* key) {
    const auto* v = body.if_contains(key);
    return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

std::string pptxBytes(const std::string& title) {
    // Not a real deck: enough for the program to save and open a file.
    return "PK\x03\x04 standin deck: " + title;
}

}  // namespace

StandinPptStore::StandinPptStore() {
    for (int i = 0; i < 8; ++i) {
        m_files[std::string(kFiles) + "covers/" + std::to_string(i + 1) + ".png"] =
            File{drawCover(kCatalogueColors[i], i), "image/png"};
    }
    // The fixed ids 1 and 2 cannot clash with generated ones: m_next starts at 100 and is raised
    // before use, so the first number handed out is 101.
    m_own = {{"1", "我的季度汇报", std::string(kFiles) + "covers/1.png"},
             {"2", "团队周会模板", std::string(kFiles) + "covers/6.png"}};
}

bj::object StandinPptStore::catalogue() const {
    bj::array records;
    for (int i = 0; i < 8; ++i) {
        records.push_back(bj::object{
            {"templateId", "standin-" + std::to_string(i + 1)},
            {"name", kCatalogueNames[i]},
            {"coverUrl", std::string(kFiles) + "covers/" + std::to_string(i + 1) + ".png"}});
    }
    return bj::object{{"records", std::move(records)}, {"total", 8}};
}

// Lists the templates in the order they were added, since uploads are appended. A row carries the
// bare id, which rename(), remove() and downloadAddress() compare with, and a templateId with
// "own-" in front, which those three do not match.
bj::object StandinPptStore::ownTemplates() const {
    std::lock_guard lock(m_mutex);
    bj::array records;
    for (const Own& t : m_own)
        records.push_back(bj::object{
            {"id", t.id}, {"templateId", "own-" + t.id}, {"name", t.name}, {"coverUrl", t.cover}});
    return bj::object{{"records", std::move(records)}, {"total", records.size()}};
}

// Only content shapes the outline; without it a stock title is used. The task id is made here but
// has no deck counter yet, so deckStatus() refuses it until createDeck() receives it.
StoreAnswer StandinPptStore::outline(const bj::object& body) {
    std::lock_guard lock(m_mutex);
    const std::string content = text(body, "content");
    const std::string taskId = "ppt-" + std::to_string(++m_next);
    const std::string markdown =
        "# " + (content.empty() ? std::string("演示文稿") : content) +
        "\n\n## 背景与目标\n- 现状概览\n- 关键问题\n\n## 分析与洞察\n"
        "- 数据要点\n- 机会与风险\n\n## 行动建议\n- 下一步计划\n- 责任与时间";
    return StoreAnswer::ok(bj::object{{"taskId", taskId}, {"markdown", markdown}});
}

StoreAnswer StandinPptStore::createDeck(const bj::object& body) {
    std::lock_guard lock(m_mutex);
    std::string taskId = text(body, "taskId");
    if (taskId.empty()) taskId = "ppt-" + std::to_string(++m_next);
    // Assigning zero also restarts a task that is created a second time. The file is stored at
    // once, though deckStatus() withholds its address until the third read.
    m_deckReads[taskId] = 0;
    m_files[std::string(kFiles) + "decks/" + taskId + ".pptx"] =
        File{pptxBytes(text(body, "prompt")),
             "application/vnd.openxmlformats-officedocument.presentationml.presentation"};
    return StoreAnswer::ok(bj::object{{"taskId", taskId}, {"status", "RUNNING"}});
}

StoreAnswer StandinPptStore::deckStatus(const std::string& taskId) {
    std::lock_guard lock(m_mutex);
    auto it = m_deckReads.find(taskId);
    if (it == m_deckReads.end()) return StoreAnswer::badRequest("没有这个任务");
    // The read is counted before the comparison: 1 and 2 are below 3 and answer RUNNING, the third
    // and later ones SUCCESS. Unknown ids are looked up with find(), so asking for one does not
    // add it to the map.
    if (++it->second < kReadsUntilReady)
        return StoreAnswer::ok(bj::object{{"taskId", taskId}, {"status", "RUNNING"}});
    return StoreAnswer::ok(
        bj::object{{"taskId", taskId},
                   {"status", "SUCCESS"},
                   {"pptUrl", std::string(kFiles) + "decks/" + taskId + ".pptx"}});
}

StoreAnswer StandinPptStore::upload(const std::string& bytes) {
    std::lock_guard lock(m_mutex);
    if (bytes.empty()) return StoreAnswer::badRequest("文件为空");
    const std::string taskId = "upload-" + std::to_string(++m_next);
    m_uploadReads[taskId] = 0;
    return StoreAnswer::ok(bj::object{{"taskId", taskId}, {"status", "PROCESSING"}});
}

StoreAnswer StandinPptStore::uploadStatus(const std::string& taskId) {
    std::lock_guard lock(m_mutex);
    auto it = m_uploadReads.find(taskId);
    if (it == m_uploadReads.end()) return StoreAnswer::badRequest("没有这个任务");
    if (++it->second < kReadsUntilReady)
        return StoreAnswer::ok(bj::object{{"status", "PROCESSING"}});
    // Equality makes the template exactly once: the counter goes on rising, so a fourth read still
    // reports success but adds nothing.
    if (it->second == kReadsUntilReady) {
        // The template gets a number of its own. If nothing else has drawn one, the first upload
        // is upload-101 and its template 102, named with 3 because two exist, with cover 1 + 102 %
        // 8 = 7. The remainder keeps the cover between 1 and 8.
        const std::string id = std::to_string(++m_next);
        m_own.push_back(
            {id, "上传的模板 " + std::to_string(m_own.size() + 1),
             std::string(kFiles) + "covers/" + std::to_string(1 + m_next % 8) + ".png"});
    }
    return StoreAnswer::ok(bj::object{{"status", "SUCCESS"}});
}

StoreAnswer StandinPptStore::rename(const std::string& id, const bj::object& body) {
    std::lock_guard lock(m_mutex);
    const std::string name = text(body, "name");
    if (name.empty()) return StoreAnswer::badRequest("名称不能为空");
    for (Own& t : m_own) {
        if (t.id == id) {
            t.name = name;
            return StoreAnswer::ok();
        }
    }
    return StoreAnswer::badRequest("没有这个模板");
}

StoreAnswer StandinPptStore::remove(const std::string& id) {
    std::lock_guard lock(m_mutex);
    // Comparing sizes tells a removed template from an unknown id. The cover stays in m_files, as
    // other templates may show the same picture.
    const auto before = m_own.size();
    std::erase_if(m_own, [&](const Own& t) { return t.id == id; });
    return m_own.size() == before ? StoreAnswer::badRequest("没有这个模板") : StoreAnswer::ok();
}

StoreAnswer StandinPptStore::downloadAddress(const std::string& id) const {
    std::lock_guard lock(m_mutex);
    for (const Own& t : m_own) {
        if (t.id == id)
            return StoreAnswer::ok(bj::string(std::string(kFiles) + "own/" + id + ".pptx"));
    }
    return StoreAnswer::badRequest("没有这个模板");
}

// Returns a copy, so the caller can send the bytes after the lock is released, even if the stored
// file is replaced meanwhile.
std::optional<StandinPptStore::File> StandinPptStore::file(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    if (auto it = m_files.find(path); it != m_files.end()) return it->second;
    const std::string own = std::string(kFiles) + "own/";
    if (path.starts_with(own)) {
        // Takes the id from between the prefix and the five characters of ".pptx":
        // "/standin-ppt/own/1.pptx" gives "1". downloadAddress() builds the same pattern, so the
        // two must change together.
        const std::string id = path.substr(own.size(), path.size() - own.size() - 5);
        for (const Own& t : m_own)
            if (t.id == id)
                return File{
                    pptxBytes(t.name),
                    "application/vnd.openxmlformats-officedocument.presentationml.presentation"};
    }
    return std::nullopt;
}

void StandinPptStore::install(test::FakeBackend& server, const Wrap& wrap) {
    const std::string api(kPptApi);
    // Used just within this call, so it may capture by reference. The handlers it registers
    // outlive the call and hold `this`, so the store must live as long as the server can call
    // them.
    auto answer = [&](const std::string& method, const std::string& path, Handler h) {
        server.on(method, path, wrap(std::move(h), true));
    };
    answer("GET", api + "/options", [](const httplib::Request&, httplib::Response& res) {
        sendData(res, bj::object{{"scenes", bj::array{"智能决策", "工作汇报", "产品发布"}}});
    });
    answer("GET", api + "/template/options", [](const httplib::Request&, httplib::Response& res) {
        sendData(res, bj::object{{"categories", bj::array{}}});
    });
    answer("POST", api + "/template/page",
           [this](const httplib::Request&, httplib::Response& res) { sendData(res, catalogue()); });
    answer(
        "GET", api + "/template/custom/page",
        [this](const httplib::Request&, httplib::Response& res) { sendData(res, ownTemplates()); });
    // An outline takes a moment, as the service's does.
    answer("POST", api + "/outline",
           [this, &server](const httplib::Request& req, httplib::Response& res) {
               // The wait comes before outline() takes the lock, so other requests to the store
               // are not held up meanwhile.
               server.pause(std::chrono::milliseconds(1500));
               send(res, outline(bodyObject(req)));
           });
    answer("POST", "/api/admin/completions/ppt",
           [this](const httplib::Request& req, httplib::Response& res) {
               send(res, createDeck(bodyObject(req)));
           });
    answer("GET", api + "/status", [this](const httplib::Request& req, httplib::Response& res) {
        send(res, deckStatus(req.get_param_value("taskId")));
    });
    // The fake server hands a multipart body over as its part's content.
    answer("POST", api + "/template/custom/upload",
           [this](const httplib::Request& req, httplib::Response& res) {
               send(res, upload(req.body));
           });
    answer("GET", api + "/template/custom/upload/status",
           [this](const httplib::Request& req, httplib::Response& res) {
               send(res, uploadStatus(req.get_param_value("taskId")));
           });
    const std::string custom = api + "/template/custom/";
    auto idBelow = [custom](const httplib::Request& req) { return req.path.substr(custom.size()); };
    server.onPrefix("PUT", custom,
                    wrap(
                        [this, idBelow](const httplib::Request& req, httplib::Response& res) {
                            send(res, rename(idBelow(req), bodyObject(req)));
                        },
                        true));
    server.onPrefix(
        "DELETE", custom,
        wrap([this, idBelow](const httplib::Request& req,
                             httplib::Response& res) { send(res, remove(idBelow(req))); },
             true));
    // The route matches by prefix, so the ending has to be checked: ".../custom/102/download"
    // leaves "102" once the tail is cut, and a POST with another ending is answered as an unknown
    // route.
    server.onPrefix("POST", custom,
                    wrap(
                        [this, idBelow](const httplib::Request& req, httplib::Response& res) {
                            std::string id = idBelow(req);
                            const std::string tail = "/download";
                            if (!id.ends_with(tail)) {
                                refuse(res, 404, 404, "演示后端没有这个接口");
                                return;
                            }
                            id.resize(id.size() - tail.size());
                            send(res, downloadAddress(id));
                        },
                        true));
    server.onPrefix("GET", kFiles,
                    wrap(
                        [this](const httplib::Request& req, httplib::Response& res) {
                            const auto found = file(req.path);
                            if (!found) {
                                res.status = 404;
                                res.set_content("not found", "text/plain");
                                return;
                            }
                            res.status = 200;
                            res.set_header("X-Content-Type-Options", "nosniff");
                            res.set_content(found->bytes, found->contentType.c_str());
                        },
                        false));
}

}  // namespace vorlane::standin
