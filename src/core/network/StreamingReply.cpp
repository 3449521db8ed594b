/*
 * Sends one GET over its own socket and parses the answer as it arrives, so that a body cut short
 * is told from a complete one. The constructor connects, and sendRequest writes the head once the
 * socket is ready. onReadyRead and onClosed fill m_in; parseHead, then parseBody, consume it and
 * move body bytes to m_body, which readData serves. fail and finish are the two ways to end: both
 * close the socket and mark the reply finished, so the handlers test isFinished() after steps or
 * signals that may have ended it. StreamingAccessManager creates these replies.
 */
#include "core/network/StreamingReply.h"

#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <cstring>
#include <optional>

namespace vorlane {

namespace {

// Folds the three TLS errors into SslHandshakeFailedError and the six proxy errors into
// UnknownProxyError, so the finer cause survives only in the error text.
QNetworkReply::NetworkError errorOf(QAbstractSocket::SocketError e) {
    switch (e) {
        case QAbstractSocket::ConnectionRefusedError:
            return QNetworkReply::ConnectionRefusedError;
        case QAbstractSocket::RemoteHostClosedError:
            return QNetworkReply::RemoteHostClosedError;
        case QAbstractSocket::HostNotFoundError:
            return QNetworkReply::HostNotFoundError;
        case QAbstractSocket::SocketTimeoutError:
            return QNetworkReply::TimeoutError;
        case QAbstractSocket::SslHandshakeFailedError:
        case QAbstractSocket::SslInternalError:
        case QAbstractSocket::SslInvalidUserDataError:
            return QNetworkReply::SslHandshakeFailedError;
        case QAbstractSocket::ProxyConnectionRefusedError:
        case QAbstractSocket::ProxyConnectionClosedError:
        case QAbstractSocket::ProxyConnectionTimeoutError:
        case QAbstractSocket::ProxyNotFoundError:
        case QAbstractSocket::ProxyProtocolError:
        case QAbstractSocket::ProxyAuthenticationRequiredError:
            return QNetworkReply::UnknownProxyError;
        default:
            return QNetworkReply::UnknownNetworkError;
    }
}

// The value of a hexadecimal chunk size, -1 when it is not one.
qint64 chunkSize(QByteArray line) {
    // An extension is dropped: "1A;x=1" becomes "1A", which gives 1 * 16 + 10 = 26.
    const qsizetype ext = line.indexOf(';');
    if (ext >= 0) line.truncate(ext);
    line = line.trimmed();
    // Fifteen hexadecimal digits stay below 2^60, so the sum cannot overflow a qint64. A longer
    // size is refused even when it only has leading zeros.
    if (line.isEmpty() || line.size() > 15) return -1;
    qint64 n = 0;
    for (const char c : std::as_const(line)) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) return -1;
        n = n * 16 + d;
    }
    return n;
}

const QString kCut = QStringLiteral("The connection closed before the end of the answer.");

}  // namespace

StreamingReply::StreamingReply(const QNetworkRequest& request, QObject* parent)
    : QNetworkReply(parent) {
    setRequest(request);
    setUrl(request.url());
    setOperation(QNetworkAccessManager::GetOperation);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);

    const QUrl url = request.url();
    const bool tls = url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
    if (tls) {
        auto* ssl = new QSslSocket(this);
        ssl->setSslConfiguration(request.sslConfiguration());
        // Over TLS the request waits for the end of the handshake; connected() would come before
        // it.
        connect(ssl, &QSslSocket::encrypted, this, [this] {
            Q_EMIT encrypted();
            sendRequest();
        });
        m_socket = ssl;
    } else {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QAbstractSocket::connected, this, &StreamingReply::sendRequest);
    }
    connect(m_socket, &QIODevice::readyRead, this, &StreamingReply::onReadyRead);
    connect(m_socket, &QAbstractSocket::disconnected, this, &StreamingReply::onClosed);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &StreamingReply::onSocketError);
    connect(m_socket, &QIODevice::bytesWritten, this, [this] {
        // One head may be written in several pieces, each with its own signal. requestSent goes
        // out once, when nothing is left to write.
        if (m_sent || m_socket->bytesToWrite() > 0) return;
        m_sent = true;
        Q_EMIT requestSent();
    });
    const quint16 port = quint16(url.port(tls ? 443 : 80));
    if (tls) {
        static_cast<QSslSocket*>(m_socket)->connectToHostEncrypted(url.host(), port);
    } else {
        m_socket->connectToHost(url.host(), port);
    }
}

StreamingReply::~StreamingReply() { closeSocket(); }

void StreamingReply::sendRequest() {
    const QUrl url = request().url();
    QByteArray target =
        url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty()) target = "/";
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    // A colon in the host means an IPv6 literal, and brackets keep it apart from the port: ::1
    // with port 8080 gives "[::1]:8080".
    if (host.contains(':')) host = '[' + host + ']';
    if (url.port() >= 0) host += ':' + QByteArray::number(url.port());
    QByteArray head = "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    bool encoding = false;
    for (const QByteArray& name : request().rawHeaderList()) {
        const QByteArray lower = name.toLower();
        // Host and Connection are written here, so the caller's own would double them, and this
        // GET has no body whose length could be announced.
        if (lower == "host" || lower == "connection" || lower == "content-length") continue;
        if (lower == "accept-encoding") encoding = true;
        head += name + ": " + request().rawHeader(name) + "\r\n";
    }
    // The parser does not decompress, so plain bytes are asked for unless the caller names an
    // encoding.
    if (!encoding) head += "Accept-Encoding: identity\r\n";
    head += "Connection: close\r\n\r\n";
    m_phase = Phase::head;
    m_socket->write(head);
}

qint64 StreamingReply::bytesAvailable() const {
    return m_body.size() + QNetworkReply::bytesAvailable();
}

qint64 StreamingReply::readData(char* data, qint64 maxSize) {
    const qint64 n = std::min<qint64>(maxSize, m_body.size());
    // Bytes left in m_body are served even after the reply has finished. Once it is empty, 0 means
    // that more may come and -1 that the end is reached.
    if (n <= 0) return isFinished() ? -1 : 0;
    std::memcpy(data, m_body.constData(), std::size_t(n));
    m_body.remove(0, n);
    return n;
}

void StreamingReply::abort() {
    if (isFinished()) return;
    closeSocket();
    fail(OperationCanceledError, QStringLiteral("Operation canceled"));
}

// The reply's handlers are disconnected before abort(), since aborting an open socket emits
// disconnected(), which would run onClosed and report a cut. The socket object itself stays until
// its parent, this reply, is destroyed.
void StreamingReply::closeSocket() {
    if (!m_socket) return;
    m_socket->disconnect(this);
    m_socket->abort();
}

// Takes one line off m_in, without its LF or CR LF. On false m_in is untouched, so the same call
// can be repeated when more bytes have come.
bool StreamingReply::takeLine(QByteArray& line) {
    const qsizetype end = m_in.indexOf('\n');
    if (end < 0) return false;
    line = m_in.left(end);
    if (line.endsWith('\r')) line.chop(1);
    m_in.remove(0, end + 1);
    return true;
}

void StreamingReply::onReadyRead() {
    if (isFinished()) return;
    m_in += m_socket->readAll();
    // False means an incomplete head or a reply that has already ended. In the second case fail()
    // returns at once, so the size check cannot report another error.
    if (m_phase == Phase::head && !parseHead()) {
        if (m_in.size() > kMaxHeadBytes) {
            fail(ProtocolFailure, QStringLiteral("The response head is too large."));
        }
        return;
    }
    if (m_phase == Phase::body) {
        const qsizetype before = m_body.size();
        const bool ended = parseBody();
        if (isFinished()) return;
        // The new bytes are announced before the end. A slot may abort the reply here; finish()
        // then does nothing.
        if (m_body.size() > before) Q_EMIT readyRead();
        if (ended) finish();
    }
}

bool StreamingReply::parseHead() {
    for (;;) {
        // The head ends at the first blank line, with CR LF or bare LF line ends, whichever comes
        // first. Bytes after it stay in m_in for the body.
        const qsizetype end = m_in.indexOf("\r\n\r\n");
        const qsizetype bareEnd = m_in.indexOf("\n\n");
        qsizetype cut = -1;
        qsizetype skip = 0;
        if (end >= 0 && (bareEnd < 0 || end < bareEnd)) {
            cut = end;
            skip = 4;
        } else if (bareEnd >= 0) {
            cut = bareEnd;
            skip = 2;
        }
        if (cut < 0) return false;
        const QList<QByteArray> lines = m_in.left(cut).split('\n');
        m_in.remove(0, cut + skip);
        const QByteArray status = lines.value(0).trimmed();
        // "HTTP/1.1 200 OK"
        const QList<QByteArray> parts = status.split(' ');
        bool ok = false;
        const int code = parts.value(1).toInt(&ok);
        if (!status.startsWith("HTTP/1.") || !ok || code < 100 || code > 999) {
            fail(ProtocolFailure, QStringLiteral("The response is not HTTP."));
            return false;
        }
        // The interim head is already off m_in, so the loop goes on to the next head, which may
        // have come in the same read.
        if (code < 200) continue;  // 100 Continue and other interim answers
        QList<QPair<QByteArray, QByteArray>> headers;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            auto same = std::find_if(headers.begin(), headers.end(), [&name](const auto& h) {
                return h.first.compare(name, Qt::CaseInsensitive) == 0;
            });
            // Repeated headers are joined, as Qt's own client does.
            if (same != headers.end()) {
                same->second += ", " + value;
            } else {
                headers.append({name, value});
            }
        }
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, code);
        // The reason is everything after the second space, so "HTTP/1.1 404 Not Found" keeps both
        // words; "HTTP/1.1 200" has no second space and gives an empty one.
        const qsizetype reason = status.indexOf(' ', status.indexOf(' ') + 1);
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute,
                     reason < 0 ? QByteArray() : status.mid(reason + 1).trimmed());
        bool chunked = false;
        std::optional<qint64> length;
        for (const auto& [name, value] : headers) {
            setRawHeader(name, value);
            if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0) {
                chunked = value.toLower().trimmed().endsWith("chunked");
            } else if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
                bool valid = false;
                const qint64 n = value.toLongLong(&valid);
                // Repeated headers were joined above, so a length of 5 sent twice reads "5, 5" and
                // fails here.
                if (!valid || n < 0) {
                    fail(ProtocolFailure, QStringLiteral("Invalid Content-Length."));
                    return false;
                }
                length = n;
            }
        }
        m_phase = Phase::body;
        // These answers have no body, whatever their headers announce. With zero bytes remaining,
        // the parseBody call that follows ends the reply at once.
        if (code == 204 || code == 304) {
            m_framing = Framing::length;
            m_remaining = 0;
        } else if (chunked) {
            // Chunks win over a length when both are announced. With neither, m_framing keeps its
            // initial value, close.
            m_framing = Framing::chunked;
        } else if (length) {
            m_framing = Framing::length;
            m_remaining = *length;
        }
        Q_EMIT metaDataChanged();
        // A slot of metaDataChanged may have aborted the reply; false then tells the caller not to
        // go on.
        return !isFinished();
    }
}

// Returns true only when the framing itself shows the body to be complete. A body framed by close
// therefore never ends here but in onClosed.
bool StreamingReply::parseBody() {
    switch (m_framing) {
        case Framing::close:
            m_body += m_in;
            m_in.clear();
            return false;
        case Framing::length: {
            // With 10 bytes remaining and 4 received, 6 remain and the body goes on. Bytes beyond
            // the length are left in m_in.
            const qint64 n = std::min<qint64>(m_remaining, m_in.size());
            m_body += m_in.left(n);
            m_in.remove(0, n);
            m_remaining -= n;
            return m_remaining == 0;
        }
        case Framing::chunked:
            break;
    }
    // m_chunk and m_remaining keep the place between calls, so chunks may be split anywhere.
    // "5\r\nhel" takes three bytes, leaves m_remaining at 2 and returns; "lo\r\n" then completes
    // the data and its line end.
    for (;;) {
        QByteArray line;
        switch (m_chunk) {
            case Chunk::size: {
                if (!takeLine(line)) return false;
                const qint64 size = chunkSize(line);
                if (size < 0) {
                    fail(ProtocolFailure, QStringLiteral("Invalid chunk size."));
                    return false;
                }
                m_remaining = size;
                m_chunk = size == 0 ? Chunk::trailer : Chunk::data;
                break;
            }
            case Chunk::data: {
                const qint64 n = std::min<qint64>(m_remaining, m_in.size());
                m_body += m_in.left(n);
                m_in.remove(0, n);
                m_remaining -= n;
                if (m_remaining > 0) return false;
                m_chunk = Chunk::dataEnd;
                break;
            }
            case Chunk::dataEnd:
                if (!takeLine(line)) return false;
                // Only a line end may follow the data; other text means that the announced size
                // and the data disagree.
                if (!line.isEmpty()) {
                    fail(ProtocolFailure, QStringLiteral("Invalid chunk end."));
                    return false;
                }
                m_chunk = Chunk::size;
                break;
            case Chunk::trailer:
                if (!takeLine(line)) return false;
                if (line.isEmpty()) return true;  // the last chunk and its trailer
                break;
        }
    }
}

void StreamingReply::onClosed() {
    if (isFinished()) return;
    // What came with the close first.
    m_in += m_socket->readAll();
    // The result is not needed: a failure shows in isFinished(), and an incomplete head leaves the
    // phase at head, which ends below as a cut.
    if (m_phase == Phase::head) parseHead();
    bool ended = false;
    if (m_phase == Phase::body && !isFinished()) {
        const qsizetype before = m_body.size();
        ended = parseBody();
        if (!isFinished() && m_body.size() > before) Q_EMIT readyRead();
    }
    if (isFinished()) return;
    // The last bytes may have completed the body, so a close after them is a normal end. A counted
    // or chunked body still short of its end fails.
    if (ended || (m_phase == Phase::body && m_framing == Framing::close)) {
        finish();
    } else {
        fail(RemoteHostClosedError, kCut);
    }
}

void StreamingReply::onSocketError() {
    if (isFinished()) return;
    const QAbstractSocket::SocketError e = m_socket->error();
    // The close itself: the end of a body that only the close ends, or a cut.
    if (e == QAbstractSocket::RemoteHostClosedError) {
        onClosed();
        return;
    }
    // Read before closeSocket(), because closing a device clears its error text.
    const QString message = m_socket->errorString();
    closeSocket();
    fail(errorOf(e), message);
}

void StreamingReply::fail(NetworkError code, const QString& message) {
    if (isFinished()) return;
    // Phase, error and finished state are set before the signals, so a slot that calls abort()
    // finds the reply ended and nothing is reported twice.
    m_phase = Phase::done;
    closeSocket();
    setError(code, message);
    setFinished(true);
    Q_EMIT errorOccurred(code);
    Q_EMIT finished();
}

void StreamingReply::finish() {
    if (isFinished()) return;
    m_phase = Phase::done;
    // m_body is kept, so a reader may still fetch the rest after finished().
    closeSocket();
    setFinished(true);
    Q_EMIT readChannelFinished();
    Q_EMIT finished();
}

QNetworkReply* StreamingAccessManager::createRequest(Operation op, const QNetworkRequest& request,
                                                     QIODevice* outgoingData) {
    const QString scheme = request.url().scheme().toLower();
    // Other schemes, such as file or data, stay with Qt's own replies, since this class speaks
    // only HTTP.
    if (op == GetOperation && (scheme == u"http" || scheme == u"https")) {
        return new StreamingReply(request, this);
    }
    return QNetworkAccessManager::createRequest(op, request, outgoingData);
}

}  // namespace vorlane
