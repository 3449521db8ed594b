#include "core/network/AccessTokenStore.h"

#include "core/network/ApiException.h"
#include "core/text/Text.h"

#include <qt6keychain/keychain.h>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

namespace vorlane {

namespace {

struct JobOutcome {
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QString value;
};

// Runs one keychain job and waits for it, at most `limit`.
QCoro::Task<JobOutcome> runJob(QKeychain::Job* job, std::chrono::milliseconds limit) {
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    auto outcome = std::make_shared<JobOutcome>();
    auto done = AsyncEvent::create();
    QObject::connect(job, &QKeychain::Job::finished, [outcome, done](QKeychain::Job* j) {
        outcome->error = j->error();
        outcome->errorText = j->errorString();
        if (auto* r = qobject_cast<QKeychain::ReadPasswordJob*>(j)) outcome->value = r->textData();
        done->set();
    });
    job->start();
    if (!co_await done->wait(limit)) {
        throw TimeoutException(QStringLiteral("Protected storage did not answer in time."));
    }
    co_return *outcome;
}

[[noreturn]] void throwStorageError(const JobOutcome& o) {
    throw SecureStorageException(QStringLiteral("Protected storage failed: ") + o.errorText);
}

}  // namespace

SecureAccessTokenPersistence::SecureAccessTokenPersistence(std::chrono::milliseconds jobTimeout,
                                                           QString entryName)
    : m_jobTimeout(jobTimeout), m_entryName(std::move(entryName)) {}

QCoro::Task<std::optional<QString>> SecureAccessTokenPersistence::read() {
    auto turn = m_queue.enter();
    co_await turn.ready();
    auto* job = new QKeychain::ReadPasswordJob(QString::fromLatin1(kServiceName));
    job->setKey(m_entryName);
    const JobOutcome o = co_await runJob(job, m_jobTimeout);
    if (o.error == QKeychain::EntryNotFound) co_return std::nullopt;
    if (o.error != QKeychain::NoError) throwStorageError(o);
    co_return o.value;
}

QCoro::Task<> SecureAccessTokenPersistence::write(QString value) {
    auto turn = m_queue.enter();
    co_await turn.ready();
    auto* job = new QKeychain::WritePasswordJob(QString::fromLatin1(kServiceName));
    job->setKey(m_entryName);
    job->setTextData(value);
    const JobOutcome o = co_await runJob(job, m_jobTimeout);
    if (o.error != QKeychain::NoError) throwStorageError(o);
}

QCoro::Task<> SecureAccessTokenPersistence::remove() {
    auto turn = m_queue.enter();
    co_await turn.ready();
    auto* job = new QKeychain::DeletePasswordJob(QString::fromLatin1(kServiceName));
    job->setKey(m_entryName);
    const JobOutcome o = co_await runJob(job, m_jobTimeout);
    if (o.error != QKeychain::NoError && o.error != QKeychain::EntryNotFound) throwStorageError(o);
}

// The marker file, shared with the operations in flight so that they can finish after the
// persistence is gone.
struct RemovalMarkedTokenPersistence::Marker {
    QString path;
    // Removals asked for so far: an operation that finishes clears the marker only when no
    // removal was asked after it started.
    quint64 removalsAsked = 0;

    bool present() const { return QFileInfo::exists(path); }
    void set() const {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            qWarning().noquote() << "Could not write the sign-out marker" << path;
        }
    }
    void clearUnlessAskedSince(quint64 asked) const {
        if (removalsAsked == asked && present() && !QFile::remove(path)) {
            qWarning().noquote() << "Could not delete the sign-out marker" << path;
        }
    }
};

RemovalMarkedTokenPersistence::RemovalMarkedTokenPersistence(
    std::unique_ptr<AccessTokenPersistence> inner, QString markerPath)
    : m_inner(std::move(inner)), m_marker(std::make_shared<Marker>()) {
    if (markerPath.isEmpty()) {
        markerPath = QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
                         .filePath(QString::fromLatin1(kMarkerName));
    }
    m_marker->path = markerPath;
}

RemovalMarkedTokenPersistence::~RemovalMarkedTokenPersistence() = default;

QString RemovalMarkedTokenPersistence::markerPath() const { return m_marker->path; }

bool RemovalMarkedTokenPersistence::removalPending() const { return m_marker->present(); }

QCoro::Task<std::optional<QString>> RemovalMarkedTokenPersistence::read() {
    const std::shared_ptr<Marker> marker = m_marker;
    if (!marker->present()) co_return co_await m_inner->read();
    const quint64 asked = marker->removalsAsked;
    try {
        co_await m_inner->remove();
        marker->clearUnlessAskedSince(asked);
    } catch (const VorlaneError& e) {
        qWarning().noquote() << "The stored sign-in is still not removed:" << e.toString();
    }
    co_return std::nullopt;
}

QCoro::Task<> RemovalMarkedTokenPersistence::write(QString value) {
    const std::shared_ptr<Marker> marker = m_marker;
    const quint64 asked = marker->removalsAsked;
    co_await m_inner->write(std::move(value));
    marker->clearUnlessAskedSince(asked);
}

QCoro::Task<> RemovalMarkedTokenPersistence::remove() {
    const std::shared_ptr<Marker> marker = m_marker;
    const quint64 asked = ++marker->removalsAsked;
    // Before the removal starts: a program that ends before it finishes restores nothing.
    marker->set();
    co_await m_inner->remove();
    marker->clearUnlessAskedSince(asked);
}

AccessTokenStore::AccessTokenStore(std::unique_ptr<AccessTokenPersistence> persistence,
                                   QObject* parent)
    : QObject(parent),
      m_persistence(persistence ? std::move(persistence)
                                : std::make_unique<SecureAccessTokenPersistence>()) {}

AccessTokenStore::~AccessTokenStore() { m_changes.close(); }

void AccessTokenStore::announce(bool signedIn) {
    if (!m_changes.add(signedIn)) {
        throw StateException(QStringLiteral("The access token store has been disposed."));
    }
}

QCoro::Task<> AccessTokenStore::restore() {
    if (m_token) co_return;
    QPointer<AccessTokenStore> self(this);
    const std::optional<QString> stored = co_await m_persistence->read();
    if (!self || m_token) co_return;
    if (stored) {
        const QString trimmed = text::trim(*stored);
        if (!trimmed.isEmpty()) m_token = trimmed;
    }
}

QCoro::Task<> AccessTokenStore::replace(QString token) {
    const QString trimmed = text::trim(token);
    if (trimmed.isEmpty()) {
        m_token.reset();
    } else {
        m_token = trimmed;
    }
    announce(m_token.has_value());
    if (m_token) {
        co_await m_persistence->write(*m_token);
    } else {
        co_await m_persistence->remove();
    }
}

QCoro::Task<> AccessTokenStore::clear() {
    const bool held = m_token.has_value();
    m_token.reset();
    if (held) announce(false);
    co_await m_persistence->remove();
}

QCoro::Task<> AccessTokenStore::dispose() {
    m_changes.close();
    co_return;
}

}  // namespace vorlane
