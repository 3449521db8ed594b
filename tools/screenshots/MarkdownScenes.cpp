// The answers' Markdown: every block kind and inline form, a wide table scrolled sideways, a
// code block with a selection and a streaming text with its cursor, at the window size and in a
// column 800 px wide.
#include "Shots.h"

#include "features/chat/presentation/MarkdownTable.h"
#include "features/chat/presentation/SimpleMarkdown.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace vorlane;

namespace {

// Draws Markdown samples in a scroll area of a set width and saves a picture of each. The scenes
// function builds a separate Scene per sample, brings it into the wanted state (table scrolled,
// code selected, cursor showing) and saves it, also reporting when expected blocks, the table or
// the selection are absent. The group runs it at the window size and, in a full run, again at 800
// px, with a prefix in the names that keeps the two sets apart.
const char* kEveryKind =
    "# 第一级标题 Heading one\n"
    "## Second level\n"
    "### Third level\n"
    "#### Fourth level\n"
    "A paragraph with **strong text**, *emphasis*, _underscored emphasis_, `inline code` and a "
    "[link to the docs](https://example.com/docs \"title\"). 中文段落会自动换行，并保留每一个"
    "源文本中的换行。\nThis is the second source line of the same paragraph. ~~Strike~~, "
    "<b>tags</b> and R&D stay as written; ![an image](pic.png) becomes a link.\n"
    "- a bullet item\n"
    "* another bullet with `code`\n"
    "  - nested one level\n"
    "1. first ordered item\n"
    "3) an ordinal with a parenthesis\n"
    "> A quoted remark that runs over\n> two source lines.\n"
    "```python\n"
    "def answer(question):\n"
    "    # indentation is kept\n"
    "    return 42\n"
    "```\n"
    "| 项目 | 数值 | 说明 |\n"
    "|---|:---:|---|\n"
    "| alpha | 1 | a short note |\n"
    "| beta | 2 | a longer note that is wider than the widest a cell may be, so it wraps inside "
    "its cell |\n"
    "| gamma |\n"
    "\n"
    "---\n"
    "The closing paragraph after the rule.";

// Ten columns, so that the table outgrows a column of at most 760 px and has something to scroll.
const char* kWideTable =
    "A table wider than the column scrolls sideways:\n\n"
    "| 日期 | 城市 | 温度 | 湿度 | 风向 | 风速 | 天气 | 空气质量 | 备注 | 来源 |\n"
    "|---|---|---|---|---|---|---|---|---|---|\n"
    "| 6-01 | 北京 | 31 | 40% | 南 | 3 级 | 晴 | 良 | 午后有阵风 | [气象台](https://example.com/w) "
    "|\n"
    "| 6-02 | 上海 | 28 | 72% | 东南 | 2 级 | 多云 | 优 | — | [气象台](https://example.com/w) |\n"
    "| 6-03 | 广州 | 33 | 80% | 南 | 1 级 | 雷阵雨 | 良 | 傍晚有雷雨 | "
    "[气象台](https://example.com/w) |\n";

// One paragraph and one fence, which makes the two blocks the selection scene expects, the code
// being the second.
const char* kCode =
    "Select part of the code:\n\n"
    "```cpp\n"
    "int fib(int n) {\n"
    "    return n < 2 ? n : fib(n - 1) + fib(n - 2);\n"
    "}\n"
    "```";

// Ends in the middle of a paragraph, so the cursor has an unfinished last block to stand in.
const char* kStreaming =
    "## 正在生成的回答\n\nThe answer is still arriving, and the cursor follows the last block: "
    "**partial results** so far";

// A column of the window's background holding one Markdown view, as wide as `columnWidth`.
struct Scene {
    Scene(QSize window, int columnWidth, const char* text) : host(window) {
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(24, 24, 24, 24);
        area = new QScrollArea(&host);
        area->setFrameShape(QFrame::NoFrame);
        // The view takes the viewport's width, so paragraphs wrap at the column's edge.
        area->setWidgetResizable(true);
        // Without this the viewport would paint its own background over the host's.
        area->viewport()->setAutoFillBackground(false);
        view = new SimpleMarkdown;
        // An empty handler, so activating a link in a scene leads nowhere.
        view->setLinkHandler([](const QString&, const QString&) {});
        view->setText(ChatText(QString::fromUtf8(text)));
        // The scroll area takes ownership of the view, which was created without a parent.
        area->setWidget(view);
        area->setMaximumWidth(columnWidth);
        layout->addWidget(area, 0, Qt::AlignLeft);
        // Together with the maximum above this fixes the width, since callers pass at most the
        // window less its two 24 px margins. At 800 px a requested 760 arrives here as 752, and
        // both limits become 752.
        area->setMinimumWidth(std::min(columnWidth, window.width() - 48));
        host.show();
        // Gives the layout time to finish before callers read block positions or send mouse
        // events.
        shots::settle(50);
    }
    shots::HostWindow host;
    QScrollArea* area;
    SimpleMarkdown* view;
};

// Sends press, move and release straight to the widget, with both points in its own coordinates.
// The move reports the left button as held, which is what makes it a drag rather than a hover.
void drag(QWidget* w, QPoint from, QPoint to) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), w->mapToGlobal(QPointF(from)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(to), w->mapToGlobal(QPointF(to)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// The size is a prefix for the file name: empty at the window size, "800-" for the narrow run,
// giving names such as markdown-blocks-800- plus the theme.
void scenes(const shots::SceneEnv& env, QSize window, const QString& size) {
    const QString s = size + env.theme;
    {
        Scene scene(window, window.width() - 48, kEveryKind);
        shots::save(scene.host, QStringLiteral("markdown-blocks-") + s);
        // Read after the save, so the view has been painted by the time its painted blocks are
        // counted.
        if (scene.view->paintedBlocks().size() < 14) shots::fail("markdown blocks missing");
    }
    // Outside a full run the blocks picture is the only one taken.
    if (!env.full && size.isEmpty()) return;
    {
        Scene scene(window, std::min(760, window.width() - 48), kWideTable);
        auto* table = scene.view->findChild<markdown::MarkdownTable*>();
        if (!table) {
            shots::fail("no markdown table");
        } else {
            // Halfway along, so columns are cut off on both sides: with a maximum offset of 300
            // the table stands at 150.
            table->setOffset(table->maximumOffset() / 2);
        }
        shots::save(scene.host, QStringLiteral("markdown-table-scrolled-") + s);
    }
    {
        Scene scene(window, std::min(760, window.width() - 48), kCode);
        const auto blocks = scene.view->paintedBlocks();
        if (blocks.size() == 2) {
            const QRect code = blocks[1].rect;
            // Starts 60 px in and 20 px down from the block's corner and ends 240 px further right
            // and 24 px lower, so the drag runs across the code and not just along one line.
            drag(scene.view, code.topLeft() + QPoint(60, 20), code.topLeft() + QPoint(300, 44));
            if (scene.view->selectedText().isEmpty()) shots::fail("no code selection");
        }
        shots::save(scene.host, QStringLiteral("markdown-code-selected-") + s);
    }
    {
        Scene scene(window, std::min(760, window.width() - 48), kStreaming);
        scene.view->setStreaming(true);
        shots::settle(700);  // the cursor near full opacity
        // Passes 0 where the other scenes use the default, as the wait above has already brought
        // the cursor to the moment to be pictured.
        shots::save(scene.host, QStringLiteral("markdown-streaming-") + s, 0);
    }
}

const shots::SceneGroup group("markdown", [](const shots::SceneEnv& env) {
    scenes(env, env.windowSize, QString());
    // Only the width changes. The window keeps its height, and the blocks sample gets a column of
    // 752 px.
    if (env.full) scenes(env, QSize(800, env.windowSize.height()), QStringLiteral("800-"));
});

}  // namespace
