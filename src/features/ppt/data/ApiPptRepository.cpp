/*
 * Fetches templates over the network and turns the server's JSON into template tiles, handing the
 * other slide operations to the services that perform them. loadCatalogue starts three requests,
 * waits for all of them and passes the template page to parseTemplates, which customTemplates uses
 * as well. Only the catalogue falls back to the built-in templates; an empty list of the user's
 * own stays empty. The remaining methods are not coroutines: they move their arguments into one
 * service call and return that service's task, so its result and its errors reach the caller
 * unchanged.
 */
#include "features/ppt/data/ApiPptRepository.h"

#include "core/json/Json.h"
#include "core/network/ChatApi.h"
#include "core/network/FileApi.h"
#include "core/network/PptApi.h"
#include "features/ppt/data/DemoPptRepository.h"

#include <exception>

namespace vorlane {

namespace {

// The templates of a page: its "records", "list" or "data", or a list inside the one found.
QList<PptTemplateItem> parseTemplates(const PptApi* ppt, const boost::json::object& page) {
    // Points into the page and copies nothing, so the page must stay alive until the items are
    // built.
    const boost::json::value* list = nullptr;
    for (const char* key : {"records", "list", "data"}) {
        // The first key found wins, even when its value turns out not to be a list; later keys are
        // then not tried.
        if ((list = json::member(page, key))) break;
    }
    // Goes one level deep and only for "records" and "list": {"data": {"list": [...]}} gives its
    // list, while {"data": {"data": [...]}} gives no templates.
    if (list && list->is_object()) {
        const auto& inner = list->get_object();
        list = json::member(inner, "records");
        if (!list) list = json::member(inner, "list");
    }
    if (!list || !list->is_array()) return {};
    const dto::MediaResolver resolve = [ppt](const QString& url) {
        return ppt->resolveMediaUrl(url);
    };
    QList<PptTemplateItem> items;
    for (const auto& element : list->get_array()) {
        const auto* record = element.if_object();
        // An entry that is not an object is skipped, so one odd entry does not cost the rest of
        // the page.
        if (!record) continue;
        PptTemplateItem item = PptTemplateItem::fromJson(*record, resolve);
        // A template without an id could not be named in a request later, so it gets no tile.
        if (!item.id.isEmpty()) items.append(std::move(item));
    }
    return items;
}

// The catalogue's templates; the built-in ones when the page has none.
QCoro::Task<PptCatalogue> loadCatalogue(PptApi* ppt) {
    // The three requests run together; the load waits for all of them.
    auto options = ppt->options();
    // A QCoro task starts when its function is called, not when it is awaited. Calling these
    // inside the co_await lines would send the requests one after another.
    auto templateOptions = ppt->templateOptions();
    auto templatePage = ppt->templates();
    // Holds the first error while the other tasks are still awaited. Letting it escape at once
    // would end the load with requests still under way.
    std::exception_ptr failure;
    try {
        // The answer is dropped: this request counts here only by succeeding or failing. The same
        // goes for the template options.
        co_await std::move(options);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await std::move(templateOptions);
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    boost::json::object page;
    try {
        page = co_await std::move(templatePage);
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    // The error kept is the first in waiting order, not in time: when the options and the page
    // both fail, the caller gets the options' error.
    if (failure) std::rethrow_exception(failure);
    PptCatalogue catalogue{parseTemplates(ppt, page), false};
    // Marked as seeded, so the caller can tell these ids from the server's. Entries dropped by
    // parseTemplates count as missing, so a page holding only unusable ones ends here too.
    if (catalogue.templates.isEmpty()) catalogue = {DemoPptRepository::templates(), true};
    co_return catalogue;
}

}  // namespace

ApiPptRepository::ApiPptRepository(PptApi* ppt, FileApi* files, ChatApi* chat)
    : m_ppt(ppt), m_files(files), m_chat(chat) {
    // Checked in debug builds only; a release build relies on the caller passing three valid
    // services.
    Q_ASSERT(m_ppt && m_files && m_chat);
}

std::optional<QCoro::Task<PptCatalogue>> ApiPptRepository::catalogue() {
    // The optional is filled on each call, and the call itself sends the requests. The coroutine
    // gets the service pointer rather than the repository, so it does not touch this object after
    // a wait.
    return loadCatalogue(m_ppt);
}

QCoro::Task<QList<PptTemplateItem>> ApiPptRepository::customTemplates() {
    // Copied into the coroutine before the wait, so that nothing after it reads a member of the
    // repository.
    PptApi* ppt = m_ppt;
    const boost::json::object page = co_await ppt->customTemplates();
    co_return parseTemplates(ppt, page);
}

QCoro::Task<boost::json::value> ApiPptRepository::uploadSource(QByteArray bytes, QString fileName) {
    return m_files->upload(std::move(bytes), QStringLiteral("ppt/source"), std::move(fileName),
                           QStringLiteral("file"));
}

QCoro::Task<PptOutlineDto> ApiPptRepository::createOutline(qint64 type, QString content,
                                                           QStringList fileUrls, QString language,
                                                           QString scene, QString audience) {
    return m_ppt->createOutline(type, std::move(content), std::move(fileUrls), std::move(language),
                                std::move(scene), std::move(audience));
}

QCoro::Task<PptGenerationDto> ApiPptRepository::generate(boost::json::object body) {
    return m_ppt->generate(std::move(body));
}

QCoro::Task<PptGenerationDto> ApiPptRepository::status(QString taskId) {
    return m_ppt->status(std::move(taskId));
}

QCoro::Task<PptTemplateUploadStatusDto> ApiPptRepository::uploadTemplate(QByteArray bytes,
                                                                         QString fileName) {
    return m_ppt->uploadCustomTemplate(std::move(bytes), std::move(fileName));
}

QCoro::Task<PptTemplateUploadStatusDto> ApiPptRepository::templateUploadStatus(QString taskId) {
    return m_ppt->customTemplateUploadStatus(std::move(taskId));
}

// Takes the upload record's id (PptTemplateItem::recordId), not the id sent as "templateId" for a
// generation.
QCoro::Task<> ApiPptRepository::renameTemplate(QString recordId, QString name) {
    return m_ppt->renameCustomTemplate(std::move(recordId), std::move(name));
}

QCoro::Task<> ApiPptRepository::deleteTemplate(QString recordId) {
    return m_ppt->deleteCustomTemplate(std::move(recordId));
}

QCoro::Task<QString> ApiPptRepository::templateDownloadUrl(QString recordId) {
    return m_ppt->downloadCustomTemplate(std::move(recordId));
}

QCoro::Task<QString> ApiPptRepository::transcribeAudio(QByteArray bytes) {
    return m_chat->audioToText(std::move(bytes));
}

}  // namespace vorlane
