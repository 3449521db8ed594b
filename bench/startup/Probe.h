#pragma once

// Reports the first painted frame of a widget: prints "painted <peak RSS in KiB>" once the
// paint has finished, then quits the program (unless told to stay).
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <cstdio>

namespace probe {

inline long peakRssKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

class FirstPaint : public QObject {
public:
    explicit FirstPaint(QObject* parent, bool quit = true) : QObject(parent), m_quit(quit) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // After this paint has been drawn and flushed.
            QTimer::singleShot(0, [quit = m_quit] {
                std::printf("painted %ld\n", peakRssKiB());
                std::fflush(stdout);
                if (quit) QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    const bool m_quit;
    bool m_seen = false;
};

}  // namespace probe
