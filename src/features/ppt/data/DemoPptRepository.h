#pragma once

#include "features/ppt/domain/PptRepository.h"

namespace vorlane {

// The demonstration form: eight built-in templates and none of the user's. Sends nothing.
class DemoPptRepository final : public PptRepository {
public:
    // The built-in templates; the backend studio shows them too when its catalogue is empty.
    static QList<PptTemplateItem> templates();

    bool holdsUserData() const override { return false; }
    QList<PptTemplateItem> initialTemplates() const override { return templates(); }
    // None: the catalogue is built in.
    std::optional<QCoro::Task<QList<PptTemplateItem>>> catalogue() override { return std::nullopt; }
    QCoro::Task<QList<PptTemplateItem>> customTemplates() override;
};

}  // namespace vorlane
