#pragma once

#include "media/MediaPlayer.h"

#include <QByteArray>

#include <cstdint>
#include <exception>
#include <memory>

struct mpv_handle;
struct mpv_event;

namespace vorlane {

// The libmpv form of the player: audio only, no configuration files, scripts, key bindings or
// helpers of mpv's own. mpv's wakeup callback only posts a drain of its events to this object's
// thread; state follows the "pause", "idle-active" and "eof-reached" properties.
class MpvMediaPlayer : public MediaPlayer {
    Q_OBJECT

public:
    explicit MpvMediaPlayer(QObject* parent = nullptr);
    ~MpvMediaPlayer() override;

    QCoro::Task<> open(QString url, bool play) override;
    void pause() override;
    void resume() override;
    QCoro::Task<> stop() override;
    bool playing() const override { return m_playing; }
    void release() override;

    bool isReleased() const { return m_released; }

    // The audio output of players made from now on ("null" in tests); empty: mpv's choice, or
    // the VORLANE_MPV_AO environment variable when it is set.
    static void setAudioOutput(const QByteArray& output);

    struct Wakeup;
    struct PendingOpen;

private:
    void ensureHandle();
    // Posted by the wakeup callback; a released player finds nothing to do.
    Q_INVOKABLE void drainEvents();
    void handleEvent(const mpv_event& event);
    void finishOpen(std::exception_ptr error);
    void setPaused(bool paused);
    void updatePlaying();

    mpv_handle* m_handle = nullptr;
    std::unique_ptr<Wakeup> m_wakeup;
    std::shared_ptr<PendingOpen> m_open;
    std::uint64_t m_nextReply = 1;
    std::int64_t m_activeEntry = -1;   // the playlist entry this player stands for
    std::int64_t m_startedEntry = -1;  // the entry mpv started last
    bool m_loaded = false;
    bool m_paused = false;
    bool m_idle = true;
    bool m_eof = false;
    bool m_playing = false;
    bool m_released = false;
};

}  // namespace vorlane
