/*
 * Posts image and video jobs and prompt polishing requests through the ApiClient. The two job
 * methods pass the caller's body on unchanged and return the unwrapped data, so its shape is for
 * the caller to check. Polishing is stricter: it picks the route from the kind, then tests the
 * answer both before and after unwrapping.
 */
#include "core/network/CompletionApi.h"

#include "core/json/Json.h"
#include "core/network/ApiClient.h"
#include "core/network/ApiEnvelope.h"
#include "core/network/dto/DtoFields.h"

namespace vorlane {

namespace {

// Maps a kind to its route by exact, case-sensitive comparison, so "Image" is rejected. Note that
// "advisor" maps to a path segment that differs from its name.
QString polishPath(const QString& kind) {
    if (kind == u"image") return QStringLiteral("/completions/image/polish");
    if (kind == u"video") return QStringLiteral("/completions/video/polish");
    if (kind == u"music") return QStringLiteral("/completions/music/polish");
    if (kind == u"advisor") return QStringLiteral("/completions/orvs/polish");
    throw InvalidArgumentException(QStringLiteral("Unsupported polish kind"),
                                   QStringLiteral("kind"), kind);
}

}  // namespace

QCoro::Task<boost::json::value> CompletionApi::createImage(boost::json::object body) {
    const auto answer =
        co_await m_client.postJson(QStringLiteral("/completions/image"), std::move(body));
    co_return unwrapApiData(answer);
}

QCoro::Task<boost::json::value> CompletionApi::createVideo(boost::json::object body) {
    const auto answer =
        co_await m_client.postJson(QStringLiteral("/completions/video"), std::move(body));
    co_return unwrapApiData(answer);
}

QCoro::Task<QString> CompletionApi::polish(QString kind, QString prompt) {
    // Runs before the request, so an unsupported kind sends nothing. As this is a coroutine, the
    // exception reaches the caller when the task is awaited.
    const QString path = polishPath(kind);
    boost::json::object body;
    body["prompt"] = json::fromQString(prompt);
    // Only this kind carries the key, and it is sent as an explicit JSON null rather than left
    // out.
    if (kind == u"advisor") body["code"] = nullptr;
    const auto answer = co_await m_client.postJson(path, std::move(body));
    // Only an envelope's data counts as a polished text; an answer that is no envelope, or data
    // that is a JSON object or list, is not one.
    const auto* envelope = answer.if_object();
    // Has to come before unwrapApiData, because the unwrapped data no longer shows whether there
    // was an envelope around it.
    if (envelope == nullptr || !envelope->contains("code")) {
        throw FormatException(QStringLiteral("Expected polish result to be a text."));
    }
    const boost::json::value data = unwrapApiData(answer);
    // Numbers, booleans and null get past this test and are left to valueText.
    if (data.is_object() || data.is_array()) {
        throw FormatException(QStringLiteral("Expected polish result to be a text."));
    }
    co_return dto::valueText(&data);
}

QString CompletionApi::resolveMediaUrl(const QString& url) const {
    return m_client.config().resolveMediaUrl(url);
}

}  // namespace vorlane
