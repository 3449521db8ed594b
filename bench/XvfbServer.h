#pragma once

// An X server of a benchmark's own: Xvfb on a display it picks (DISPLAY is set to it), stopped
// with the object. Offscreen costs nothing on the X side; on a real server each frame's images
// reach the server and the backing store waits for it.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace vorlane::bench {

struct XvfbServer {
    pid_t pid = 0;

    bool start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1440x900x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char number[16] = {};
        ssize_t got = 0;
        while (pid > 0 && got < ssize_t(sizeof number) - 1) {
            const ssize_t n = read(fds[0], number + got, sizeof number - 1 - std::size_t(got));
            if (n <= 0) break;
            got += n;
            if (std::memchr(number, '\n', std::size_t(got))) break;
        }
        close(fds[0]);
        if (pid <= 0 || got <= 0) return false;
        qputenv("DISPLAY", QByteArray(":") + QByteArray(number, int(got)).trimmed());
        qputenv("QT_QPA_PLATFORM", "xcb");
        return true;
    }

    // The server's CPU time (user and system).
    double cpuSeconds() const {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (pid <= 0 || !stat.open(QIODevice::ReadOnly)) return 0;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13) return 0;
        return double(fields[11].toLongLong() + fields[12].toLongLong()) /
               double(sysconf(_SC_CLK_TCK));
    }

    ~XvfbServer() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

// Starts a server of its own unless the command line or QT_QPA_PLATFORM names a platform.
inline bool needsOwnXServer(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return false;
    return qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

}  // namespace vorlane::bench
