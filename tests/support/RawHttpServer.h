#pragma once

#include <QString>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorlane::test {

// A bare HTTP/1.1 server on 127.0.0.1 that records each request byte for byte (head and body,
// which cpp-httplib parses away for multipart bodies) and answers every one with `response`.
class RawHttpServer {
public:
    explicit RawHttpServer(std::string response);
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    int port() const { return m_port; }
    QString baseUrl() const;
    std::vector<std::string> requests() const;  // whole requests as received
    // The body of the last request (after the blank line).
    std::string lastBody() const;

private:
    void serve();
    int m_listenFd = -1;
    int m_port = 0;
    std::string m_response;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    bool m_stopping = false;
};

}  // namespace vorlane::test
