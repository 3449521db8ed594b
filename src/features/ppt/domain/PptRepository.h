#pragma once

#include "features/ppt/domain/PptTemplateItem.h"

#include <QList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vorlane {

// The slides studio's road to the backend. Errors reach the caller.
class PptRepository {
public:
    virtual ~PptRepository() = default;

    // True when the user's templates are the signed-in user's, so that a sign-out forgets the
    // catalogue and them.
    virtual bool holdsUserData() const = 0;
    // The catalogue a fresh studio shows.
    virtual QList<PptTemplateItem> initialTemplates() const = 0;
    // The request for the slide options, the template options and the first template page,
    // asked for together; fails when any of them fails. Answers the templates to show. None
    // when the catalogue is built in (there is nothing to load).
    virtual std::optional<QCoro::Task<QList<PptTemplateItem>>> catalogue() = 0;
    // The user's own templates.
    virtual QCoro::Task<QList<PptTemplateItem>> customTemplates() = 0;
};

}  // namespace vorlane
