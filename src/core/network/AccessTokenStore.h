#pragma once

#include "core/async/AsyncEvent.h"
#include "core/async/Stream.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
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

// The entry "vorlane_access_token" in the platform's protected store (Secret Service on Linux).
// Operations complete in the order they were issued, and each has a time limit.
class SecureAccessTokenPersistence : public AccessTokenPersistence {
public:
    static constexpr auto kEntryName = "vorlane_access_token";
    static constexpr auto kServiceName = "VorlaneAI";

    // `entryName` other than kEntryName is for tests, which must never touch the user's entry.
    explicit SecureAccessTokenPersistence(
        std::chrono::milliseconds jobTimeout = std::chrono::seconds(15),
        QString entryName = QString::fromLatin1(kEntryName));

    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<> write(QString value) override;
    QCoro::Task<> remove() override;

private:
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
    Broadcast<bool> m_changes;
};

}  // namespace vorlane
