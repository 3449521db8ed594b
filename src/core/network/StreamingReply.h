#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>

class QAbstractSocket;

namespace vorlane {

// A GET over HTTP/1.1 read strictly to the end of its body, for the event streams. Qt's own HTTP
// client takes a connection that closes inside a chunked body, or short of its announced length,
// now as a failure and now as the end of the body, depending on the order in which the last
// bytes and the close reach it: here a chunked body ends only with its last chunk and a body of
// a given length only with its last byte; anything shorter fails with RemoteHostClosedError.
// A body without either ends with the connection. One connection per reply, closed at its end;
// no redirects, cookies, cache or compression.
class StreamingReply : public QNetworkReply {
    Q_OBJECT

public:
    StreamingReply(const QNetworkRequest& request, QObject* parent);
    ~StreamingReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }

    // The largest response head read.
    static constexpr qsizetype kMaxHeadBytes = 64 * 1024;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    enum class Phase { connecting, head, body, done };
    enum class Framing { length, chunked, close };
    enum class Chunk { size, data, dataEnd, trailer };

    void sendRequest();
    void onReadyRead();
    void onClosed();
    void onSocketError();
    // Each returns false when it needs more bytes.
    bool parseHead();
    bool parseBody();
    bool takeLine(QByteArray& line);
    void fail(NetworkError code, const QString& message);
    void finish();
    void closeSocket();

    QAbstractSocket* m_socket = nullptr;
    QByteArray m_in;    // received, not yet parsed
    QByteArray m_body;  // the body so far, not yet read
    Phase m_phase = Phase::connecting;
    Framing m_framing = Framing::close;
    Chunk m_chunk = Chunk::size;
    qint64 m_remaining = 0;  // of the length, or of the current chunk
    bool m_sent = false;
};

// A network manager whose GET requests over http and https are StreamingReplys.
class StreamingAccessManager : public QNetworkAccessManager {
    Q_OBJECT

public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;
};

}  // namespace vorlane
