#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace vorlane {

// Plays one web address at a time (speech, music). Every form releases itself when destroyed;
// after release() it emits nothing more.
class MediaPlayer : public QObject {
    Q_OBJECT

public:
    explicit MediaPlayer(QObject* parent = nullptr) : QObject(parent) {}

    // Loads `url` (http or https only; anything else throws) and starts it when `play`. Completes
    // once the media is loaded; throws when it cannot be, when another open or stop() replaces
    // it, or when the player is released meanwhile.
    virtual QCoro::Task<> open(QString url, bool play) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual QCoro::Task<> stop() = 0;
    virtual bool playing() const = 0;
    // Idempotent; the destructor calls it.
    virtual void release() = 0;

Q_SIGNALS:
    void playingChanged(bool playing);
};

// Makes the program's players (the libmpv form in the program, a fake in tests).
using MediaPlayerFactory = std::function<std::unique_ptr<MediaPlayer>()>;
MediaPlayerFactory& mediaPlayerFactory();  // the one the program uses

}  // namespace vorlane
