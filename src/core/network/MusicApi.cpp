/*
 * Starts music tasks, reads their songs and history and deletes them through the ApiClient. The
 * starting methods return a text taken from the unwrapped data, and a caller can pass a task id to
 * the task method to read the songs. History and songs are converted with a media resolver made
 * from the client's configuration. Each method makes one request, so waiting for a task to end
 * means calling again.
 */
#include "core/network/MusicApi.h"

#include "core/errors/VorlaneError.h"
#include "core/json/Json.h"
#include "core/network/ApiClient.h"
#include "core/network/ApiEnvelope.h"
#include "core/network/ApiPath.h"
#include "core/network/dto/DtoFields.h"
#include "core/text/Text.h"

namespace vorlane {

namespace {

// One value serves all three weights that generate sends; changing it changes them together.
constexpr double kWeight = 0.65;

// Returns a text of its own, so it can take the temporary that unwrapApiData yields directly in
// the co_return statements below.
QString trimmedText(const boost::json::value& data) { return text::trim(dto::valueText(&data)); }

}  // namespace

QCoro::Task<QList<MusicHistoryDto>> MusicApi::page() {
    QueryMap query;
    query.emplace_back(QStringLiteral("current"), 1);
    query.emplace_back(QStringLiteral("size"), 50);
    // The type filter is fixed, and so are page and size: a 51st task cannot be reached through
    // this method.
    query.emplace_back(QStringLiteral("materialType"), "MUSIC");
    query.emplace_back(QStringLiteral("excludeFolder"), true);
    const auto answer =
        co_await m_client.getJson(QStringLiteral("/aiMusic/page"), std::move(query));
    const boost::json::value data = unwrapApiData(answer);
    const auto& page = asJsonObject(data, QStringLiteral("music page"));
    const auto* records = json::member(page, "records");
    // No records is an empty history, but records of another type are an error, so a malformed
    // answer does not pass for an empty history.
    if (records == nullptr) co_return QList<MusicHistoryDto>();
    if (!records->is_array()) {
        throw FormatException(QStringLiteral("Expected music page records to be a JSON array."));
    }
    const dto::MediaResolver resolve = dto::mediaResolver(m_client.config());
    // The lambda holds the resolver by reference. This works because objectsOf runs it and builds
    // the list before the local resolver is destroyed.
    co_return dto::objectsOf<MusicHistoryDto>(
        records->get_array(),
        [&resolve](const boost::json::object& o) { return MusicHistoryDto::fromJson(o, resolve); });
}

QCoro::Task<QList<MusicTrackDto>> MusicApi::task(QString taskId) {
    const QString path = QStringLiteral("/aiMusic/task/") + pathSegment(taskId);
    const auto answer = co_await m_client.getJson(path);
    const boost::json::value data = unwrapApiData(answer);
    // Here the data itself is the list; there is no page object with records around it.
    const auto& songs = asJsonList(data, QStringLiteral("music task"));
    const dto::MediaResolver resolve = dto::mediaResolver(m_client.config());
    co_return dto::objectsOf<MusicTrackDto>(songs, [&resolve](const boost::json::object& o) {
        return MusicTrackDto::fromTaskJson(o, resolve);
    });
}

// The prompt is sent even when empty, while title, style and voice are left out when empty.
// Nothing is trimmed, so a title of one blank is still sent, unlike in extend. The request is also
// never marked as instrumental.
QCoro::Task<QString> MusicApi::generate(MusicSongRequest request) {
    boost::json::object body;
    body["prompt"] = json::fromQString(request.prompt);
    body["customMode"] = request.customMode;
    body["instrumental"] = false;
    if (!request.title.isEmpty()) body["title"] = json::fromQString(request.title);
    if (!request.style.isEmpty()) body["style"] = json::fromQString(request.style);
    if (!request.vocalGender.isEmpty()) {
        body["vocalGender"] = json::fromQString(request.vocalGender);
    }
    body["styleWeight"] = kWeight;
    body["weirdnessConstraint"] = kWeight;
    body["audioWeight"] = kWeight;
    // Both an absent and an empty text leave the key out, so the server does not see a difference
    // between them.
    if (request.prePolishPrompt && !request.prePolishPrompt->isEmpty()) {
        body["prePolishPrompt"] = json::fromQString(*request.prePolishPrompt);
    }
    const auto answer =
        co_await m_client.postJson(QStringLiteral("/aiMusic/generate"), std::move(body));
    const boost::json::value data = unwrapApiData(answer);
    // Returned without trimming, unlike the results of extend, vocalRemove and video.
    co_return dto::valueText(&data);
}

QCoro::Task<QString> MusicApi::extend(QString audioId, std::optional<qint64> continueAt,
                                      bool defaultParamFlag, QString prompt,
                                      std::optional<QString> style, std::optional<QString> title) {
    boost::json::object body;
    body["audioId"] = json::fromQString(audioId);
    body["defaultParamFlag"] = defaultParamFlag;
    // Trimming comes before the test for emptiness, so a prompt, style or title of blanks alone is
    // left out instead of being sent as an empty text.
    const QString trimmedPrompt = text::trim(prompt);
    if (!trimmedPrompt.isEmpty()) body["prompt"] = json::fromQString(trimmedPrompt);
    // Tests for presence, not value: 0 is sent as a real starting point, and only nullopt leaves
    // the key out.
    if (continueAt) body["continueAt"] = *continueAt;
    const QString trimmedStyle = style ? text::trim(*style) : QString();
    if (!trimmedStyle.isEmpty()) body["style"] = json::fromQString(trimmedStyle);
    const QString trimmedTitle = title ? text::trim(*title) : QString();
    if (!trimmedTitle.isEmpty()) body["title"] = json::fromQString(trimmedTitle);
    const auto answer =
        co_await m_client.postJson(QStringLiteral("/aiMusic/extend"), std::move(body));
    co_return trimmedText(unwrapApiData(answer));
}

QCoro::Task<QString> MusicApi::vocalRemove(QString audioId, QString taskId, QString type) {
    boost::json::object body;
    body["taskId"] = json::fromQString(taskId);
    body["audioId"] = json::fromQString(audioId);
    // Passed on as given; it is not compared with the accepted words here.
    body["type"] = json::fromQString(type);
    const auto answer =
        co_await m_client.postJson(QStringLiteral("/aiMusic/vocal-remove"), std::move(body));
    co_return trimmedText(unwrapApiData(answer));
}

QCoro::Task<QString> MusicApi::video(QString audioId, QString taskId) {
    QueryMap query;
    query.emplace_back(QStringLiteral("taskId"), json::fromQString(taskId));
    query.emplace_back(QStringLiteral("audioId"), json::fromQString(audioId));
    // The two ids travel in the query and the body is null, whereas vocalRemove sends the same ids
    // in a JSON body.
    const auto answer =
        co_await m_client.postJson(QStringLiteral("/aiMusic/video"), nullptr, std::move(query));
    co_return trimmedText(unwrapApiData(answer));
}

QCoro::Task<> MusicApi::remove(QString id) {
    const QString path = QStringLiteral("/aiMusic/") + pathSegment(id);
    const auto answer = co_await m_client.deleteJson(path);
    unwrapApiData(answer);
}

}  // namespace vorlane
