/*
 * Runs an HTTP server on its own thread inside the test process, records incoming requests and
 * answers them with handlers the test registers. Requests pass through one dispatch step, which
 * logs them and picks a handler by exact path, then by prefix, or answers 404. The handler
 * builders shape replies that are fixed, delayed, held at a named gate, streamed or cut short. One
 * mutex guards the log, the handler tables, the gates and the stop flag, and one condition
 * variable wakes both waiting tests and waiting handlers. The destructor raises the stop flag so
 * that blocked handlers give up.
 */
#include "support/FakeBackend.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <stdexcept>

namespace vorlane::test {

namespace {
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Gives the port in host byte order, ready to compare with httplib's numbers. An address of
// another family, such as a Unix socket, gives -1 and so matches no request.
int portOf(const sockaddr_storage& a) {
    if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
    if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
    return -1;
}

// The server's socket of a request: httplib does not hand it to handlers, so it is found among
// the process's descriptors by its two ports (the client's end has them the other way round).
int serverSocketOf(const httplib::Request& req) {
    // Bounds the scan: the descriptor limit is used only when it can be read and is below 65536.
    rlimit limit{};
    const int count = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536
                          ? int(limit.rlim_cur)
                          : 65536;
    // With a client on port 50000 and the server on 8080, the wanted descriptor has local port
    // 8080 and peer port 50000. The listening socket also has local port 8080 but no peer, so
    // getpeername fails and it is skipped. Descriptors that are closed or are not sockets drop out
    // at getsockname.
    for (int fd = 0; fd < count; ++fd) {
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localSize = sizeof local;
        socklen_t peerSize = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0) continue;
        if (portOf(local) != req.local_port) continue;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) continue;
        if (portOf(peer) == req.remote_port) return fd;
    }
    return -1;
}

// Whether the peer of `fd` closes its end within `wait`.
bool peerClosed(int fd, std::chrono::milliseconds wait) {
    pollfd p{fd, short(POLLIN | POLLRDHUP), 0};
    // A timeout (0) and a poll error (negative) both count as not closed.
    if (poll(&p, 1, int(wait.count())) <= 0) return false;
    if ((p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) return true;
    char byte = 0;
    // Readable without a hang-up flag means either unread data or end of stream. Only the latter
    // makes recv return 0, and peeking leaves unread bytes in place.
    return recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}
}  // namespace

// Returns the query still percent-encoded: "/a?x=%20" gives "x=%20". No query and a bare trailing
// "?" both give an empty string.
std::string RecordedRequest::rawQuery() const {
    const auto q = target.find('?');
    return q == std::string::npos ? std::string() : target.substr(q + 1);
}

// Works for any casing of the name because dispatch stores the names in lower case. A missing
// header and an empty one look the same here; headerCount tells them apart.
std::string RecordedRequest::header(const std::string& name) const {
    const auto it = headers.find(lower(name));
    return it == headers.end() ? std::string() : it->second;
}

int RecordedRequest::headerCount(const std::string& name) const {
    return int(headers.count(lower(name)));
}

FakeBackend::FakeBackend(std::string host, int port) : m_host(std::move(host)) {
    // A handler that pauses or waits at a gate occupies its worker thread all that time, so the
    // pool needs room for the held requests plus those to be answered meanwhile.
    m_server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    m_server.set_keep_alive_timeout(2);
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        dispatch(req, res);
    };
    auto withBody = [this](const httplib::Request& req, httplib::Response& res,
                           const httplib::ContentReader& reader) {
        // With a content reader the body arrives only through the callback, and the request is
        // const, so the body is gathered in a copy for dispatch to record.
        httplib::Request copy = req;
        copy.body.clear();
        auto append = [&copy](const char* data, std::size_t n) {
            copy.body.append(data, n);
            return true;
        };
        if (req.is_multipart_form_data()) {
            // Multipart bodies are recorded as their parts' contents; RawHttpServer sees the bytes.
            reader([](const httplib::MultipartFormData&) { return true; }, append);
        } else {
            reader(append);
        }
        dispatch(copy, res);
    };
    m_server.Get(".*", handler);
    m_server.Post(".*", withBody);
    m_server.Put(".*", withBody);
    m_server.Delete(".*", withBody);
    m_server.Patch(".*", withBody);
    m_server.Options(".*", handler);
    // Port 0 lets the system choose a free port, which origin() then reports.
    if (port == 0) {
        m_port = m_server.bind_to_any_port(m_host);
    } else if (m_server
                   .set_socket_options([](socket_t sock) {
                       // Without httplib's SO_REUSEPORT, so a port in use is refused.
                       int yes = 1;
                       setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
                   })
                   .bind_to_port(m_host, port)) {
        m_port = port;
    } else {
        throw std::runtime_error("cannot listen on " + m_host + ":" + std::to_string(port));
    }
    // Binding is already done, so the port is settled before the accept loop moves to its thread.
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // stop() is a no-op until the loop runs, so wait for it.
    while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The order matters: the flag goes up and waiters wake before the server is stopped, because a
// handler still blocked in pause or waitFor would keep its worker busy and the join would hang.
FakeBackend::~FakeBackend() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_cv.notify_all();
    m_server.stop();
    if (m_thread.joinable()) m_thread.join();
}

QString FakeBackend::origin() const {
    return QStringLiteral("http://%1:%2").arg(QString::fromStdString(m_host)).arg(m_port);
}

QString FakeBackend::baseUrl() const { return origin() + QStringLiteral("/api/admin"); }

BackendConfig FakeBackend::config(std::chrono::milliseconds timeout) const {
    BackendConfig c;
    c.apiBaseUrl = baseUrl();
    c.oauthClientId = QStringLiteral("vorlane-client");
    c.requestTimeout = timeout;
    return c;
}

// Registering the same method and path again replaces the earlier handler, also while the server
// is running.
void FakeBackend::on(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(m_mutex);
    m_handlers[{method, path}] = std::move(handler);
}

// Uses the same path prefix as baseUrl(), so "/users" is served at "/api/admin/users". The path
// needs its leading slash.
void FakeBackend::onApi(const std::string& method, const std::string& apiPath, Handler handler) {
    on(method, "/api/admin" + apiPath, std::move(handler));
}

void FakeBackend::onPrefix(const std::string& method, const std::string& prefix, Handler handler) {
    std::lock_guard lock(m_mutex);
    m_prefixHandlers[{method, prefix}] = std::move(handler);
}

// Logs the request before any handler runs, so a test can see a request arrive while its answer is
// still held back. The handler is copied under the lock but called after it is freed: handlers may
// call pause or waitFor, which take the same mutex and would deadlock.
void FakeBackend::dispatch(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest r;
    r.method = req.method;
    r.path = req.path;
    r.target = req.target;
    for (const auto& [name, value] : req.headers) r.headers.emplace(lower(name), value);
    r.body = req.body;
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(std::move(r));
        const auto it = m_handlers.find({req.method, req.path});
        if (it != m_handlers.end()) {
            handler = it->second;
        } else {
            std::size_t longest = 0;
            // The longest matching prefix wins: for "/api/x/7", "/api/x" beats "/api". The check
            // for an unset handler lets an empty prefix, of length 0, match as a last resort.
            for (const auto& [key, h] : m_prefixHandlers) {
                const auto& [method, prefix] = key;
                if (method == req.method && req.path.starts_with(prefix) &&
                    (!handler || prefix.size() > longest)) {
                    handler = h;
                    longest = prefix.size();
                }
            }
        }
    }
    m_cv.notify_all();
    if (handler) {
        handler(req, res);
    } else {
        res.status = 404;
        res.set_content(R"({"msg":"no handler"})", "application/json");
    }
}

std::vector<RecordedRequest> FakeBackend::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

int FakeBackend::requestCount() const {
    std::lock_guard lock(m_mutex);
    return int(m_requests.size());
}

RecordedRequest FakeBackend::lastRequest() const {
    std::lock_guard lock(m_mutex);
    return m_requests.empty() ? RecordedRequest{} : m_requests.back();
}

// Counts all requests since construction, not new ones: after two requests, wait for 3 to catch
// the next. Returns false if the limit passes first.
bool FakeBackend::waitForRequests(int n, std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, limit, [&] { return int(m_requests.size()) >= n; });
}

// Sleeps for the full time and returns true, or returns false as soon as the destructor begins.
// The predicate matters because each request and gate release also wakes this condition variable.
bool FakeBackend::pause(std::chrono::milliseconds d) {
    std::unique_lock lock(m_mutex);
    return !m_cv.wait_for(lock, d, [this] { return m_stopping; });
}

FakeBackend::Handler FakeBackend::json(int status, std::string body) {
    return [status, body](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, "application/json");
    };
}

FakeBackend::Handler FakeBackend::text(int status, std::string body, std::string contentType) {
    return [status, body, contentType](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, contentType.c_str());
    };
}

FakeBackend::Handler FakeBackend::redirect(int status, std::string location) {
    return [status, location](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        if (!location.empty()) res.set_header("Location", location);
        res.set_content("moved", "text/plain");
    };
}

// Sends the chunks one by one, each after its own delay. The backend must outlive the handler,
// which calls its pause.
FakeBackend::Handler FakeBackend::streamed(
    std::vector<std::pair<std::chrono::milliseconds, std::string>> chunks, bool cut, int status,
    std::string contentType) {
    return
        [this, chunks, cut, status, contentType](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            // Created per response, so each request starts at the first chunk; shared, so the
            // position survives from one provider call to the next.
            auto next = std::make_shared<std::size_t>(0);
            res.set_chunked_content_provider(
                contentType, [this, chunks, cut, next](std::size_t, httplib::DataSink& sink) {
                    if (*next >= chunks.size()) {
                        // Returning false ends the response without the closing chunk, so the
                        // client sees a broken body rather than a complete one.
                        if (cut) return false;
                        sink.done();
                        return true;
                    }
                    const auto& [delay, bytes] = chunks[(*next)++];
                    if (delay.count() > 0 && !pause(delay)) return false;
                    // An entry with no bytes is a pure delay; a zero-length chunk would mean the
                    // end of the body in chunked encoding.
                    if (!bytes.empty() && !sink.write(bytes.data(), bytes.size())) return false;
                    return true;
                });
        };
}

FakeBackend::Handler FakeBackend::delayed(std::chrono::milliseconds d, Handler inner) {
    return [this, d, inner](const httplib::Request& req, httplib::Response& res) {
        if (!pause(d)) {
            res.status = 503;
            return;
        }
        inner(req, res);
    };
}

// Sends the first `head` bytes at once and the rest only after `gate` is released. With 10 bytes
// and a head of 4, the first call writes 4, and the second waits, then writes 6. A head of 0 holds
// back the whole body, though not the wait for headers to be prepared.
FakeBackend::Handler FakeBackend::inTwoParts(std::string gate, std::string bytes, std::size_t head,
                                             bool withLength) {
    FakeBackend& server = *this;
    return [&server, gate, bytes, head, withLength](const httplib::Request&,
                                                    httplib::Response& res) {
        res.status = 200;
        auto sent = std::make_shared<std::size_t>(0);
        auto provide = [&server, gate, bytes, head, sent](httplib::DataSink& sink) {
            if (*sent >= bytes.size()) return false;
            if (*sent >= head && !server.waitFor(gate)) return false;
            const std::size_t n = *sent < head ? head : bytes.size() - *sent;
            if (!sink.write(bytes.data() + *sent, n)) return false;
            *sent += n;
            return true;
        };
        if (withLength) {
            res.set_content_provider(bytes.size(), "application/octet-stream",
                                     [provide](std::size_t, std::size_t, httplib::DataSink& sink) {
                                         return provide(sink);
                                     });
        } else {
            res.set_chunked_content_provider(
                "application/octet-stream",
                [provide, sent, bytes](std::size_t, httplib::DataSink& sink) {
                    // A chunked body has no announced length, so its end must be signalled here.
                    if (*sent >= bytes.size()) {
                        sink.done();
                        return true;
                    }
                    return provide(sink);
                });
        }
    };
}

// Holds back the entire answer, status included, until the gate opens; if the server stops first,
// `inner` never runs.
FakeBackend::Handler FakeBackend::held(std::string gate, Handler inner) {
    return [this, gate, inner](const httplib::Request& req, httplib::Response& res) {
        if (!waitFor(gate)) {
            res.status = 503;
            return;
        }
        inner(req, res);
    };
}

// A released gate stays open, so a release that comes before the wait is not lost and later
// waiters pass straight through. False means the server is stopping.
bool FakeBackend::waitFor(const std::string& gate) {
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [&] { return m_stopping || m_released.count(gate) > 0; });
    return !m_stopping;
}

void FakeBackend::release(const std::string& gate) {
    {
        std::lock_guard lock(m_mutex);
        m_released.insert(gate);
    }
    m_cv.notify_all();
}

// Announces more than it sends, so `announcedLength` must exceed the size of `bytes`. With 10
// bytes and 100 announced, the first call writes 10, and the next, at offset 10, returns false and
// breaks off the response.
FakeBackend::Handler FakeBackend::truncated(std::string bytes, std::size_t announcedLength) {
    return [bytes, announcedLength](const httplib::Request&, httplib::Response& res) {
        res.status = 200;
        res.set_content_provider(announcedLength, "application/octet-stream",
                                 [bytes](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset < bytes.size()) {
                                         sink.write(bytes.data() + offset, bytes.size() - offset);
                                         return true;
                                     }
                                     return false;
                                 });
    };
}

// Never answers while the client stays connected, and counts the moment it hangs up, which lets a
// test check that a cancelled request really closes its connection.
FakeBackend::Handler FakeBackend::stalledUntilClosed() {
    return [this](const httplib::Request& req, httplib::Response& res) {
        res.status = 503;
        const int fd = serverSocketOf(req);
        if (fd < 0) return;  // not found: nothing is counted
        while (!peerClosed(fd, std::chrono::milliseconds(20))) {
            // Also slows the loop when unread data makes poll return at once, and leaves it
            // uncounted when the server stops.
            if (!pause(std::chrono::milliseconds(1))) return;
        }
        {
            std::lock_guard lock(m_mutex);
            ++m_clientCloses;
        }
        m_cv.notify_all();
    };
}

int FakeBackend::clientCloses() const {
    std::lock_guard lock(m_mutex);
    return m_clientCloses;
}

}  // namespace vorlane::test
