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

QCoro::Task<> ApiGenerationRepository::deleteRecord(QString id) {
    return m_materials->remove(QStringList{id});
}

QCoro::Task<boost::json::value> ApiGenerationRepository::create(GenerationKind kind,
                                                                boost::json::object body) {
    return kind == GenerationKind::image ? m_completions->createImage(std::move(body))
                                         : m_completions->createVideo(std::move(body));
}

QCoro::Task<boost::json::object> ApiGenerationRepository::status(GenerationKind kind,
                                                                 QString taskId) {
    return kind == GenerationKind::image ? m_materials->imageStatus(std::move(taskId))
                                         : m_materials->videoStatus(std::move(taskId));
}

QCoro::Task<QString> ApiGenerationRepository::polish(GenerationKind kind, QString prompt) {
    return m_completions->polish(generationKindName(kind), std::move(prompt));
}

}  // namespace vorlane
