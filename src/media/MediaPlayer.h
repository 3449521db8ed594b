#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace vorlane {

// Plays one web address at a time (speech, music, video). Every form releases itself when
// destroyed; after release() it emits nothing more.
//
// Each open() takes the next identity of its player (1, 2, ...; 0 before the first). The reports
// of what was opened (position, duration, end, failure) name the open they belong to, and a
// report of an earlier open never changes the state that a later one shows.
class MediaPlayer : public QObject {
    Q_OBJECT

public:
    explicit MediaPlayer(QObject* parent = nullptr) : QObject(parent) {}

    // Loads `url` (http or https only; anything else throws FormatException and reports a
    // failure) and starts it when `play`. Completes once the media is loaded; throws when it
    // cannot be, when another open or stop() replaces it, or when the player is released
    // meanwhile.
    virtual QCoro::Task<> open(QString url, bool play) = 0;
    // The identity of the latest open; it is taken before open() first suspends.
    virtual quint64 currentOpen() const = 0;
    virtual void pause() = 0;
    // Plays the loaded media on; media held at its end starts again from its beginning.
    virtual void resume() = 0;
    virtual QCoro::Task<> stop() = 0;
    virtual bool playing() const = 0;
    // Seconds into the current open's media and its length; 0 until they are known.
    virtual double position() const = 0;
    virtual double duration() const = 0;
    // Moves the loaded media to `seconds` (at least 0, at most its length); nothing before it
    // loaded.
    virtual void seek(double seconds) = 0;
    // The loudness asked for, 0 to 100 (100 at first); it holds across opens.
    virtual int volume() const = 0;
    virtual void setVolume(int volume) = 0;
    // Idempotent; the destructor calls it.
    virtual void release() = 0;

Q_SIGNALS:
    void playingChanged(bool playing);
    void positionChanged(quint64 open, double seconds);
    void durationChanged(quint64 open, double seconds);
    // The output's loudness took a new value.
    void volumeChanged(int volume);
    // The media played to its end; once each time it gets there.
    void ended(quint64 open);
    // The address was refused, or its media could not be loaded or played on.
    void failed(quint64 open, const QString& message);
};

// Makes the program's players (the libmpv form in the program, a fake in tests).
using MediaPlayerFactory = std::function<std::unique_ptr<MediaPlayer>()>;
MediaPlayerFactory& mediaPlayerFactory();  // the one the program uses

// Whether `url` is an address a player opens: http or https with a host.
bool isPlayableAddress(const QString& url);
// The message of a refused address.
QString refusedAddressMessage(const QString& url);

}  // namespace vorlane
