#pragma once

#include "core/errors/VorlaneError.h"
#include "media/MediaPlayer.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <coroutine>
#include <exception>
#include <memory>
#include <utility>

namespace vorlane::test {

// A player that records what it is asked and lets the test decide: an open waits until
// finishOpen() or failOpen() (or completes at once with `autoFinish`), and setPlaying() drives
// playingChanged. Only http and https addresses are accepted, as in the program.
class FakeMediaPlayer : public MediaPlayer {
public:
    struct Open {
        QString url;
        bool play = false;
    };

    QList<Open> opens;
    int pauses = 0;
    int resumes = 0;
    int stops = 0;
    int releases = 0;  // calls, the repeated ones included
    bool autoFinish = false;

    ~FakeMediaPlayer() override { release(); }

    QCoro::Task<> open(QString url, bool play) override {
        const QUrl parsed(url.trimmed(), QUrl::TolerantMode);
        const QString scheme = parsed.scheme().toLower();
        if (!parsed.isValid() || parsed.host().isEmpty() ||
            (scheme != u"http" && scheme != u"https")) {
            throw FormatException(QStringLiteral("Only http and https addresses can be played: ") +
                                  url);
        }
        if (m_released) throw StateException(QStringLiteral("The player has been released."));
        opens.append({url, play});
        complete(
            std::make_exception_ptr(StateException(QStringLiteral("Another address was opened."))));
        auto pending = std::make_shared<Pending>();
        m_pending = pending;
        m_wantsPlay = play;
        if (autoFinish) finishOpen();
        Awaiter waiting{std::move(pending)};  // named: GCC 12 destroys a temporary twice
        co_await waiting;
    }
    void pause() override {
        ++pauses;
        setPlaying(false);
    }
    void resume() override {
        ++resumes;
        if (m_loaded) setPlaying(true);
    }
    QCoro::Task<> stop() override {
        ++stops;
        complete(std::make_exception_ptr(StateException(QStringLiteral("Playback was stopped."))));
        m_loaded = false;
        setPlaying(false);
        co_return;
    }
    bool playing() const override { return m_playing; }
    void release() override {
        ++releases;
        if (m_released) return;
        m_released = true;
        m_loaded = false;
        m_playing = false;
        complete(
            std::make_exception_ptr(StateException(QStringLiteral("The player was released."))));
    }

    bool released() const { return m_released; }
    bool hasPendingOpen() const { return m_pending != nullptr; }
    QString lastUrl() const { return opens.isEmpty() ? QString() : opens.last().url; }

    // Completes the waiting open; playing turns on when it was opened with `play`.
    void finishOpen() {
        if (!m_pending) return;
        m_loaded = true;
        if (m_wantsPlay) setPlaying(true);
        complete(nullptr);
    }
    void failOpen(const QString& message = QStringLiteral("The media could not be played.")) {
        complete(std::make_exception_ptr(StateException(message)));
    }
    // Playback turned on or off (the end of the media: false). Nothing after release.
    void setPlaying(bool playing) {
        if (m_released || playing == m_playing) return;
        m_playing = playing;
        Q_EMIT playingChanged(playing);
    }

private:
    struct Pending {
        bool done = false;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
    };
    struct Awaiter {
        std::shared_ptr<Pending> pending;
        bool await_ready() const noexcept { return pending->done; }
        void await_suspend(std::coroutine_handle<> handle) { pending->waiter = handle; }
        void await_resume() const {
            if (pending->error) std::rethrow_exception(pending->error);
        }
    };
    // Resumes the waiting open at once, on the test's call.
    void complete(std::exception_ptr error) {
        auto pending = std::exchange(m_pending, nullptr);
        if (!pending) return;
        pending->done = true;
        pending->error = std::move(error);
        if (auto waiter = std::exchange(pending->waiter, {})) waiter.resume();
    }

    std::shared_ptr<Pending> m_pending;
    bool m_wantsPlay = false;
    bool m_loaded = false;
    bool m_playing = false;
    bool m_released = false;
};

// Makes mediaPlayerFactory() hand out fake players while it lives and keeps them at hand.
class FakeMediaPlayers {
public:
    FakeMediaPlayers() : m_previous(mediaPlayerFactory()) {
        mediaPlayerFactory() = [this]() -> std::unique_ptr<MediaPlayer> {
            auto player = std::make_unique<FakeMediaPlayer>();
            player->autoFinish = autoFinish;
            created.append(player.get());
            return player;
        };
    }
    ~FakeMediaPlayers() { mediaPlayerFactory() = std::move(m_previous); }
    FakeMediaPlayers(const FakeMediaPlayers&) = delete;
    FakeMediaPlayers& operator=(const FakeMediaPlayers&) = delete;

    // Every player made, in order; a destroyed one reads null.
    QList<QPointer<FakeMediaPlayer>> created;
    bool autoFinish = false;  // for players made from now on

    FakeMediaPlayer* last() const { return created.isEmpty() ? nullptr : created.last().data(); }

private:
    MediaPlayerFactory m_previous;
};

}  // namespace vorlane::test
