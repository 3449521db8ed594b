/*
 * Plays image and video generation in the client, with built-in jobs and timers in place of a
 * server. A run is a DemoRun whose constructor arms a one-shot timer; begin() puts a periodic one
 * in its place, and tick() counts up to the completed report. The steps share the one m_timer, so
 * a run waits on a single timer at a time. The repository's own methods answer without waiting,
 * apart from polish, which sits out a delay first.
 */
#include "features/employees/data/DemoGenerationRepository.h"

#include "core/async/TimerSource.h"

#include <chrono>

namespace vorlane {

namespace {

using namespace std::chrono_literals;

// The eighth tick completes the run, so it ends about 700 + 8 * 260 = 2780 ms after it was
// created.
constexpr int kTicks = 8;
const QString kCoffee = QStringLiteral("assets/images/original/generated_coffee.png");

// A run played on timers: queued for 700 ms, then an eighth of the way every 260 ms.
class DemoRun final : public GenerationRun {
public:
    // Reports nothing itself: the first report waits for the timer, by which time the caller can
    // have stored the run.
    DemoRun(GenerationKind kind, GenerationRepository::Report report)
        : m_kind(kind), m_report(std::move(report)) {
        m_timer = TimerSource::current().singleShot(700ms, [this] { begin(); });
    }

private:
    // Each step reports last, through a copy: the listener may end the run meanwhile.
    void begin() {
        // m_report dies with the run, so calling it directly could destroy the function while it
        // executes. The local copy outlives the run, and no member is touched after the call.
        const GenerationRepository::Report report = m_report;
        // Armed before the report, so that a listener which destroys the run takes this timer down
        // with it.
        m_timer = TimerSource::current().periodic(260ms, [this] { tick(); });
        report({.phase = GenerationPhase::generating, .progress = 0.0});
    }
    void tick() {
        const GenerationRepository::Report report = m_report;
        // Ticks 1 to 7 report 0.125 to 0.875. The phase is left out because begin() has already
        // reported it and an update carries just the changed fields.
        if (++m_ticks < kTicks) {
            report({.progress = double(m_ticks) / kTicks});
            return;
        }
        // Stopped before the last report; a further tick would count past kTicks and report
        // completion again.
        m_timer.cancel();
        GenerationUpdate done{.phase = GenerationPhase::completed, .progress = 1.0};
        // A finished video carries no asset, so its job ends completed without a picture.
        if (m_kind == GenerationKind::image) done.mediaAsset = kCoffee;
        report(done);
    }

    GenerationKind m_kind;
    GenerationRepository::Report m_report;
    Timer m_timer;
    int m_ticks = 0;
};

// Builds one job from literals, which are UTF-8 because the texts are Chinese. Without an asset
// mediaAsset stays none, which is different from an empty path.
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

QList<GenerationJob> DemoGenerationRepository::initialJobs(GenerationKind kind) const {
    using P = GenerationPhase;
    if (kind == GenerationKind::image) {
        const auto image = GenerationKind::image;
        return {
            seed(image, "image-original-coffee", "Awhiteceramiccoffee粗品哦那啊…",
                 "Awhiteceramiccoffee粗品哦那啊wooden他变了naturalwindowlight", "1:1", "标准", 0,
                 false, P::completed, 1.0, "assets/images/original/generated_coffee.png"),
            seed(image, "image-original-1", "为花露水打造简洁高级的电商…",
                 "为花露水打造简洁高级的电商宣传视觉，采用干净明亮的棚拍式构图与清新通透的冷色调"
                 "光影，背景极简并保留充足留白用于品牌文案与促销信息叠加，画面层次清晰、焦点集中、"
                 "质感精致，呈现高清商业广告效果。生成他的电商宣传图",
                 "1:1", "高清", 0, false, P::completed, 1.0),
            seed(image, "image-original-2", "为花露水打造简洁高级的电商宣传…",
                 "为花露水打造清透冷色调的高级电商宣传图", "4:3", "标准", 0, false, P::completed,
                 1.0),
            seed(image, "image-original-3", "电商产品宣传图风格，干净高级的…",
                 "电商产品宣传图风格，干净高级的棚拍构图", "16:9", "高清", 0, false, P::completed,
                 1.0),
        };
    }
    // Plain values with no DemoRun behind them: nothing here moves the second job on from 0.46.
    const auto video = GenerationKind::video;
    return {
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

QCoro::Task<std::optional<QList<GenerationHistoryRecord>>> DemoGenerationRepository::historyRecords(
    GenerationKind) {
    co_return std::nullopt;
}

// The request is not looked at; the kind alone decides how the run ends.
std::unique_ptr<GenerationRun> DemoGenerationRepository::run(GenerationKind kind, GenerationRequest,
                                                             Report report) {
    return std::make_unique<DemoRun>(kind, std::move(report));
}

QCoro::Task<QString> DemoGenerationRepository::polish(GenerationKind, QString prompt) {
    // The prompt was taken by value, so it lives in the coroutine's frame and is still there after
    // the wait.
    co_await TimerSource::current().delay(700ms);
    co_return prompt + QStringLiteral("，画面主体清晰，构图高级，光影自然，细节丰富，商业质感。");
}

QCoro::Task<QString> DemoGenerationRepository::transcribeAudio(QByteArray bytes) {
    co_return bytes.isEmpty() ? QString() : QStringLiteral("这是一段语音输入");
}

QCoro::Task<std::optional<StorageFileDto>> DemoGenerationRepository::addStorageFile(
    QByteArray, QString fileName, QString fileType, SessionScope::Guard) {
    StorageFileDto file;
    // Counts before use, so the first file is "local-storage-1". The count belongs to this
    // repository object and is not reduced by a deletion, so an id is not given out twice.
    file.id = QLatin1String(kClientStorageFilePrefix) + QString::number(++m_storedFiles);
    file.fileName = std::move(fileName);
    file.fileType = std::move(fileType);
    co_return file;
}

}  // namespace vorlane
