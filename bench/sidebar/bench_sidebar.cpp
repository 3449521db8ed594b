// The sidebar with 100 conversations and 100 project folders: an update in which one title
// changed, against building the same sidebar afresh, interleaved in one run. Each is timed to a
// laid-out column (posted layout requests and the view batch processed). Gate: the update costs
// at most 0.15 times the build.
#include "StaticFolders.h"
#include "app/shell/sidebar/ChatSidebar.h"
#include "features/advisors/AdvisorCatalogue.h"
#include "features/projects/application/ProjectController.h"
#include "support/ListDestination.h"
#include "ui/widgets/ViewSync.h"

#include <QApplication>
#include <QElapsedTimer>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vorlane;

namespace {

constexpr int kConversations = 100;
constexpr int kFolders = 100;
constexpr int kRounds = 40;

// The sidebar's destinations: the program's tiles.
const Destinations& tiles() {
    static const std::unique_ptr<Destinations> all = test::listDestinations();
    return *all;
}

ChatSidebarValues values(ProjectController* projects, test::ListDestination& history,
                         int revision) {
    ChatSidebarValues v;
    v.destinations = &tiles();
    v.advisors = vorlaneAdvisors();
    v.projectController = projects;
    v.onSelectAdvisor = [](int) {};
    v.onSelectDestination = [](AppDestination) {};
    v.onExportHistory = [](QString) {};
    v.displayName = QStringLiteral("林晓");
    QList<SidebarHistoryEntry> entries;
    for (int i = 0; i < kConversations; ++i) {
        QString title = QStringLiteral("会话 %1：季度销售与预算复盘").arg(i);
        // One title changes from one revision to the next.
        if (i == 37) title += QStringLiteral(" (%1)").arg(revision);
        entries.append(SidebarHistoryEntry::forConversation(
            QStringLiteral("c%1").arg(i), title, i == 3, i % 9 == 0, QStringLiteral("s%1").arg(i)));
    }
    history.setEntries(std::move(entries));
    v.history = &history;
    return v;
}

// Brings the column in line: the view batch, then the layouts Qt posted.
void settle() {
    ViewSync::flushAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    constexpr double kGate = 0.15;
    ProjectController projects(std::make_shared<bench::StaticFolders>(bench::folderTree(kFolders)));
    QCoro::waitFor(projects.load());
    const qsizetype folderRows = projects.folders().size();

    QWidget host;
    host.resize(304, 900);
    host.show();
    test::ListDestination keptHistory;
    ChatSidebar kept(values(&projects, keptHistory, 0), &host);
    kept.setGeometry(0, 0, 304, 900);
    kept.show();
    settle();

    std::vector<double> builds;
    std::vector<double> updates;
    QElapsedTimer clock;
    for (int round = 1; round <= kRounds; ++round) {
        {
            clock.start();
            test::ListDestination freshHistory;
            auto* fresh = new ChatSidebar(values(&projects, freshHistory, round), &host);
            fresh->setGeometry(0, 0, 304, 900);
            fresh->show();
            settle();
            builds.push_back(double(clock.nsecsElapsed()));
            delete fresh;
            settle();
        }
        clock.start();
        kept.update(values(&projects, keptHistory, round));
        settle();
        updates.push_back(double(clock.nsecsElapsed()));
    }
    const double build = median(builds) / 1e6;
    const double update = median(updates) / 1e6;
    const double ratio = update / build;
    std::printf("sidebar of %d conversations and %lld folders, median of %d rounds\n",
                kConversations, static_cast<long long>(folderRows), kRounds);
    std::printf("built afresh:           %.3f ms\n", build);
    std::printf("update, one title changed: %.3f ms\n", update);
    std::printf("ratio %.3f (gate %.2f) %s\n", ratio, kGate,
                ratio <= kGate ? "within the gate" : "ABOVE the gate");
    return ratio <= kGate ? 0 : 1;
}
