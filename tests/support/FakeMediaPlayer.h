#pragma once

#include "core/errors/VorlaneError.h"
#include "media/MediaPlayer.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <coroutine>
#include <exception>
#include <memory>
#include <utility>

namespace vorlane::test {

// A player that records what it is asked and lets the test decide: an open waits until
// finishOpen() or failOpen() (or completes at once with `autoFinish`), setPlaying() drives
// playingChanged, and the report...() calls stand for what the media reports, under the identity
// of the open it belongs to: one of an earlier open changes nothing. Only http and https
// addresses are accepted, as in the program.
class FakeMediaPlayer : public MediaPlayer {
public:
    struct Open {
        QString url;
        bool play = false;
    };

    QList<Open> opens;
    QList<double> seeks;
    int pauses = 0;
    int resumes = 0;
    int stops = 0;
    int releases = 0;  // calls, the repeated ones included
    bool autoFinish = false;

    ~FakeMediaPlayer() override { release(); }

    QCoro::Task<> open(QString url, bool play) override {
        if (!isPlayableAddress(url)) {
            const QString message = refusedAddressMessage(url);
            if (!m_released) {
                leaveMedia(std::make_exception_ptr(
                    StateException(QStringLiteral("Another address was opened."))));
                ++m_openId;
                setPlaying(false);
                Q_EMIT failed(m_openId, message);
            }
            throw FormatException(message);
        }
        if (m_released) throw StateException(QStringLiteral("The player has been released."));
        opens.append({url, play});
        leaveMedia(
            std::make_exception_ptr(StateException(QStringLiteral("Another address was opened."))));
        ++m_openId;
        auto pending = std::make_shared<Pending>();
        m_pending = pending;
        m_wantsPlay = play;
        if (autoFinish) finishOpen();
        Awaiter waiting{std::move(pending)};  // named: GCC 12 destroys a temporary twice
        co_await waiting;
    }
    quint64 currentOpen() const override { return m_openId; }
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
        leaveMedia(
            std::make_exception_ptr(StateException(QStringLiteral("Playback was stopped."))));
        setPlaying(false);
        co_return;
    }
    bool playing() const override { return m_playing; }
    double position() const override { return m_position; }
    double duration() const override { return m_duration; }
    void seek(double seconds) override {
        if (!m_loaded) return;
        seeks.append(seconds);
    }
    int volume() const override { return m_volume; }
    void setVolume(int volume) override {
        volume = std::clamp(volume, 0, 100);
        if (volume == m_volume) return;
        m_volume = volume;
        if (!m_released) Q_EMIT volumeChanged(volume);
    }
    void release() override {
        ++releases;
        if (m_released) return;
        m_released = true;
        m_playing = false;
        leaveMedia(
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
        if (!m_pending) return;
        reportFailure(m_openId, message);
    }
    // Playback turned on or off. Nothing after release.
    void setPlaying(bool playing) {
        if (m_released || playing == m_playing) return;
        m_playing = playing;
        Q_EMIT playingChanged(playing);
    }

    // What the media of `open` reports; false (and nothing changes) when that is not the current
    // open's loaded media, or after release.
    bool reportPosition(quint64 open, double seconds) {
        if (!reporting(open) || !m_loaded) return false;
        m_position = seconds;
        Q_EMIT positionChanged(open, seconds);
        return true;
    }
    bool reportDuration(quint64 open, double seconds) {
        if (!reporting(open) || !m_loaded) return false;
        m_duration = seconds;
        Q_EMIT durationChanged(open, seconds);
        return true;
    }
    // The end: playing turns off; the media stays loaded.
    bool reportEnd(quint64 open) {
        if (!reporting(open) || !m_loaded) return false;
        setPlaying(false);
        Q_EMIT ended(open);
        return true;
    }
    // A failure: a waiting open throws `message`, the media is let go.
    bool reportFailure(quint64 open, const QString& message) {
        if (!reporting(open)) return false;
        leaveMedia(std::make_exception_ptr(StateException(message)));
        setPlaying(false);
        Q_EMIT failed(open, message);
        return true;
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
    bool reporting(quint64 open) const { return !m_released && open != 0 && open == m_openId; }
    // Resumes the waiting open at once, on the test's call.
    void complete(std::exception_ptr error) {
        auto pending = std::exchange(m_pending, nullptr);
        if (!pending) return;
        pending->done = true;
        pending->error = std::move(error);
        if (auto waiter = std::exchange(pending->waiter, {})) waiter.resume();
    }
    void leaveMedia(std::exception_ptr error) {
        complete(std::move(error));
        m_loaded = false;
        m_position = 0;
        m_duration = 0;
    }

    std::shared_ptr<Pending> m_pending;
    quint64 m_openId = 0;
    double m_position = 0;
    double m_duration = 0;
    int m_volume = 100;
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
