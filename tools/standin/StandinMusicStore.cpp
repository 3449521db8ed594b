/*
 * Imitates a music generator whose tasks advance by being polled, not by time. The routes set up
 * in install read the request, call a store method and send its answer. generate and derive both
 * end in start, which puts a new task at the front of m_tasks and answers its id; poll moves that
 * task along, and page lists it once it is finished. Finished tasks all point to the same two
 * tones and two covers, which install makes once and serves from memory. m_mutex guards the task
 * list and the counter m_next.
 */
#include "StandinMusicStore.h"

#include "StandinHttp.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string_view>

namespace vorlane::standin {

namespace bj = boost::json;

namespace {

// The handlers cut ids out of request paths by this length, so the closing slash has to stay.
constexpr std::string_view kMusicApi = "/api/admin/aiMusic/";
constexpr int kMusicPolls = 3;  // polls before a task is finished

// Writes the lowest byte first, as WAV headers and samples need. 22050 is 0x5622, so four bytes
// come out as 22 56 00 00.
void putLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

// Two seconds of a soft sine tone at `hertz`: 16-bit mono PCM at 22050 Hz with fades.
std::string musicTone(double hertz) {
    constexpr int rate = 22050;
    constexpr int samples = rate * 2;
    std::string wav = "RIFF";
    // The RIFF size counts what follows this field: 36 header bytes plus 44100 samples of two
    // bytes, 88236 in all.
    putLittleEndian(wav, 36 + samples * 2, 4);
    wav += "WAVEfmt ";
    putLittleEndian(wav, 16, 4);
    putLittleEndian(wav, 1, 2);  // PCM
    putLittleEndian(wav, 1, 2);  // mono
    putLittleEndian(wav, rate, 4);
    // Bytes per second, then bytes per sample frame, then bits per sample. With one 16-bit channel
    // these are 44100, 2 and 16, and they must agree with each other.
    putLittleEndian(wav, rate * 2, 4);
    putLittleEndian(wav, 2, 2);
    putLittleEndian(wav, 16, 2);
    wav += "data";
    putLittleEndian(wav, samples * 2, 4);
    for (int i = 0; i < samples; ++i) {
        // Ramps the volume over 2000 samples, about 0.09 seconds, at both ends so the tone does
        // not click. The factor is 0 at the first sample, 0.5 at sample 1000 and 1 in the middle.
        const double fade = std::min({1.0, i / 2000.0, (samples - i) / 2000.0});
        const double v = std::sin(2 * std::numbers::pi * hertz * i / rate) * 0.3 * fade;
        // Going through int16_t keeps the sign in two's complement: -1 widens to 0xFFFFFFFF, and
        // the mask leaves 0xFFFF.
        putLittleEndian(wav, std::uint32_t(std::int16_t(v * 32767)) & 0xFFFF, 2);
    }
    return wav;
}

// A square cover: a diagonal gradient from `from` to `to` with a record in the middle.
std::string musicCover(QColor from, QColor to) {
    QImage image(240, 240, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 240, 240);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(image.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 20, 28, 220));
    // The discs share one centre and are painted from large to small, since a later one covers
    // what lies beneath it.
    p.drawEllipse(QPointF(120, 120), 78, 78);
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawEllipse(QPointF(120, 120), 56, 56);
    p.setBrush(to.lighter(130));
    p.drawEllipse(QPointF(120, 120), 22, 22);
    p.setBrush(QColor(20, 20, 28));
    p.drawEllipse(QPointF(120, 120), 5, 5);
    // Painting has to end before the image is read for saving.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A missing key, a value that is not a string and a blank text all give "", so callers need to
// test only for empty.
std::string musicText(const bj::object& body, const char* key) {
    const auto* v = body.if_contains(key);
    return v && v->is_string() ? trimmed(std::string(v->get_string())) : std::string();
}

}  // namespace

// Starts with one finished task, so the first page already has a record that plays.
StandinMusicStore::StandinMusicStore() {
    Task seed;
    seed.taskId = "music-seed";
    seed.recordId = "9001";
    seed.prompt = "一首关于夏夜晚风的轻快流行歌";
    seed.title = "夏夜晚风";
    seed.lyrics = "[Verse]\n晚风吹过街角的灯\n我们把心事写成歌";
    seed.polls = kMusicPolls;
    seed.finished = true;
    m_tasks.push_back(seed);
}

// Builds the two tracks of a task, "music-seed-1" and "music-seed-2" for the seed. The task lies
// in m_tasks, so callers hold m_mutex. The files depend only on the track's position, not on the
// task.
bj::array StandinMusicStore::tracksOf(const Task& task, bool finished) const {
    bj::array out;
    for (int i = 0; i < 2; ++i) {
        const std::string n = std::to_string(i + 1);
        const std::string name = i == 0 ? "a" : "b";
        bj::object lyrics;
        lyrics["title"] = task.title + (i == 0 ? "" : "（伴奏版）");
        lyrics["audioId"] = task.taskId + "-audio-" + n;
        lyrics["lyricText"] = task.lyrics;
        // Until the task is finished the two URL keys are left out, not sent as null.
        if (finished) {
            lyrics["audioUrl"] = "/files/music/tone-" + name + ".wav";
            lyrics["imageUrl"] = "/files/music/cover-" + name + ".png";
        }
        bj::object track;
        track["id"] = task.taskId + "-" + n;
        track["taskId"] = task.taskId;
        track["materialStatus"] = finished ? "SUCCESS" : "RUNNING";
        track["lyrics"] = std::move(lyrics);
        out.push_back(std::move(track));
    }
    return out;
}

bj::object StandinMusicStore::page() const {
    std::lock_guard lock(m_mutex);
    bj::array records;
    for (const Task& task : m_tasks) {
        if (!task.finished) continue;
        bj::object record;
        record["taskId"] = task.taskId;
        record["id"] = task.recordId;
        record["originalPrompt"] = task.prompt;
        record["materialStatus"] = "SUCCESS";
        bj::array resources;
        for (const auto& value : tracksOf(task, true)) {
            const bj::object& t = value.as_object();
            // at throws on a missing key. The URL keys exist because tracksOf was called with
            // true.
            const bj::object& lyrics = t.at("lyrics").as_object();
            bj::object r;
            r["id"] = t.at("id");
            r["audioId"] = lyrics.at("audioId");
            // In this listing the title travels as "prompt" and the cover image as "localUrl".
            r["prompt"] = lyrics.at("title");
            r["originalUrl"] = lyrics.at("audioUrl");
            r["localUrl"] = lyrics.at("imageUrl");
            r["lyricText"] = lyrics.at("lyricText");
            resources.push_back(std::move(r));
        }
        record["resources"] = std::move(resources);
        records.push_back(std::move(record));
    }
    bj::object page;
    // The count is taken before the move, which leaves records empty.
    page["total"] = records.size();
    page["records"] = std::move(records);
    return page;
}

// With polls starting at 0, the first call answers an empty array, the second and third give
// "RUNNING" tracks, and the fourth raises polls to 4, above kMusicPolls, and gives "SUCCESS".
// Later calls repeat that result without counting.
StoreAnswer StandinMusicStore::poll(const std::string& taskId) {
    std::lock_guard lock(m_mutex);
    for (Task& task : m_tasks) {
        if (task.taskId != taskId) continue;
        if (!task.finished) {
            const int step = task.polls++;
            if (step == 0) return StoreAnswer::ok(bj::array());
            if (task.polls > kMusicPolls) task.finished = true;
        }
        return StoreAnswer::ok(tracksOf(task, task.finished));
    }
    return StoreAnswer::refused("没有这个音乐任务");
}

StoreAnswer StandinMusicStore::start(std::string prompt, std::string title, std::string lyrics) {
    std::lock_guard lock(m_mutex);
    Task task;
    // One number makes both ids: 5 gives task "music-5" and record "9105". poll looks for the
    // first, remove for the second.
    const int n = m_next++;
    task.taskId = "music-" + std::to_string(n);
    task.recordId = std::to_string(9100 + n);
    task.prompt = std::move(prompt);
    task.title = title.empty() ? "新的歌曲 " + std::to_string(n) : std::move(title);
    task.lyrics = std::move(lyrics);
    // Copied now because the task is moved into the list before the answer is built.
    const std::string id = task.taskId;
    // Inserting at the front makes page list the newest first.
    m_tasks.insert(m_tasks.begin(), std::move(task));
    return StoreAnswer::ok(bj::string(id));
}

StoreAnswer StandinMusicStore::generate(const bj::object& body) {
    const std::string prompt = musicText(body, "prompt");
    if (prompt.empty()) return StoreAnswer::badRequest("歌词描述不能为空");
    const auto* custom = body.if_contains("customMode");
    // In custom mode the prompt is itself the lyrics and is stored as both. Otherwise, or when
    // customMode is not a boolean, the lyrics stay empty.
    const bool lyricsMode = custom && custom->is_bool() && custom->get_bool();
    return start(prompt, musicText(body, "title"), lyricsMode ? prompt : std::string());
}

// Starts a task made from an existing track. The audioId is not looked up; it only goes into the
// prompt and, without a title, into a name such as "延长：music-seed-audio-1". The body's prompt
// becomes the lyrics.
StoreAnswer StandinMusicStore::derive(const bj::object& body, const char* kind) {
    const std::string audioId = musicText(body, "audioId");
    if (audioId.empty()) return StoreAnswer::badRequest("缺少 audioId");
    std::string title = musicText(body, "title");
    if (title.empty()) title = std::string(kind) + "：" + audioId;
    return start(std::string(kind) + " " + audioId, title, musicText(body, "prompt"));
}

StoreAnswer StandinMusicStore::video(const std::string& taskId, const std::string& audioId) {
    if (taskId.empty() || audioId.empty()) return StoreAnswer::badRequest("缺少 taskId 或 audioId");
    std::lock_guard lock(m_mutex);
    // Takes its number from the same counter as the songs but adds no task: after "mv-5" the next
    // song is "music-6", and polling "mv-5" is refused.
    return StoreAnswer::ok(bj::string("mv-" + std::to_string(m_next++)));
}

StoreAnswer StandinMusicStore::remove(const std::string& id) {
    std::lock_guard lock(m_mutex);
    const auto before = m_tasks.size();
    std::erase_if(m_tasks, [&id](const Task& t) { return t.recordId == id; });
    // An unchanged size means no record had this id. Tasks still running can be removed too.
    if (m_tasks.size() == before) return StoreAnswer::refused("没有这条音乐记录");
    return StoreAnswer::ok(nullptr);
}

// The handlers keep this, so the store must outlive their use by the server. Passing true to wrap
// asks for the token check.
void StandinMusicStore::install(test::FakeBackend& server, const Wrap& wrap) {
    const std::string api(kMusicApi);
    server.on(
        "GET", api + "page",
        wrap([this](const httplib::Request&, httplib::Response& res) { sendData(res, page()); },
             true));
    server.onPrefix("GET", api + "task/",
                    wrap(
                        [this](const httplib::Request& req, httplib::Response& res) {
                            // The 5 is the length of "task/": "/api/admin/aiMusic/task/music-3"
                            // leaves "music-3".
                            send(res, poll(req.path.substr(kMusicApi.size() + 5)));
                        },
                        true));
    server.on("POST", api + "generate",
              wrap([this](const httplib::Request& req,
                          httplib::Response& res) { send(res, generate(bodyObject(req))); },
                   true));
    server.on("POST", api + "extend",
              wrap([this](const httplib::Request& req,
                          httplib::Response& res) { send(res, derive(bodyObject(req), "延长")); },
                   true));
    server.on("POST", api + "vocal-remove",
              wrap(
                  [this](const httplib::Request& req, httplib::Response& res) {
                      const bj::object body = bodyObject(req);
                      // Any type other than "split_stem", a missing one included, counts as plain
                      // vocal separation.
                      send(res, derive(body, musicText(body, "type") == "split_stem" ? "12 轨分离"
                                                                                     : "人声分离"));
                  },
                  true));
    server.on("POST", api + "video",
              wrap(
                  [this](const httplib::Request& req, httplib::Response& res) {
                      // Both ids come from the request parameters, not from a JSON body as in the
                      // other POST routes here.
                      send(res,
                           video(req.get_param_value("taskId"), req.get_param_value("audioId")));
                  },
                  true));
    server.onPrefix("DELETE", api,
                    wrap(
                        [this](const httplib::Request& req, httplib::Response& res) {
                            // Whatever follows the prefix is the record id:
                            // "/api/admin/aiMusic/9001" removes the seed.
                            send(res, remove(req.path.substr(kMusicApi.size())));
                        },
                        true));
    // Lies outside the music prefix and touches no task: it returns the trimmed prompt with a
    // fixed ending.
    server.on("POST", "/api/admin/completions/music/polish",
              wrap(
                  [](const httplib::Request& req, httplib::Response& res) {
                      const std::string prompt = musicText(bodyObject(req), "prompt");
                      if (prompt.empty()) {
                          send(res, StoreAnswer::badRequest("提示词不能为空"));
                      } else {
                          send(res, StoreAnswer::ok(bj::string(
                                        prompt + "，旋律层次丰富，情绪递进自然，副歌朗朗上口。")));
                      }
                  },
                  true));
    struct File {
        const char* path;
        std::string bytes;
        const char* type;
    };
    // Two different pitches and colour pairs let a listener tell the tracks apart.
    const File files[] = {
        {"/files/music/tone-a.wav", musicTone(440), "audio/wav"},
        {"/files/music/tone-b.wav", musicTone(523.25), "audio/wav"},
        {"/files/music/cover-a.png", musicCover(QColor(0x16, 0x89, 0xF4), QColor(0x8E, 0x44, 0xAD)),
         "image/png"},
        {"/files/music/cover-b.png", musicCover(QColor(0xF3, 0x9C, 0x12), QColor(0xE9, 0x4B, 0x4B)),
         "image/png"},
    };
    for (const File& file : files) {
        server.on("GET", file.path,
                  wrap(
                      [bytes = file.bytes, type = std::string(file.type)](const httplib::Request&,
                                                                          httplib::Response& res) {
                          res.status = 200;
                          res.set_header("X-Content-Type-Options", "nosniff");
                          res.set_content(bytes, type.c_str());
                      },
                      false));
    }
}

}  // namespace vorlane::standin
