/*
 * Plays an image and video generator with a file library, all held in memory. The constructor
 * draws the pictures, builds a clip and seeds finished, failed and library entries that point at
 * them. A new job puts a running record at the head of the list, and repeated status calls, not
 * time, move it on until one of the prepared files is written into that record. Records, tasks,
 * library entries and the id counters are shared under one mutex, while the media are filled in
 * during construction and then only read. Request values are checked before the lock is taken.
 */
#include "StandinStudioStore.h"

#include "support/VideoClip.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ctime>
#include <string_view>
#include <utility>

namespace vorlane::standin {

namespace bj = boost::json;

namespace {

// Side of the square pictures in pixels. The drawings place their shapes as fractions of it, so
// they scale with it, except for the table's pen width and the corner radius of the reflections,
// which are fixed at 3.
constexpr int kPictureSide = 640;

// Encodes into a memory buffer instead of a file. The copy to std::string goes by length, so zero
// bytes inside the PNG survive.
std::string pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The fill is needed because a new QImage starts with uninitialised pixels.
QImage canvas() {
    QImage image(kPictureSide, kPictureSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// Mountains at sunrise over a lake.
QImage drawSunrise() {
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = kPictureSide;
    QLinearGradient sky(0, 0, 0, s * 0.62);
    sky.setColorAt(0, QColor(0x2B, 0x3A, 0x67));
    sky.setColorAt(0.55, QColor(0xE8, 0x7A, 0x5D));
    sky.setColorAt(1, QColor(0xF7, 0xC5, 0x7A));
    p.fillRect(QRectF(0, 0, s, s * 0.62), sky);
    QRadialGradient sun(QPointF(s * 0.62, s * 0.5), s * 0.12);
    sun.setColorAt(0, QColor(0xFF, 0xF4, 0xC2));
    sun.setColorAt(1, QColor(0xFF, 0xC8, 0x57));
    p.setPen(Qt::NoPen);
    p.setBrush(sun);
    p.drawEllipse(QPointF(s * 0.62, s * 0.5), s * 0.1, s * 0.1);
    p.setBrush(QColor(0x4A, 0x3F, 0x6B));
    // Both mountain ranges stand on the horizon at 0.62 of the height, where sky and lake meet.
    // They are painted after the sun, so they cover its lower part, and the darker, nearer range
    // comes second.
    p.drawPolygon(
        QPolygonF({QPointF(0, s * 0.62), QPointF(s * 0.22, s * 0.34), QPointF(s * 0.4, s * 0.5),
                   QPointF(s * 0.55, s * 0.38), QPointF(s * 0.8, s * 0.62)}));
    p.setBrush(QColor(0x2F, 0x2A, 0x4F));
    p.drawPolygon(QPolygonF({QPointF(s * 0.35, s * 0.62), QPointF(s * 0.72, s * 0.3),
                             QPointF(s, s * 0.48), QPointF(s, s * 0.62)}));
    QLinearGradient lake(0, s * 0.62, 0, s);
    lake.setColorAt(0, QColor(0xC9, 0x7B, 0x6E));
    lake.setColorAt(1, QColor(0x1E, 0x2A, 0x4A));
    p.fillRect(QRectF(0, s * 0.62, s, s * 0.38), lake);
    p.setBrush(QColor(255, 236, 180, 150));
    // Five reflections centred under the sun, narrower towards the viewer: at 640 pixels the
    // widths run 128, 108.8, 89.6, 70.4 and 51.2, at heights from 0.66 to 0.86 of the side.
    for (int i = 0; i < 5; ++i) {
        const qreal w = s * (0.2 - 0.03 * i);
        p.drawRoundedRect(QRectF(s * 0.62 - w / 2, s * (0.66 + 0.05 * i), w, s * 0.012), 3, 3);
    }
    return image;
}

// A poster of bold shapes on paper.
QImage drawShapes() {
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = kPictureSide;
    p.fillRect(image.rect(), QColor(0xF4, 0xEE, 0xE2));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x16, 0x89, 0xF4));
    p.drawEllipse(QPointF(s * 0.38, s * 0.4), s * 0.24, s * 0.24);
    p.setBrush(QColor(0xF2, 0x5F, 0x4C));
    p.drawPolygon(QPolygonF(
        {QPointF(s * 0.5, s * 0.3), QPointF(s * 0.86, s * 0.82), QPointF(s * 0.2, s * 0.86)}));
    // Alpha 220 lets the circle and the triangle show faintly through the square, so it has to be
    // painted after them.
    p.setBrush(QColor(0xF9, 0xC7, 0x4F, 220));
    p.drawRect(QRectF(s * 0.12, s * 0.62, s * 0.3, s * 0.22));
    p.setBrush(QColor(0x1B, 0x1F, 0x2A));
    p.drawRect(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.02));
    return image;
}

// A cup of coffee on a wooden table.
QImage drawCoffee() {
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = kPictureSide;
    QLinearGradient wall(0, 0, 0, s * 0.6);
    wall.setColorAt(0, QColor(0xFA, 0xF6, 0xF0));
    wall.setColorAt(1, QColor(0xE9, 0xDF, 0xD0));
    p.fillRect(QRectF(0, 0, s, s * 0.6), wall);
    p.fillRect(QRectF(0, s * 0.6, s, s * 0.4), QColor(0xB0, 0x7A, 0x4F));
    p.setPen(QPen(QColor(0x9A, 0x66, 0x3E), 3));
    for (int i = 1; i < 5; ++i)
        p.drawLine(QPointF(0, s * (0.6 + 0.08 * i)), QPointF(s, s * (0.6 + 0.08 * i)));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF5, 0xF5, 0xF5));
    p.drawEllipse(QPointF(s * 0.5, s * 0.74), s * 0.3, s * 0.07);
    QPainterPath cup;
    cup.moveTo(s * 0.3, s * 0.42);
    cup.lineTo(s * 0.7, s * 0.42);
    cup.cubicTo(s * 0.69, s * 0.62, s * 0.62, s * 0.72, s * 0.5, s * 0.72);
    cup.cubicTo(s * 0.38, s * 0.72, s * 0.31, s * 0.62, s * 0.3, s * 0.42);
    p.setBrush(Qt::white);
    p.drawPath(cup);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, s * 0.03));
    // The handle is an outline only. It spans 0.66 to 0.78 of the width and so overlaps the cup's
    // right edge near 0.7, which joins the two without a gap.
    p.drawEllipse(QPointF(s * 0.72, s * 0.52), s * 0.06, s * 0.06);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x5B, 0x36, 0x1E));
    // The coffee is centred on the rim at 0.42 of the height and reaches from 0.3 to 0.7 of the
    // width, exactly the cup's opening. It is painted after cup and handle so that it lies on top.
    p.drawEllipse(QPointF(s * 0.5, s * 0.42), s * 0.2, s * 0.04);
    // Without this the brown brush would fill each steam curve, since drawPath also fills open
    // paths.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 200), s * 0.012, Qt::SolidLine, Qt::RoundCap));
    for (int i = -1; i <= 1; ++i) {
        QPainterPath steam;
        const qreal x = s * (0.5 + 0.08 * i);
        steam.moveTo(x, s * 0.36);
        steam.cubicTo(x - s * 0.04, s * 0.3, x + s * 0.04, s * 0.26, x, s * 0.2);
        p.drawPath(steam);
    }
    return image;
}

// The first frame of the clip, as its library entry's preview.
QImage drawBarsPoster(const test::BarsClip& clip) {
    QImage image(clip.width, clip.height, QImage::Format_RGB32);
    QPainter p(&image);
    // Each edge is computed from the full width, so rounding never leaves a gap or overruns: 320
    // pixels give edges 0, 45, 91, 137, 182, 228, 274 and 320. The upper three quarters show the
    // colours in order and the rest shows them reversed; at height 180 that is 135 and 45 rows.
    // The bars cover the whole image, so no background fill is needed.
    for (int i = 0; i < 7; ++i) {
        const int left = i * clip.width / 7;
        const int right = (i + 1) * clip.width / 7;
        p.fillRect(QRect(left, 0, right - left, clip.height * 3 / 4), test::kBarColours[i]);
        p.fillRect(
            QRect(left, clip.height * 3 / 4, right - left, clip.height - clip.height * 3 / 4),
            test::kBarColours[6 - i]);
    }
    return image;
}

// Material records carry these upper-case names, and materialPage compares against them exactly.
// Library entries use lower-case "image" and "video" instead.
const char* typeName(StandinStudioStore::Kind kind) {
    return kind == StandinStudioStore::Kind::image ? "IMAGE" : "VIDEO";
}

// An id of a request as text: a text or an integer; none for anything else or a blank text.
std::optional<std::string> idOf(const bj::value& v) {
    if (v.is_int64()) return std::to_string(v.get_int64());
    if (v.is_uint64()) return std::to_string(v.get_uint64());
    if (v.is_string()) {
        std::string text = trimmed(std::string(v.get_string()));
        if (!text.empty()) return text;
    }
    return std::nullopt;
}

// A missing member and one that is not a text both give "", so callers reject the two cases with a
// single empty check.
std::string textOf(const bj::object& o, const char* key) {
    const auto* v = o.if_contains(key);
    return v != nullptr && v->is_string() ? std::string(v->get_string()) : std::string();
}

// Works byte by byte. The cast matters because std::tolower is undefined for negative values,
// which bytes of non-ASCII text can have where char is signed.
std::string lowered(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Turns a running record into a finished one by overwriting its status and adding the file
// members. Applying it again with the same file changes nothing, so repeated status calls after
// completion are harmless.
bj::object finishedRecord(bj::object record, const std::string& path, const std::string& name,
                          std::size_t size) {
    record["materialStatus"] = "SUCCESS";
    record["localUrl"] = path;
    record["originalUrl"] = path;
    record["fileName"] = name;
    record["fileSize"] = std::int64_t(size);
    return record;
}

}  // namespace

// The returned reference outlives the call: m_pictures, m_clip and each Task keep pointers to
// these entries, so an entry must keep its address for as long as the store lives.
const StandinStudioStore::Media& StandinStudioStore::addMedia(std::string path, StoredFile file,
                                                              std::string fileName) {
    return m_media.emplace_back(Media{std::move(path), std::move(file), std::move(fileName)});
}

StandinStudioStore::StandinStudioStore() {
    const auto png = [](const QImage& image) { return StoredFile{pngBytes(image), "image/png"}; };
    const Media& sunrise =
        addMedia("/files/studio/sunrise.png", png(drawSunrise()), "湖畔日出.png");
    const Media& shapes = addMedia("/files/studio/shapes.png", png(drawShapes()), "几何海报.png");
    const Media& coffee = addMedia("/files/studio/coffee.png", png(drawCoffee()), "一杯咖啡.png");
    // The order here is the order in which create hands out pictures.
    m_pictures = {&sunrise, &shapes, &coffee};
    const test::BarsClip bars{320, 180, 10, 30};
    m_clip = &addMedia("/files/studio/bars.y4m", StoredFile{bars.bytes(), "video/x-yuv4mpeg"},
                       "彩条短片.y4m");
    const Media& poster =
        addMedia("/files/studio/bars-poster.png", png(drawBarsPoster(bars)), "彩条封面.png");

    // Starts each seed as "RUNNING"; done or the failed case below then overwrites the status. The
    // seeds are appended from the highest id to the lowest, so the list is newest first, as create
    // keeps it by inserting at the front.
    const auto record = [](long long id, const char* taskId, const char* type, const char* prompt,
                           const char* createTime) {
        return bj::object{{"id", id},
                          {"taskId", taskId},
                          {"materialType", type},
                          {"prompt", prompt},
                          {"originalPrompt", prompt},
                          {"materialStatus", "RUNNING"},
                          {"createTime", createTime}};
    };
    const auto done = [](bj::object r, const Media& m) {
        return finishedRecord(std::move(r), m.path, m.fileName, m.file.bytes.size());
    };
    m_records.push_back(
        done(record(3005, "seed-image-3", "IMAGE", "清晨的湖畔，远山与初升的太阳，暖色调，宁静开阔",
                    "2026-12-12 09:30:00"),
             sunrise));
    m_records.push_back(done(record(3004, "seed-video-2", "VIDEO", "彩条测试短片，三秒，画面稳定",
                                    "2026-12-11 16:05:00"),
                             *m_clip));
    m_records.push_back(
        done(record(3003, "seed-image-2", "IMAGE", "极简几何风格海报，蓝色圆形、红色三角与黄色方块",
                    "2026-12-10 14:20:00"),
             shapes));
    // A failed job: no file, so the download list leaves it out.
    bj::object failed =
        record(3002, "seed-video-1", "VIDEO", "城市夜景延时摄影，车流光轨", "2026-12-09 20:45:00");
    failed["materialStatus"] = "FAILED";
    failed["errorMessage"] = "生成失败：演示后端的示例失败记录";
    m_records.push_back(std::move(failed));
    m_records.push_back(
        done(record(3001, "seed-image-1", "IMAGE", "木桌上的一杯白瓷咖啡，窗边自然光，商业摄影质感",
                    "2026-12-08 11:00:00"),
             coffee));

    // Library ids are stored as text while material records hold integers, which is why
    // removeStorageFile compares the text directly and findRecord goes through idOf.
    const auto entry = [](long long id, const Media& m, const char* type, const Media& thumbnail,
                          const char* createTime) {
        return bj::object{{"id", std::to_string(id)},
                          {"fileName", m.fileName},
                          {"fileType", type},
                          {"fileUrl", m.path},
                          {"thumbnailUrl", thumbnail.path},
                          {"fileSize", std::int64_t(m.file.bytes.size())},
                          {"createTime", createTime}};
    };
    m_library.push_back(entry(5003, *m_clip, "video", poster, "2026-12-11 16:10:00"));
    m_library.push_back(entry(5002, shapes, "image", shapes, "2026-12-10 14:30:00"));
    m_library.push_back(entry(5001, coffee, "image", coffee, "2026-12-08 11:10:00"));
}

// Takes no lock, which holds only while m_media stays unchanged after construction. Adding media
// later would need the mutex here. Answers a copy of the file, or none for an unknown path.
std::optional<StoredFile> StandinStudioStore::file(const std::string& path) const {
    for (const Media& m : m_media) {
        if (m.path == path) return m.file;
    }
    return std::nullopt;
}

// The caller must hold the mutex, and may use the pointer only until records are inserted or
// erased. Ids are compared as text, so "3005" finds the record with the integer id 3005.
bj::object* StandinStudioStore::findRecord(const std::string& id) {
    for (bj::object& r : m_records) {
        if (idOf(r.at("id")) == id) return &r;
    }
    return nullptr;
}

// No type or an empty one lists every record; otherwise the match is exact, including case.
// Filtering comes before paging, so the total counts only the matching records.
bj::object StandinStudioStore::materialPage(const std::optional<std::string>& materialType,
                                            long long current, long long size) const {
    std::lock_guard lock(m_mutex);
    bj::array records;
    for (const bj::object& r : m_records) {
        if (materialType && !materialType->empty() && textOf(r, "materialType") != *materialType) {
            continue;
        }
        records.push_back(r);
    }
    return pageOf(std::move(records), current, size);
}

StoreAnswer StandinStudioStore::removeMaterials(const bj::value& body) {
    const auto* ids = body.if_array();
    if (ids == nullptr) return StoreAnswer::badRequest("请求体应为记录 id 的列表");
    if (ids->empty()) return StoreAnswer::badRequest("缺少要删除的记录");
    std::vector<std::string> wanted;
    // One bad id refuses the whole request before anything is touched.
    for (const bj::value& v : *ids) {
        auto id = idOf(v);
        if (!id) return StoreAnswer::badRequest("记录 id 不合法");
        wanted.push_back(std::move(*id));
    }
    std::lock_guard lock(m_mutex);
    // Every id is looked up before the first erase, so the removal is all or nothing: with 3001
    // known and 9999 unknown, both are refused and 3001 stays. An id given twice passes, as both
    // lookups happen before the erase.
    for (const std::string& id : wanted) {
        if (findRecord(id) == nullptr) return StoreAnswer::refused("素材记录不存在");
    }
    // Only the records go. A task of a deleted record stays in m_tasks, and status refuses it
    // because its record can no longer be found.
    std::erase_if(m_records, [&wanted](const bj::object& r) {
        return std::find(wanted.begin(), wanted.end(), idOf(r.at("id"))) != wanted.end();
    });
    return StoreAnswer::ok();
}

// Registers a job in two places under one lock: a running record for the list and a Task that
// links the taskId to that record and to the file it will end with. The result is fixed here, but
// appears in the record only once status has been called often enough.
StoreAnswer StandinStudioStore::create(Kind kind, const bj::object& body) {
    const std::string prompt = trimmed(textOf(body, "prompt"));
    if (prompt.empty()) return StoreAnswer::badRequest("缺少参数 prompt");
    std::lock_guard lock(m_mutex);
    const long long n = m_nextTask++;
    const std::string taskId =
        std::string("standin-") + (kind == Kind::image ? "image-" : "video-") + std::to_string(n);
    const long long recordId = m_nextRecordId++;
    m_records.insert(m_records.begin(), bj::object{{"id", recordId},
                                                   {"taskId", taskId},
                                                   {"materialType", typeName(kind)},
                                                   {"prompt", prompt},
                                                   {"originalPrompt", prompt},
                                                   {"materialStatus", "RUNNING"},
                                                   {"createTime", nowText()}});
    // Pictures rotate by task number: with three of them, numbers 1 and 4 give the first and 5
    // gives the second. Videos draw from the same counter, so a video job in between skips a
    // picture. Every video ends with the same clip.
    const Media* result =
        kind == Kind::image ? m_pictures[std::size_t(n - 1) % m_pictures.size()] : m_clip;
    m_tasks.emplace(taskId, Task{kind, std::to_string(recordId), result, 0});
    return StoreAnswer::ok(bj::object{{"taskId", taskId}, {"status", "running"}});
}

// Each call for a running job counts as one step towards its end, so a job nobody asks about stays
// "RUNNING" in the list.
StoreAnswer StandinStudioStore::status(Kind kind, const std::optional<std::string>& taskId) {
    const std::string id = taskId ? trimmed(*taskId) : std::string();
    if (id.empty()) return StoreAnswer::badRequest("缺少参数 taskId");
    std::lock_guard lock(m_mutex);
    const auto it = m_tasks.find(id);
    // An unknown task leaves record null, and the test below checks that first, so the end
    // iterator is never dereferenced.
    bj::object* record = it == m_tasks.end() ? nullptr : findRecord(it->second.recordId);
    // A job of the other studio, or one whose record was deleted, is not this studio's.
    if (record == nullptr || it->second.kind != kind) return StoreAnswer::refused("任务不存在");
    Task& task = it->second;
    // The count is raised before the progress is computed, and dividing by one more than
    // kRunningPolls keeps a running job below 100. If kRunningPolls were 3, the calls would answer
    // 25, 50 and 75, and the fourth would report success.
    if (task.polls < kRunningPolls) {
        ++task.polls;
        return StoreAnswer::ok(bj::object{{"taskId", id},
                                          {"materialStatus", "RUNNING"},
                                          {"progress", task.polls * 100 / (kRunningPolls + 1)}});
    }
    // From here on the stored record is rewritten too, so the list and this answer agree on the
    // finished file.
    const Media& m = *task.result;
    *record = finishedRecord(std::move(*record), m.path, m.fileName, m.file.bytes.size());
    return StoreAnswer::ok(bj::object{{"taskId", id},
                                      {"materialStatus", "SUCCESS"},
                                      {"progress", 100},
                                      {"localUrl", m.path},
                                      {"originalUrl", m.path}});
}

// The wanted type is trimmed and lower-cased to match the stored form, so " Image" finds "image"
// entries. A blank type filters nothing.
bj::object StandinStudioStore::storageFiles(const std::optional<std::string>& fileType,
                                            long long current, long long size) const {
    const std::string type = fileType ? lowered(trimmed(*fileType)) : std::string();
    std::lock_guard lock(m_mutex);
    bj::array records;
    for (const bj::object& f : m_library) {
        if (!type.empty() && textOf(f, "fileType") != type) continue;
        records.push_back(f);
    }
    return pageOf(std::move(records), current, size);
}

// Reduces a full address or a bare path to the path under "/files/", or "" if there is none. The
// scheme and host are cut off first, then the query or fragment, so "/files/a.png?x=1" becomes
// "/files/a.png". An address with a host but no slash after it gives "", and schemes are matched
// in lower case only.
std::string StandinStudioStore::filesPath(const std::string& address) {
    std::string_view rest = address;
    for (std::string_view scheme : {"http://", "https://"}) {
        if (rest.starts_with(scheme)) {
            rest.remove_prefix(scheme.size());
            const auto slash = rest.find('/');
            if (slash == std::string_view::npos) return {};
            rest.remove_prefix(slash);
            break;
        }
    }
    rest = rest.substr(0, rest.find_first_of("?#"));
    return rest.starts_with("/files/") ? std::string(rest) : std::string();
}

// Checks run in a fixed order and the first failure decides the answer. `known` is called before
// the mutex is taken, so the callback does not run under this store's lock.
StoreAnswer StandinStudioStore::addStorageFile(
    const bj::object& body, const std::function<bool(const std::string&)>& known) {
    const std::string name = trimmed(textOf(body, "fileName"));
    if (name.empty()) return StoreAnswer::badRequest("缺少参数 fileName");
    const std::string type = lowered(trimmed(textOf(body, "fileType")));
    if (type != "image" && type != "video") {
        return StoreAnswer::badRequest("素材类型只能是 image 或 video");
    }
    // Accepts any integer from 0 up. Boost.JSON keeps signed and unsigned integers as separate
    // kinds, so both are tested, and only the signed kind can be negative. Fractions and texts are
    // refused.
    const auto* size = body.if_contains("fileSize");
    if (size == nullptr || !(size->is_int64() || size->is_uint64()) ||
        (size->is_int64() && size->get_int64() < 0)) {
        return StoreAnswer::badRequest("缺少参数 fileSize");
    }
    const std::string url = trimmed(textOf(body, "fileUrl"));
    const std::string path = filesPath(url);
    if (path.empty() || !known(path)) return StoreAnswer::refused("文件地址无效，请先上传文件");
    std::lock_guard lock(m_mutex);
    // The address is stored as sent, apart from trimming; the reduced path serves only for the
    // check. An image is its own thumbnail, while a video gets an empty one.
    bj::object entry{{"id", std::to_string(m_nextFileId++)},
                     {"fileName", name},
                     {"fileType", type},
                     {"fileUrl", url},
                     {"thumbnailUrl", type == "image" ? url : std::string()},
                     {"fileSize", *size},
                     {"createTime", nowText()}};
    // The entry is copied into the list because it is moved into the answer right after. Inserting
    // at the front keeps the newest first.
    m_library.insert(m_library.begin(), entry);
    return StoreAnswer::ok(std::move(entry));
}

// Matches the id exactly, without trimming. Only the library entry goes; the media behind it
// remain available through file().
StoreAnswer StandinStudioStore::removeStorageFile(const std::string& id) {
    std::lock_guard lock(m_mutex);
    const auto n =
        std::erase_if(m_library, [&id](const bj::object& f) { return textOf(f, "id") == id; });
    return n == 0 ? StoreAnswer::refused("素材不存在") : StoreAnswer::ok();
}

}  // namespace vorlane::standin
