#include "core/network/AccessTokenStore.h"

#include "core/network/ApiException.h"
#include "core/text/Text.h"

#include <qt6keychain/keychain.h>
#include <QPointer>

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
    throw StateException(QStringLiteral("Protected storage failed: ") + o.errorText);
}

}  // namespace

SecureAccessTokenPersistence::SecureAccessTokenPersistence(std::chrono::milliseconds jobTimeout)
    : m_jobTimeout(jobTimeout) {}

QCoro::Task<std::optional<QString>> SecureAccessTokenPersistence::read() {
    auto turn = m_queue.enter();
    co_await turn.ready();
    auto* job = new QKeychain::ReadPasswordJob(QString::fromLatin1(kServiceName));
    job->setKey(QString::fromLatin1(kEntryName));
    const JobOutcome o = co_await runJob(job, m_jobTimeout);
    if (o.error == QKeychain::EntryNotFound) co_return std::nullopt;
    if (o.error != QKeychain::NoError) throwStorageError(o);
    co_return o.value;
}

QCoro::Task<> SecureAccessTokenPersistence::write(QString value) {
    auto turn = m_queue.enter();
    co_await turn.ready();
    auto* job = new QKeychain::WritePasswordJob(QString::fromLatin1(kServiceName));
    job->setKey(QString::fromLatin1(kEntryName));
    job->setTextData(value);
    const JobOutcome o = co_await runJob(job, m_jobTimeout);
    if (o.error != QKeychain::NoError) throwStorageError(o);
}

QCoro::Task<> SecureAccessTokenPersistence::remove() {
    auto turn = m_queue.enter();
    co_await turn.ready();
    auto* job = new QKeychain::DeletePasswordJob(QString::fromLatin1(kServiceName));
    job->setKey(QString::fromLatin1(kEntryName));
    const JobOutcome o = co_await runJob(job, m_jobTimeout);
    if (o.error != QKeychain::NoError && o.error != QKeychain::EntryNotFound) throwStorageError(o);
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
