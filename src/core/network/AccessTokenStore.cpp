/*
 * Holds the access token in memory and carries its changes to protected storage. AccessTokenStore
 * changes its own token first, announces it and only then waits for its persistence, so a storage
 * failure reaches the caller while the change in memory stands. RemovalMarkedTokenPersistence
 * wraps another persistence and remembers an unfinished removal in a marker file, even across
 * program runs. SecureAccessTokenPersistence sends its reads, writes and removals through one
 * queue to the system keychain, each with a time limit.
 */
#include "core/network/AccessTokenStore.h"

#include "core/async/TimerSource.h"
#include "core/errors/VorlaneError.h"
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

using Outcome = KeychainJobs::Outcome;

class QtKeychainJobs final : public KeychainJobs {
public:
    void start(Kind kind, const QString& entry, const QString& value, Done done) override {
        const QString service = QString::fromLatin1(SecureAccessTokenPersistence::kServiceName);
        QKeychain::Job* job = nullptr;
        if (kind == Kind::read) {
            job = new QKeychain::ReadPasswordJob(service);
        } else if (kind == Kind::write) {
            auto* write = new QKeychain::WritePasswordJob(service);
            write->setTextData(value);
            job = write;
        } else {
            job = new QKeychain::DeletePasswordJob(service);
        }
        job->setKey(entry);
        // The job deletes itself after it has finished, so nothing here owns the pointer.
        job->setAutoDelete(true);
        // Without a protected store the job fails instead of falling back to plain text.
        job->setInsecureFallback(false);
        // `done` is captured by value because start() returns before the job ends.
        QObject::connect(job, &QKeychain::Job::finished, [done](QKeychain::Job* j) {
            Outcome o;
            // Kept apart from a failure: a read turns it into "no token", and a removal has
            // nothing left to do.
            if (j->error() == QKeychain::EntryNotFound) {
                o.status = Outcome::Status::notFound;
            } else if (j->error() != QKeychain::NoError) {
                o.status = Outcome::Status::failed;
            }
            o.errorText = j->errorString();
            if (auto* r = qobject_cast<QKeychain::ReadPasswordJob*>(j)) o.value = r->textData();
            done(o);
        });
        job->start();
    }
};

// One job in flight: its outcome once it ended, and its place in the queue, given up only then.
struct PendingJob {
    std::optional<Outcome> outcome;
    // Set by the answer or by the time limit, whichever comes first; `outcome` tells the two
    // apart.
    std::shared_ptr<AsyncEvent> settled = AsyncEvent::create();
    std::optional<SerialQueue::Turn> turn;
};

[[noreturn]] void throwStorageError(const Outcome& o) {
    throw SecureStorageException(QStringLiteral("Protected storage failed: ") + o.errorText);
}

}  // namespace

std::unique_ptr<KeychainJobs> KeychainJobs::platform() {
    return std::make_unique<QtKeychainJobs>();
}

SecureAccessTokenPersistence::SecureAccessTokenPersistence(std::chrono::milliseconds jobTimeout,
                                                           QString entryName)
    : SecureAccessTokenPersistence(KeychainJobs::platform(), jobTimeout, std::move(entryName)) {}

SecureAccessTokenPersistence::SecureAccessTokenPersistence(std::unique_ptr<KeychainJobs> jobs,
                                                           std::chrono::milliseconds jobTimeout,
                                                           QString entryName)
    : m_jobs(std::move(jobs)), m_jobTimeout(jobTimeout), m_entryName(std::move(entryName)) {}

// Waits for its turn, starts the job and resumes on the answer or the time limit. The callback
// shares the PendingJob, so a late answer still finds it after this coroutine has thrown.
QCoro::Task<KeychainJobs::Outcome> SecureAccessTokenPersistence::run(KeychainJobs::Kind kind,
                                                                     QString value) {
    auto job = std::make_shared<PendingJob>();
    job->turn.emplace(m_queue.enter());
    co_await job->turn->ready();
    KeychainJobs::Done done = [job](const Outcome& o) {
        // Only the first answer counts; a repeated call changes nothing.
        if (job->outcome) return;
        job->outcome = o;
        job->settled->set();
        job->turn.reset();  // the next job may start, after this one's caller resumed
    };
    m_jobs->start(kind, m_entryName, value, std::move(done));
    const std::shared_ptr<AsyncEvent> settled = job->settled;
    std::function<void()> overrun = [settled] { settled->set(); };
    // The limit starts with the job, so time spent waiting in the queue does not count against it.
    const Timer limit = TimerSource::current().singleShot(m_jobTimeout, std::move(overrun));
    co_await settled->wait();
    // Woken without an outcome means the limit ran out. The job is not stopped, and it keeps its
    // turn until it answers, so later jobs wait behind it rather than overlap.
    if (!job->outcome) {
        throw TimeoutException(QStringLiteral("Protected storage did not answer in time."));
    }
    co_return Outcome(*job->outcome);
}

QCoro::Task<std::optional<QString>> SecureAccessTokenPersistence::read() {
    const Outcome o = co_await run(KeychainJobs::Kind::read, QString());
    if (o.status == Outcome::Status::notFound) co_return std::nullopt;
    if (o.status != Outcome::Status::ok) throwStorageError(o);
    co_return o.value;
}

QCoro::Task<> SecureAccessTokenPersistence::write(QString value) {
    const Outcome o = co_await run(KeychainJobs::Kind::write, std::move(value));
    if (o.status != Outcome::Status::ok) throwStorageError(o);
}

QCoro::Task<> SecureAccessTokenPersistence::remove() {
    const Outcome o = co_await run(KeychainJobs::Kind::remove, QString());
    // notFound passes here, since an entry that is not there is already removed; write() accepts
    // nothing but ok.
    if (o.status == Outcome::Status::failed) throwStorageError(o);
}

// The marker file, shared with the operations in flight so that they can finish after the
// persistence is gone.
struct RemovalMarkedTokenPersistence::Marker {
    QString path;
    // Removals asked for so far: an operation that finishes clears the marker only when no
    // removal was asked after it started.
    quint64 removalsAsked = 0;

    bool present() const { return QFileInfo::exists(path); }
    // A marker that cannot be written only causes a warning, so the removal itself still goes
    // ahead.
    void set() const {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            qWarning().noquote() << "Could not write the sign-out marker" << path;
        }
    }
    void clearUnlessAskedSince(quint64 asked) const {
        // Example: a first removal holds 1 when a second raises the count to 2. The first then
        // finishes and leaves the marker alone, and the second clears it.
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
        // The marker means an earlier removal was never confirmed, so the stored token is not read
        // but removed again. If that fails with a VorlaneError, the marker stays and the next read
        // tries once more; either way the caller gets no token.
        co_await m_inner->remove();
        marker->clearUnlessAskedSince(asked);
    } catch (const VorlaneError& e) {
        qWarning().noquote() << "The stored sign-in is still not removed:" << e.toString();
    }
    co_return std::nullopt;
}

QCoro::Task<> RemovalMarkedTokenPersistence::write(QString value) {
    const std::shared_ptr<Marker> marker = m_marker;
    // Taken before the wait, so a sign-out during the write keeps its marker. A write that throws
    // also leaves the marker in place, as the old token may still be stored.
    const quint64 asked = marker->removalsAsked;
    co_await m_inner->write(std::move(value));
    marker->clearUnlessAskedSince(asked);
}

QCoro::Task<> RemovalMarkedTokenPersistence::remove() {
    const std::shared_ptr<Marker> marker = m_marker;
    // Counted before any wait, so operations already in flight can no longer clear the marker set
    // below.
    const quint64 asked = ++marker->removalsAsked;
    // Before the removal starts: a program that ends before it finishes restores nothing.
    marker->set();
    // An exception here skips the clearing, and the next read() repeats the removal.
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
    // add() refuses once the changes are closed, by dispose() or the destructor.
    if (!m_changes.add(signedIn)) {
        throw StateException(QStringLiteral("The access token store has been disposed."));
    }
}

QCoro::Task<> AccessTokenStore::restore() {
    if (m_token) co_return;
    QPointer<AccessTokenStore> self(this);
    // The token alone would not reveal a sign-out during the read, since it is empty before and
    // after. clear() raises the count, and the old token is then not brought back. The QPointer
    // covers a store destroyed during the wait and is tested before any member is touched.
    const quint64 changes = m_changeCount;
    const std::optional<QString> stored = co_await m_persistence->read();
    // A sign-in or sign-out meanwhile wins over what was stored before it.
    if (!self || m_token || m_changeCount != changes) co_return;
    if (stored) {
        const QString trimmed = text::trim(*stored);
        // Set without announce(), so listeners hear nothing of a restored token; a blank one
        // counts as none.
        if (!trimmed.isEmpty()) m_token = trimmed;
    }
}

QCoro::Task<> AccessTokenStore::replace(QString token) {
    // Raised before the first wait, so that a restore() in progress notices the change.
    ++m_changeCount;
    const QString trimmed = text::trim(token);
    if (trimmed.isEmpty()) {
        m_token.reset();
    } else {
        m_token = trimmed;
    }
    // Listeners learn of the change before the storage is touched. On a closed store this throws,
    // and nothing is written or removed.
    announce(m_token.has_value());
    if (m_token) {
        co_await m_persistence->write(*m_token);
    } else {
        co_await m_persistence->remove();
    }
}

QCoro::Task<> AccessTokenStore::clear() {
    ++m_changeCount;
    const bool held = m_token.has_value();
    m_token.reset();
    if (held) announce(false);
    // Runs even when no token was held, because one may still be stored that was never restored.
    co_await m_persistence->remove();
}

QCoro::Task<> AccessTokenStore::dispose() {
    m_changes.close();
    // Makes this a coroutine, though it has nothing to wait for.
    co_return;
}

}  // namespace vorlane
