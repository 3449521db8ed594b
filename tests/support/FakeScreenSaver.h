/*
 * Starts a separate D-Bus daemon and offers a recording screen saver service to put on it. The
 * daemon runs from a configuration written to a temporary folder and prints its address, which
 * later connections use. So start() has to succeed before connect(), and the connection it returns
 * is what registerOn() takes. From then on, calls arriving over the bus fill the public lists that
 * a test reads.
 */
#pragma once

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

namespace vorlane::test {

// A D-Bus daemon of the test's own, so that a stand-in service races with no other test and no
// desktop. Stopped with the object.
class PrivateBus {
public:
    PrivateBus() = default;
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    ~PrivateBus() {
        // Qt keeps named connections in a process-wide list, so they are closed by name here,
        // before their daemon goes away.
        for (const QString& name : m_connections) QDBusConnection::disconnectFromBus(name);
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            // A daemon that ignores the polite request for three seconds is killed; the second
            // wait then collects it.
            if (!m_daemon.waitForFinished(3000)) m_daemon.kill();
            m_daemon.waitForFinished(3000);
        }
    }

    // Empty when the bus runs; otherwise why it does not.
    QString start() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) return QStringLiteral("dbus-daemon is not installed");
        if (!m_folder.isValid()) return QStringLiteral("no temporary folder");
        const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) return QStringLiteral("the bus configuration");
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                                  "Configuration 1.0//EN\" "
                                  "\"http://www.freedesktop.org/standards/dbus/1.0/"
                                  "busconfig.dtd\">\n"
                                  "<busconfig><type>session</type>"
                                  "<listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                                  "<policy context=\"default\">"
                                  "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                                  "</policy></busconfig>\n")
                       .arg(m_folder.path())
                       .toUtf8());
        file.close();
        // Without forking, the daemon stays this QProcess's own child, which the destructor can
        // stop. The address goes to standard output, read below.
        m_daemon.start(daemon, {QStringLiteral("--config-file=") + config,
                                QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(3000)) return QStringLiteral("dbus-daemon did not start");
        // Output may arrive in pieces, so this waits for a full line; the five seconds apply to
        // each wait, not to the total.
        while (!m_daemon.canReadLine()) {
            if (!m_daemon.waitForReadyRead(5000)) return QStringLiteral("dbus-daemon said nothing");
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        return m_address.isEmpty() ? QStringLiteral("dbus-daemon gave no address") : QString();
    }

    // A connection of its own to the bus, under `name`.
    QDBusConnection connect(const QString& name) {
        m_connections.append(name);
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    // Declared before the daemon so that it is destroyed after it: the configuration and socket
    // stay in place while the process runs.
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

// org.freedesktop.ScreenSaver's inhibit calls, recorded: each Inhibit gets a new cookie.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    struct Call {
        QString application;
        QString reason;
        uint cookie = 0;
    };
    QList<Call> inhibits;
    QList<uint> uninhibits;
    QSet<uint> active;

    // Registers on `bus` under the service's name and path; false when it cannot.
    bool registerOn(QDBusConnection bus) {
        // The object is exported only once the name is owned; a name already taken gives false at
        // once.
        return bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")) &&
               bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), this,
                                  QDBusConnection::ExportAllSlots);
    }

public Q_SLOTS:
    uint Inhibit(const QString& application, const QString& reason) {
        const uint cookie = m_next++;
        inhibits.append({application, reason, cookie});
        active.insert(cookie);
        return cookie;
    }
    // Every call is logged, even for an unknown or repeated cookie, which leaves `active`
    // unchanged. After two Inhibit calls (17, 18) and UnInhibit(17), `active` holds just 18.
    void UnInhibit(uint cookie) {
        uninhibits.append(cookie);
        active.remove(cookie);
    }

private:
    uint m_next = 17;
};

}  // namespace vorlane::test
