#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMap>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QPair>
#include <QThread>

namespace vorlane::test {

// The desktop portal's settings, answering from a thread of their own so that a blocking read at
// start gets its answer. A setting that was never set answers the portal's "not found" error.
class FakePortalSettings : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    void set(const QString& group, const QString& key, const QVariant& value) {
        QMutexLocker lock(&m_mutex);
        m_values.insert({group, key}, value);
    }
    void remove(const QString& group, const QString& key) {
        QMutexLocker lock(&m_mutex);
        m_values.remove({group, key});
    }

public Q_SLOTS:
    QDBusVariant Read(const QString& group, const QString& key) {
        QMutexLocker lock(&m_mutex);
        const auto it = m_values.constFind({group, key});
        if (it == m_values.constEnd()) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("Requested setting not found"));
            return {};
        }
        // A variant inside a variant, as the portal answers.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(*it)));
    }

private:
    QMutex m_mutex;
    QMap<QPair<QString, QString>, QVariant> m_values;
};

// Registers a stand-in portal on the session bus under the portal's name, on a connection of
// its own. Tests that use it share a ctest RESOURCE_LOCK ("desktop_portal_bus").
class FakePortal {
public:
    FakePortal() = default;
    FakePortal(const FakePortal&) = delete;
    FakePortal& operator=(const FakePortal&) = delete;
    ~FakePortal() {
        if (m_settings) {
            bus().unregisterObject(path());
            bus().unregisterService(service());
            QMetaObject::invokeMethod(m_settings, &QObject::deleteLater);
            m_thread.quit();
            m_thread.wait();
        }
        QDBusConnection::disconnectFromBus(m_name);
    }

    // Empty when it runs; otherwise why it cannot (no bus, a real portal present).
    QString start() {
        if (!QDBusConnection::sessionBus().isConnected())
            return QStringLiteral("no D-Bus session bus");
        QDBusConnection connection =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name);
        if (!connection.registerService(service()))
            return QStringLiteral("a desktop portal runs on this bus");
        m_settings = new FakePortalSettings;
        m_settings->moveToThread(&m_thread);
        m_thread.start();
        if (!connection.registerObject(path(), m_settings, QDBusConnection::ExportAllSlots))
            return QStringLiteral("the stand-in portal could not be registered");
        return {};
    }

    FakePortalSettings& settings() { return *m_settings; }

    // Sends SettingChanged as the portal does.
    bool announce(const QString& group, const QString& key, const QVariant& value) {
        QDBusMessage signal =
            QDBusMessage::createSignal(path(), QStringLiteral("org.freedesktop.portal.Settings"),
                                       QStringLiteral("SettingChanged"));
        signal << group << key << QVariant::fromValue(QDBusVariant(value));
        return bus().send(signal);
    }

private:
    static QString service() { return QStringLiteral("org.freedesktop.portal.Desktop"); }
    static QString path() { return QStringLiteral("/org/freedesktop/portal/desktop"); }
    QDBusConnection bus() const { return QDBusConnection(m_name); }

    const QString m_name = QStringLiteral("fake-portal");
    QThread m_thread;
    FakePortalSettings* m_settings = nullptr;
};

}  // namespace vorlane::test
