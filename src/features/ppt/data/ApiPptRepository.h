/*
 * Declares the repository that answers the slides studio from a server, passing each operation to
 * one of three services it borrows. It says of itself that its templates belong to the user and
 * that runs are real, so the studio starts without tiles and fills them from catalogue() and
 * customTemplates().
 */
#pragma once

#include "features/ppt/domain/PptRepository.h"

namespace vorlane {

// Declared only, since the header needs nothing but pointers to them; their headers are included
// by the .cpp.
class ChatApi;
class FileApi;
class PptApi;

// The backend form, over the slide, file and chat services.
class ApiPptRepository final : public PptRepository {
public:
    // The services must outlive the repository.
    ApiPptRepository(PptApi* ppt, FileApi* files, ChatApi* chat);

    bool holdsUserData() const override { return true; }
    bool simulatesRuns() const override { return false; }
    // Empty until catalogue() has answered; the built-in templates come in only as its fallback.
    QList<PptTemplateItem> initialTemplates() const override { return {}; }
    // A page without templates shows the built-in ones.
    std::optional<QCoro::Task<PptCatalogue>> catalogue() override;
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
    QCoro::Task<QString> transcribeAudio(QByteArray bytes) override;

private:
    // Borrowed, not owned: the repository deletes none of the three.
    PptApi* m_ppt;
    FileApi* m_files;
    ChatApi* m_chat;
};

}  // namespace vorlane
