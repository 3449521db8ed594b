/*
 * Supplies the program's replaceable player factory, libmpv's form by default, and the check that
 * decides which addresses may be opened.
 */
#include "media/MediaPlayer.h"

#include <QUrl>

#include "media/MpvMediaPlayer.h"

namespace vorlane {

MediaPlayerFactory& mediaPlayerFactory() {
    static MediaPlayerFactory factory = []() -> std::unique_ptr<MediaPlayer> {
        return std::make_unique<MpvMediaPlayer>();
    };
    return factory;
}

bool isPlayableAddress(const QString& url) {
    // Trimmed and parsed tolerantly, as open() does before loading, so both judge the same
    // address.
    const QUrl parsed(url.trimmed(), QUrl::TolerantMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty() &&
           (scheme == u"http" || scheme == u"https");
}

QString refusedAddressMessage(const QString& url) {
    return QStringLiteral("Only http and https addresses can be played: ") + url;
}

}  // namespace vorlane
