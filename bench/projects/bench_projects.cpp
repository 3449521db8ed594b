// What the sidebar reads on a rebuild of the project panel: the flat folder list, then the depth
// of every row. A tree of 2,000 folders on six levels against one of 200 in the same run; the
// cost per rebuild as a ratio (ten times the rows; one walk per row would give about 100x).
#include "features/projects/application/ProjectController.h"
#include "features/projects/domain/ProjectRepository.h"

#include <QCoreApplication>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>

using Clock = std::chrono::steady_clock;
using namespace vorlane;

namespace {

// Hands out a prepared tree; nothing else is called.
class TreeRepository final : public ProjectRepository {
public:
    explicit TreeRepository(QList<ConversationFolderDto> tree) : m_tree(std::move(tree)) {}
    bool holdsUserData() const override { return true; }
    QList<ConversationFolderDto> initialFolders() const override { return {}; }
    std::optional<QCoro::Task<QList<ConversationFolderDto>>> folders() override { return tree(); }
    QCoro::Task<QList<ConversationFolderDto>> tree() {
        // Returns a copy, so the prepared tree stays in place for another load. QList shares its
        // data until one side changes it, which keeps the copy cheap.
        co_return QList<ConversationFolderDto>(m_tree);
    }
    QCoro::Task<ConversationFolderDto> create(QString, std::optional<QString>) override {
        co_return ConversationFolderDto{};
    }
    QCoro::Task<> rename(QString, QString) override { co_return; }
    QCoro::Task<> remove(QString) override { co_return; }
    QCoro::Task<> setPinned(QString, bool) override { co_return; }
    std::optional<QCoro::Task<>> sort(QString, QString, QString) override { return done(); }
    std::optional<QCoro::Task<>> moveSession(QString, std::optional<QString>) override {
        return done();
    }
    std::optional<QCoro::Task<QList<ProjectSessionItem>>> searchSessions(
        QString, std::optional<QString>, std::optional<QString>) override {
        return noSessions();
    }

private:
    // The overrides that return an optional task are not coroutines themselves and can't
    // co_return, so these two helpers make the finished tasks they hand back.
    static QCoro::Task<> done() { co_return; }
    static QCoro::Task<QList<ProjectSessionItem>> noSessions() { co_return {}; }
    QList<ConversationFolderDto> m_tree;
};

// Children are kept as indices into the node vector, because pointers would dangle when push_back
// reallocates it.
struct Node {
    ConversationFolderDto folder;
    QList<int> children;
};

// Copies folder `i` with its whole subtree. A child's index is larger than its parent's, so the
// recursion ends; it goes at most six levels deep.
ConversationFolderDto build(const std::vector<Node>& nodes, int i) {
    ConversationFolderDto f = nodes[std::size_t(i)].folder;
    for (const int c : nodes[std::size_t(i)].children) f.children.append(build(nodes, c));
    return f;
}

// `count` folders filled breadth first, `branching` children each, under four roots; deep
// enough for six levels at the sizes used here. Every seventh folder is pinned.
QList<ConversationFolderDto> makeTree(int count, int branching) {
    // `open` queues the folders that can still take a child, oldest first, which gives the
    // breadth-first order. With branching 2, folders 4 and 5 go under 0, 6 and 7 under 1, and 12
    // under 4. Six levels hold at most 252 folders at branching 2 and 5460 at branching 4; `count`
    // must stay within that, since open.front() needs a queue that isn't empty.
    std::vector<Node> nodes;
    std::vector<int> depth;
    std::deque<int> open;
    for (int i = 0; i < count; ++i) {
        Node n;
        n.folder.id = QStringLiteral("f%1").arg(i);
        n.folder.folderName = QStringLiteral("项目 %1").arg(i);
        // Scatters the order so that siblings don't arrive sorted: folders 1, 2 and 3 get 919, 838
        // and 757.
        n.folder.sortOrder = (i * 7919) % 1000;
        if (i % 7 == 3) n.folder.pinTime = 1'700'000'000'000 + i;
        int d = 0;
        if (i >= 4) {
            const int parent = open.front();
            n.folder.parentId = nodes[std::size_t(parent)].folder.id;
            nodes[std::size_t(parent)].children.append(i);
            d = depth[std::size_t(parent)] + 1;
            // A full parent leaves the queue at once, so the front has room for the next folder.
            if (nodes[std::size_t(parent)].children.size() == branching) open.pop_front();
        }
        nodes.push_back(n);
        depth.push_back(d);
        // Folders at depth 5, the sixth level, are not queued and stay leaves.
        if (d < 5) open.push_back(i);
    }
    QList<ConversationFolderDto> roots;
    // Built only after the loop, since build() copies the child lists and would miss children
    // added later. The minimum covers a count below four.
    for (int i = 0; i < std::min(count, 4); ++i) roots.append(build(nodes, i));
    return roots;
}

struct Result {
    double nsPerRebuild = 0;
    qsizetype rows = 0;
    int deepest = 0;
};

Result run(int count, int branching) {
    ProjectController controller(std::make_shared<TreeRepository>(makeTree(count, branching)));
    // Blocks until the tree is loaded, so loading stays outside the timed rounds.
    QCoro::waitFor(controller.load());
    Result r;
    constexpr int kRebuilds = 200;
    // Keeps the fastest of five rounds, each the mean of 200 rebuilds, so a round slowed by other
    // work on the machine doesn't set the figure.
    double best = 1e18;
    // Sums the depths and is tested after the loop, so the compiler can't drop the lookups as
    // unused.
    long long sink = 0;
    for (int round = 0; round < 5; ++round) {
        const auto start = Clock::now();
        for (int i = 0; i < kRebuilds; ++i) {
            // Fetched anew on every pass, so the cost of the flat list counts in each rebuild
            // along with the depth lookups.
            const QList<ConversationFolderDto> rows = controller.folders();
            for (const auto& row : rows) {
                const int d = controller.folderDepth(row.id);
                sink += d;
                r.deepest = std::max(r.deepest, d);
            }
            r.rows = rows.size();
        }
        best =
            std::min(best, std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
                               kRebuilds);
    }
    r.nsPerRebuild = best;
    if (sink < 0) std::printf("unexpected\n");
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Ten times the rows at a constant cost per row gives a ratio near 10, so the gate leaves half
    // as much again for noise and cache effects.
    constexpr double kGate = 15.0;
    const Result small = run(200, 2);
    // Branching 4 instead of 2 lets 2000 folders fit while both trees keep six levels: the upper
    // five hold 124 folders in the small tree and 1364 in the large one, and the rest are on the
    // sixth.
    const Result large = run(2000, 4);
    const double ratio = large.nsPerRebuild / small.nsPerRebuild;
    for (const Result* r : {&small, &large}) {
        // `deepest` counts from 0 at the roots, so a depth of 5 is printed as 6 levels.
        std::printf("%5lld folders, %d levels: %.0f ns per rebuild\n",
                    static_cast<long long>(r->rows), r->deepest + 1, r->nsPerRebuild);
    }
    std::printf("ratio %.2f%s\n", ratio,
                ratio > kGate ? "  ABOVE the 15x gate" : "  within the 15x gate");
    return ratio > kGate ? 1 : 0;
}
