#pragma once

#include "core/async/AsyncEvent.h"
#include "core/async/Stream.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vorlane {

// Where the token lives between runs: one named text entry.
class AccessTokenPersistence {
public:
    virtual ~AccessTokenPersistence() = default;
    virtual QCoro::Task<std::optional<QString>> read() = 0;
    virtual QCoro::Task<> write(QString value) = 0;
    // Deleting a missing entry succeeds.
    virtual QCoro::Task<> remove() = 0;
};

// The jobs of the platform's protected store, one entry at a time; tests complete them by hand.
class KeychainJobs {
public:
    enum class Kind { read, write, remove };
    struct Outcome {
        enum class Status { ok, notFound, failed };
        Status status = Status::ok;
        QString errorText;
        QString value;  // what a read found
    };
    using Done = std::function<void(const Outcome&)>;

    virtual ~KeychainJobs() = default;
    // Starts one job on `entry` (`value` is what a write stores); `done` runs once, on the
    // event loop, when the job has ended.
    virtual void start(Kind kind, const QString& entry, const QString& value, Done done) = 0;

    // The jobs of QtKeychain, without its insecure fallback.
    static std::unique_ptr<KeychainJobs> platform();
};

// The entry "vorlane_access_token" in the platform's protected store (Secret Service on Linux).
// Operations complete in the order they were issued, and each has a time limit. A job that
// overruns its limit fails its operation but still holds back the next one until it has ended,
// so a late write never lands after a later removal.
class SecureAccessTokenPersistence : public AccessTokenPersistence {
public:
    static constexpr auto kEntryName = "vorlane_access_token";
    static constexpr auto kServiceName = "VorlaneAI";
    // Long enough for the user to answer the system's unlock prompt.
    static constexpr std::chrono::milliseconds kDefaultJobTimeout{std::chrono::seconds(120)};

    // `entryName` other than kEntryName is for tests, which must never touch the user's entry.
    explicit SecureAccessTokenPersistence(std::chrono::milliseconds jobTimeout = kDefaultJobTimeout,
                                          QString entryName = QString::fromLatin1(kEntryName));
    explicit SecureAccessTokenPersistence(std::unique_ptr<KeychainJobs> jobs,
                                          std::chrono::milliseconds jobTimeout = kDefaultJobTimeout,
                                          QString entryName = QString::fromLatin1(kEntryName));

    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<> write(QString value) override;
    QCoro::Task<> remove() override;

private:
    QCoro::Task<KeychainJobs::Outcome> run(KeychainJobs::Kind kind, QString value);

    std::unique_ptr<KeychainJobs> m_jobs;
    std::chrono::milliseconds m_jobTimeout;
    QString m_entryName;
    SerialQueue m_queue;
};

// Another persistence with a marker file beside it: a removal writes the marker before it starts
// and deletes it once it succeeded, and so does a later write. While the marker is there, a read
// restores nothing and tries the removal again, so a token whose removal failed never signs the
// user back in. `inner` must complete its operations in call order (as the protected store
// does).
class RemovalMarkedTokenPersistence : public AccessTokenPersistence {
public:
    static constexpr auto kMarkerName = "token-removal-pending";

    // `markerPath` empty: kMarkerName in the user's configuration folder.
    explicit RemovalMarkedTokenPersistence(std::unique_ptr<AccessTokenPersistence> inner,
                                           QString markerPath = {});
    ~RemovalMarkedTokenPersistence() override;

    QString markerPath() const;
    // A removal was asked for and is not known to have succeeded.
    bool removalPending() const;

    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<> write(QString value) override;
    QCoro::Task<> remove() override;

private:
    struct Marker;

    std::unique_ptr<AccessTokenPersistence> m_inner;
    std::shared_ptr<Marker> m_marker;
};

// The bearer token of the signed-in user, in memory and in protected storage, with a stream of
// sign-in (true) and sign-out (false) changes.
class AccessTokenStore : public QObject {
    Q_OBJECT
public:
    explicit AccessTokenStore(std::unique_ptr<AccessTokenPersistence> persistence = nullptr,
                              QObject* parent = nullptr);
    ~AccessTokenStore() override;

    const std::optional<QString>& token() const { return m_token; }
    // Grows with every replace() and clear(): an operation of several steps that started under
    // one value belongs to an ended session once it differs.
    quint64 changeCount() const { return m_changeCount; }

    // Loads the stored token, only when none is held; sends no change.
    QCoro::Task<> restore();
    // Holds the trimmed token (blank means none), announces it, then stores or deletes it.
    QCoro::Task<> replace(QString token);
    // Drops the token (announcing false when one was held) and deletes the stored entry.
    QCoro::Task<> clear();

    // A new listener of the change stream; it receives the changes made after it listens.
    Stream<bool> changes() { return m_changes.stream(); }

    QCoro::Task<> dispose();

private:
    void announce(bool signedIn);

    std::unique_ptr<AccessTokenPersistence> m_persistence;
    std::optional<QString> m_token;
    // Counts replace() and clear(): a read that started before one of them restores nothing.
    quint64 m_changeCount = 0;
    Broadcast<bool> m_changes;
};

}  // namespace vorlane
