#include "features/projects/data/DemoProjectRepository.h"

namespace vorlane {

QList<ConversationFolderDto> DemoProjectRepository::initialFolders() const {
    return {ConversationFolderDto{
        QStringLiteral("demo-project"), QStringLiteral("决策官"), QString(), 0, 0, {}}};
}

QCoro::Task<QList<ConversationFolderDto>> DemoProjectRepository::folders() {
    co_return initialFolders();
}

}  // namespace vorlane
