/*
 * Lets a coroutine wait for a point in a network reply's life, with an optional time limit. If
 * reached() does not hold at once, await_suspend ties the reply's signals to that same test and
 * starts the timer; the first to succeed calls State::wake, which resumes the coroutine once.
 * Replies must pass through track() early for Until::Started to be known before the head arrives.
 */
#include "core/network/ReplyWait.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QVariant>

namespace vorlane {

namespace {
constexpr char kStarted[] = "vorlaneStarted";
}

ReplyWait::ReplyWait(QNetworkReply* reply, Until until,
                     std::optional<std::chrono::milliseconds> limit)
    : m_reply(reply), m_until(until), m_limit(limit) {}

void ReplyWait::track(QNetworkReply* reply) {
    auto mark = [reply] { reply->setProperty(kStarted, true); };
    QObject::connect(reply, &QNetworkReply::requestSent, reply, mark);
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [mark](qint64 sent, qint64) {
        // A progress report with 0 bytes sent does not prove that the request has gone out.
        if (sent > 0) mark();
    });
    QObject::connect(reply, &QNetworkReply::encrypted, reply, mark);
}

bool ReplyWait::hasStarted(const QNetworkReply* reply) {
    return reply->property(kStarted).toBool() ||
           reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

bool ReplyWait::reached() const {
    if (!m_reply || m_reply->isFinished()) return true;
    const bool head = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    switch (m_until) {
        case Until::Started:
            return hasStarted(m_reply);
        case Until::Head:
            return head;
        case Until::DataOrFinished:
            return m_reply->bytesAvailable() > 0;
        case Until::Finished:
            // A finished reply has already returned true above, so here it is still running.
            return false;
    }
    return false;
}

void ReplyWait::State::wake(bool timeout) {
    if (woken) return;
    woken = true;
    timedOut = timeout;
    for (const auto& c : connections) QObject::disconnect(c);
    connections.clear();
    if (timer) timer->stop();
    // The handle is copied and the resume queued, so the coroutine does not run inside the reply's
    // signal and may release the reply.
    auto h = handle;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
}

void ReplyWait::await_suspend(std::coroutine_handle<> handle) {
    m_state = std::make_shared<State>();
    m_state->handle = handle;
    std::weak_ptr<State> weak = m_state;
    auto check = [this, weak] {
        // The awaiter owns the state, so a failed lock means `this` may be gone too and must not
        // be touched.
        auto s = weak.lock();
        if (s && !s->woken && reached()) s->wake(false);
    };
    // Not null: await_ready already answers true for a missing reply, and then nothing suspends.
    QNetworkReply* r = m_reply.data();
    auto& cs = m_state->connections;
    cs.push_back(QObject::connect(r, &QNetworkReply::requestSent, check));
    cs.push_back(QObject::connect(r, &QNetworkReply::uploadProgress, check));
    cs.push_back(QObject::connect(r, &QNetworkReply::encrypted, check));
    cs.push_back(QObject::connect(r, &QNetworkReply::metaDataChanged, check));
    cs.push_back(QObject::connect(r, &QNetworkReply::readyRead, check));
    cs.push_back(QObject::connect(r, &QNetworkReply::finished, check));
    cs.push_back(QObject::connect(r, &QObject::destroyed, [weak] {
        if (auto s = weak.lock()) s->wake(false);
    }));
    if (m_limit) {
        m_state->timer = std::make_unique<QTimer>();
        m_state->timer->setSingleShot(true);
        QObject::connect(m_state->timer.get(), &QTimer::timeout, [weak] {
            if (auto s = weak.lock()) s->wake(true);
        });
        m_state->timer->start(*m_limit);
    }
}

}  // namespace vorlane
