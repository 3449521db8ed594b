// The account and settings dialog filling a window: each section in the wide and compact
// layouts, hover, press and keyboard focus on its rows and entries, the theme and voice menus
// open, and the sign-out question.
#include "Shots.h"
#include "core/async/Spawn.h"
#include "features/memory/application/MemoryController.h"
#include "features/memory/data/DemoMemoryRepository.h"
#include "features/memory/presentation/MemoryManagementView.h"
#include "features/profile/presentation/ProfileDialog.h"
#include "ui/kit/KitMenu.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>

using namespace vorlane;
using namespace shots;

namespace {

// A picked picture: a soft gradient with a light circle.
QByteArray samplePicture() {
    // An ARGB32 image starts with undefined pixels. The opaque gradient fills all of them first,
    // so the translucent circle blends with known colours.
    QImage image(240, 180, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 240, 180);
    gradient.setColorAt(0, QColor(0xFF6A8DFF));
    gradient.setColorAt(1, QColor(0xFFFFB36B));
    painter.fillRect(image.rect(), gradient);
    // This constructor keeps its alpha: 170 of 255 lets about one third of the gradient show
    // through the white.
    painter.setBrush(QColor(255, 255, 255, 170));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(120, 80), 42, 42);
    painter.end();
    QByteArray bytes;
    // The buffer writes straight into bytes through the pointer, so the PNG never touches the
    // disk. It is declared after bytes and therefore destroyed before it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Builds one of two accounts. Without picture: no voice, casting off, a short name and no avatar.
// With it: a voice, casting on, a long name and an avatar. The callbacks do nothing or finish at
// once, so clicking through the dialog changes nothing outside it.
ProfileDialogArgs sampleArgs(MemoryController* memory, bool picture, AppThemeMode mode) {
    ProfileDialogArgs a;
    a.themeMode = mode;
    a.onThemeModeChanged = [](AppThemeMode) {};
    a.voice = picture ? QStringLiteral("alex") : QString();
    a.onVoiceChanged = [](QString) {};
    a.castingEnabled = picture;
    a.onCastingChanged = [](bool) {};
    a.displayName = picture ? QStringLiteral("林晓 · 产品与增长部门负责人（华东区域）")
                            : QStringLiteral("林晓");
    if (picture) a.avatarBytes = samplePicture();
    a.onUpdateProfile = [](QString, std::optional<QByteArray>) -> QCoro::Task<> { co_return; };
    a.onUpdatePassword = [](QString, QString) -> QCoro::Task<> { co_return; };
    a.onCheckVersion = []() -> QCoro::Task<AppVersionDto> { co_return AppVersionDto{}; };
    a.onLogout = [] {};
    // Makes a new view on each call, all over the same controller. Only the pointer is captured,
    // so the controller must outlive the dialog.
    a.memoryPage = [memory] { return new MemoryManagementView(memory); };
    return a;
}

// Sends the key to whichever widget has the focus; Qt passes it on to the parents if that widget
// ignores it. With no focus widget this only waits.
void pressEscape() {
    if (QWidget* focus = QApplication::focusWidget()) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(focus, &press);
    }
    settle(300);
}

// The entries have different object names in the two layouts, so the prefix is chosen from the
// dialog's present width on each call. The dialog must still exist here.
void selectSection(HostWindow& window, ProfileDialog* dialog, AccountSection section) {
    const QString key =
        (dialog->isWide() ? QStringLiteral("profile-nav-") : QStringLiteral("profile-chip-")) +
        sectionKey(section);
    if (auto* b = window.findChild<QAbstractButton*>(key)) {
        // Triggers the button without any pointer events, so this adds no hover or press look to
        // the next shot.
        b->click();
    } else {
        fail("no widget", key);
    }
    settle(260);
}

// Walks with real Tab keys instead of setting the focus, so the shot also proves that the widget
// can be reached. At most 24 are sent; a target that already has the focus needs none.
void tabToKey(HostWindow& window, const char* key) {
    auto* target = window.findChild<QWidget*>(QString::fromLatin1(key));
    if (!target) return fail("no widget", QString::fromLatin1(key));
    for (int i = 0; i < 24 && QApplication::focusWidget() != target; ++i) {
        QWidget* from = QApplication::focusWidget();
        if (!from) break;
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(from, &tab);
    }
    if (QApplication::focusWidget() != target) fail("Tab did not reach", target->objectName());
}

// Every size gets the basic, memory, security and updates shots. The hover, press, focus and menu
// shots are taken for the first size of a full run only.
void profileScenes(const SceneEnv& env) {
    const QString s = env.theme;
    // Shared by the dialogs of all sizes and declared outside the loop, so it outlives every
    // window that uses it.
    MemoryController memory(std::make_shared<DemoMemoryRepository>());
    const QList<QSize> sizes = env.full ? QList<QSize>{{1440, 900}, {1000, 800}, {819, 800}}
                                        : QList<QSize>{env.windowSize};
    for (const QSize size : sizes) {
        // For 1440 by 900 this gives "profile-1440x900-", to which each shot adds its state and
        // the theme.
        const QString tag = QStringLiteral("profile-%1x%2-").arg(size.width()).arg(size.height());
        // The first size shows the plain account and later ones the account with a picture. A run
        // that is not full has a single size, so it shows the plain one.
        const bool first = size == sizes.first();
        HostWindow window(size);
        window.show();
        window.activateWindow();
        auto* dialog = new ProfileDialog(sampleArgs(&memory, !first, env.mode));
        // Turns null by itself if the dialog is destroyed, which the plain pointer would not
        // reveal.
        const QPointer<ProfileDialog> guard(dialog);
        spawn(showProfileDialog(&window, dialog));
        // On a busy machine the first paint of a dialog this size can take longer than a settle.
        waitFor([&guard] { return guard && guard->isVisible(); });
        save(window, tag + QStringLiteral("basic-") + s, 600);
        // The dialog is used directly from here on, so a size whose dialog is already gone is
        // skipped.
        if (!guard) continue;
        if (first && env.full) {
            // The pointer over a row and over an entry; a row held down; Tab focus.
            if (auto* row = window.findChild<QWidget*>(QStringLiteral("profile-edit-trigger")))
                hover(row, true);
            // The entry is lit while the row still is, so one shot shows both states. Both are
            // cleared before the press.
            if (auto* tile = window.findChild<QWidget*>(QStringLiteral("profile-nav-security")))
                hover(tile, true);
            save(window, tag + QStringLiteral("hover-") + s, 150);
            if (auto* row = window.findChild<QWidget*>(QStringLiteral("profile-edit-trigger")))
                hover(row, false);
            if (auto* tile = window.findChild<QWidget*>(QStringLiteral("profile-nav-security")))
                hover(tile, false);
            if (auto* row = window.findChild<QWidget*>(QStringLiteral("profile-avatar-row"))) {
                sendMouse(row, QEvent::MouseButtonPress, QRectF(row->rect()).center());
                save(window, tag + QStringLiteral("pressed-") + s, 120);
                // Released outside the row, so that the press does not count as a click and open
                // something over the next shots.
                sendMouse(row, QEvent::MouseButtonRelease, QPointF(-5, -5));
                settle(100);
            }
            tabToKey(window, "profile-theme-button");
            save(window, tag + QStringLiteral("focus-") + s, 150);
            // The theme menu, and the voice menu, open.
            if (auto* b =
                    window.findChild<QAbstractButton*>(QStringLiteral("profile-theme-button")))
                pointerClick(b);
            settle(250);
            // Asked for only after the wait, once the click has had time to open the menu. The
            // menu is saved twice, within the window and by itself.
            if (KitMenu* menu = dialog->openMenu()) {
                save(window, tag + QStringLiteral("theme-menu-window-") + s, 50);
                save(*menu, tag + QStringLiteral("theme-menu-") + s, 50);
                // Closed before the voice button is clicked, so that openMenu() below does not
                // return this one.
                menu->dismiss();
                settle(200);
            } else {
                fail("no theme menu");
            }
            if (auto* b =
                    window.findChild<QAbstractButton*>(QStringLiteral("profile-voice-button")))
                pointerClick(b);
            settle(250);
            if (KitMenu* menu = dialog->openMenu()) {
                save(*menu, tag + QStringLiteral("voice-menu-") + s, 50);
                menu->dismiss();
                settle(200);
            }
        }
        selectSection(window, dialog, AccountSection::memory);
        save(window, tag + QStringLiteral("memory-") + s);
        selectSection(window, dialog, AccountSection::security);
        save(window, tag + QStringLiteral("security-") + s);
        if (first && env.full) {
            if (auto* row = window.findChild<QWidget*>(QStringLiteral("profile-password-row"))) {
                hover(row, true);
                save(window, tag + QStringLiteral("security-hover-") + s, 150);
                hover(row, false);
            }
        }
        selectSection(window, dialog, AccountSection::updates);
        save(window, tag + QStringLiteral("updates-") + s);
        // The compact sign-out button is looked for only in windows narrower than wideFrom.
        if (env.full && size.width() < ProfileDialog::wideFrom) {
            if (auto* b = window.findChild<QAbstractButton*>(
                    QStringLiteral("profile-sign-out-compact"))) {
                b->click();
                save(window, tag + QStringLiteral("sign-out-") + s);
                // Leaves the question with Escape before the dialog itself is closed below.
                pressEscape();
            }
        }
        if (guard) guard->closeDialog();
        // Gives the closing dialog time to finish before the window, a local of this round, is
        // destroyed.
        settle(300);
    }
}

// The unnamed namespace keeps this group and profileScenes apart from those of the same name in
// ProfileDialogScenes.cpp.
const SceneGroup group("profile", profileScenes);

}  // namespace
