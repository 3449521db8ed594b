#pragma once

#include "media/MediaPlayer.h"

#include <QByteArray>

#include <cstdint>
#include <exception>
#include <memory>

struct mpv_handle;
struct mpv_event;

namespace vorlane {

// The libmpv form of the player, with nothing of mpv's own: no configuration files, scripts,
// downloader, key bindings, on-screen controls or terminal, and no unsafe playlists. The audio
// form plays sound only; the video form hands its pictures to a bound VideoOutput (see
// VideoView) and holds the last one at the end. mpv's wakeup callback only posts a drain of its
// events to this object's thread. State follows the "pause" and "idle-active" properties and,
// once the media is loaded, its "time-pos", "duration" and "eof-reached", observed under the
// identity of its open so that a late change of an earlier media is told apart.
class MpvMediaPlayer : public MediaPlayer {
    Q_OBJECT

public:
    enum class Form { Audio, Video };

    // What draws the video form's pictures: it makes a render context on videoCore() and frees
    // it in unbindVideo(), which the player calls before it destroys the core.
    class VideoOutput {
    public:
        virtual void unbindVideo() = 0;

    protected:
        ~VideoOutput() = default;
    };

    explicit MpvMediaPlayer(QObject* parent = nullptr);
    explicit MpvMediaPlayer(Form form, QObject* parent = nullptr);
    ~MpvMediaPlayer() override;

    QCoro::Task<> open(QString url, bool play) override;
    quint64 currentOpen() const override { return m_openId; }
    void pause() override;
    void resume() override;
    QCoro::Task<> stop() override;
    bool playing() const override { return m_playing; }
    double position() const override { return m_position; }
    double duration() const override { return m_duration; }
    void seek(double seconds) override;
    int volume() const override { return m_volume; }
    void setVolume(int volume) override;
    void release() override;

    Form form() const { return m_form; }
    bool isReleased() const { return m_released; }
    // Whether an mpv core runs now: the audio form has none while nothing is loaded or loading.
    bool hasCore() const { return m_handle != nullptr; }

    // The video form's core, started when needed, for the output's render context; null once
    // released. Throws StateException when libmpv cannot start.
    mpv_handle* videoCore();
    // The video form loads its media only once an output is bound: an open that waited loads
    // now. One output at a time; unbinding another than the bound one does nothing.
    void bindVideoOutput(VideoOutput* output);
    void unbindVideoOutput(VideoOutput* output);

    // The audio output of players made from now on ("null" in tests); empty: mpv's choice, or
    // the VORLANE_MPV_AO environment variable when it is set.
    static void setAudioOutput(const QByteArray& output);
    // Called first in main(): every mpv core starts threads of its own (demuxer, decoders,
    // output), and glibc gives new threads new heap arenas, which keep what a player freed
    // resident after it is gone (about 7 MiB more per round of use, 130 MiB over 18 rounds).
    // One shared arena (each thread keeps its small cache in front of it) keeps the process
    // flat.
    static void shareHeapArenas();

    struct Wakeup;
    struct PendingOpen;

private:
    void ensureHandle();
    int load(const QByteArray& address, std::uint64_t reply);
    // Posted by the wakeup callback; a released player finds nothing to do.
    Q_INVOKABLE void drainEvents();
    void handleEvent(const mpv_event& event);
    void handleMediaProperty(const char* name, int format, const void* data);
    void finishOpen(std::exception_ptr error);
    // Lets go of the current media: its open ends with `error`, its reports are no longer taken.
    void leaveMedia(std::exception_ptr error);
    // The current media failed: its open throws `message` and listeners hear of it. A listener
    // may delete the player.
    void failMedia(const QString& message);
    void setPaused(bool paused);
    void updatePlaying();
    // The audio form lets its core go once nothing is loaded or loading (a song stopped or at
    // its end): its decoders, caches and threads go with it, and the next open starts a new one.
    void closeIdleCoreSoon();
    void closeIdleCore();

    const Form m_form;
    mpv_handle* m_handle = nullptr;
    std::unique_ptr<Wakeup> m_wakeup;
    std::shared_ptr<PendingOpen> m_open;
    VideoOutput* m_output = nullptr;
    QByteArray m_waitingAddress;  // the video form's open that waits for an output
    std::uint64_t m_nextReply = 1;
    quint64 m_openId = 0;
    quint64 m_observedOpen = 0;        // whose media properties are observed, 0: none
    std::int64_t m_activeEntry = -1;   // the playlist entry this player stands for
    std::int64_t m_startedEntry = -1;  // the entry mpv started last
    double m_position = 0;
    double m_duration = 0;
    int m_volume = 100;
    int m_reportedVolume = 100;
    bool m_loaded = false;
    bool m_paused = false;
    bool m_idle = true;
    bool m_eof = false;
    bool m_endReported = false;  // since the media last got to its end
    bool m_playing = false;
    bool m_released = false;
};

}  // namespace vorlane
