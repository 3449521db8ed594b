/*
 * Builds the folder records of the client-only tree: the built-in folder and those the user adds.
 * Nothing is stored here, so a created folder exists only in the record handed back.
 */
#include "features/projects/data/DemoProjectRepository.h"

#include <chrono>

namespace vorlane {

QList<ConversationFolderDto> DemoProjectRepository::initialFolders() const {
    return {ConversationFolderDto{
        QStringLiteral("demo-project"), QStringLiteral("决策官"), QString(), 0, 0, {}}};
}

QCoro::Task<ConversationFolderDto> DemoProjectRepository::create(QString name,
                                                                 std::optional<QString> parentId) {
    using namespace std::chrono;
    // The id is made from the clock: 1,000,000 microseconds since the epoch would give
    // "local-1000000". A missing parent becomes an empty parent id.
    const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    co_return ConversationFolderDto{QStringLiteral("local-") + QString::number(qint64(micros)),
                                    std::move(name),
                                    parentId.value_or(QString()),
                                    0,
                                    0,
                                    {}};
}

}  // namespace vorlane
