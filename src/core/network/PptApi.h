#pragma once

#include "core/network/dto/PptGenerationDto.h"
#include "core/network/dto/PptOutlineDto.h"
#include "core/network/dto/PptTemplateUploadStatusDto.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <boost/json.hpp>

#include <qcoro/qcorotask.h>

namespace vorlane {

class ApiClient;

// Slide decks: options and template pages, outlines, generation and its state, and the user's
// own templates.
class PptApi {
public:
    explicit PptApi(ApiClient& client) : m_client(client) {}

    QCoro::Task<boost::json::object> options();
    QCoro::Task<boost::json::object> templateOptions();
    // The first page of up to 30 templates.
    QCoro::Task<boost::json::object> templates();
    QCoro::Task<boost::json::object> customTemplates();
    QCoro::Task<PptOutlineDto> createOutline(qint64 type, QString content, QStringList fileUrls,
                                             QString language, QString scene, QString audience);
    QCoro::Task<PptGenerationDto> generate(boost::json::object body);
    // One poll of a generation's state.
    QCoro::Task<PptGenerationDto> status(QString taskId);
    QCoro::Task<PptTemplateUploadStatusDto> uploadCustomTemplate(QByteArray bytes,
                                                                 QString fileName);
    // One poll of an upload's state.
    QCoro::Task<PptTemplateUploadStatusDto> customTemplateUploadStatus(QString taskId);
    QCoro::Task<> renameCustomTemplate(QString id, QString name);
    QCoro::Task<> deleteCustomTemplate(QString id);
    // The template's download address, resolved; "" when none.
    QCoro::Task<QString> downloadCustomTemplate(QString id);
    // Resolves a media reference of the template pages against the backend.
    QString resolveMediaUrl(const QString& url) const;

private:
    ApiClient& m_client;
};

}  // namespace vorlane
