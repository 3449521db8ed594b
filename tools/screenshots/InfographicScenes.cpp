// The infographic card: each layout, the one-column grid of a narrow card, emoji icons and the
// editor showing its error.
#include "Shots.h"
#include "core/files/FileDownloadService.h"
#include "core/files/FilePlatform.h"
#include "features/chat/presentation/ChatInfographicView.h"
#include "ui/widgets/ViewSync.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <memory>

using namespace vorlane;

namespace {

// Draws the infographic card from several syntax samples and saves one picture per sample and
// theme. Each call of shoot builds a new Scene, sets the text, flushes the view updates and saves,
// so no state passes from one picture to the next. The registered group runs the samples this way,
// then takes a Scene through the editor by hand: start editing, replace the text, apply, save. The
// card's file service sits on a platform stub that names no downloads folder, picks no save
// location and opens nothing.
class NoFiles : public FilePlatform {
public:
    std::optional<QString> downloadsDirectory() override { return std::nullopt; }
    QString temporaryDirectory() override { return QDir::tempPath(); }
    bool openWithSystem(const QString&) override { return false; }
    QCoro::Task<std::optional<QString>> pickSaveLocation(QString) override {
        co_return std::optional<QString>();
    }
};

// Drawn at full width, at 460 px for the narrow card, and as the valid starting text of the editor
// scene.
const char* const kGrid =
    "infographic list-grid-simple\ndata\n  title 产品季度亮点\n  desc 四个方面的进展\n  items\n"
    "    - label 用户增长\n      value 32%\n      desc 新增注册用户环比上升\n      icon 📈\n"
    "    - label 留存率\n      value 68%\n      desc 三十日留存保持稳定\n      icon 🔒\n"
    "    - label 新功能上线\n      value 12\n      desc 包括信息图、图表与表单确认\n      icon 🚀\n"
    "    - label 客户满意度\n      value 4.8\n      desc 来自 1,024 份问卷\n      icon ⭐\n";

// The third item has no desc, so an entry without its text line is drawn between complete ones.
const char* const kTimeline =
    "infographic sequence-timeline\ndata\n  title 发布节奏\n  items\n"
    "    - label 需求评审\n      value 3月\n      desc 收集并确认范围\n"
    "    - label 设计与开发\n      value 4月\n      desc 两周一个迭代\n"
    "    - label 公测\n      value 5月\n"
    "    - label 正式发布\n      value 6月\n      desc 全量上线\n";

// Written with a colon after each key and the layout named under a template key, unlike the other
// samples. The first item nests three levels: 产品部, 设计组, 品牌小组.
const char* const kHierarchy =
    "template: hierarchy-tree\ndata:\n  title: 组织结构\n  items:\n"
    "    - label: 产品部\n      children:\n        - label: 设计组\n          desc: 交互与视觉\n"
    "          children:\n            - label: 品牌小组\n        - label: 研究组\n"
    "    - label: 工程部\n      value: 42 人\n      children:\n        - label: 客户端\n";

// The third item has a label and nothing else, so the comparison is also drawn with one more side
// than two and with value, desc and icon absent.
const char* const kCompare =
    "infographic compare-binary\ndata\n  title 方案对比\n  items\n"
    "    - label 方案 A\n      value ¥12k\n      desc 上线快，维护成本较高\n      icon "
    "🅰️\n"
    "    - label 方案 B\n      value ¥18k\n      desc 投入大，长期更稳\n      icon "
    "🅱️\n"
    "    - label 方案 C\n";

struct Scene {
    explicit Scene(QSize window, int cardWidth)
        : service(nullptr, std::make_shared<NoFiles>()), host(window) {
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(24, 24, 24, 24);
        view = new ChatInfographicView(&service, &host);
        view->setFixedWidth(cardWidth);
        column->addWidget(view, 0, Qt::AlignLeft | Qt::AlignTop);
        column->addStretch(1);
        host.show();
    }
    // Declared before the host because members are destroyed in reverse order: the host takes the
    // card down with it while the service the card points to still exists.
    FileDownloadService service;
    shots::HostWindow host;
    ChatInfographicView* view;
};

void shoot(const shots::SceneEnv& env, const char* name, const char* text, int cardWidth) {
    // The 48 is the column's left and right margins of 24 each. A 460 px card stays 460 in a
    // window 1000 px wide, but shrinks to 352 in one 400 px wide.
    Scene s(env.windowSize, std::min(cardWidth, env.windowSize.width() - 48));
    s.view->setSyntax(QString::fromUtf8(text));
    ViewSync::flushAll();
    shots::save(s.host, QStringLiteral("infographic-%1-").arg(QLatin1String(name)) + env.theme);
}

const shots::SceneGroup group("infographics", [](const shots::SceneEnv& env) {
    shoot(env, "grid", kGrid, ChatInfographicView::maxWidth);
    shoot(env, "grid-narrow", kGrid, 460);
    shoot(env, "timeline", kTimeline, ChatInfographicView::maxWidth);
    shoot(env, "hierarchy", kHierarchy, ChatInfographicView::maxWidth);
    shoot(env, "compare", kCompare, ChatInfographicView::maxWidth);
    // A title without a layout name or items, which leaves the card nothing to lay out.
    shoot(env, "unavailable", "title: 没有内容", ChatInfographicView::maxWidth);

    Scene s(env.windowSize, std::min(ChatInfographicView::maxWidth, env.windowSize.width() - 48));
    s.view->setSyntax(QString::fromUtf8(kGrid));
    s.view->startEditing();
    if (auto* editor =
            s.host.findChild<QPlainTextEdit*>(QStringLiteral("chat-infographic-editor"))) {
        // The new text has no items, and its second line lacks the colon the first one has, so
        // applying it brings up the editor's error.
        editor->setPlainText(QStringLiteral("title: 缺少内容项\nname 未知"));
    }
    s.view->applyEdit();
    ViewSync::flushAll();
    shots::save(s.host, QStringLiteral("infographic-editor-error-") + env.theme);
});

}  // namespace
