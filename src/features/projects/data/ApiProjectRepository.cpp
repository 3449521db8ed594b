#include "features/projects/data/ApiProjectRepository.h"

#include "core/network/FolderApi.h"

namespace vorlane {

ApiProjectRepository::ApiProjectRepository(FolderApi* folderApi) : m_folderApi(folderApi) {
    Q_ASSERT(m_folderApi);
}

QCoro::Task<QList<ConversationFolderDto>> ApiProjectRepository::folders() {
    return m_folderApi->list();
}

}  // namespace vorlane
