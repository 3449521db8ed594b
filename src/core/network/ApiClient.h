#pragma once

#include "core/config/BackendConfig.h"
#include "core/json/Json.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <qcoro/qcorotask.h>
#include <boost/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vorlane {

class AccessTokenStore;
class AsyncEvent;

// Owns a reply and deletes it on the event loop; tolerates the reply's manager deleting it first.
class ReplyPtr {
public:
    ReplyPtr() = default;
    explicit ReplyPtr(QNetworkReply* reply) : m_reply(reply) {}
    ReplyPtr(ReplyPtr&& other) noexcept : m_reply(other.m_reply) { other.m_reply = nullptr; }
    ReplyPtr& operator=(ReplyPtr&& other) noexcept {
        if (this != &other) {
            reset();
            m_reply = other.m_reply;
            other.m_reply = nullptr;
        }
        return *this;
    }
    ReplyPtr(const ReplyPtr&) = delete;
    ReplyPtr& operator=(const ReplyPtr&) = delete;
    ~ReplyPtr() { reset(); }

    QNetworkReply* get() const { return m_reply.data(); }
    QNetworkReply* operator->() const { return m_reply.data(); }
    explicit operator bool() const { return !m_reply.isNull(); }
    // Aborts the transfer (if still running) and deletes the reply later.
    void reset() {
        if (m_reply) {
            if (m_reply->isRunning()) m_reply->abort();
            m_reply->deleteLater();
        }
        m_reply = nullptr;
    }

private:
    QPointer<QNetworkReply> m_reply;
};

// The open answer of a download: status 2xx, head read, body unread.
struct ApiBinaryResponse {
    QUrl uri;
    ReplyPtr response;
    std::optional<QString> fileName;
};

using HeaderList = std::vector<std::pair<QString, QString>>;

// The one HTTP layer of the program: resolves addresses, adds the bearer token, bounds each
// network step, decodes answers and turns a status outside 200..299 into ApiException (clearing
// the token on 401 and 424).
//
// A decoded body is a JSON value; "nothing" (an empty or blank body) is JSON null, and a body that
// is not valid JSON is its raw text as a JSON string. A successful answer that is not valid JSON
// but claims to be (a JSON content type, or "{" or "[" first after blanks) or is an HTML page
// ("<!DOCTYPE" or "<html" first after blanks, in any case) fails with a FormatException instead
// of becoming a text; a refused answer gives its message only from a JSON object.
class ApiClient : public QObject {
    Q_OBJECT
public:
    ApiClient(BackendConfig config, AccessTokenStore* tokenStore, QObject* parent = nullptr);
    ~ApiClient() override;

    const BackendConfig& config() const { return m_config; }
    AccessTokenStore* tokenStore() const { return m_tokenStore; }

    // `body` null means no body.
    QCoro::Task<boost::json::value> requestJson(QString method, QString path,
                                                boost::json::value body = nullptr,
                                                HeaderList headers = {}, QueryMap query = {});
    QCoro::Task<boost::json::value> getJson(QString path, QueryMap query = {});
    QCoro::Task<boost::json::value> postJson(QString path, boost::json::value body = nullptr,
                                             QueryMap query = {});
    QCoro::Task<boost::json::value> putJson(QString path, boost::json::value body = nullptr,
                                            QueryMap query = {});
    // A DELETE never carries a query.
    QCoro::Task<boost::json::value> deleteJson(QString path, boost::json::value body = nullptr);

    // The form-encoded POST to "/oauth2/token", without the bearer.
    QCoro::Task<boost::json::value> postForm(QueryMap form, HeaderList headers = {});

    // Uploads `bytes` as the multipart part "file".
    QCoro::Task<boost::json::value> postMultipartFile(QString path, QByteArray bytes,
                                                      QString fileName, QueryMap query = {});

    // Opens a download of a backend file or any web address, following up to five redirects by
    // hand; the bearer goes only to the backend's own origin.
    QCoro::Task<ApiBinaryResponse> openBinary(QString url);

    // Sends a GET on a REST path with the bearer and returns the reply at once, body unread; the
    // caller awaits its head with awaitHead(). For streamed answers: each has a connection of its
    // own (StreamingReply), so it never waits behind ordinary requests or downloads nor holds
    // the connections that those need, and a body that the connection cuts short always fails.
    ReplyPtr sendStreaming(const QString& path, const QueryMap& query,
                           const HeaderList& extraHeaders);
    // Waits until the request is under way and then for its head, each step bounded. The opening
    // limit starts once the request leaves the queue of its host: a request behind
    // kConnectionsPerHost others in flight to the same host waits for one of them to finish.
    QCoro::Task<> awaitHead(QNetworkReply* reply);

    // Qt's HTTP/1.1 connections per host and network manager; later requests wait in its queue.
    static constexpr int kConnectionsPerHost = 6;

    // Cuts every connection; requests in flight fail and no new request can be opened.
    void close();
    bool isClosed() const { return m_closed; }

    // Helpers shared with the stream readers.
    static boost::json::value decodeBody(const QString& text);
    // Strict UTF-8; FormatException for invalid bytes.
    static QString decodeUtf8(const QByteArray& bytes);
    // Raises ApiException for a status outside 200..299, clearing the token first on 401/424
    // when `invalidateSession` is true. Its message is the `msg` (else `message`) of a JSON
    // object body, else "Backend request failed (HTTP <status>)": an error page or text is never
    // the message.
    QCoro::Task<> throwForStatus(int status, boost::json::value body,
                                 bool invalidateSession = true);
    // Reads the rest of a body (without a time limit when `limit` is absent, without a size
    // limit when `maxBytes` is absent) and fails on transport errors; a body of more than
    // `maxBytes` is abandoned with a FormatException.
    QCoro::Task<QByteArray> readBody(QNetworkReply* reply,
                                     std::optional<std::chrono::milliseconds> limit,
                                     std::optional<qint64> maxBytes = std::nullopt);
    // Reads the body of a refused request, at most kMaxErrorBody bytes within `limit`, and decodes
    // it; a longer body is abandoned and counts as nothing.
    QCoro::Task<boost::json::value> readErrorBody(QNetworkReply* reply,
                                                  std::optional<std::chrono::milliseconds> limit);

    // The largest JSON answer read whole, and the largest error body read for its message.
    static constexpr qint64 kMaxJsonBody = qint64(64) << 20;
    static constexpr qint64 kMaxErrorBody = qint64(64) << 10;

    static QString safeFileName(const QString& name);
    static std::optional<QString> contentDispositionFileName(const QString& header);
    bool isBackendOrigin(const QUrl& address) const;

private:
    // Ordinary requests, downloads (files and pictures) and event streams use separate managers,
    // so that none of them waits for a connection that another kind holds.
    enum class Lane { Ordinary, Download, Stream };
    struct InFlight {
        QNetworkReply* reply;
        Lane lane;
        QString origin;
    };

    QNetworkRequest prepare(const QUrl& url, bool includeBearer, const HeaderList& headers) const;
    ReplyPtr send(const QByteArray& method, const QNetworkRequest& request, const QByteArray& body,
                  Lane lane = Lane::Ordinary);
    // Whether the reply has left Qt's queue: it has started, or fewer than kConnectionsPerHost
    // earlier replies of its lane and origin are still in flight.
    bool isDispatched(const QNetworkReply* reply) const;
    void release(const QNetworkReply* reply);
    QCoro::Task<boost::json::value> finishJson(ReplyPtr reply,
                                               std::optional<std::chrono::milliseconds> bodyLimit);
    void ensureOpen() const;

    BackendConfig m_config;
    AccessTokenStore* m_tokenStore;
    QNetworkAccessManager* m_http;
    QNetworkAccessManager* m_downloadHttp;
    QNetworkAccessManager* m_streamHttp;
    QSet<QNetworkReply*> m_active;
    std::vector<InFlight> m_inFlight;        // unfinished replies in the order they were sent
    std::shared_ptr<AsyncEvent> m_released;  // set when a reply leaves m_inFlight
    bool m_closed = false;
};

// HTTP status of a reply whose head has arrived, 0 before.
int httpStatus(const QNetworkReply* reply);

// Raises the error of a reply that failed below HTTP (connection, TLS, framing, closed); an
// error that only mirrors an HTTP status is left to the status check.
void throwIfTransportFailed(QNetworkReply* reply);

}  // namespace vorlane
