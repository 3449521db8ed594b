// The profile, password and update cards over a page, in both themes: the held picture, keyboard
// focus in a field, the pointer over a button and a button held down; the update card plain,
// forced and with a description that scrolls.
#include "Shots.h"
#include "core/async/Spawn.h"
#include "core/async/TimerSource.h"
#include "features/profile/presentation/AppUpdateDialog.h"
#include "features/profile/presentation/EditProfileDialog.h"
#include "features/profile/presentation/UpdatePasswordDialog.h"
#include "ui/files/ComposerFilePicker.h"
#include "ui/kit/KitText.h"
#include "ui/theme/AppPalette.h"
#include "ui/widgets/DialogRoute.h"
#include "ui/widgets/ModalBarrier.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

using namespace vorlane;
using namespace shots;

namespace {

// Picks one prepared picture, then cancels.
class ScenePicker : public ComposerFilePicker {
public:
    explicit ScenePicker(QString path) : m_path(std::move(path)) {}
    // Only pickFile hands out the picture; the other two finish at once with nothing chosen.
    QCoro::Task<std::optional<QString>> pickImage(QWidget*) override { co_return std::nullopt; }
    QCoro::Task<QStringList> pickFiles(QWidget*) override { co_return QStringList(); }
    QCoro::Task<std::optional<QString>> pickFile(QWidget*, QString, QStringList) override {
        std::optional<QString> answer;
        if (!m_used) answer = m_path;
        m_used = true;
        co_return answer;
    }

private:
    QString m_path;
    bool m_used = false;
};

// The picture goes to a file because ScenePicker answers with a path, not an image. The file name
// is fixed, so a later call overwrites the earlier file instead of adding another.
QString scenePicture() {
    QImage image(320, 240, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 320, 240);
    // QColor built from one QRgb value ignores the alpha byte, so the gradient is opaque and
    // covers every pixel of the image, which starts out uninitialised.
    g.setColorAt(0, QColor(0xFF7AB8F5));
    g.setColorAt(1, QColor(0xFF3D5AFE));
    p.fillRect(image.rect(), g);
    p.setBrush(QColor(0xFFFFE082));
    p.setPen(Qt::NoPen);
    // Radius 60 around (160, 110) spans 100 to 220 across and 50 to 170 down, so the whole circle
    // stays inside the picture.
    p.drawEllipse(QPointF(160, 110), 60, 60);
    p.end();
    const QString path = QDir::temp().filePath(QStringLiteral("vorlane-shot-avatar.png"));
    image.save(path, "PNG");
    return path;
}

// Call this once per window: Qt refuses a second layout on a widget that already has one. The
// texts end up as children of the window and go with it.
void fillPage(QWidget& window) {
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(40, 40, 40, 40);
    column->addWidget(new KitText(QStringLiteral("账号与设置"), 24, QFont::Bold));
    auto* body = new KitText(QStringLiteral("基础设置、安全与更新检测。"), 16, QFont::Normal,
                             &AppPalette::textSecondary);
    column->addWidget(body);
    column->addStretch(1);
}

// Closes the route of the first barrier under the window directly, with no button involved, so it
// serves the forced update card too. The wait matters where one window shows several cards in
// turn: a card still closing could be the one the next findChild returns.
void closeCard(QWidget& window) {
    if (auto* barrier = window.findChild<ModalBarrier*>())
        closeDialogRoute(barrier->card(), ModalBarrier::dismissed);
    settle(300);
}

void focusField(QWidget& window, const char* key, const QString& text) {
    auto* field = window.findChild<QLineEdit*>(QString::fromLatin1(key));
    if (!field) {
        fail("no field", QString::fromLatin1(key));
        return;
    }
    field->setFocus(Qt::TabFocusReason);
    field->setText(text);
    // QLineEdit selects its whole text when focus arrives by Tab; clearing any selection leaves
    // plain text in the shot.
    field->deselect();
}

// Saves two shots, name-hover and name-pressed. A missing widget is reported and the other half
// still runs. Both keys may name the same widget, as for the avatar picker.
void hoverAndPress(QWidget& window, const QString& name, const char* hoverKey,
                   const char* pressKey) {
    if (auto* target = window.findChild<QWidget*>(QString::fromLatin1(hoverKey))) {
        hover(target, true);
        save(window, name + QStringLiteral("-hover"), 150);
        hover(target, false);
    } else {
        fail("no widget", QString::fromLatin1(hoverKey));
    }
    if (auto* target = window.findChild<QWidget*>(QString::fromLatin1(pressKey))) {
        // QRectF gives the true middle: for a widget 44 wide that is 22, where the integer QRect
        // centre would be 21.
        sendMouse(target, QEvent::MouseButtonPress, QRectF(target->rect()).center());
        save(window, name + QStringLiteral("-pressed"), 120);
        // This point is outside the widget, where a Qt button drops the press without a click. The
        // card has to survive it, since the scenes go on using its fields and buttons.
        sendMouse(target, QEvent::MouseButtonRelease, QPointF(-5, -5));
    } else {
        fail("no widget", QString::fromLatin1(pressKey));
    }
}

// Stands in for a password change still under way: an hour far outlasts the scene, so the card is
// caught while it waits.
QCoro::Task<> neverAnswers() { co_await TimerSource::current().delay(std::chrono::hours(1)); }

// Tab presses from the barrier into the card until `key` has the focus.
void tabInto(QWidget& window, const QString& name, const char* key) {
    auto* target = window.findChild<QWidget*>(QString::fromLatin1(key));
    if (!target) {
        fail("no widget", QString::fromLatin1(key));
        return;
    }
    // The limit of 8 ends the walk when the target is not in the Tab order. If it already has the
    // focus, no key is sent.
    for (int i = 0; i < 8 && QApplication::focusWidget() != target; ++i) {
        // Read again each round, because every Tab may have moved the focus to another widget.
        QWidget* from = QApplication::focusWidget();
        if (!from) break;
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(from, &tab);
    }
    if (QApplication::focusWidget() != target) fail("Tab did not reach", target->objectName());
    save(window, name, 150);
}

// Each block has its own window, so nothing from one dialog reaches the next. Only the theme is
// taken from env; the size is the same in every run.
void profileScenes(const SceneEnv& env) {
    const QString s = env.theme;
    const QSize size(900, 620);
    {
        HostWindow window(size);
        fillPage(window);
        window.show();
        // Keyboard focus belongs to the active window, and tabInto relies on
        // QApplication::focusWidget() being set.
        window.activateWindow();
        // The dialog's task is started without waiting for its result, as the code below has to
        // drive the card while it is open.
        spawn(showEditProfileDialog(&window, QStringLiteral("小明同学"), std::nullopt, std::nullopt,
                                    std::make_shared<ScenePicker>(scenePicture())));
        save(window, QStringLiteral("profile-edit-") + s);
        tabInto(window, QStringLiteral("profile-edit-focus-avatar-") + s, "profile-avatar-picker");
        // This click uses up the picker's only picture. The later press on the same widget is
        // released outside it.
        click(window, "profile-avatar-picker");
        save(window, QStringLiteral("profile-edit-picked-") + s);
        focusField(window, "profile-name-field", QStringLiteral("小明同学"));
        save(window, QStringLiteral("profile-edit-focus-") + s, 150);
        hoverAndPress(window, QStringLiteral("profile-edit-") + s, "profile-close-button",
                      "profile-save-button");
        hoverAndPress(window, QStringLiteral("profile-edit-avatar-") + s, "profile-avatar-picker",
                      "profile-avatar-picker");
        // An empty nickname: the message bar at the bottom.
        focusField(window, "profile-name-field", QStringLiteral("  "));
        // The field holds two spaces, not an empty string, so the shot also relies on a blank name
        // being refused.
        click(window, "profile-save-button");
        save(window, QStringLiteral("profile-edit-empty-name-") + s);
        closeCard(window);
    }
    {
        HostWindow window(size);
        fillPage(window);
        window.show();
        window.activateWindow();
        const PasswordChange change = [](QString, QString) { return neverAnswers(); };
        spawn(showUpdatePasswordDialog(&window, change));
        save(window, QStringLiteral("password-") + s);
        focusField(window, "new-password-field", QStringLiteral("secret-pass"));
        save(window, QStringLiteral("password-focus-") + s, 150);
        // Two letters short of the new password, so the first confirm click meets a mismatch. The
        // field is then corrected, and the second click starts the change that stays pending.
        focusField(window, "confirm-password-field", QStringLiteral("secret-pa"));
        hoverAndPress(window, QStringLiteral("password-") + s, "password-close-button",
                      "password-confirm-button");
        click(window, "password-confirm-button");
        save(window, QStringLiteral("password-mismatch-") + s);
        focusField(window, "confirm-password-field", QStringLiteral("secret-pass"));
        click(window, "password-confirm-button");
        save(window, QStringLiteral("password-busy-") + s);
        closeCard(window);
    }
    {
        HostWindow window(size);
        fillPage(window);
        window.show();
        window.activateWindow();
        AppVersionDto v;
        v.hasUpdate = true;
        v.versionName = QStringLiteral("1.2.0");
        v.fileSize = 87'654'321;
        v.updateDesc = QStringLiteral("1. 新增会话分组与拖动排序\n2. 优化长回答的滚动流畅度");
        v.downloadUrl = QStringLiteral("https://dl.example.com/vorlane.exe");
        spawn(showAppUpdateDialog(&window, v));
        save(window, QStringLiteral("update-") + s);
        tabInto(window, QStringLiteral("update-focus-") + s, "update-now-button");
        hoverAndPress(window, QStringLiteral("update-") + s, "update-later-button",
                      "update-now-button");
        hoverAndPress(window, QStringLiteral("update-close-") + s, "update-close-button",
                      "update-later-button");
        closeCard(window);

        // The same v is reused after closeCard, and only the fields that differ are set again.
        v.forceUpdate = true;
        v.fileSize = 0;
        spawn(showAppUpdateDialog(&window, v));
        save(window, QStringLiteral("update-forced-") + s);
        closeCard(window);

        // fileSize is not restored, so the long card is also shown with a size of 0.
        v.forceUpdate = false;
        QStringList lines;
        for (int i = 1; i <= 14; ++i)
            lines << QStringLiteral("%1. 修复若干已知问题，提升稳定性与启动速度").arg(i);
        // Fourteen numbered lines joined by thirteen line breaks, with none after the last.
        v.updateDesc = lines.join(u'\n');
        spawn(showAppUpdateDialog(&window, v));
        save(window, QStringLiteral("update-long-") + s);
        closeCard(window);
    }
}

const SceneGroup group("profile", [](const SceneEnv& env) { profileScenes(env); });

}  // namespace
