#pragma once

#include "core/config/BackendConfig.h"

#include <httplib.h>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vorlane::test {

struct RecordedRequest {
    std::string method;
    std::string path;                                 // decoded path
    std::string target;                               // the raw request target, query included
    std::multimap<std::string, std::string> headers;  // names in lower case
    std::string body;

    std::string rawQuery() const;
    // The header's value ("" when missing) and how often it was sent.
    std::string header(const std::string& name) const;
    int headerCount(const std::string& name) const;
};

// A real HTTP server on a loopback address and a free port, run on threads of its own. Tests
// script its answers per method and path and read back every request it received.
class FakeBackend {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // `port` 0 takes a free port; a fixed port that cannot be bound throws std::runtime_error.
    explicit FakeBackend(std::string host = "127.0.0.1", int port = 0);
    ~FakeBackend();
    FakeBackend(const FakeBackend&) = delete;
    FakeBackend& operator=(const FakeBackend&) = delete;

    int port() const { return m_port; }
    const std::string& host() const { return m_host; }
    // "http://127.0.0.1:<port>"
    QString origin() const;
    // The origin followed by "/api/admin".
    QString baseUrl() const;
    // A configuration for this server with a short step limit.
    BackendConfig config(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // Answers `method` on the exact decoded `path` (which includes "/api/admin" where used).
    void on(const std::string& method, const std::string& path, Handler handler);
    // The same below the API path: onApi("GET", "/appUserExtend/info", ...).
    void onApi(const std::string& method, const std::string& apiPath, Handler handler);
    // Answers `method` on every decoded path that starts with `prefix` and has no exact handler;
    // the longest matching prefix wins.
    void onPrefix(const std::string& method, const std::string& prefix, Handler handler);

    std::vector<RecordedRequest> requests() const;
    int requestCount() const;
    RecordedRequest lastRequest() const;
    // Waits (on this thread, without an event loop) until `n` requests have been recorded.
    bool waitForRequests(int n, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    // Sleeps up to `d` on a server thread; returns false at once when the server is stopping.
    bool pause(std::chrono::milliseconds d);

    // Canned answers.
    static Handler json(int status, std::string body);
    static Handler text(int status, std::string body, std::string contentType = "text/plain");
    static Handler redirect(int status, std::string location);
    // Sends the head at once, then each chunk after its delay; with `cut` the connection is
    // dropped after the last chunk instead of ending the body.
    Handler streamed(std::vector<std::pair<std::chrono::milliseconds, std::string>> chunks,
                     bool cut = false, int status = 200,
                     std::string contentType = "text/event-stream");
    // Waits `d` before the head, then answers with `inner`.
    Handler delayed(std::chrono::milliseconds d, Handler inner);
    // Holds each answer until release(gate) was called, then answers with `inner`; requests after
    // the release are answered at once.
    Handler held(std::string gate, Handler inner);
    void release(const std::string& gate);
    // Sends the first `head` bytes of `bytes`, then the rest once release(gate) was called;
    // with the length announced, or chunked without one.
    Handler inTwoParts(std::string gate, std::string bytes, std::size_t head, bool withLength);
    // Waits on a server thread until release(gate); false when the server is stopping.
    bool waitFor(const std::string& gate);
    // Announces `length` bytes, sends `sent` of them and drops the connection.
    static Handler truncated(std::string bytes, std::size_t announcedLength);
    // Never sends a head: holds the request until the client closes its connection (or the
    // server stops), and counts each close it saw in clientCloses().
    Handler stalledUntilClosed();
    int clientCloses() const;

private:
    void dispatch(const httplib::Request& req, httplib::Response& res);

    std::string m_host;
    int m_port = 0;
    httplib::Server m_server;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    std::map<std::pair<std::string, std::string>, Handler> m_handlers;
    std::map<std::pair<std::string, std::string>, Handler> m_prefixHandlers;
    std::vector<RecordedRequest> m_requests;
    std::set<std::string> m_released;
    int m_clientCloses = 0;
    bool m_stopping = false;
};

}  // namespace vorlane::test
