// The chart card of an answer: a bar, a line and a pie chart, the table, loading and the
// "not ready" body, and the switch under the pointer, pressed and focused.
#include "Shots.h"
#include "core/async/AsyncEvent.h"
#include "features/chat/presentation/ChatChartView.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitSegmentedControl.h"

#include <QVBoxLayout>

#include <memory>

using namespace vorlane;
using namespace shots;

namespace {

// Mixes two bar series with a line over the same four categories; 175.5 adds a value that is not
// whole.
const char* kBar =
    "{\"title\":{\"text\":\"2024 年各季度销售额（万元）\"},"
    "\"xAxis\":{\"data\":[\"第一季度\",\"第二季度\",\"第三季度\",\"第四季度\"]},"
    "\"series\":[{\"name\":\"华东\",\"type\":\"bar\",\"data\":[120,200,150,80]},"
    "{\"name\":\"华南\",\"type\":\"bar\",\"data\":[90,160,175.5,110]},"
    "{\"name\":\"目标\",\"type\":\"line\",\"data\":[100,180,160,120]}]}";

// Here title and xAxis are arrays rather than objects, and no series names a type. The last series
// has an empty name and only 4 values, some negative, against 12 categories.
const char* kLine =
    "{\"title\":[{\"text\":\"日活跃用户\"}],"
    "\"xAxis\":[{\"data\":[\"1日\",\"2日\",\"3日\",\"4日\",\"5日\",\"6日\",\"7日\",\"8日\","
    "\"9日\",\"10日\",\"11日\",\"12日\"]}],"
    "\"series\":[{\"name\":\"本月\",\"data\":[820,932,901,934,1290,1330,1320,1250,1190,1400,"
    "1480,1520]},{\"name\":\"上月\",\"data\":[700,760,820,800,950,1010,990,1020,1100,1080,1150,"
    "1190]},{\"name\":\"\",\"data\":[-120,-80,0,40]}]}";

// No axis: each slice carries its own name and value. The values add up to 3267, so the first
// slice, 1048, is about 32 %.
const char* kPie =
    "{\"title\":{\"text\":\"访问来源\"},\"series\":[{\"type\":\"pie\",\"data\":["
    "{\"name\":\"搜索引擎\",\"value\":1048},{\"name\":\"直接访问\",\"value\":735},"
    "{\"name\":\"邮件营销\",\"value\":580},{\"name\":\"联盟广告\",\"value\":484},"
    "{\"name\":\"视频广告\",\"value\":300},{\"name\":\"其他\",\"value\":120}]}]}";

// The numbers come as a table whose first row is the header, with no series at all. Two cells have
// no number: one is an empty string, and one row is a value short.
const char* kDataset =
    "{\"title\":{\"text\":\"产品销量对比\"},\"dataset\":{\"source\":["
    "[\"产品\",\"2015\",\"2016\",\"2017\"],[\"抹茶拿铁\",43.3,85.8,93.7],"
    "[\"奶茶\",83.1,73.4,55.1],[\"芝士可可\",86.4,\"\",82.5],[\"核桃布朗尼\",72.4,53.9,39.1],"
    "[\"燕麦拿铁\",61.2,49.5],[\"冷萃咖啡\",58,66,71.25],[\"焦糖玛奇朵\",40,45,50.5]]}}";

// A card in a window of the screen's size, where an answer would place it.
struct Scene {
    // Adding the card to the window's layout makes the window its parent, so the card is deleted
    // with the window and the pointer is valid as long as the scene is.
    HostWindow window;
    ChatChartView* card;

    Scene(const SceneEnv& env, ChatChartView::Loader loader, const QString& id, int attempts = 10)
        : window(env.windowSize) {
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(32, 32, 32, 32);
        card = new ChatChartView(id, std::move(loader), std::chrono::milliseconds(1), attempts);
        column->addWidget(card, 0, Qt::AlignLeft | Qt::AlignTop);
        column->addStretch(1);
        window.show();
    }
};

// The text is copied into the lambda, so the loader does not depend on the pointer. Its body never
// suspends: the answer is ready as soon as the loader is called.
ChatChartView::Loader answering(const char* text) {
    const QString definition = QString::fromUtf8(text);
    return [definition](QString) -> QCoro::Task<QString> { co_return QString(definition); };
}

void chartScene(const SceneEnv& env, const char* name, const char* text) {
    Scene scene(env, answering(text), QString::fromLatin1(name));
    // The card has data only once the loader's answer has been read as a chart, so the picture is
    // not taken before that.
    if (!waitFor([&] { return scene.card->data() != nullptr; })) fail("no chart", name);
    save(scene.window, QStringLiteral("chart-%1-%2").arg(QString::fromLatin1(name), env.theme));
}

void chartScenes(const SceneEnv& env) {
    const QString& s = env.theme;
    chartScene(env, "bar", kBar);
    chartScene(env, "line", kLine);
    chartScene(env, "pie", kPie);

    {
        Scene scene(env, answering(kDataset), QStringLiteral("dataset"));
        waitFor([&] { return scene.card->data() != nullptr; });
        if (env.full) save(scene.window, QStringLiteral("chart-dataset-") + s);
        auto* toggle = child<KitSegmentedControl>(scene.window, "chat-chart-switch");
        if (!toggle) return;
        // Segment 0 shows the table and segment 1 the chart.
        toggle->segment(0)->click();
        save(scene.window, QStringLiteral("chart-table-") + s);

        // The switch under the pointer, held down, and reached with Tab.
        KitButton* chartSegment = toggle->segment(1);
        hover(chartSegment, true);
        save(scene.window, QStringLiteral("chart-switch-hover-") + s, 150);
        sendMouse(chartSegment, QEvent::MouseButtonPress, QPointF(12, 10));
        save(scene.window, QStringLiteral("chart-switch-pressed-") + s, 120);
        // Released outside the segment, so the press does not count as a click and the table stays
        // selected for the focus shot.
        sendMouse(chartSegment, QEvent::MouseButtonRelease, QPointF(-10, -10));
        hover(chartSegment, false);
        settle(300);
        tabTo(scene.window, toggle->segment(0));
        save(scene.window, QStringLiteral("chart-switch-focus-") + s, 150);
    }

    {
        // A chart still being built: the answer never comes while the picture is taken.
        auto gate = AsyncEvent::create();
        ChatChartView::Loader held = [gate](QString) -> QCoro::Task<QString> {
            co_await gate->wait();
            co_return QString();
        };
        {
            // The inner block destroys the card while its loader is still waiting, so the answer
            // can no longer change the picture.
            Scene scene(env, held, QStringLiteral("loading"));
            save(scene.window, QStringLiteral("chart-loading-") + s);
        }
        // Lets the waiting loader run to its end; the short settle gives the event loop time for
        // that before the gate goes out of scope.
        gate->set();
        settle(20);
    }

    {
        // An empty answer gives no chart, so the wait below is for loading to end, not for data.
        // Two attempts instead of the default 10 bring that end sooner.
        Scene scene(env, answering(""), QStringLiteral("empty"), 2);
        if (!waitFor([&] { return !scene.card->isLoading(); })) fail("still loading", "empty");
        save(scene.window, QStringLiteral("chart-empty-") + s);
        if (env.full) {
            if (auto* retry = child<QWidget>(scene.window, "chat-chart-retry")) {
                tabTo(scene.window, retry);
                save(scene.window, QStringLiteral("chart-retry-focus-") + s, 150);
            }
        }
    }
}

const SceneGroup group("charts", chartScenes);

}  // namespace
