#pragma once

#include "StandinAccountStore.h"
#include "StandinExportStore.h"
#include "StandinMemoryStore.h"
#include "StandinMusicStore.h"
#include "StandinPptStore.h"
#include "StandinStore.h"
#include "StandinStudioStore.h"
#include "support/FakeBackend.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace vorlane::standin {

struct StandinSettings {
    std::string account = "demo@vorlane.local";
    std::string password = "vorlane-demo";
    // The code that registration and password reset accept.
    std::string verificationCode = "1234";
    // The pause between two events of a streamed answer.
    std::chrono::milliseconds eventPause{60};
    // A longer answer for measuring: the fixed answer repeated to at least this many bytes
    // (0: the fixed answer once), sent in events of about `chunkBytes` bytes (0: its pieces) at
    // `chunksPerSecond` events a second (0: `eventPause` apart).
    std::size_t answerBytes = 0;
    std::size_t chunkBytes = 0;
    double chunksPerSecond = 0;
    // A path below "/api/admin" (without its query) whose first signed-in request is answered
    // 401, as an expired session would be; empty: none.
    std::string rejectOnce;
    // A path below "/api/admin" whose every request waits `holdFor` before it is answered, the
    // head of an event stream included (so it cannot be begun); empty: none.
    std::string hold;
    std::chrono::milliseconds holdFor{8000};
    // A path whose first request, with or without a token, is answered `htmlErrorStatus` with a
    // gateway's HTML page, as a proxy in front of the backend would; empty: none.
    std::string htmlError;
    int htmlErrorStatus = 502;
    // A path whose every signed-in request is answered 200 with a body that claims JSON and does
    // not parse; empty: none.
    std::string malformed;
};

// A local backend for trying the program out: one account, a few advisors and conversations,
// project folders, memories, the profile and uploaded files, the material log with image and
// video jobs and the material library, whose changes are kept for the run (uploads and the
// stand-in's own pictures and clip are served under "/files/"), a fixed transcript of every WAV
// recording, and a canned streamed answer to every question, served by a FakeBackend on
// 127.0.0.1 (`port` 0 takes a free one; a port that cannot be bound throws std::runtime_error).
// Every call but sign-in, registration, password reset, the version check and the files needs
// the bearer token handed out by sign-in (a new random one per instance).
class StandinRoutes {
public:
    // Receives one line per request ("GET /api/admin/... 200"); called from server threads, one
    // call at a time. Never carries the token or the password.
    using LogSink = std::function<void(const std::string&)>;

    StandinRoutes(int port, StandinSettings settings, LogSink log = {});
    StandinRoutes(const StandinRoutes&) = delete;
    StandinRoutes& operator=(const StandinRoutes&) = delete;

    test::FakeBackend& server() const { return *m_server; }

private:
    using Handler = test::FakeBackend::Handler;

    void install();
    void route(const std::string& method, const std::string& apiPath, Handler handler,
               bool needsToken = true);
    void routePrefix(const std::string& method, const std::string& apiPrefix, Handler handler,
                     bool needsToken = true);
    Handler wrap(Handler handler, bool needsToken);
    bool authorized(const httplib::Request& req) const;
    // True for the one request that the settings' rejectOnce refuses.
    bool rejectedOnce(const httplib::Request& req);
    // True for the one request that the settings' htmlError answers.
    bool htmlErrorOnce(const httplib::Request& req);
    void log(const std::string& line);

    void signIn(const httplib::Request& req, httplib::Response& res) const;
    void replyStream(const httplib::Request& req, httplib::Response& res);
    // The question posted under a stream's key: kept as a turn with the canned answer.
    void postQuestion(const httplib::Request& req, httplib::Response& res);

    const StandinSettings m_settings;
    const std::string m_token;
    std::atomic<bool> m_rejected{false};
    std::atomic<bool> m_htmlErrorSent{false};
    LogSink m_log;
    std::mutex m_logMutex;
    // Project folders and conversations, changed by the requests of this run.
    StandinStore m_store;
    // Memories and the memory switches, kept for the run.
    StandinMemoryStore m_memories;
    // The profile and the uploaded files, kept for the run.
    StandinAccountStore m_account;
    // The material log, the studios' jobs and the material library, kept for the run.
    StandinStudioStore m_studio;
    // The conversation exports and their files, kept for the run.
    StandinExportStore m_exports;
    // The music tasks, their tones and covers, kept for the run.
    StandinMusicStore m_music;
    // The slides studio's templates, outlines and decks, kept for the run.
    StandinPptStore m_ppt;
    // Last, so that the server threads stop before the state they use goes.
    std::unique_ptr<test::FakeBackend> m_server;
};

}  // namespace vorlane::standin
