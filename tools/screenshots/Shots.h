// Helpers shared by the screenshot scenes, and the list of scene groups.
// A scene group registers itself from its own file:
//   const shots::SceneGroup group("markdown", [](const shots::SceneEnv& env) { ... });
// and saves its pictures with shots::save.
#pragma once

#include "ui/theme/AppThemeState.h"

#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace vorlane {
class KitMenu;
}

namespace vorlane::standin {
class StandinRoutes;
}

namespace shots {

// What a scene group is run with, once per theme.
struct SceneEnv {
    vorlane::AppThemeMode mode = vorlane::AppThemeMode::light;
    QString theme;     // "light" or "dark": the suffix of every file name
    QSize windowSize;  // the size the program's window takes on this screen
    bool full = true;  // false for the 2x and small-screen variants: main scenes only
    vorlane::standin::StandinRoutes* standin = nullptr;  // an in-process stand-in backend
};

using SceneFn = std::function<void(const SceneEnv&)>;

// A window size a page is shown at, and the tag its file names carry.
struct PageSize {
    QSize size;
    QString tag;
};
// The sizes of a page's scenes: in the main run 1280x800 and each narrow width (800 high) its
// Part names; in a variant run (2x, 800x600) the window as the program opens it on that screen.
std::vector<PageSize> pageSizes(const SceneEnv& env, std::initializer_list<int> narrowWidths);

struct SceneGroup {
    SceneGroup(const char* name, SceneFn run);
};

struct NamedGroup {
    QString name;
    SceneFn run;
};
std::vector<NamedGroup>& sceneGroups();

// Runs the event loop for `ms` milliseconds.
void settle(int ms);
// Runs the event loop until `done` holds or `ms` milliseconds passed; returns `done()`.
bool waitFor(const std::function<bool()>& done, int ms = 5000);
// Whether a picture shows nothing: null, or one colour all over.
bool isBlank(const QImage& image);
// Saves `w` as <folder>/<variant prefix><name>.png after settling; an empty picture counts as a
// failure (it is still written, to be looked at).
void save(QWidget& w, const QString& name, int settleMs = 350);
// Saves a picture taken otherwise (a part of the screen), with the same check.
void savePicture(const QPixmap& picture, const QString& name);
// Saves `host` with the open pop-up `menu` (a window of its own) drawn where it shows, after
// `settleMs`; a missing menu is a failure.
void saveWithMenu(QWidget& host, vorlane::KitMenu* menu, const QString& name, int settleMs = 350);
// Counts a failure: the tool exits non-zero at the end.
void fail(const char* what, const QString& detail = {});
int failures();

template <class W>
W* child(QWidget& root, const char* name) {
    auto* w = root.findChild<W*>(QString::fromLatin1(name));
    if (!w) fail("no widget", QString::fromLatin1(name));
    return w;
}

void click(QWidget& root, const char* name);
void sendMouse(QWidget* w, QEvent::Type type, QPointF pos);
void hover(QWidget* w, bool on);
// A pointer press and release that reach no widget: the kit then takes the next menu as opened by
// the pointer (no row highlighted), whatever keys earlier scenes pressed.
void pointerPress();
// A press and release at the centre of `w`, as a pointer clicks it.
void pointerClick(QWidget* w);
// Tab presses from the window's start, as a keyboard user moves in.
void tabTo(QWidget& root, QWidget* target, int limit = 20);

// A top-level window painted with the current theme, for scenes of single components.
class HostWindow : public QWidget {
public:
    explicit HostWindow(QSize size);

protected:
    void paintEvent(QPaintEvent* event) override;
};

void setOutput(const QString& dir, const QString& prefix);

}  // namespace shots
