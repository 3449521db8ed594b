/*
 * Drives widgets with synthetic input, writes the resulting pictures and keeps the list of scene
 * groups. Scene files add themselves to that list from static objects, so it fills before main
 * runs. setOutput has to come before the first picture, because savePicture builds each path from
 * the folder and prefix it stores. save settles the event loop and grabs the widget, then
 * savePicture checks and writes the result. A failure adds to one shared counter and does not stop
 * the scene, so callers carry on or return by themselves.
 */
#include "Shots.h"

#include "ui/kit/KitMenu.h"
#include "ui/theme/AppPalette.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cstdio>

namespace shots {

namespace {
QString g_dir;
QString g_prefix;
int g_failures = 0;
}  // namespace

std::vector<NamedGroup>& sceneGroups() {
    // Built on the first call: static objects in different files have no fixed order of
    // construction, so a plain global could be used before it exists.
    static std::vector<NamedGroup> groups;
    return groups;
}

SceneGroup::SceneGroup(const char* name, SceneFn run) {
    sceneGroups().push_back({QString::fromLatin1(name), std::move(run)});
}

void setOutput(const QString& dir, const QString& prefix) {
    g_dir = dir;
    g_prefix = prefix;
}

void fail(const char* what, const QString& detail) {
    std::fprintf(stderr, "%s %s\n", what, qPrintable(detail));
    ++g_failures;
}

int failures() { return g_failures; }

std::vector<PageSize> pageSizes(const SceneEnv& env, std::initializer_list<int> narrowWidths) {
    // A variant run ignores narrowWidths: an 800x600 window gives the single tag "800".
    if (!env.full) return {{env.windowSize, QString::number(env.windowSize.width())}};
    std::vector<PageSize> sizes{{QSize(1280, 800), QStringLiteral("1280")}};
    for (int w : narrowWidths) sizes.push_back({QSize(w, 800), QString::number(w)});
    return sizes;
}

bool isBlank(const QImage& image) {
    if (image.isNull() || image.width() == 0 || image.height() == 0) return true;
    // 32 bits a pixel, so that each scan line can be read as QRgb; alpha takes part in the
    // comparison.
    const QImage flat = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb first = flat.pixel(0, 0);
    for (int y = 0; y < flat.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(flat.constScanLine(y));
        for (int x = 0; x < flat.width(); ++x)
            if (line[x] != first) return false;
    }
    return true;
}

void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so a condition met in the last pass before the timeout still counts.
    return done();
}

void save(QWidget& w, const QString& name, int settleMs) {
    settle(settleMs);  // theme change and first paints
    savePicture(w.grab(), name);
}

void savePicture(const QPixmap& picture, const QString& name) {
    const QString path = g_dir + u'/' + g_prefix + name + QStringLiteral(".png");
    if (isBlank(picture.toImage())) fail("empty picture", path);
    if (!picture.save(path)) {
        fail("could not write", path);
        return;
    }
    // Standard output lists only the files written; failures go to standard error.
    std::printf("%s\n", qPrintable(path));
}

void saveWithMenu(QWidget& host, vorlane::KitMenu* menu, const QString& name, int settleMs) {
    if (!menu) {
        fail("no open menu", name);
        return;
    }
    settle(settleMs);
    QPixmap shot = host.grab();
    {
        // The block ends the painter before the pixmap is read. The menu lands at its offset from
        // the host: host at (100, 50) and menu at (140, 250) on the screen give (40, 200).
        QPainter painter(&shot);
        painter.drawPixmap(menu->mapToGlobal(QPoint(0, 0)) - host.mapToGlobal(QPoint(0, 0)),
                           menu->grab());
    }
    savePicture(shot, name);
}

void click(QWidget& root, const char* name) {
    if (auto* b = child<QAbstractButton>(root, name)) b->click();
    settle(100);
}

void sendMouse(QWidget* w, QEvent::Type type, QPointF pos) {
    // Qt reports the buttons held after the event: left for a press, none for a release.
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, pos, w->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

void pointerPress() {
    // A plain QObject ignores the events, yet application event filters still see them first.
    QObject nobody;
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons buttons =
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, QPointF(), QPointF(), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&nobody, &event);
    }
}

void pointerClick(QWidget* w) {
    const QPointF at = QRectF(w->rect()).center();
    sendMouse(w, QEvent::MouseButtonPress, at);
    sendMouse(w, QEvent::MouseButtonRelease, at);
}

void hover(QWidget* w, bool on) {
    if (on) {
        const QPointF at = QRectF(w->rect()).center();
        QEnterEvent enter(at, at, w->mapToGlobal(at));
        QApplication::sendEvent(w, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w, &leave);
    }
}

void tabTo(QWidget& root, QWidget* target, int limit) {
    root.activateWindow();
    root.setFocus(Qt::OtherFocusReason);
    // A target that already has the focus takes no key press; the limit ends the loop when Tab
    // never gets there.
    for (int i = 0; i < limit && root.focusWidget() != target; ++i) {
        QWidget* from = root.focusWidget() ? root.focusWidget() : &root;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(from, &press);
    }
    if (root.focusWidget() != target) fail("Tab did not reach", target->objectName());
}

HostWindow::HostWindow(QSize size) { resize(size); }

void HostWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The palette is looked up at each paint, so a repaint takes the theme then in force.
    painter.fillRect(rect(), vorlane::AppPalette::of(this).background);
}

}  // namespace shots
