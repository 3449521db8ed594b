#pragma once

#include "features/ppt/domain/PptRepository.h"

namespace vorlane {

// The demonstration form: eight built-in templates, none of the user's, generations played in
// the client. Sends nothing: the remote operations fail without a request.
class DemoPptRepository final : public PptRepository {
public:
    // The built-in templates; the backend studio shows them too when its catalogue is empty.
    static QList<PptTemplateItem> templates();

    bool holdsUserData() const override { return false; }
    bool simulatesRuns() const override { return true; }
    QList<PptTemplateItem> initialTemplates() const override { return templates(); }
    // None: the catalogue is built in.
    std::optional<QCoro::Task<PptCatalogue>> catalogue() override { return std::nullopt; }
    QCoro::Task<QList<PptTemplateItem>> customTemplates() override;

    QCoro::Task<boost::json::value> uploadSource(QByteArray bytes, QString fileName) override;
    QCoro::Task<PptOutlineDto> createOutline(qint64 type, QString content, QStringList fileUrls,
                                             QString language, QString scene,
                                             QString audience) override;
    QCoro::Task<PptGenerationDto> generate(boost::json::object body) override;
    QCoro::Task<PptGenerationDto> status(QString taskId) override;
    QCoro::Task<PptTemplateUploadStatusDto> uploadTemplate(QByteArray bytes,
                                                           QString fileName) override;
    QCoro::Task<PptTemplateUploadStatusDto> templateUploadStatus(QString taskId) override;
    QCoro::Task<> renameTemplate(QString recordId, QString name) override;
    QCoro::Task<> deleteTemplate(QString recordId) override;
    QCoro::Task<QString> templateDownloadUrl(QString recordId) override;
    // A fixed text for any sound, "" for none.
    QCoro::Task<QString> transcribeAudio(QByteArray bytes) override;
};

}  // namespace vorlane
