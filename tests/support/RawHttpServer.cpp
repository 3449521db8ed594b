/*
 * Answers each connection on the loopback address with the same fixed bytes and keeps what the
 * client sent, unparsed. One thread takes the connections in turn, while the test reads the
 * recorded requests through copies made under the mutex that both sides share.
 */
#include "support/RawHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>
#include <cstdlib>
#include <cstring>

namespace vorlane::test {

RawHttpServer::RawHttpServer(std::string response) : m_response(std::move(response)) {
    m_listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname() then reports for baseUrl().
    addr.sin_port = 0;
    ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    ::listen(m_listenFd, 8);
    // Started last, since serve() polls the listening socket at once.
    m_thread = std::thread([this] { serve(); });
}

RawHttpServer::~RawHttpServer() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    // The join comes before the close, so the thread never polls a closed descriptor. It may wait
    // for a connection still being read.
    if (m_thread.joinable()) m_thread.join();
    ::close(m_listenFd);
}

QString RawHttpServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1/api/admin").arg(m_port);
}

std::vector<std::string> RawHttpServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::string RawHttpServer::lastBody() const {
    const auto all = requests();
    if (all.empty()) return {};
    const auto& r = all.back();
    const auto end = r.find("\r\n\r\n");
    // The body starts after the four bytes of the blank line; without one the result is empty.
    return end == std::string::npos ? std::string() : r.substr(end + 4);
}

void RawHttpServer::serve() {
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping) return;
        }
        pollfd p{m_listenFd, POLLIN, 0};
        // The short timeout brings the loop back to the stop flag when no client comes.
        if (::poll(&p, 1, 20) <= 0) continue;
        const int fd = ::accept(m_listenFd, nullptr, nullptr);
        if (fd < 0) continue;
        std::string data;
        std::size_t need = std::string::npos;
        char buf[65536];
        for (;;) {
            pollfd c{fd, POLLIN, 0};
            // Two seconds of silence end the read; what has arrived is still recorded and
            // answered.
            if (::poll(&c, 1, 2000) <= 0) break;
            const auto n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            data.append(buf, std::size_t(n));
            const auto headEnd = data.find("\r\n\r\n");
            // Worked out once, when the head is complete: with the blank line at byte 100 and a
            // Content-Length of 5, `need` is 109; without that header it is 104.
            if (headEnd != std::string::npos && need == std::string::npos) {
                std::size_t length = 0;
                std::size_t pos = 0;
                while ((pos = data.find("\r\n", pos)) != std::string::npos && pos < headEnd) {
                    pos += 2;
                    if (::strncasecmp(data.c_str() + pos, "content-length:", 15) == 0) {
                        length = std::strtoul(data.c_str() + pos + 15, nullptr, 10);
                    }
                }
                need = headEnd + 4 + length;
            }
            if (need != std::string::npos && data.size() >= need) break;
        }
        {
            // Recorded before the answer is sent, so a client that has its response finds its
            // request in requests().
            std::lock_guard lock(m_mutex);
            m_requests.push_back(data);
        }
        ::send(fd, m_response.data(), m_response.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
}

}  // namespace vorlane::test
