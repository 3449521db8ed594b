#include "features/employees/data/ApiGenerationRepository.h"

#include "core/network/CompletionApi.h"
#include "core/network/MaterialApi.h"

namespace vorlane {

ApiGenerationRepository::ApiGenerationRepository(CompletionApi* completions, MaterialApi* materials)
    : m_completions(completions), m_materials(materials) {
    Q_ASSERT(m_completions && m_materials);
}

QCoro::Task<std::optional<boost::json::array>> ApiGenerationRepository::historyRecords(
    GenerationKind kind) {
    const boost::json::object page = co_await m_materials->page(generationKindName(kind).toUpper());
    const auto* records = page.if_contains("records");
    if (records == nullptr || !records->is_array()) co_return std::nullopt;
    co_return records->get_array();
}

QString ApiGenerationRepository::resolveMediaUrl(const QString& url) const {
    return m_completions->resolveMediaUrl(url);
}

}  // namespace vorlane
