#include "features/employees/application/GenerationController.h"

#include "core/json/Json.h"
#include "core/network/CompletionApi.h"
#include "core/network/MaterialApi.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

namespace vorlane {

namespace {

constexpr GenerationKind kKinds[] = {GenerationKind::image, GenerationKind::video};

QString historyTitle(const QString& text) {
    constexpr qsizetype limit = 18;
    if (text.size() <= limit) return text;
    // Never cut a surrogate pair in half.
    const qsizetype cut = text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit;
    return text.left(cut) + QStringLiteral("…");
}

// The first of the status keys that has a value, lower-cased; "" when none has.
QString findStatus(const boost::json::object& record) {
    for (const char* key : {"materialStatus", "status", "state", "taskStatus"}) {
        if (const auto value = json::optText(record, key)) return value->toLower();
    }
    return QString();
}

bool looksLikeMediaUrl(const QString& text) {
    if (text.startsWith(u"http://") || text.startsWith(u"https://") || text.startsWith(u'/')) {
        return true;
    }
    static const QRegularExpression extension(
        QStringLiteral("\\.(png|jpe?g|webp|gif|mp4|mov|webm|m4v)$"));
    const QUrl url(text, QUrl::StrictMode);
    const QString path = url.isValid() ? url.path() : text;
    return extension.match(path.toLower()).hasMatch();
}

bool isDone(const QString& status) {
    return status.contains(u"success") || status.contains(u"complete") || status == u"2";
}

GenerationJob seed(GenerationKind kind, const char* id, const char* title, const char* prompt,
                   const char* ratio, const char* quality, int seconds, bool sound,
                   GenerationPhase phase, double progress, const char* asset = nullptr) {
    GenerationJob job;
    job.id = QString::fromUtf8(id);
    job.kind = kind;
    job.title = QString::fromUtf8(title);
    job.prompt = QString::fromUtf8(prompt);
    job.ratio = QString::fromUtf8(ratio);
    job.quality = QString::fromUtf8(quality);
    job.durationSeconds = seconds;
    job.generateAudio = sound;
    job.phase = phase;
    job.progress = progress;
    if (asset) job.mediaAsset = QString::fromUtf8(asset);
    return job;
}

}  // namespace

GenerationController::GenerationController(ChatApi* chat, CompletionApi* completions,
                                           FileApi* files, MaterialApi* materials,
                                           StorageApi* storage, QObject* parent)
    : QObject(parent),
      m_chat(chat),
      m_completions(completions),
      m_files(files),
      m_materials(materials),
      m_storage(storage) {
    for (GenerationKind kind : kKinds) {
        m_jobs.insert(kind, {});
        m_activeJobIds.insert(kind, std::nullopt);
        m_foregroundJobIds.insert(kind, std::nullopt);
    }
    if (!isRemote()) seedOriginalHistories();
}

GenerationController::~GenerationController() { stopProgressTimers(); }

void GenerationController::seedOriginalHistories() {
    using P = GenerationPhase;
    const auto image = GenerationKind::image;
    const auto video = GenerationKind::video;
    m_jobs[image] = {
        seed(image, "image-original-coffee", "Awhiteceramiccoffee粗品哦那啊…",
             "Awhiteceramiccoffee粗品哦那啊wooden他变了naturalwindowlight", "1:1", "标准", 0, false,
             P::completed, 1.0, "assets/images/original/generated_coffee.png"),
        seed(image, "image-original-1", "为花露水打造简洁高级的电商…",
             "为花露水打造简洁高级的电商宣传视觉，采用干净明亮的棚拍式构图与清新通透的冷色调光影，"
             "背景极简并保留充足留白用于品牌文案与促销信息叠加，画面层次清晰、焦点集中、质感精致，"
             "呈现高清商业广告效果。生成他的电商宣传图",
             "1:1", "高清", 0, false, P::completed, 1.0),
        seed(image, "image-original-2", "为花露水打造简洁高级的电商宣传…",
             "为花露水打造清透冷色调的高级电商宣传图", "4:3", "标准", 0, false, P::completed, 1.0),
        seed(image, "image-original-3", "电商产品宣传图风格，干净高级的…",
             "电商产品宣传图风格，干净高级的棚拍构图", "16:9", "高清", 0, false, P::completed, 1.0),
    };
    m_jobs[video] = {
        seed(video, "video-original-1", "生成一个美女在火锅店喝水的视频",
             "生成一个美女在火锅店喝水的视频", "16:9", "高清720p", 4, true, P::failed, 0.0),
        seed(video, "video-original-2", "一个身穿白色职业套装的美女。站…",
             "一个身穿白色职业套装的美女。站在明亮的办公室落地窗前，面向镜头微笑开口：\n"
             "“大家好，今天用一分钟，带你看懂企业为什么需要自己的AI助理。”\n"
             "她走到桌边，拿起平板展示数据看板：\n"
             "“从客户咨询到内部报表，重复的工作交给AI，团队把时间留给真正重要的决定。”\n"
             "镜头推近，她自信地点头：\n"
             "“现在就开始，让每一位员工都拥有一位得力的数字同事。”",
             "9:16", "高清720p", 38, true, P::generating, 0.46),
        seed(video, "video-original-3", "题目：私卡收款风险", "题目：私卡收款风险，商务知识短视频",
             "16:9", "普清480p", 6, false, P::completed, 1.0),
    };
}

void GenerationController::stopProgressTimers() {
    for (QTimer* timer : std::as_const(m_progressTimers)) {
        timer->stop();
        timer->deleteLater();
    }
    m_progressTimers.clear();
}

std::optional<QString> GenerationController::findMediaUrl(const boost::json::value* value,
                                                          int depth) const {
    if (depth > 8 || value == nullptr) return std::nullopt;
    if (const auto* s = value->if_string()) {
        const QString text = json::toQString(*s).trimmed();
        if (!looksLikeMediaUrl(text)) return std::nullopt;
        return m_completions ? m_completions->resolveMediaUrl(text) : text;
    }
    if (const auto* list = value->if_array()) {
        for (const auto& element : *list) {
            if (auto found = findMediaUrl(&element, depth + 1)) return found;
        }
        return std::nullopt;
    }
    if (const auto* object = value->if_object()) {
        for (const char* key :
             {"localUrl", "url", "videoUrl", "imageUrl", "originalUrl", "output"}) {
            if (auto found = findMediaUrl(object->if_contains(key), depth + 1)) return found;
        }
        for (const auto& entry : *object) {
            if (auto found = findMediaUrl(&entry.value(), depth + 1)) return found;
        }
    }
    return std::nullopt;
}

GenerationJob GenerationController::jobFromRecord(GenerationKind kind,
                                                  const boost::json::object& record) {
    const QString prompt =
        json::optText(record, "prompt")
            .value_or(json::optText(record, "originalPrompt").value_or(QString()));
    const QString status = findStatus(record);
    GenerationJob job;
    job.kind = kind;
    if (auto id = json::optText(record, "id")) {
        job.id = *id;
    } else if (auto taskId = json::optText(record, "taskId")) {
        job.id = *taskId;
    } else {
        job.id = QStringLiteral("remote-%1").arg(++m_sequence);
    }
    if (const auto sessionName = json::optText(record, "sessionName")) {
        job.title = *sessionName;
    } else {
        job.title = historyTitle(prompt.isEmpty() ? QStringLiteral("未命名任务") : prompt);
    }
    job.prompt = prompt;
    const bool failed = status.contains(u"fail") || status == u"3";
    job.phase = failed           ? GenerationPhase::failed
                : isDone(status) ? GenerationPhase::completed
                                 : GenerationPhase::generating;
    job.progress = isDone(status) ? 1.0 : 0.4;
    job.ratio = QStringLiteral("1:1");
    job.quality = kind == GenerationKind::image ? QStringLiteral("1K") : QStringLiteral("普清480p");
    const boost::json::value whole(record);
    job.mediaUrl = findMediaUrl(&whole);
    job.taskId = json::optText(record, "taskId");
    return job;
}

QCoro::Task<> GenerationController::loadHistories() {
    if (!isRemote()) co_return;
    QPointer<GenerationController> self(this);
    MaterialApi* materials = m_materials;
    const quint64 generation = m_remoteGeneration;
    for (GenerationKind kind : kKinds) {
        const QString type = generationKindName(kind).toUpper();
        try {
            const boost::json::object page = co_await materials->page(type);
            if (!self || generation != m_remoteGeneration) co_return;
            const auto* records = page.if_contains("records");
            if (records == nullptr || !records->is_array()) continue;
            QList<GenerationJob> jobs;
            for (const auto& element : records->get_array()) {
                if (const auto* record = element.if_object())
                    jobs.append(jobFromRecord(kind, *record));
            }
            m_jobs[kind] = std::move(jobs);
            Q_EMIT changed();
        } catch (...) {
            // A kind that fails keeps its list; the other kind still loads.
        }
        if (!self || generation != m_remoteGeneration) co_return;
    }
}

void GenerationController::clearRemoteState() {
    if (!isRemote()) return;
    stopProgressTimers();
    m_errorMessage.reset();
    m_storageFiles.clear();
    m_loadingStorage = false;
    m_storageError.reset();
    for (GenerationKind kind : kKinds) {
        m_jobs[kind].clear();
        m_activeJobIds[kind].reset();
        m_foregroundJobIds[kind].reset();
    }
    ++m_remoteGeneration;
    Q_EMIT changed();
}

void GenerationController::dispose() {
    stopProgressTimers();
    ++m_remoteGeneration;
    disconnect();
}

}  // namespace vorlane
