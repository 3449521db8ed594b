/*
 * Implements the chat operations that give one complete answer: speech to text, text to speech,
 * chart lookup and function submission. They follow one path: build a JSON body or a path, await
 * the client, unwrap the envelope and reduce the payload to text or a small result. Transport
 * errors and refused envelopes reach the caller as exceptions.
 */
#include "core/network/ChatApi.h"

#include "core/json/Json.h"
#include "core/network/ApiClient.h"
#include "core/network/ApiEnvelope.h"
#include "core/network/ApiPath.h"
#include "core/network/dto/DtoFields.h"
#include "core/text/Text.h"

namespace vorlane {

QCoro::Task<QString> ChatApi::audioToText(QByteArray bytes) {
    // The whole request body is one JSON string holding the Base64 text, not an object. Base64 is
    // plain ASCII, so the Latin-1 conversion loses nothing.
    const boost::json::value body = json::fromQString(QString::fromLatin1(bytes.toBase64()));
    const auto answer = co_await m_client.postJson(QStringLiteral("/chat/audio"), body);
    const boost::json::value data = unwrapApiData(answer);
    co_return text::trim(dto::valueText(&data));
}

QCoro::Task<QString> ChatApi::textToSpeech(QString text, QString voice) {
    boost::json::object conditions;
    const QString trimmedVoice = text::trim(voice);
    // With a blank voice the member is left out, not sent as an empty string.
    if (!trimmedVoice.isEmpty()) conditions["voice"] = json::fromQString(trimmedVoice);
    conditions["speed"] = 1.0;
    conditions["gain"] = 0;

    boost::json::object body;
    body["modelName"] = json::fromQString(m_client.config().ttsModel);
    body["prompt"] = json::fromQString(text::trim(text));
    // The conditions travel as JSON text inside a string member, so they are encoded twice;
    // assigning the object directly would change the request format.
    body["conditions"] = boost::json::string(json::encode(conditions));
    const auto answer =
        co_await m_client.postJson(QStringLiteral("/chat/generate/tts"), std::move(body));
    const boost::json::value data = unwrapApiData(answer);
    // An address that does not convert counts as none.
    const dto::MediaResolver resolve = dto::mediaResolver(m_client.config());
    co_return dto::resolveMedia(text::trim(dto::valueText(&data)), resolve);
}

QCoro::Task<QString> ChatApi::chart(QString chartId) {
    // An empty chart id throws here, before the request.
    const QString path = QStringLiteral("/chat/generate/chart/") + pathSegment(chartId);
    const auto answer = co_await m_client.getJson(path);
    const boost::json::value data = unwrapApiData(answer);
    co_return text::trim(dto::valueText(&data));
}

QCoro::Task<AiFunctionResultDto> ChatApi::submitFunction(QString funcName,
                                                         boost::json::object params) {
    // An existing entry keeps its place; a new one goes last.
    params["funcName"] = json::fromQString(funcName);
    const auto answer =
        co_await m_client.postJson(QStringLiteral("/aiFunc/submit"), std::move(params));
    const boost::json::value data = unwrapApiData(answer);
    // An object payload is read member by member; anything else, such as a bare string, becomes
    // the first field as text and leaves the second empty.
    if (const auto* object = data.if_object()) co_return AiFunctionResultDto::fromJson(*object);
    co_return AiFunctionResultDto{dto::valueText(&data), QString()};
}

}  // namespace vorlane
