/*
 * Drives the making of presentations through the ApiClient: options and templates, an outline, the
 * generation itself, and the user's own templates. Generation and template upload each have a
 * starting call and a status call that give the same DTO type, so a caller can handle the first
 * answer and later polls alike. A status call makes one request and does not wait or repeat.
 * Options and template pages are returned as raw JSON objects.
 */
#include "core/network/PptApi.h"

#include "core/json/Json.h"
#include "core/network/ApiClient.h"
#include "core/network/ApiEnvelope.h"
#include "core/network/ApiPath.h"
#include "core/network/dto/DtoFields.h"
#include "core/text/Text.h"

namespace vorlane {

namespace {

// Base path for renaming, deleting and downloading one custom template. The page and upload routes
// share the same prefix but name no template, so they are written out in full.
QString customTemplatePath(const QString& id) {
    return QStringLiteral("/ppt/docmee/template/custom/") + pathSegment(id);
}

// Shared by the generation status and the upload status. Both send the id as "taskId", but to
// different routes, so an id must go to the method that matches the call it came from.
QueryMap taskQuery(const QString& taskId) {
    QueryMap query;
    query.emplace_back(QStringLiteral("taskId"), json::fromQString(taskId));
    return query;
}

}  // namespace

QCoro::Task<boost::json::object> PptApi::options() {
    const auto answer = co_await m_client.getJson(QStringLiteral("/ppt/docmee/options"));
    const boost::json::value data = unwrapApiData(answer);
    co_return asJsonObject(data, QStringLiteral("PPT options"));
}

QCoro::Task<boost::json::object> PptApi::templateOptions() {
    const auto answer = co_await m_client.getJson(QStringLiteral("/ppt/docmee/template/options"));
    const boost::json::value data = unwrapApiData(answer);
    co_return asJsonObject(data, QStringLiteral("PPT template options"));
}

QCoro::Task<boost::json::object> PptApi::templates() {
    boost::json::object body;
    // Paging is called "page" and "size" here and in customTemplates, not "current" and "size" as
    // in the other APIs. Both are fixed, so a caller sees at most the first 30 templates.
    body["page"] = 1;
    body["size"] = 30;
    // Sends an empty JSON object, so the key is present but names no filter.
    body["filters"] = boost::json::object();
    const auto answer =
        co_await m_client.postJson(QStringLiteral("/ppt/docmee/template/page"), std::move(body));
    const boost::json::value data = unwrapApiData(answer);
    co_return asJsonObject(data, QStringLiteral("PPT templates"));
}

QCoro::Task<boost::json::object> PptApi::customTemplates() {
    QueryMap query;
    query.emplace_back(QStringLiteral("page"), 1);
    query.emplace_back(QStringLiteral("size"), 30);
    // Custom templates are read with getJson and a query, while the general ones above need a POST
    // with a body.
    const auto answer = co_await m_client.getJson(
        QStringLiteral("/ppt/docmee/template/custom/page"), std::move(query));
    const boost::json::value data = unwrapApiData(answer);
    co_return asJsonObject(data, QStringLiteral("custom PPT templates"));
}

QCoro::Task<PptOutlineDto> PptApi::createOutline(qint64 type, QString content, QStringList fileUrls,
                                                 QString language, QString scene,
                                                 QString audience) {
    // Built first so that it can be moved into the body. Without files the key is still sent,
    // holding an empty array.
    boost::json::array urls;
    for (const QString& url : fileUrls) urls.push_back(json::fromQString(url));
    boost::json::object body;
    body["type"] = type;
    body["content"] = json::fromQString(content);
    body["fileUrls"] = std::move(urls);
    body["language"] = json::fromQString(language);
    body["scene"] = json::fromQString(scene);
    body["audience"] = json::fromQString(audience);
    // A fixed text, meaning "moderate", that callers cannot change. It is sent as it stands
    // whatever language is asked for, so it must not be translated along with the interface.
    body["textAmount"] = json::fromQString(QStringLiteral("适中"));
    const auto answer =
        co_await m_client.postJson(QStringLiteral("/ppt/docmee/outline"), std::move(body));
    const boost::json::value data = unwrapApiData(answer);
    co_return PptOutlineDto::fromJson(asJsonObject(data, QStringLiteral("PPT outline")));
}

// The body is passed on without any check, so its keys are the caller's responsibility. The
// resolver lets the DTO convert media references against the client's configuration, just as in
// status.
QCoro::Task<PptGenerationDto> PptApi::generate(boost::json::object body) {
    const auto answer =
        co_await m_client.postJson(QStringLiteral("/completions/ppt"), std::move(body));
    const boost::json::value data = unwrapApiData(answer);
    co_return PptGenerationDto::fromJson(asJsonObject(data, QStringLiteral("PPT generation")),
                                         dto::mediaResolver(m_client.config()));
}

QCoro::Task<PptGenerationDto> PptApi::status(QString taskId) {
    const auto answer =
        co_await m_client.getJson(QStringLiteral("/ppt/docmee/status"), taskQuery(taskId));
    const boost::json::value data = unwrapApiData(answer);
    co_return PptGenerationDto::fromJson(asJsonObject(data, QStringLiteral("PPT status")),
                                         dto::mediaResolver(m_client.config()));
}

// The bytes are moved into the request, not copied, and no query goes with them. The answer
// describes the state of the upload, which customTemplateUploadStatus can ask for again.
QCoro::Task<PptTemplateUploadStatusDto> PptApi::uploadCustomTemplate(QByteArray bytes,
                                                                     QString fileName) {
    const auto answer =
        co_await m_client.postMultipartFile(QStringLiteral("/ppt/docmee/template/custom/upload"),
                                            std::move(bytes), std::move(fileName));
    const boost::json::value data = unwrapApiData(answer);
    co_return PptTemplateUploadStatusDto::fromJson(
        asJsonObject(data, QStringLiteral("custom PPT upload")));
}

QCoro::Task<PptTemplateUploadStatusDto> PptApi::customTemplateUploadStatus(QString taskId) {
    const auto answer = co_await m_client.getJson(
        QStringLiteral("/ppt/docmee/template/custom/upload/status"), taskQuery(taskId));
    const boost::json::value data = unwrapApiData(answer);
    co_return PptTemplateUploadStatusDto::fromJson(
        asJsonObject(data, QStringLiteral("custom PPT upload status")));
}

QCoro::Task<> PptApi::renameCustomTemplate(QString id, QString name) {
    const QString path = customTemplatePath(id);
    boost::json::object body;
    // The name is sent as given; trimming, as FolderApi::rename does it, is left to the caller.
    body["name"] = json::fromQString(name);
    const auto answer = co_await m_client.putJson(path, std::move(body));
    unwrapApiData(answer);
}

QCoro::Task<> PptApi::deleteCustomTemplate(QString id) {
    const QString path = customTemplatePath(id);
    const auto answer = co_await m_client.deleteJson(path);
    unwrapApiData(answer);
}

// Gives an address and not the file's bytes: the server answers a POST without a body with a text,
// which is trimmed and then resolved. The caller fetches the file itself and has to expect an
// empty result.
QCoro::Task<QString> PptApi::downloadCustomTemplate(QString id) {
    const QString path = customTemplatePath(id) + QStringLiteral("/download");
    const auto answer = co_await m_client.postJson(path);
    const boost::json::value data = unwrapApiData(answer);
    const QString url = text::trim(dto::valueText(&data));
    // An address that does not convert counts as none.
    const dto::MediaResolver resolve = dto::mediaResolver(m_client.config());
    co_return dto::resolveMedia(url, resolve);
}

// Makes no request; it only applies the client's configuration to the reference, so it can be
// called outside a coroutine.
QString PptApi::resolveMediaUrl(const QString& url) const {
    return m_client.config().resolveMediaUrl(url);
}

}  // namespace vorlane
