#include "features/ppt/data/ApiPptRepository.h"

#include "core/json/Json.h"
#include "core/network/PptApi.h"
#include "features/ppt/data/DemoPptRepository.h"

#include <exception>

namespace vorlane {

namespace {

// The templates of a page: its "records", "list" or "data", or a list inside the one found.
QList<PptTemplateItem> parseTemplates(const PptApi* ppt, const boost::json::object& page) {
    const boost::json::value* list = nullptr;
    for (const char* key : {"records", "list", "data"}) {
        if ((list = json::member(page, key))) break;
    }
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
        if (!record) continue;
        PptTemplateItem item = PptTemplateItem::fromJson(*record, resolve);
        if (!item.id.isEmpty()) items.append(std::move(item));
    }
    return items;
}

// The catalogue's templates; the built-in ones when the page has none.
QCoro::Task<QList<PptTemplateItem>> loadCatalogue(PptApi* ppt) {
    // The three requests run together; the load waits for all of them.
    auto options = ppt->options();
    auto templateOptions = ppt->templateOptions();
    auto templatePage = ppt->templates();
    std::exception_ptr failure;
    try {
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
    if (failure) std::rethrow_exception(failure);
    QList<PptTemplateItem> templates = parseTemplates(ppt, page);
    if (templates.isEmpty()) templates = DemoPptRepository::templates();
    co_return templates;
}

}  // namespace

ApiPptRepository::ApiPptRepository(PptApi* ppt) : m_ppt(ppt) { Q_ASSERT(m_ppt); }

std::optional<QCoro::Task<QList<PptTemplateItem>>> ApiPptRepository::catalogue() {
    return loadCatalogue(m_ppt);
}

QCoro::Task<QList<PptTemplateItem>> ApiPptRepository::customTemplates() {
    PptApi* ppt = m_ppt;
    const boost::json::object page = co_await ppt->customTemplates();
    co_return parseTemplates(ppt, page);
}

}  // namespace vorlane
