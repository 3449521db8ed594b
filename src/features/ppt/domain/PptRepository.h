#pragma once

#include "features/ppt/domain/PptTemplateItem.h"

#include <QList>

#include <qcoro/qcorotask.h>

namespace vorlane {

// The slides studio's road to the backend. Errors reach the caller.
class PptRepository {
public:
    virtual ~PptRepository() = default;

    // True for the demonstration: the catalogue is built in and nothing is loaded.
    virtual bool isLocal() const = 0;
    // The catalogue a fresh studio shows.
    virtual QList<PptTemplateItem> initialTemplates() const = 0;
    // The slide options, the template options and the first template page, asked for together;
    // fails when any of them fails. The page's templates.
    virtual QCoro::Task<QList<PptTemplateItem>> catalogue() = 0;
    // The user's own templates.
    virtual QCoro::Task<QList<PptTemplateItem>> customTemplates() = 0;
};

}  // namespace vorlane
