/*
 * Runs at most one libmpv core per player and turns its asynchronous events into the player's
 * state and signals. ensureHandle() starts the core, and open() sends loadfile and suspends on a
 * shared PendingOpen. mpv's threads call onWakeup(), which queues drainEvents() on the player's
 * thread; handleEvent() then matches replies, starts, loads and ends to the current open by reply
 * id and playlist entry. leaveMedia() resets what belongs to one open, and updatePlaying() derives
 * the playing flag from the rest. Listeners may delete the player from within a signal, which is
 * why several methods hold a QPointer to it across an emit.
 */
#include "media/MpvMediaPlayer.h"

#include "core/errors/VorlaneError.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "media/HeapTrim.h"
#include "media/MpvLibrary.h"

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <coroutine>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vorlane {

// What mpv's wakeup callback may touch: it runs on mpv's threads and only posts a drain.
struct MpvMediaPlayer::Wakeup {
    // Held by the callback while it posts and by the player while it clears the pointer, so the
    // player cannot go away between the null check and the post.
    std::mutex mutex;
    MpvMediaPlayer* player = nullptr;  // null once released
    // True while a drain is queued; a burst of wakeups then costs one queued call instead of one
    // each.
    std::atomic<bool> posted{false};
};

// The open that waits for its media to load.
struct MpvMediaPlayer::PendingOpen {
    // Ids start at 1, while the other commands use 0, so their replies never match an open.
    std::uint64_t reply = 0;  // the loadfile command's reply id
    std::int64_t entry = -1;  // its playlist entry, once known
    bool replied = false;
    bool done = false;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;

    // Only the first outcome counts. A null failure means success, and the result is kept for an
    // awaiter that arrives after completion.
    void complete(std::exception_ptr failure) {
        if (done) return;
        done = true;
        error = std::move(failure);
        if (!waiter) return;
        // Resumed from the event loop: the opener may release or delete the player.
        const auto handle = std::exchange(waiter, {});
        // Without an application there is no event loop to queue on, so the waiter runs inside
        // this call.
        if (QCoreApplication::instance() == nullptr) {
            handle.resume();
            return;
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
};

namespace {

// One setting for all players, read when a core starts: a change reaches cores started later, not
// those already running.
QByteArray& audioOutputSetting() {
    static QByteArray output;
    return output;
}

struct OpenAwaiter {
    // Shares ownership with the player, so the result can still be read when the player was
    // deleted during the wait.
    std::shared_ptr<MpvMediaPlayer::PendingOpen> pending;
    // An open that failed at once, such as a refused loadfile, does not suspend; await_resume()
    // throws its error straight away.
    bool await_ready() const noexcept { return pending->done; }
    void await_suspend(std::coroutine_handle<> handle) { pending->waiter = handle; }
    void await_resume() const {
        if (pending->error) std::rethrow_exception(pending->error);
    }
};

std::exception_ptr stateError(const QString& message) {
    return std::make_exception_ptr(StateException(message));
}

QString mpvError(int code) { return QString::fromUtf8(MpvLibrary::get().error_string(code)); }

// Runs on a thread of mpv's, so it must not call back into mpv or touch player state. The queued
// call moves the work to the player's thread, and Qt drops it if the player is destroyed first.
void onWakeup(void* context) {
    auto* wakeup = static_cast<MpvMediaPlayer::Wakeup*>(context);
    std::lock_guard lock(wakeup->mutex);
    MpvMediaPlayer* player = wakeup->player;
    if (player == nullptr || wakeup->posted.exchange(true)) return;
    QMetaObject::invokeMethod(player, "drainEvents", Qt::QueuedConnection);
}

// The "playlist_entry_id" of a loadfile reply.
std::optional<std::int64_t> entryIdOf(const mpv_node& result) {
    // The union's list member is valid only for a map. Without one the entry stays unknown, and
    // the next START_FILE supplies it.
    if (result.format != MPV_FORMAT_NODE_MAP || result.u.list == nullptr) return std::nullopt;
    const mpv_node_list& map = *result.u.list;
    for (int i = 0; i < map.num; ++i) {
        if (std::strcmp(map.keys[i], "playlist_entry_id") == 0 &&
            map.values[i].format == MPV_FORMAT_INT64) {
            return map.values[i].u.int64;
        }
    }
    return std::nullopt;
}

}  // namespace

MpvMediaPlayer::MpvMediaPlayer(QObject* parent) : MpvMediaPlayer(Form::Audio, parent) {}

MpvMediaPlayer::MpvMediaPlayer(Form form, QObject* parent) : MediaPlayer(parent), m_form(form) {}

MpvMediaPlayer::~MpvMediaPlayer() { release(); }

void MpvMediaPlayer::setAudioOutput(const QByteArray& output) { audioOutputSetting() = output; }

void MpvMediaPlayer::shareHeapArenas() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
#endif
}

// Starts the core if there is none. m_handle is set only after every step succeeded, so a failure
// leaves the player without a core and a later open tries again from the beginning.
void MpvMediaPlayer::ensureHandle() {
    if (m_handle) return;
    // mpv refuses to start under a locale whose decimal point is not ".".
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle* handle = MpvLibrary::get().create();
    if (handle == nullptr)
        throw StateException(QStringLiteral("The media player could not start."));
    // Destroys the unfinished core before throwing, since no member owns it yet.
    const auto fail = [handle](const QString& message) {
        MpvLibrary::get().terminate_destroy(handle);
        throw StateException(message);
    };
    struct Option {
        const char* name;
        const char* value;
        bool required;
    };
    // Nothing of mpv's own: no configuration files, scripts, downloader, bindings, controls or
    // terminal.
    const Option common[] = {
        {"config", "no", true},
        {"load-scripts", "no", true},
        {"ytdl", "no", true},
        {"input-default-bindings", "no", true},
        {"input-vo-keyboard", "no", false},
        {"osc", "no", false},
        {"terminal", "no", true},
        {"audio-display", "no", false},
        {"load-unsafe-playlists", "no", false},
        {"resume-playback", "no", false},
        {"idle", "yes", true},
        // The read-ahead and the played part kept for seeking back stay within what a short
        // clip or song needs (mpv's own limits are 150 MiB and 50 MiB per player).
        {"demuxer-max-bytes", "16MiB", false},
        {"demuxer-max-back-bytes", "4MiB", false},
    };
    // Sound only, letting go of the media at its end.
    const Option audio[] = {
        {"vid", "no", true},
        {"vo", "null", true},
        {"keep-open", "no", true},
    };
    // Pictures through the render API, without on-screen text; the last one stays at the end.
    // Frames are announced when they are due, so drawing one never waits.
    const Option video[] = {
        {"vo", "libmpv", true},
        {"osd-level", "0", false},
        {"keep-open", "yes", true},
        {"video-timing-offset", "0", false},
        // No hardware decoding, so none of its interop libraries is looked for.
        {"hwdec", "no", false},
        {"gpu-hwdec-interop", "no", false},
    };
    // A required option must be accepted. An optional one may be unknown to this build of mpv, but
    // a known one that refuses its value still fails the start: a missing "osc" is skipped, a
    // rejected "osc" value is not.
    const auto apply = [&](const Option& option) {
        const int rc = MpvLibrary::get().set_option_string(handle, option.name, option.value);
        if (rc < 0 && (option.required || rc != MPV_ERROR_OPTION_NOT_FOUND)) {
            fail(QStringLiteral("The media player refused the option %1: %2")
                     .arg(QString::fromLatin1(option.name), mpvError(rc)));
        }
    };
    for (const Option& option : common) apply(option);
    if (m_form == Form::Video) {
        for (const Option& option : video) apply(option);
    } else {
        for (const Option& option : audio) apply(option);
    }
    // The setting made in code wins over the environment variable; with both empty, "ao" is left
    // unset.
    QByteArray output = audioOutputSetting();
    if (output.isEmpty()) output = qgetenv("VORLANE_MPV_AO");
    if (!output.isEmpty()) {
        const int rc = MpvLibrary::get().set_option_string(handle, "ao", output.constData());
        if (rc < 0)
            fail(QStringLiteral("The media player refused the audio output: ") + mpvError(rc));
    }
    // Carries over a volume chosen while no core ran: after setVolume(40), the first core already
    // starts at 40.
    const QByteArray volume = QByteArray::number(m_volume);
    apply({"volume", volume.constData(), true});
    if (const int rc = MpvLibrary::get().initialize(handle); rc < 0) {
        fail(QStringLiteral("The media player could not start: ") + mpvError(rc));
    }
    // The player's own state; the media's is observed per open once it loads.
    MpvLibrary::get().observe_property(handle, 0, "pause", MPV_FORMAT_FLAG);
    MpvLibrary::get().observe_property(handle, 0, "idle-active", MPV_FORMAT_FLAG);
    MpvLibrary::get().observe_property(handle, 0, "volume", MPV_FORMAT_DOUBLE);
    // The observation reports the starting volume as its first value; matching it here keeps that
    // from being announced as a change.
    m_reportedVolume = m_volume;
    m_wakeup = std::make_unique<Wakeup>();
    m_wakeup->player = this;
    m_handle = handle;
    // Installed last, because the callback may run on another thread at once and needs a complete
    // Wakeup.
    MpvLibrary::get().set_wakeup_callback(handle, &onWakeup, m_wakeup.get());
}

// A negative result means that the command was not queued. Later failures arrive as a
// COMMAND_REPLY carrying `reply`.
int MpvMediaPlayer::load(const QByteArray& address, std::uint64_t reply) {
    // The address is one argument of its own: never part of a command string.
    const char* command[] = {"loadfile", address.constData(), "replace", nullptr};
    return MpvLibrary::get().command_async(m_handle, reply, command);
}

// Ends the previous open, takes a new identity and waits until handleEvent() or a failure
// completes the PendingOpen. A refused address takes an identity too, so its failed() signal names
// an open of its own.
QCoro::Task<> MpvMediaPlayer::open(QString url, bool play) {
    if (!isPlayableAddress(url)) {
        const QString message = refusedAddressMessage(url);
        if (!m_released) {
            // The player stands for the refused address now: what played before stops.
            leaveMedia(stateError(QStringLiteral("Another address was opened.")));
            ++m_openId;
            if (m_handle) {
                const char* command[] = {"stop", nullptr};
                MpvLibrary::get().command_async(m_handle, 0, command);
            }
            failMedia(message);  // may delete the player
        }
        // `message` belongs to the coroutine, so it can be thrown even if a listener just deleted
        // the player.
        throw FormatException(message);
    }
    if (m_released) throw StateException(QStringLiteral("The player has been released."));
    // Done before the current media is left: when no core can start, the exception leaves the
    // identity unchanged.
    ensureHandle();

    // Ends the earlier open with its own error before m_open and m_openId pass to the new one.
    leaveMedia(stateError(QStringLiteral("Another address was opened.")));
    auto pending = std::make_shared<PendingOpen>();
    pending->reply = m_nextReply++;
    m_open = pending;
    ++m_openId;
    int paused = play ? 0 : 1;
    // Requested ahead of loadfile so that media opened with `play` false does not start sounding;
    // m_paused follows at once instead of waiting for mpv's report.
    MpvLibrary::get().set_property_async(m_handle, 0, "pause", MPV_FORMAT_FLAG, &paused);
    m_paused = !play;

    const QByteArray address = QUrl(url.trimmed(), QUrl::TolerantMode).toEncoded();
    // Without an output the video form keeps the address, and bindVideoOutput() sends the loadfile
    // under the same reply id.
    if (m_form == Form::Video && m_output == nullptr) {
        m_waitingAddress = address;
        updatePlaying();
    } else if (const int rc = load(address, pending->reply); rc < 0) {
        failMedia(QStringLiteral("The media could not be opened: ") + mpvError(rc));
    } else {
        updatePlaying();
    }
    // Last: a listener may delete the player. Only the shared state is read after this point.
    // A named awaiter: GCC 12 destroys a temporary in a co_await expression twice.
    OpenAwaiter waiting{std::move(pending)};
    co_await waiting;
}

// May start the core before any open, because the output needs it to make its render context, and
// media waits for that output.
mpv_handle* MpvMediaPlayer::videoCore() {
    if (m_released) return nullptr;
    ensureHandle();
    return m_handle;
}

void MpvMediaPlayer::bindVideoOutput(VideoOutput* output) {
    if (m_released || output == nullptr) return;
    m_output = output;
    // Nothing waits when the output is bound before open(), or when the open was stopped or
    // replaced meanwhile.
    if (m_waitingAddress.isEmpty() || !m_open) return;
    // Taken out of the member, so binding another output later does not load the same address
    // twice.
    const QByteArray address = std::exchange(m_waitingAddress, {});
    if (const int rc = load(address, m_open->reply); rc < 0) {
        // Reported from the event loop: the output is still binding.
        const QString message = QStringLiteral("The media could not be opened: ") + mpvError(rc);
        // By the time the timer fires the open may have been stopped or replaced. The identity and
        // m_open must both still fit, or the failure would hit the wrong media.
        QTimer::singleShot(0, this, [this, message, id = m_openId] {
            if (id == m_openId && m_open) failMedia(message);
        });
    }
}

void MpvMediaPlayer::unbindVideoOutput(VideoOutput* output) {
    // An output that was already replaced may unbind late without detaching its successor.
    if (m_output == output) m_output = nullptr;
}

void MpvMediaPlayer::pause() { setPaused(true); }

void MpvMediaPlayer::resume() {
    // Media held at its end starts again.
    if (m_loaded && m_eof) seek(0);
    setPaused(false);
}

// Does nothing without a core; the next open() sets the pause state itself. m_paused changes
// before mpv confirms, so playing() answers for the request at once.
void MpvMediaPlayer::setPaused(bool paused) {
    if (!m_handle) return;
    int flag = paused ? 1 : 0;
    MpvLibrary::get().set_property_async(m_handle, 0, "pause", MPV_FORMAT_FLAG, &flag);
    m_paused = paused;
    updatePlaying();
}

void MpvMediaPlayer::seek(double seconds) {
    if (!m_handle || !m_loaded) return;
    // With a length of 12.5, seek(20) sends "12.500" and seek(-3) sends "0.000". While the length
    // is unknown (0) there is no upper bound. The position itself changes only when mpv reports
    // "time-pos".
    double target = std::max(0.0, seconds);
    if (m_duration > 0) target = std::min(target, m_duration);
    const QByteArray position = QByteArray::number(target, 'f', 3);
    const char* command[] = {"seek", position.constData(), "absolute+exact", nullptr};
    MpvLibrary::get().command_async(m_handle, 0, command);
}

void MpvMediaPlayer::setVolume(int volume) {
    // Keeps what was asked for; volumeChanged() waits until mpv reports the value it took.
    m_volume = std::clamp(volume, 0, 100);
    if (!m_handle) return;
    double value = m_volume;
    MpvLibrary::get().set_property_async(m_handle, 0, "volume", MPV_FORMAT_DOUBLE, &value);
}

// Nothing here suspends, and a QCoro task starts running when called, so the media is already left
// when stop() returns. A waiting opener gets the error.
QCoro::Task<> MpvMediaPlayer::stop() {
    leaveMedia(stateError(QStringLiteral("Playback was stopped.")));
    if (m_handle) {
        const char* command[] = {"stop", nullptr};
        MpvLibrary::get().command_async(m_handle, 0, command);
    }
    updatePlaying();
    closeIdleCoreSoon();
    co_return;
}

// Delayed to the next turn of the event loop, because the core must not be destroyed while
// drainEvents() is still reading its events.
void MpvMediaPlayer::closeIdleCoreSoon() {
    if (m_form != Form::Audio || !m_handle) return;
    QTimer::singleShot(0, this, &MpvMediaPlayer::closeIdleCore);
}

void MpvMediaPlayer::closeIdleCore() {
    // Checked again when the timer fires: stop() followed directly by open() keeps the core, since
    // m_open is set by then. A second queued close finds no handle.
    if (m_form != Form::Audio || m_released || !m_handle || m_open || m_loaded) return;
    if (m_wakeup) {
        // First cut the callback off from the player, then destroy the core, and free the Wakeup
        // last, because mpv holds a raw pointer to it until the core is gone.
        std::lock_guard lock(m_wakeup->mutex);
        m_wakeup->player = nullptr;
    }
    mpv_handle* handle = std::exchange(m_handle, nullptr);
    MpvLibrary::get().set_wakeup_callback(handle, nullptr, nullptr);
    MpvLibrary::get().terminate_destroy(handle);
    m_wakeup.reset();
    // As a new core starts: idle, not paused, no entry.
    m_observedOpen = 0;
    // A new core numbers its entries itself, so ids from the old one must not be compared with it.
    m_activeEntry = -1;
    m_startedEntry = -1;
    m_idle = true;
    m_paused = false;
    updatePlaying();
    returnFreeHeapSoon();
}

void MpvMediaPlayer::release() {
    if (m_released) return;
    // Set before anything else, so calls that come back during the teardown find a released player
    // and updatePlaying() stays silent.
    m_released = true;
    if (m_wakeup) {
        std::lock_guard lock(m_wakeup->mutex);
        m_wakeup->player = nullptr;
    }
    // The render context goes before the core.
    if (VideoOutput* output = std::exchange(m_output, nullptr)) output->unbindVideo();
    if (mpv_handle* handle = std::exchange(m_handle, nullptr)) {
        MpvLibrary::get().set_wakeup_callback(handle, nullptr, nullptr);
        MpvLibrary::get().terminate_destroy(handle);
        // The core's decoders, caches and threads are gone: their pages go back too.
        returnFreeHeapSoon();
    }
    m_observedOpen = 0;
    // Nothing is emitted from here on, not even this change.
    m_playing = false;
    // Runs with m_handle already null, which skips unobserving on a destroyed core. An opener
    // still waiting is woken with this error.
    leaveMedia(stateError(QStringLiteral("The player was released.")));
}

void MpvMediaPlayer::finishOpen(std::exception_ptr error) {
    // m_open is emptied before completing, because without an application the opener resumes right
    // here and may call open() again.
    if (auto open = std::exchange(m_open, nullptr)) open->complete(std::move(error));
}

// Emits nothing; callers follow with updatePlaying(). It keeps m_openId, and also m_paused, m_idle
// and m_startedEntry, which describe the core rather than one media.
void MpvMediaPlayer::leaveMedia(std::exception_ptr error) {
    finishOpen(std::move(error));
    if (m_observedOpen != 0 && m_handle) {
        MpvLibrary::get().unobserve_property(m_handle, m_observedOpen);
    }
    m_observedOpen = 0;
    m_waitingAddress.clear();
    m_activeEntry = -1;
    m_loaded = false;
    m_eof = false;
    m_endReported = false;
    m_position = 0;
    m_duration = 0;
}

void MpvMediaPlayer::failMedia(const QString& message) {
    // Taken first: a playingChanged() listener may open something else, and failed() must still
    // name the media that failed.
    const quint64 id = m_openId;
    leaveMedia(stateError(message));
    QPointer<MpvMediaPlayer> self(this);
    updatePlaying();
    if (self && !m_released) Q_EMIT failed(id, message);
}

void MpvMediaPlayer::drainEvents() {
    // Cleared before reading, so an event that arrives during the loop posts another drain.
    // Cleared afterwards, a wakeup in between would be lost and its event would lie unread.
    if (m_wakeup) m_wakeup->posted = false;
    QPointer<MpvMediaPlayer> self(this);
    // Both are tested on every round, since handling one event can delete the player or release
    // its core.
    while (self && m_handle) {
        // A timeout of 0 returns at once with MPV_EVENT_NONE when the queue is empty, so the event
        // loop is never blocked.
        const mpv_event* event = MpvLibrary::get().wait_event(m_handle, 0);
        if (event == nullptr || event->event_id == MPV_EVENT_NONE) break;
        handleEvent(*event);
    }
}

void MpvMediaPlayer::handleEvent(const mpv_event& event) {
    switch (event.event_id) {
        case MPV_EVENT_COMMAND_REPLY: {
            // With open 1 replaced by open 2, a late error for reply 1 stops here and does not
            // fail the newer media.
            if (!m_open || event.reply_userdata != m_open->reply) break;
            if (event.error < 0) {
                failMedia(QStringLiteral("The media could not be opened: ") +
                          mpvError(event.error));
                break;
            }
            m_open->replied = true;
            const auto* reply = static_cast<const mpv_event_command*>(event.data);
            if (const auto entry = reply ? entryIdOf(reply->result) : std::nullopt) {
                m_open->entry = *entry;
                m_activeEntry = *entry;
            }
            break;
        }
        case MPV_EVENT_START_FILE: {
            const auto* start = static_cast<const mpv_event_start_file*>(event.data);
            // Recorded for every start, because FILE_LOADED carries no entry of its own and is
            // matched through this one.
            m_startedEntry = start->playlist_entry_id;
            // Without an entry in the reply: the first file started after it.
            if (m_open && m_open->replied && m_open->entry < 0) {
                m_open->entry = m_startedEntry;
                m_activeEntry = m_startedEntry;
            }
            break;
        }
        case MPV_EVENT_FILE_LOADED:
            // leaveMedia() sets m_activeEntry to -1, so a replaced file that still finishes
            // loading is ignored until the new loadfile names its entry.
            if (m_activeEntry < 0 || m_startedEntry != m_activeEntry) break;
            m_loaded = true;
            m_eof = false;
            m_endReported = false;
            // Observed from now on under this open's identity: the first values are the loaded
            // media's own, and a change that still comes for an earlier one is told apart.
            m_observedOpen = m_openId;
            MpvLibrary::get().observe_property(m_handle, m_observedOpen, "time-pos",
                                               MPV_FORMAT_DOUBLE);
            MpvLibrary::get().observe_property(m_handle, m_observedOpen, "duration",
                                               MPV_FORMAT_DOUBLE);
            MpvLibrary::get().observe_property(m_handle, m_observedOpen, "eof-reached",
                                               MPV_FORMAT_FLAG);
            // The opener is normally resumed from the event loop, so it sees the state set in the
            // rest of this case.
            if (m_open && m_open->entry == m_activeEntry) finishOpen(nullptr);
            {
                // The length at once: a short media can end before the first change comes.
                double length = 0;
                const int known = MpvLibrary::get().get_property(m_handle, "duration",
                                                                 MPV_FORMAT_DOUBLE, &length);
                QPointer<MpvMediaPlayer> self(this);
                updatePlaying();
                // The listener may have deleted the player, or stopped or replaced the media,
                // which clears m_loaded; the length would then belong to nothing current. The
                // observed change that follows with the same length emits nothing.
                if (self && m_loaded && known >= 0)
                    handleMediaProperty("duration", MPV_FORMAT_DOUBLE, &length);
            }
            break;
        case MPV_EVENT_END_FILE: {
            const auto* end = static_cast<const mpv_event_end_file*>(event.data);
            // Replacing a file ends the old one, and that end must not count for the new media.
            if (m_activeEntry < 0 || end->playlist_entry_id != m_activeEntry) break;
            if (end->reason == MPV_END_FILE_REASON_ERROR) {
                failMedia(QStringLiteral("The media could not be played: ") + mpvError(end->error));
            } else if (!m_loaded) {
                failMedia(QStringLiteral("The media ended before it loaded."));
            } else {
                const quint64 id = m_openId;
                // A file ended by a stop is no end of playback, and an end already reported
                // through "eof-reached" is not reported twice.
                const bool report = end->reason == MPV_END_FILE_REASON_EOF && !m_endReported;
                leaveMedia(nullptr);
                // Scheduled before the signals, after which the player may no longer exist.
                closeIdleCoreSoon();
                QPointer<MpvMediaPlayer> self(this);
                updatePlaying();
                if (self && report && !m_released) Q_EMIT ended(id);
            }
            break;
        }
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto* property = static_cast<const mpv_event_property*>(event.data);
            // 0 marks the core's own properties from ensureHandle(); anything else is the identity
            // of an open. While open 3 is observed, a late change tagged 2 is dropped.
            if (event.reply_userdata != 0) {
                // Another identity than the loaded media's: an earlier open's late change.
                if (event.reply_userdata == m_observedOpen && m_loaded) {
                    handleMediaProperty(property->name, property->format, property->data);
                }
                break;
            }
            if (property->data == nullptr) break;
            if (std::strcmp(property->name, "volume") == 0) {
                if (property->format != MPV_FORMAT_DOUBLE) break;
                // Compared after rounding, so a move from 49.6 to 50.2 stays at 50 and emits
                // nothing.
                const int volume = int(std::lround(*static_cast<const double*>(property->data)));
                if (volume == m_reportedVolume) break;
                m_reportedVolume = volume;
                if (!m_released) Q_EMIT volumeChanged(volume);
                break;
            }
            const bool value = property->format == MPV_FORMAT_FLAG &&
                               *static_cast<const int*>(property->data) != 0;
            if (std::strcmp(property->name, "pause") == 0) {
                m_paused = value;
            } else if (std::strcmp(property->name, "idle-active") == 0) {
                m_idle = value;
            }
            updatePlaying();
            break;
        }
        case MPV_EVENT_SHUTDOWN:
            // The core went away by itself: the player is done.
            release();
            break;
        default:
            break;
    }
}

void MpvMediaPlayer::handleMediaProperty(const char* name, int format, const void* data) {
    if (data == nullptr || m_released) return;  // not known (yet)
    const quint64 id = m_openId;
    if (format == MPV_FORMAT_DOUBLE) {
        // A slightly negative time, which can occur at a file's start, counts as 0. Each branch
        // emits as its last act, so no member is read after a listener ran.
        const double value = std::max(0.0, *static_cast<const double*>(data));
        if (std::strcmp(name, "time-pos") == 0 && value != m_position) {
            m_position = value;
            Q_EMIT positionChanged(id, value);
        } else if (std::strcmp(name, "duration") == 0 && value != m_duration) {
            m_duration = value;
            Q_EMIT durationChanged(id, value);
        }
        return;
    }
    if (format != MPV_FORMAT_FLAG || std::strcmp(name, "eof-reached") != 0) return;
    m_eof = *static_cast<const int*>(data) != 0;
    const bool report = m_eof && !m_endReported;
    // Leaving the end, as resume() does by seeking to 0, arms the report again: played twice to
    // its end, held media emits ended() twice, while repeated true values in between add nothing.
    if (!m_eof) m_endReported = false;
    if (report) m_endReported = true;
    QPointer<MpvMediaPlayer> self(this);
    updatePlaying();
    if (self && report && !m_released) Q_EMIT ended(id);
}

// The one place that changes the flag with a signal. Playing needs all four: media loaded, not
// paused, the core not idle, and the end not reached. Callers may run it after any change, since
// an equal result emits nothing.
void MpvMediaPlayer::updatePlaying() {
    if (m_released) return;
    const bool now = m_loaded && !m_paused && !m_idle && !m_eof;
    if (now == m_playing) return;
    m_playing = now;
    Q_EMIT playingChanged(now);
}

}  // namespace vorlane
