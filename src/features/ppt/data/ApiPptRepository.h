#pragma once

#include "features/ppt/domain/PptRepository.h"

namespace vorlane {

class PptApi;

// The backend form, over the slide service.
class ApiPptRepository final : public PptRepository {
public:
    // `ppt` must outlive the repository.
    explicit ApiPptRepository(PptApi* ppt);

    bool holdsUserData() const override { return true; }
    QList<PptTemplateItem> initialTemplates() const override { return {}; }
    // A page without templates shows the built-in ones.
    std::optional<QCoro::Task<QList<PptTemplateItem>>> catalogue() override;
    QCoro::Task<QList<PptTemplateItem>> customTemplates() override;

private:
    PptApi* m_ppt;
};

}  // namespace vorlane
