/*
 * Sends the backend's HTTP requests and turns replies into JSON, a download or an open stream,
 * with failures raised as exceptions. A JSON call runs prepare(), send() and finishJson(), which
 * waits in awaitHead(), reads with readBody() and checks throwForStatus() before it hands out
 * data. openBinary() follows redirects itself and leaves the body to its caller; sendStreaming()
 * returns right after send(). Replies are recorded in m_active and m_inFlight by send(), so
 * close() can abort them and awaitHead() can tell a queued request from a slow one. Coroutines
 * here can outlive the client, so they watch it through QPointer.
 */
#include "core/network/ApiClient.h"

#include "core/async/AsyncEvent.h"
#include "core/errors/VorlaneError.h"
#include "core/network/AccessTokenStore.h"
#include "core/network/ReplyWait.h"
#include "core/network/StreamingReply.h"
#include "core/text/Text.h"

#include <QDeadlineTimer>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace vorlane {

using std::chrono::milliseconds;

namespace {

// Redirects followed, not requests sent: openBinary() makes at most six requests and fails on the
// sixth redirect.
constexpr int kMaxRedirects = 5;
// Downloads are read by the caller as they arrive; keep what waits in memory small.
constexpr qint64 kDownloadReadBuffer = 1 << 20;

// True when the reply failed below HTTP (connection, TLS, framing), as opposed to an error that
// only mirrors an HTTP status, which callers check themselves.
bool isTransportError(const QNetworkReply* reply) {
    const auto e = reply->error();
    if (e == QNetworkReply::NoError) return false;
    const int code = int(e);
    // Qt numbers network and proxy errors below 200 and errors that mirror a status from 201 up. A
    // 404 arrives as ContentNotFoundError (203) with a status attribute, so it is no transport
    // error. The two protocol errors named here are failures even when a status had already
    // arrived.
    if (code < 200 || e == QNetworkReply::ProtocolUnknownError ||
        e == QNetworkReply::ProtocolFailure) {
        return true;
    }
    // An error from 200 up with no status attribute means no HTTP answer was read, so there is
    // nothing for a caller to check.
    return !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

[[noreturn]] void throwTransport(QNetworkReply* reply) {
    // Null stands for a reply or client that was destroyed during a wait; callers pass it when
    // their QPointer has gone empty.
    if (reply == nullptr) {
        throw NetworkException(QStringLiteral("The connection was closed."),
                               NetworkException::Reason::Closed);
    }
    const auto e = reply->error();
    const int code = int(e);
    if (code >= 200) throw HttpProtocolException(reply->errorString());
    if (e == QNetworkReply::SslHandshakeFailedError) {
        throw NetworkException(reply->errorString(), NetworkException::Reason::Tls);
    }
    if (e == QNetworkReply::OperationCanceledError) {
        throw NetworkException(reply->errorString(), NetworkException::Reason::Closed);
    }
    throw NetworkException(reply->errorString());
}

// Throws FormatException for text that could end the header line early and start another one. The
// message names the header but leaves out its value, which may hold the bearer token.
void checkHeaderValue(const QString& name, const QString& value) {
    for (QChar c : value) {
        if (c == u'\r' || c == u'\n' || c == QChar(0)) {
            throw FormatException(QStringLiteral("Invalid value for header ") + name);
        }
    }
    if (name.isEmpty()) throw FormatException(QStringLiteral("Empty header name"));
    for (QChar c : name) {
        // Names must be visible ASCII without a colon: this range shuts out controls, the space,
        // DEL and everything beyond ASCII.
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7F || c == u':') {
            throw FormatException(QStringLiteral("Invalid header name ") + name);
        }
    }
}

int defaultPort(const QString& scheme) {
    if (scheme.compare(u"http", Qt::CaseInsensitive) == 0) return 80;
    if (scheme.compare(u"https", Qt::CaseInsensitive) == 0) return 443;
    return -1;
}

// The key of Qt's connection pool for an address.
QString originKey(const QUrl& url) {
    // Scheme and host are lowered and the port is filled in, so an https address without a port
    // and the same host with port 443 give one key. isDispatched() compares these keys to count
    // the requests that compete for connections.
    return url.scheme().toLower() + QStringLiteral("://") + url.host().toLower() + u':' +
           QString::number(url.port(defaultPort(url.scheme())));
}

// Switches off what the client does itself: redirects are followed by openBinary(), which decides
// about the bearer token at each hop; replies belong to the ReplyPtr that send() returns; time
// limits are kept by awaitHead() and readBody().
template <class Manager = QNetworkAccessManager>
QNetworkAccessManager* makeManager(QObject* parent) {
    auto* http = new Manager(parent);
    http->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    http->setAutoDeleteReplies(false);
    http->setTransferTimeout(0);
    return http;
}

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

// Decodes %XX escapes to bytes and reads those as UTF-8, or gives nullopt at the first flaw, so
// the caller can keep the original text. "%C3%A9" becomes the bytes C3 A9 and then "é"; a raw
// non-ASCII character, a bad hex digit or an invalid byte sequence fails.
std::optional<QString> strictPercentDecode(const QString& s) {
    QByteArray bytes;
    bytes.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c > 0x7F) return std::nullopt;
        if (c == u'%') {
            // Both digits must exist: in "ab%4" the sign is at 2 and the size is 4, so 2 + 2 >= 4
            // and decoding fails.
            if (i + 2 >= s.size()) return std::nullopt;
            const int hi = hexValue(s[i + 1]);
            const int lo = hexValue(s[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            bytes.append(char(hi * 16 + lo));
            i += 2;
        } else {
            bytes.append(char(c));
        }
    }
    // Stateless makes a sequence cut off at the end count as an error; otherwise the decoder would
    // hold it back for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString out = decoder(bytes);
    if (decoder.hasError()) return std::nullopt;
    return out;
}

// The decoded body; `rawText` tells a body that is not valid JSON (its text as a JSON string).
boost::json::value decodeText(const QString& text, bool& rawText) {
    rawText = false;
    // An empty or blank body counts as JSON null with rawText false, so an answer without content
    // is not treated as broken JSON.
    if (text::isBlank(text)) return nullptr;
    const QByteArray utf8 = text.toUtf8();
    if (auto parsed =
            json::tryParse(std::string_view(utf8.constData(), std::size_t(utf8.size())))) {
        return std::move(*parsed);
    }
    rawText = true;
    return json::fromQString(text);
}

// For a body that is not valid JSON: the FormatException text when it cannot stand as a plain
// text, because it is an HTML page or claims to be JSON; nullopt for a plain text.
std::optional<QString> notATextReason(const QString& text, const QByteArray& contentType) {
    // Parameters are cut off before comparing: "Application/JSON; charset=utf-8" becomes
    // "application/json".
    const qsizetype semicolon = contentType.indexOf(';');
    const QByteArray media =
        (semicolon < 0 ? contentType : contentType.first(semicolon)).trimmed().toLower();
    qsizetype first = 0;
    while (first < text.size() && text::isBlank(char32_t(text[first].unicode()))) ++first;
    const QStringView start = QStringView(text).mid(first);
    // A page is told by its text: plain texts are often labelled text/html.
    if (start.startsWith(u"<!doctype", Qt::CaseInsensitive) ||
        start.startsWith(u"<html", Qt::CaseInsensitive)) {
        return QStringLiteral("The response is an HTML page.");
    }
    // The label and the first character each suffice: a "{" under text/plain is still broken JSON,
    // while "OK" under text/plain passes as a text.
    if (media == "application/json" || media.endsWith("+json") || start.startsWith(u'{') ||
        start.startsWith(u'[')) {
        return QStringLiteral("The response is not valid JSON.");
    }
    return std::nullopt;
}

}  // namespace

// Lets replies with an HTTP error status pass, since those are judged by throwForStatus(); a null
// reply counts as closed.
void throwIfTransportFailed(QNetworkReply* reply) {
    if (reply == nullptr || isTransportError(reply)) throwTransport(reply);
}

// Gives 0 for a null reply and for one without a status, which awaitHead() takes as "no answer
// arrived".
int httpStatus(const QNetworkReply* reply) {
    return reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

// Each manager has its own connection pool, so running downloads and event streams take no
// connections from the JSON calls. All three are children of the client and go with it.
ApiClient::ApiClient(BackendConfig config, AccessTokenStore* tokenStore, QObject* parent)
    : QObject(parent),
      m_config(std::move(config)),
      m_tokenStore(tokenStore),
      m_http(makeManager(this)),
      m_downloadHttp(makeManager(this)),
      m_streamHttp(makeManager<StreamingAccessManager>(this)),
      m_released(AsyncEvent::create()) {}

// Closing here, while the members still exist, matters because abort() emits finished and the
// connected release() works on m_inFlight and m_released.
ApiClient::~ApiClient() { close(); }

void ApiClient::close() {
    // Set before the aborts: a coroutine that resumes because of one and tries to send again is
    // stopped by ensureOpen().
    m_closed = true;
    // The loop runs over a copy, since an abort can lead to a reply being destroyed, and its
    // destroyed handler removes it from m_active.
    const auto active = m_active;
    for (QNetworkReply* reply : active) {
        if (reply->isRunning()) reply->abort();
    }
    m_http->clearConnectionCache();
    m_downloadHttp->clearConnectionCache();
    m_streamHttp->clearConnectionCache();
}

void ApiClient::ensureOpen() const {
    if (m_closed) throw StateException(QStringLiteral("The backend client has been closed."));
}

QNetworkRequest ApiClient::prepare(const QUrl& url, bool includeBearer,
                                   const HeaderList& extra) const {
    // Later settings replace earlier ones of the same name, names compared without case.
    HeaderList headers;
    auto set = [&headers](const QString& name, const QString& value) {
        checkHeaderValue(name, value);
        for (auto& h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
                h.second = value;
                return;
            }
        }
        headers.emplace_back(name, value);
    };
    set(QStringLiteral("accept"), QStringLiteral("application/json"));
    if (includeBearer && m_tokenStore && m_tokenStore->token()) {
        set(QStringLiteral("authorization"), QStringLiteral("Bearer ") + *m_tokenStore->token());
    }
    for (const auto& [name, value] : extra) set(name, value);

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // Manual makes Qt neither attach stored cookies nor keep those of the answer; with the cache
    // also bypassed, a request depends only on what is set here.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    for (const auto& [name, value] : headers) request.setRawHeader(name.toUtf8(), value.toUtf8());
    return request;
}

// Starts the request and returns at once; the ReplyPtr owns the reply. Throws StateException after
// close() and NetworkException for a scheme other than http or https. Callers still have to wait
// for the head and check the status.
ReplyPtr ApiClient::send(const QByteArray& method, const QNetworkRequest& request,
                         const QByteArray& body, Lane lane) {
    ensureOpen();
    const QString scheme = request.url().scheme().toLower();
    // QNetworkAccessManager also opens other schemes, such as file: and data:, and a download
    // address or redirect target could name one; here they end as an error.
    if (scheme != u"http" && scheme != u"https") {
        throw NetworkException(QStringLiteral("Unsupported URL scheme: ") + request.url().scheme());
    }
    QNetworkAccessManager* http = lane == Lane::Download ? m_downloadHttp
                                  : lane == Lane::Stream ? m_streamHttp
                                                         : m_http;
    QNetworkReply* reply = method == "GET" && body.isEmpty()
                               ? http->get(request)
                               : http->sendCustomRequest(request, method, body);
    ReplyWait::track(reply);
    m_active.insert(reply);
    // Appended in send order, which isDispatched() relies on to count the requests ahead of this
    // one.
    m_inFlight.push_back({reply, lane, originKey(request.url())});
    // A finished reply gives up its place in m_inFlight but stays in m_active until it is
    // destroyed. The destroyed handler covers replies dropped before they finished, such as a
    // redirect's; there the pointer serves only as a key and is not followed.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { release(reply); });
    connect(reply, &QObject::destroyed, this, [this, reply] {
        m_active.remove(reply);
        release(reply);
    });
    return ReplyPtr(reply);
}

void ApiClient::release(const QNetworkReply* reply) {
    const auto it = std::find_if(m_inFlight.begin(), m_inFlight.end(),
                                 [reply](const InFlight& f) { return f.reply == reply; });
    // Both finished and destroyed lead here, so the second call for a reply finds nothing and
    // wakes nobody.
    if (it == m_inFlight.end()) return;
    m_inFlight.erase(it);
    // The fresh event is in place before the old one is set, so a waiter that wakes and is still
    // queued waits on the new event. Setting first could leave it looking at an event that has
    // already fired.
    std::exchange(m_released, AsyncEvent::create())->set();
}

// Tells whether the time limit for a request may begin. Qt does not report that it holds a request
// back, so this estimates it from the number of earlier unfinished requests with the same lane and
// origin.
bool ApiClient::isDispatched(const QNetworkReply* reply) const {
    const auto it = std::find_if(m_inFlight.begin(), m_inFlight.end(),
                                 [reply](const InFlight& f) { return f.reply == reply; });
    // An event stream has a connection of its own at once.
    if (it == m_inFlight.end() || it->lane == Lane::Stream || ReplyWait::hasStarted(reply)) {
        return true;
    }
    const auto ahead = std::count_if(m_inFlight.begin(), it, [&it](const InFlight& f) {
        return f.lane == it->lane && f.origin == it->origin;
    });
    // The request counts as dispatched while fewer than kConnectionsPerHost stand ahead of it.
    // With exactly that many ahead it waits, until one of them is released and the count drops.
    return ahead < kConnectionsPerHost;
}

// Returns once the reply has an HTTP status, whatever that status is, and throws otherwise.
// Starting and the head each get the full requestTimeout: with 30 s, a request that starts after
// 20 s still has 30 s for its head.
QCoro::Task<> ApiClient::awaitHead(QNetworkReply* reply) {
    QPointer<QNetworkReply> guard(reply);
    QPointer<ApiClient> self(this);
    // Copied before the first wait, because the client may be gone when the coroutine resumes.
    const milliseconds limit = m_config.requestTimeout;
    // No limit while Qt holds the request back for a free connection.
    while (guard && !isDispatched(guard.data())) {
        // A copy of the pointer keeps this event alive through the wait, although release()
        // replaces m_released before setting it.
        const std::shared_ptr<AsyncEvent> released = m_released;
        co_await released->wait();
        // The loop condition calls a member function, so the client has to be checked before the
        // next round.
        if (!self) throwTransport(nullptr);
    }
    if (!co_await ReplyWait(reply, ReplyWait::Until::Started, limit)) {
        if (guard) guard->abort();
        throw TimeoutException(QStringLiteral("Opening the connection timed out."));
    }
    if (!guard) throwTransport(nullptr);
    if (!co_await ReplyWait(guard.data(), ReplyWait::Until::Head, limit)) {
        if (guard) guard->abort();
        throw TimeoutException(QStringLiteral("The response did not arrive in time."));
    }
    if (!guard) throwTransport(nullptr);
    // The wait for the head can also end because the reply failed; status 0 tells that case, and
    // the reply's own error becomes the exception.
    if (httpStatus(guard) == 0) throwTransport(guard.data());
}

// Collects the body until the reply has finished and its buffer is empty. `limit` covers the whole
// body, not each chunk, and `maxBytes` bounds what is kept; nullopt lifts either one. An HTTP
// error status does not make this fail.
QCoro::Task<QByteArray> ApiClient::readBody(QNetworkReply* reply, std::optional<milliseconds> limit,
                                            std::optional<qint64> maxBytes) {
    QPointer<QNetworkReply> guard(reply);
    QDeadlineTimer deadline =
        limit ? QDeadlineTimer(*limit) : QDeadlineTimer(QDeadlineTimer::Forever);
    QByteArray body;
    for (;;) {
        if (!guard) throwTransport(nullptr);
        if (maxBytes) {
            // One byte past the limit tells a body that is too large. Only what has arrived is
            // asked for: read(n) sets aside n bytes first.
            const qint64 room = std::max<qint64>(0, *maxBytes + 1 - body.size());
            body += guard->read(std::min(room, guard->bytesAvailable()));
            if (body.size() > *maxBytes) {
                guard->abort();
                throw FormatException(QStringLiteral("The response is too large."));
            }
        } else {
            body += guard->readAll();
        }
        // Finished alone is not enough: a capped read can leave bytes in the buffer, and they need
        // another round.
        if (guard->isFinished() && guard->bytesAvailable() == 0) break;
        std::optional<milliseconds> remaining;
        // The deadline's rest is cut at 0 so a late round never passes on a negative time. With a
        // limit of 30 s and 12 s used, the next wait gets 18 s.
        if (limit) remaining = milliseconds(std::max<qint64>(0, deadline.remainingTime()));
        if (!co_await ReplyWait(guard.data(), ReplyWait::Until::DataOrFinished, remaining)) {
            if (guard) guard->abort();
            throw TimeoutException(QStringLiteral("Reading the response timed out."));
        }
    }
    // A connection that breaks in the middle also ends as finished, so the error is checked before
    // a partial body could pass as a whole one.
    throwIfTransportFailed(guard.data());
    co_return body;
}

QCoro::Task<boost::json::value> ApiClient::readErrorBody(QNetworkReply* reply,
                                                         std::optional<milliseconds> limit) {
    QByteArray bytes;
    try {
        bytes = co_await readBody(reply, limit, kMaxErrorBody);
    } catch (const FormatException&) {
        // Too large for a message: the status alone speaks.
        co_return boost::json::value();
    }
    co_return decodeBody(decodeUtf8(bytes));
}

QString ApiClient::decodeUtf8(const QByteArray& bytes) {
    // Stateless: a body that ends inside a character is an error, not a dropped tail.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom |
                                                     QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        throw FormatException(QStringLiteral("The response is not valid UTF-8."));
    }
    return text;
}

// Drops the rawText mark, which an error body does not need: text that is not JSON becomes a JSON
// string, and throwForStatus() takes messages only from an object.
boost::json::value ApiClient::decodeBody(const QString& text) {
    bool rawText = false;
    return decodeText(text, rawText);
}

// Returns for 200 to 299 and throws ApiException for everything else. The body is taken by value
// because the coroutine needs it after waiting for clear(), and no member is used after that wait.
QCoro::Task<> ApiClient::throwForStatus(int status, boost::json::value body,
                                        bool invalidateSession) {
    if (status >= 200 && status <= 299) co_return;
    // Both statuses end the session. The token is dropped before the exception goes out, so
    // whoever catches it already finds the store signed out. openBinary() passes false for other
    // hosts, whose 401 says nothing about this session.
    if (invalidateSession && (status == 401 || status == 424) && m_tokenStore) {
        co_await m_tokenStore->clear();
    }
    // Only an envelope speaks for the backend: a proxy's error page or any other text is not a
    // message for the user, so the pipeline's own text with the status does.
    QString message = QStringLiteral("Backend request failed (HTTP %1)").arg(status);
    // "msg" wins over "message"; with neither, or with a body that is no object, the text with the
    // status stays.
    if (const auto* object = body.if_object()) {
        if (const auto* msg = json::member(*object, "msg")) {
            message = json::text(*msg);
        } else if (const auto* alt = json::member(*object, "message")) {
            message = json::text(*alt);
        }
    }
    throw ApiException(message, status);
}

// Takes over the reply and keeps it alive until the body is decoded. Plain text comes back as a
// JSON string and an empty body as null.
QCoro::Task<boost::json::value> ApiClient::finishJson(ReplyPtr reply,
                                                      std::optional<milliseconds> bodyLimit) {
    QPointer<ApiClient> self(this);
    co_await awaitHead(reply.get());
    const int status = httpStatus(reply.get());
    const QByteArray contentType = reply->rawHeader("content-type");
    const QByteArray bytes = co_await readBody(reply.get(), bodyLimit, kMaxJsonBody);
    const QString text = decodeUtf8(bytes);
    bool rawText = false;
    const boost::json::value body = decodeText(text, rawText);
    // throwForStatus() reads m_tokenStore, so the client must still exist here.
    if (!self) throwTransport(nullptr);
    // The status is judged before the form of the text: an HTML page sent with 502 is reported as
    // an ApiException with 502, not as a FormatException.
    co_await throwForStatus(status, body);
    // A broken JSON text or an HTML page is no operation's data, not even a text.
    if (rawText) {
        if (const auto reason = notATextReason(text, contentType)) throw FormatException(*reason);
    }
    co_return body;
}

// Arguments are taken by value so they live in the coroutine's frame across its waits. Errors from
// building or sending the request are likewise thrown when the task is awaited.
QCoro::Task<boost::json::value> ApiClient::requestJson(QString method, QString path,
                                                       boost::json::value body, HeaderList headers,
                                                       QueryMap query) {
    const QUrl url = m_config.resolve(path, query);
    QNetworkRequest request = prepare(url, true, headers);
    QByteArray payload;
    // A null body means no payload and no content type, so a JSON null cannot be sent this way.
    // For other bodies the content type set here replaces one given in `headers`.
    if (!body.is_null()) {
        request.setRawHeader("content-type", "application/json; charset=utf-8");
        payload = QByteArray::fromStdString(json::encode(body));
    }
    ReplyPtr reply = send(method.toUtf8(), request, payload);
    co_return co_await finishJson(std::move(reply), m_config.requestTimeout);
}

// Like the other verbs below, this is no coroutine itself: it moves its arguments into
// requestJson() and hands on that task.
QCoro::Task<boost::json::value> ApiClient::getJson(QString path, QueryMap query) {
    return requestJson(QStringLiteral("GET"), std::move(path), nullptr, {}, std::move(query));
}

QCoro::Task<boost::json::value> ApiClient::postJson(QString path, boost::json::value body,
                                                    QueryMap query) {
    return requestJson(QStringLiteral("POST"), std::move(path), std::move(body), {},
                       std::move(query));
}

QCoro::Task<boost::json::value> ApiClient::putJson(QString path, boost::json::value body,
                                                   QueryMap query) {
    return requestJson(QStringLiteral("PUT"), std::move(path), std::move(body), {},
                       std::move(query));
}

QCoro::Task<boost::json::value> ApiClient::deleteJson(QString path, boost::json::value body) {
    return requestJson(QStringLiteral("DELETE"), std::move(path), std::move(body));
}

QCoro::Task<boost::json::value> ApiClient::postForm(QueryMap form, HeaderList headers) {
    // Sent without the stored bearer token; an authorization header, if needed, has to come in
    // `headers`.
    const QUrl url = m_config.resolve(QStringLiteral("/oauth2/token"));
    QNetworkRequest request = prepare(url, false, headers);
    request.setRawHeader("content-type", "application/x-www-form-urlencoded; charset=utf-8");
    ReplyPtr reply = send("POST", request, BackendConfig::encodeForm(form));
    co_return co_await finishJson(std::move(reply), m_config.requestTimeout);
}

// Makes a name fit inside the quoted filename of a multipart header: a quote would end the value
// and a line break the header. `a"b.txt` becomes `a_b.txt`.
QString ApiClient::safeFileName(const QString& name) {
    QString out = name;
    for (QChar& c : out) {
        if (c == u'\r' || c == u'\n' || c == u'"') c = u'_';
    }
    return out;
}

QCoro::Task<boost::json::value> ApiClient::postMultipartFile(QString path, QByteArray bytes,
                                                             QString fileName, QueryMap query) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const QByteArray boundary = "----tarsivorlane-" + QByteArray::number(qint64(micros));
    const QUrl url = m_config.resolve(path, query);
    QNetworkRequest request = prepare(url, true, {});
    request.setRawHeader("content-type", "multipart/form-data; boundary=" + boundary);

    // The line breaks are part of the format: an empty line ends the part's headers, and the break
    // before the closing boundary belongs to the boundary, so the file's bytes stay unchanged. The
    // extra 256 bytes reserved are for this framing.
    QByteArray body;
    body.reserve(bytes.size() + 256);
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" +
            safeFileName(fileName).toUtf8() + "\"\r\n";
    body += "Content-Type: application/octet-stream\r\n\r\n";
    body += bytes;
    // The body holds the file now; the caller's bytes are not kept through the upload.
    bytes = QByteArray();
    body += "\r\n--" + boundary + "--\r\n";

    ReplyPtr reply = send("POST", request, body);
    // Reading the answer's body has no time limit here; the limits in awaitHead() still apply.
    co_return co_await finishJson(std::move(reply), std::nullopt);
}

// Prefers the extended form, which can carry non-ASCII names: `filename="a.txt";
// filename*=UTF-8''%C3%A9.txt` gives "é.txt". The plain pattern cannot match `filename*=`, since
// it allows only spaces before the equals sign.
std::optional<QString> ApiClient::contentDispositionFileName(const QString& header) {
    if (text::isBlank(header)) return std::nullopt;
    static const QRegularExpression kExtended(
        QStringLiteral("filename\\*\\s*=\\s*(?:UTF-8'')?([^;]+)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression kPlain(
        QStringLiteral("filename\\s*=\\s*\"?([^\";]+)\"?"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    if (const auto m = kExtended.match(header); m.hasMatch()) {
        QString value = text::trim(m.captured(1));
        if (value.startsWith(u'"')) value.remove(0, 1);
        if (value.endsWith(u'"')) value.chop(1);
        // A value that does not decode is kept as it came: in "100%.txt" the "." is no hex digit,
        // so the name stays "100%.txt".
        if (auto decoded = strictPercentDecode(value)) return *decoded;
        return value;
    }
    if (const auto m = kPlain.match(header); m.hasMatch()) return text::trim(m.captured(1));
    return std::nullopt;
}

// Decides whether an address may receive the bearer token and whether its 401 counts. Scheme, host
// and effective port must all match; the path does not matter. The same host over http instead of
// https is another origin.
bool ApiClient::isBackendOrigin(const QUrl& address) const {
    const QUrl base(text::trim(m_config.apiBaseUrl), QUrl::TolerantMode);
    // Without a usable base address nothing counts as the backend, so downloads go out without the
    // token.
    if (!base.isValid() || base.scheme().isEmpty()) return false;
    return base.scheme().compare(address.scheme(), Qt::CaseInsensitive) == 0 &&
           base.host().compare(address.host(), Qt::CaseInsensitive) == 0 &&
           base.port(defaultPort(base.scheme())) == address.port(defaultPort(address.scheme()));
}

// Returns before any answer has arrived, so waiting for the head, checking the status and reading
// are left to the caller. Errors are thrown directly, since this is no coroutine.
ReplyPtr ApiClient::sendStreaming(const QString& path, const QueryMap& query,
                                  const HeaderList& extraHeaders) {
    const QUrl url = m_config.resolve(path, query);
    return send("GET", prepare(url, true, extraHeaders), {}, Lane::Stream);
}

// Returns once a 2xx head is in; the body is still unread and the caller reads it from the reply.
// The address in the result is the one after all redirects.
QCoro::Task<ApiBinaryResponse> ApiClient::openBinary(QString url) {
    QUrl current;
    try {
        current = QUrl(m_config.resolveMediaUrl(url), QUrl::TolerantMode);
    } catch (const FormatException&) {
        // An address that cannot be resolved becomes an empty one, so the check below reports it
        // with the same message as other invalid input.
        current = QUrl();
    }
    if (!current.isValid() || current.scheme().isEmpty() || current.host().isEmpty()) {
        throw FormatException(QStringLiteral("Invalid download URL: ") + url);
    }

    QPointer<ApiClient> self(this);
    for (int redirects = 0;; ++redirects) {
        if (!self) throwTransport(nullptr);
        // Decided anew for each hop: a redirect from the backend to another host goes on without
        // the token, and one that leads back gets it again.
        const bool backend = isBackendOrigin(current);
        // Asking for "identity" keeps the bytes as stored, and setting the header by hand also
        // turns off Qt's automatic decompression.
        QNetworkRequest request =
            prepare(current, backend,
                    {{QStringLiteral("Accept"), QStringLiteral("*/*")},
                     {QStringLiteral("Accept-Encoding"), QStringLiteral("identity")}});
        ReplyPtr reply = send("GET", request, {}, Lane::Download);
        // With the buffer capped at 1 MiB, Qt stops reading from the connection until the caller
        // takes data, so a large file does not pile up in memory.
        reply->setReadBufferSize(kDownloadReadBuffer);
        co_await awaitHead(reply.get());
        const int status = httpStatus(reply.get());

        if (status >= 200 && status <= 299) {
            const auto disposition = QString::fromUtf8(reply->rawHeader("content-disposition"));
            co_return ApiBinaryResponse{current, std::move(reply),
                                        contentDispositionFileName(disposition)};
        }
        if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
            // Qt's HTTP client keeps only the last of repeated "location" headers, so a
            // response with several cannot be told apart here.
            const QString location = QString::fromUtf8(reply->rawHeader("location"));
            // The location is all a redirect is read for: its body is abandoned unread.
            reply.reset();
            if (text::isBlank(location)) {
                throw HttpProtocolException(
                    QStringLiteral("Download redirect did not include a location."));
            }
            // `redirects` counts those already followed: values 0 to 4 go on, and 5 throws.
            if (redirects >= kMaxRedirects) {
                throw HttpProtocolException(QStringLiteral("Too many download redirects."));
            }
            // A relative location is resolved against the address that sent it, so "/b" stays on
            // the current host. The next send() checks the scheme of the result.
            current = current.resolved(QUrl(text::trim(location), QUrl::TolerantMode));
            continue;
        }
        // Only the backend's own answer is read as its envelope; another host's body is not
        // read at all.
        boost::json::value body = nullptr;
        if (backend) body = co_await readErrorBody(reply.get(), m_config.requestTimeout);
        reply.reset();
        // throwForStatus() is a member that may need m_tokenStore, and the client can vanish while
        // the error body is read.
        if (!self) throwTransport(nullptr);
        co_await throwForStatus(status, std::move(body), backend);
        // A 2xx was handled above; throwForStatus always raises here.
        throw ApiException(QStringLiteral("Backend request failed (HTTP %1)").arg(status), status);
    }
}

}  // namespace vorlane
