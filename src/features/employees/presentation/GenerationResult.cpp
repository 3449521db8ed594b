/*
 * Turns a job's raw values into what its result shows, with a fallback instead of an error where
 * the input cannot be read.
 */
#include "features/employees/presentation/GenerationResult.h"

#include <QStringList>
#include <QUrl>

#include <cmath>

namespace vorlane {

namespace generation {

double parseRatio(const QString& ratio) {
    const QStringList parts = ratio.split(u':');
    // "16:9" goes on and gives about 1.78; "16" and "16:9:1" stop here as a square.
    if (parts.size() != 2) return 1.0;
    bool okFirst = false;
    bool okSecond = false;
    const double first = parts[0].toDouble(&okFirst);
    const double second = parts[1].toDouble(&okSecond);
    if (!okFirst || !okSecond || second == 0 || !std::isfinite(first) || !std::isfinite(second)) {
        return 1.0;
    }
    // Two finite numbers can still overflow when divided, and a zero or negative first number
    // gives no usable shape, so the quotient is checked as well.
    const double result = first / second;
    return std::isfinite(result) && result > 0 ? result : 1.0;
}

QString formatElapsed(int seconds) {
    const int minutes = seconds / 60;
    // Minutes do not roll over into hours: 3725 seconds give "62:05", and 6000 give "100:00".
    return QStringLiteral("%1:%2")
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString progressText(bool isVideo, GenerationPhase phase, bool foreground, int elapsedSeconds) {
    if (foreground) {
        return isVideo ? QStringLiteral("正在努力生成视频...（已等待 ") +
                             formatElapsed(elapsedSeconds) + QStringLiteral("）")
                       : QStringLiteral("正在为您生成图片...");
    }
    if (phase == GenerationPhase::queued) return QStringLiteral("任务排队中...");
    return isVideo ? QStringLiteral("正在加载视频...") : QStringLiteral("正在生成图片...");
}

bool isWebAddress(const std::optional<QString>& url) {
    if (!url) return false;
    const QUrl parsed(*url, QUrl::TolerantMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty() &&
           (scheme == u"http" || scheme == u"https");
}

QString assetFileName(const QString& asset) {
    QString path = asset;
    path.replace(u'\\', u'/');
    // A path that ends in a separator gives an empty name.
    return path.section(u'/', -1);
}

}  // namespace generation

}  // namespace vorlane
