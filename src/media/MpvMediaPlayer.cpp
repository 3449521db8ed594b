#include "media/MpvMediaPlayer.h"

#include "core/errors/VorlaneError.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUrl>

#include "media/MpvLibrary.h"

#include <atomic>
#include <clocale>
#include <coroutine>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

namespace vorlane {

// What mpv's wakeup callback may touch: it runs on mpv's threads and only posts a drain.
struct MpvMediaPlayer::Wakeup {
    std::mutex mutex;
    MpvMediaPlayer* player = nullptr;  // null once released
    std::atomic<bool> posted{false};
};

// The open that waits for its media to load.
struct MpvMediaPlayer::PendingOpen {
    std::uint64_t reply = 0;  // the loadfile command's reply id
    std::int64_t entry = -1;  // its playlist entry, once known
    bool replied = false;
    bool done = false;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;

    void complete(std::exception_ptr failure) {
        if (done) return;
        done = true;
        error = std::move(failure);
        if (!waiter) return;
        // Resumed from the event loop: the opener may release or delete the player.
        const auto handle = std::exchange(waiter, {});
        if (QCoreApplication::instance() == nullptr) {
            handle.resume();
            return;
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
};

namespace {

QByteArray& audioOutputSetting() {
    static QByteArray output;
    return output;
}

struct OpenAwaiter {
    std::shared_ptr<MpvMediaPlayer::PendingOpen> pending;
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

void onWakeup(void* context) {
    auto* wakeup = static_cast<MpvMediaPlayer::Wakeup*>(context);
    std::lock_guard lock(wakeup->mutex);
    MpvMediaPlayer* player = wakeup->player;
    if (player == nullptr || wakeup->posted.exchange(true)) return;
    QMetaObject::invokeMethod(player, "drainEvents", Qt::QueuedConnection);
}

// The "playlist_entry_id" of a loadfile reply.
std::optional<std::int64_t> entryIdOf(const mpv_node& result) {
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

MpvMediaPlayer::MpvMediaPlayer(QObject* parent) : MediaPlayer(parent) {}

MpvMediaPlayer::~MpvMediaPlayer() { release(); }

void MpvMediaPlayer::setAudioOutput(const QByteArray& output) { audioOutputSetting() = output; }

void MpvMediaPlayer::ensureHandle() {
    if (m_handle) return;
    // mpv refuses to start under a locale whose decimal point is not ".".
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle* handle = MpvLibrary::get().create();
    if (handle == nullptr)
        throw StateException(QStringLiteral("The media player could not start."));
    const auto fail = [handle](const QString& message) {
        MpvLibrary::get().terminate_destroy(handle);
        throw StateException(message);
    };
    struct Option {
        const char* name;
        const char* value;
        bool required;
    };
    // Nothing of mpv's own: no configuration files, scripts, downloader, bindings or terminal;
    // sound only.
    const Option options[] = {
        {"config", "no", true},
        {"load-scripts", "no", true},
        {"ytdl", "no", true},
        {"input-default-bindings", "no", true},
        {"input-vo-keyboard", "no", false},
        {"osc", "no", false},
        {"terminal", "no", true},
        {"vid", "no", true},
        {"vo", "null", true},
        {"audio-display", "no", false},
        {"load-unsafe-playlists", "no", false},
        {"resume-playback", "no", false},
        {"idle", "yes", true},
        {"keep-open", "no", true},
    };
    for (const Option& option : options) {
        const int rc = MpvLibrary::get().set_option_string(handle, option.name, option.value);
        if (rc < 0 && (option.required || rc != MPV_ERROR_OPTION_NOT_FOUND)) {
            fail(QStringLiteral("The media player refused the option %1: %2")
                     .arg(QString::fromLatin1(option.name), mpvError(rc)));
        }
    }
    QByteArray output = audioOutputSetting();
    if (output.isEmpty()) output = qgetenv("VORLANE_MPV_AO");
    if (!output.isEmpty()) {
        const int rc = MpvLibrary::get().set_option_string(handle, "ao", output.constData());
        if (rc < 0)
            fail(QStringLiteral("The media player refused the audio output: ") + mpvError(rc));
    }
    if (const int rc = MpvLibrary::get().initialize(handle); rc < 0) {
        fail(QStringLiteral("The media player could not start: ") + mpvError(rc));
    }
    for (const char* name : {"pause", "idle-active", "eof-reached"}) {
        MpvLibrary::get().observe_property(handle, 0, name, MPV_FORMAT_FLAG);
    }
    m_wakeup = std::make_unique<Wakeup>();
    m_wakeup->player = this;
    m_handle = handle;
    MpvLibrary::get().set_wakeup_callback(handle, &onWakeup, m_wakeup.get());
}

QCoro::Task<> MpvMediaPlayer::open(QString url, bool play) {
    const QUrl parsed(url.trimmed(), QUrl::TolerantMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty() || (scheme != u"http" && scheme != u"https")) {
        throw FormatException(QStringLiteral("Only http and https addresses can be played: ") +
                              url);
    }
    if (m_released) throw StateException(QStringLiteral("The player has been released."));
    ensureHandle();

    finishOpen(stateError(QStringLiteral("Another address was opened.")));
    auto pending = std::make_shared<PendingOpen>();
    pending->reply = m_nextReply++;
    m_open = pending;
    m_activeEntry = -1;
    m_loaded = false;
    int paused = play ? 0 : 1;
    MpvLibrary::get().set_property_async(m_handle, 0, "pause", MPV_FORMAT_FLAG, &paused);
    m_paused = !play;

    // The address is one argument of its own: never part of a command string.
    const QByteArray address = parsed.toEncoded();
    const char* command[] = {"loadfile", address.constData(), "replace", nullptr};
    if (const int rc = MpvLibrary::get().command_async(m_handle, pending->reply, command); rc < 0) {
        m_open.reset();
        throw StateException(QStringLiteral("The media could not be opened: ") + mpvError(rc));
    }
    // Last: a listener may delete the player. Only the shared state is read after this point.
    updatePlaying();
    // A named awaiter: GCC 12 destroys a temporary in a co_await expression twice.
    OpenAwaiter waiting{std::move(pending)};
    co_await waiting;
}

void MpvMediaPlayer::pause() { setPaused(true); }

void MpvMediaPlayer::resume() { setPaused(false); }

void MpvMediaPlayer::setPaused(bool paused) {
    if (!m_handle) return;
    int flag = paused ? 1 : 0;
    MpvLibrary::get().set_property_async(m_handle, 0, "pause", MPV_FORMAT_FLAG, &flag);
    m_paused = paused;
    updatePlaying();
}

QCoro::Task<> MpvMediaPlayer::stop() {
    finishOpen(stateError(QStringLiteral("Playback was stopped.")));
    m_activeEntry = -1;
    m_loaded = false;
    if (m_handle) {
        const char* command[] = {"stop", nullptr};
        MpvLibrary::get().command_async(m_handle, 0, command);
    }
    updatePlaying();
    co_return;
}

void MpvMediaPlayer::release() {
    if (m_released) return;
    m_released = true;
    if (m_wakeup) {
        std::lock_guard lock(m_wakeup->mutex);
        m_wakeup->player = nullptr;
    }
    if (mpv_handle* handle = std::exchange(m_handle, nullptr)) {
        MpvLibrary::get().set_wakeup_callback(handle, nullptr, nullptr);
        MpvLibrary::get().terminate_destroy(handle);
    }
    m_loaded = false;
    m_activeEntry = -1;
    // Nothing is emitted from here on, not even this change.
    m_playing = false;
    finishOpen(stateError(QStringLiteral("The player was released.")));
}

void MpvMediaPlayer::finishOpen(std::exception_ptr error) {
    if (auto open = std::exchange(m_open, nullptr)) open->complete(std::move(error));
}

void MpvMediaPlayer::drainEvents() {
    if (m_wakeup) m_wakeup->posted = false;
    QPointer<MpvMediaPlayer> self(this);
    while (self && m_handle) {
        const mpv_event* event = MpvLibrary::get().wait_event(m_handle, 0);
        if (event == nullptr || event->event_id == MPV_EVENT_NONE) break;
        handleEvent(*event);
    }
}

void MpvMediaPlayer::handleEvent(const mpv_event& event) {
    switch (event.event_id) {
        case MPV_EVENT_COMMAND_REPLY: {
            if (!m_open || event.reply_userdata != m_open->reply) break;
            if (event.error < 0) {
                finishOpen(stateError(QStringLiteral("The media could not be opened: ") +
                                      mpvError(event.error)));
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
            m_startedEntry = start->playlist_entry_id;
            // Without an entry in the reply: the first file started after it.
            if (m_open && m_open->replied && m_open->entry < 0) {
                m_open->entry = m_startedEntry;
                m_activeEntry = m_startedEntry;
            }
            break;
        }
        case MPV_EVENT_FILE_LOADED:
            if (m_activeEntry < 0 || m_startedEntry != m_activeEntry) break;
            m_loaded = true;
            m_eof = false;
            if (m_open && m_open->entry == m_activeEntry) finishOpen(nullptr);
            updatePlaying();
            break;
        case MPV_EVENT_END_FILE: {
            const auto* end = static_cast<const mpv_event_end_file*>(event.data);
            if (m_activeEntry < 0 || end->playlist_entry_id != m_activeEntry) break;
            const bool failed = end->reason == MPV_END_FILE_REASON_ERROR;
            const int error = end->error;
            m_loaded = false;
            m_activeEntry = -1;
            if (m_open) {
                finishOpen(stateError(
                    failed ? QStringLiteral("The media could not be played: ") + mpvError(error)
                           : QStringLiteral("The media ended before it loaded.")));
            }
            updatePlaying();
            break;
        }
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto* property = static_cast<const mpv_event_property*>(event.data);
            const bool value = property->format == MPV_FORMAT_FLAG && property->data != nullptr &&
                               *static_cast<const int*>(property->data) != 0;
            if (std::strcmp(property->name, "pause") == 0) {
                m_paused = value;
            } else if (std::strcmp(property->name, "idle-active") == 0) {
                m_idle = value;
            } else if (std::strcmp(property->name, "eof-reached") == 0) {
                m_eof = value;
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

void MpvMediaPlayer::updatePlaying() {
    if (m_released) return;
    const bool now = m_loaded && !m_paused && !m_idle && !m_eof;
    if (now == m_playing) return;
    m_playing = now;
    Q_EMIT playingChanged(now);
}

}  // namespace vorlane
