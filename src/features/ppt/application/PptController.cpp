#include "features/ppt/application/PptController.h"

#include "core/json/Json.h"
#include "core/network/PptApi.h"

#include <QPointer>

#include <exception>

namespace vorlane {

PptController::PptController(PptApi* ppt, ChatApi* chat, FileApi* files, QObject* parent)
    : QObject(parent), m_ppt(ppt), m_chat(chat), m_files(files) {
    if (!m_ppt) seedTemplates();
}

PptController::~PptController() = default;

void PptController::seedTemplates() {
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
    m_templates.clear();
    for (int i = 0; i < 8; ++i) {
        m_templates.append(PptTemplateItem{
            QStringLiteral("demo-%1").arg(i + 1), QString(), QString::fromUtf8(names[i]),
            QStringLiteral("assets/images/ppt_templates/template_%1.png").arg((i & 3) + 1)});
    }
}

QList<PptTemplateItem> PptController::parseTemplates(const boost::json::object& page) const {
    const boost::json::value* list = nullptr;
    for (const char* key : {"records", "list", "data"}) {
        if ((list = json::member(page, key))) break;
    }
    if (list && list->is_object()) {
        const auto& inner = list->get_object();
        list = json::member(inner, "records");
        if (!list) list = json::member(inner, "list");
    }
    if (!list || !list->is_array()) return {};
    dto::MediaResolver resolve;
    if (m_ppt) {
        PptApi* ppt = m_ppt;
        resolve = [ppt](const QString& url) { return ppt->resolveMediaUrl(url); };
    }
    QList<PptTemplateItem> items;
    for (const auto& element : list->get_array()) {
        const auto* record = element.if_object();
        if (!record) continue;
        PptTemplateItem item = PptTemplateItem::fromJson(*record, resolve);
        if (!item.id.isEmpty()) items.append(std::move(item));
    }
    return items;
}

QCoro::Task<> PptController::load() {
    if (!m_ppt || m_loading) co_return;
    QPointer<PptController> self(this);
    PptApi* ppt = m_ppt;
    m_loading = true;
    m_errorMessage.reset();
    Q_EMIT changed();
    const quint64 generation = m_remoteGeneration;
    try {
        // The three requests run together; the load waits for all of them.
        auto options = ppt->options();
        auto templateOptions = ppt->templateOptions();
        auto templatePage = ppt->templates();
        std::exception_ptr failure;
        try {
            co_await std::move(options);
        } catch (...) {
            failure = std::current_exception();
        }
        try {
            co_await std::move(templateOptions);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
        boost::json::object page;
        try {
            page = co_await std::move(templatePage);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
        if (!self || generation != m_remoteGeneration) co_return;
        if (failure) std::rethrow_exception(failure);
        QList<PptTemplateItem> templates = parseTemplates(page);

        QList<PptTemplateItem> custom;
        try {
            const boost::json::object customPage = co_await ppt->customTemplates();
            if (!self || generation != m_remoteGeneration) co_return;
            custom = parseTemplates(customPage);
        } catch (...) {
            // Without the user's own templates the catalogue still shows.
        }
        if (!self || generation != m_remoteGeneration) co_return;
        m_customTemplates = std::move(custom);
        if (templates.isEmpty()) {
            seedTemplates();
        } else {
            m_templates = std::move(templates);
        }
    } catch (...) {
        if (!self || generation != m_remoteGeneration) co_return;
        m_errorMessage = QStringLiteral("PPT选项或模板加载失败");
    }
    m_loading = false;
    Q_EMIT changed();
}

void PptController::showEditor() {
    ++m_runId;
    m_phase = PptPhase::idle;
    m_errorMessage.reset();
    m_resultUrl.clear();
    m_outline.clear();
    m_taskId.clear();
    Q_EMIT changed();
}

void PptController::clearRemoteState() {
    if (!m_ppt) return;
    m_templates.clear();
    m_customTemplates.clear();
    m_uploadingTemplate = false;
    m_loading = false;
    ++m_remoteGeneration;
    showEditor();
}

void PptController::dispose() {
    ++m_runId;
    ++m_remoteGeneration;
    disconnect();
}

}  // namespace vorlane
