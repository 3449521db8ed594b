/*
 * Stands in for the slide backend without sending anything. templates() builds the fixed
 * catalogue, which loadCatalogue also uses as its fallback. Operations that would need a server
 * end in noBackend(), while the user's template list, the download address and the transcription
 * give a plain answer instead of an error.
 */
#include "features/ppt/data/DemoPptRepository.h"

#include "core/errors/VorlaneError.h"

namespace vorlane {

QList<PptTemplateItem> DemoPptRepository::templates() {
    static const char* const names[] = {
        "办公简约灰色文职年度工作总结",
        "扁平蓝色员工年终总结模板",
        "橙蓝商务办公通用模板",
        "橙色餐饮行业工作报告",
        "简约企业年度汇报",
        "橙色简洁年终总结",
        "人物介绍演示模板",
        "企业品牌宣传方案",
    };
    QList<PptTemplateItem> items;
    // The count must match the names above: a larger one would read past the array, a smaller one
    // would drop templates.
    for (int i = 0; i < 8; ++i) {
        // The ids run from demo-1 to demo-8 and the record id stays empty. Four pictures serve
        // eight templates: i = 5 gives demo-6 with (5 & 3) + 1 = 2, so template_2.png.
        items.append(PptTemplateItem{
            QStringLiteral("demo-%1").arg(i + 1), QString(), QString::fromUtf8(names[i]),
            QStringLiteral("assets/images/ppt_templates/template_%1.png").arg((i & 3) + 1)});
    }
    return items;
}

namespace {

[[noreturn]] void noBackend() {
    throw StateException(QStringLiteral("No slide service in the demonstration."));
}

}  // namespace

QCoro::Task<QList<PptTemplateItem>> DemoPptRepository::customTemplates() { co_return {}; }

QCoro::Task<boost::json::value> DemoPptRepository::uploadSource(QByteArray, QString) {
    noBackend();
    // Never reached, but the co_return makes this function a coroutine. The exception is therefore
    // kept in the task and thrown where the caller awaits it, as with a failed request, and not at
    // the call. The methods below rely on the same.
    co_return {};
}

QCoro::Task<PptOutlineDto> DemoPptRepository::createOutline(qint64, QString, QStringList, QString,
                                                            QString, QString) {
    noBackend();
    co_return {};
}

QCoro::Task<PptGenerationDto> DemoPptRepository::generate(boost::json::object) {
    noBackend();
    co_return {};
}

QCoro::Task<PptGenerationDto> DemoPptRepository::status(QString) {
    noBackend();
    co_return {};
}

QCoro::Task<PptTemplateUploadStatusDto> DemoPptRepository::uploadTemplate(QByteArray, QString) {
    noBackend();
    co_return {};
}

QCoro::Task<PptTemplateUploadStatusDto> DemoPptRepository::templateUploadStatus(QString) {
    noBackend();
    co_return {};
}

QCoro::Task<> DemoPptRepository::renameTemplate(QString, QString) {
    noBackend();
    co_return;
}

QCoro::Task<> DemoPptRepository::deleteTemplate(QString) {
    noBackend();
    co_return;
}

QCoro::Task<QString> DemoPptRepository::templateDownloadUrl(QString) { co_return QString(); }

QCoro::Task<QString> DemoPptRepository::transcribeAudio(QByteArray bytes) {
    co_return bytes.isEmpty() ? QString() : QStringLiteral("这是一段语音输入");
}

}  // namespace vorlane
