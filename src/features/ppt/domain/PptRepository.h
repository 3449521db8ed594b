#pragma once

#include "core/network/dto/PptGenerationDto.h"
#include "core/network/dto/PptOutlineDto.h"
#include "core/network/dto/PptTemplateUploadStatusDto.h"
#include "features/ppt/domain/PptTemplateItem.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <boost/json.hpp>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vorlane {

// A template catalogue as loaded.
struct PptCatalogue {
    QList<PptTemplateItem> templates;
    // The page had none: these are the built-in templates, whose ids mean nothing to the server.
    bool seeded = false;
};

// The slides studio's road to the backend. Errors reach the caller.
class PptRepository {
public:
    virtual ~PptRepository() = default;

    // True when the user's templates are the signed-in user's, so that a sign-out forgets the
    // catalogue and them; also: the template operations reach a server.
    virtual bool holdsUserData() const = 0;
    // True when a generation is played in the client (no request is sent).
    virtual bool simulatesRuns() const = 0;
    // The catalogue a fresh studio shows.
    virtual QList<PptTemplateItem> initialTemplates() const = 0;
    // The request for the slide options, the template options and the first template page,
    // asked for together; fails when any of them fails. Answers the templates to show. None
    // when the catalogue is built in (there is nothing to load).
    virtual std::optional<QCoro::Task<PptCatalogue>> catalogue() = 0;
    // The user's own templates.
    virtual QCoro::Task<QList<PptTemplateItem>> customTemplates() = 0;

    // Uploads a source document; the upload's unwrapped answer.
    virtual QCoro::Task<boost::json::value> uploadSource(QByteArray bytes, QString fileName) = 0;
    virtual QCoro::Task<PptOutlineDto> createOutline(qint64 type, QString content,
                                                     QStringList fileUrls, QString language,
                                                     QString scene, QString audience) = 0;
    virtual QCoro::Task<PptGenerationDto> generate(boost::json::object body) = 0;
    virtual QCoro::Task<PptGenerationDto> status(QString taskId) = 0;

    virtual QCoro::Task<PptTemplateUploadStatusDto> uploadTemplate(QByteArray bytes,
                                                                   QString fileName) = 0;
    virtual QCoro::Task<PptTemplateUploadStatusDto> templateUploadStatus(QString taskId) = 0;
    virtual QCoro::Task<> renameTemplate(QString recordId, QString name) = 0;
    virtual QCoro::Task<> deleteTemplate(QString recordId) = 0;
    // The template's download address; "" when none.
    virtual QCoro::Task<QString> templateDownloadUrl(QString recordId) = 0;

    // The text of a WAV recording.
    virtual QCoro::Task<QString> transcribeAudio(QByteArray bytes) = 0;
};

}  // namespace vorlane
