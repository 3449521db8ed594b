// The account and settings dialog in a shown window: its two layouts, the menus and the switch,
// the roads of the profile, password and version flows with callbacks that hold their answers,
// signing out, and the memory section's view.
#include "core/async/AsyncEvent.h"
#include "core/async/Spawn.h"
#include "core/errors/VorlaneError.h"
#include "features/memory/application/MemoryController.h"
#include "features/memory/data/DemoMemoryRepository.h"
#include "features/memory/presentation/MemoryManagementView.h"
#include "features/profile/presentation/ProfileDialog.h"
#include "features/profile/presentation/ProfileParts.h"
#include "support/KeyboardWalk.h"
#include "support/ManualFrameClock.h"
#include "support/PngBytes.h"
#include "ui/files/ComposerFilePicker.h"
#include "ui/kit/KitAvatar.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitChoiceChip.h"
#include "ui/kit/KitMenu.h"
#include "ui/kit/KitSwitch.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/ModalBarrier.h"
#include "ui/widgets/ViewSync.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QtMath>

using namespace vorlane;
using namespace vorlane::test;

// Makes the enum known to Qt's meta-type system, so that Qt Test and QVariant can handle it as a
// value. The macro has to stand outside every namespace, hence the fully qualified type name here.
Q_DECLARE_METATYPE(vorlane::AppThemeMode)

namespace {

// A callback's answer, held until the test releases it.
struct Held {
    // Shared, because a waiting callback holds its own pointer to the event across the wait and
    // may outlast the test's use of this struct.
    std::shared_ptr<AsyncEvent> gate = AsyncEvent::create();
    // Read by the callback after its wait, not when it is called: the outcome is chosen at release
    // time.
    bool fail = false;
    int calls = 0;
    // Stores the outcome before it opens the gate, so that a waiter that resumes finds the answer
    // meant for it. One release serves every call waiting on this gate.
    void release(bool failing = false) {
        fail = failing;
        gate->set();
    }
};

// A picker that never picks (the profile card's avatar is not changed here).
class NoPicker : public ComposerFilePicker {
public:
    // Both overrides finish without suspending, so a caller gets its "cancelled" answer at once.
    QCoro::Task<std::optional<QString>> pickImage(QWidget*) override { co_return std::nullopt; }
    QCoro::Task<QStringList> pickFiles(QWidget*) override { co_return QStringList(); }
};

// The dialog over a shown window, frames stepped by hand.
struct Fixture {
    // Mutable, since the const helpers below step time through settle(). Members are destroyed in
    // reverse order, so the window, with the widgets inside it, goes before the memory controller
    // and this clock, which are declared above it.
    mutable ManualFrameClock clock;
    FakeMotionPreference motion;
    MemoryController memory{std::make_shared<DemoMemoryRepository>()};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Becomes null when the dialog is deleted. Tests use that to tell a dialog that is really gone
    // from one that is merely hidden.
    QPointer<ProfileDialog> dialog;
    // Set once showProfileDialog() completed; shared, as it may complete after the fixture.
    std::shared_ptr<bool> done = std::make_shared<bool>(false);

    QList<AppThemeMode> themes;
    QStringList voices;
    QList<bool> castings;
    int logouts = 0;
    // The profile and version callbacks wait on these gates. The password callback has none and
    // answers at once.
    Held profile;
    QList<QPair<QString, std::optional<QByteArray>>> profileCalls;
    Held version;
    AppVersionDto versionAnswer;
    QStringList passwords;

    // The defaults give a wide window, the empty voice, casting off, no picture and a blank avatar
    // address. A blank address counts as none, so the avatar asks the network for nothing unless a
    // test passes a real one.
    explicit Fixture(QSize size = {1440, 900}, QString voice = {}, bool casting = false,
                     std::optional<QByteArray> bytes = std::nullopt,
                     std::optional<QString> url = QStringLiteral("  ")) {
        ProfileDialogArgs a;
        a.themeMode = AppThemeMode::system;
        a.onThemeModeChanged = [this](AppThemeMode m) { themes << m; };
        a.voice = std::move(voice);
        a.onVoiceChanged = [this](QString v) { voices << v; };
        a.castingEnabled = casting;
        a.onCastingChanged = [this](bool on) { castings << on; };
        a.displayName = QStringLiteral("林晓");
        a.avatarBytes = std::move(bytes);
        a.avatarUrl = std::move(url);
        // Counts and records the call before the wait, so a test can check what was sent while the
        // answer is still pending. The error is thrown only after release(true).
        a.onUpdateProfile = [this](QString name, std::optional<QByteArray> bytes) -> QCoro::Task<> {
            ++profile.calls;
            profileCalls.append({name, bytes});
            const std::shared_ptr<AsyncEvent> gate = profile.gate;
            co_await gate->wait();
            if (profile.fail) throw ApiException(QStringLiteral("保存失败"));
        };
        // Records only the new password. The confirmation is left unnamed, because the password
        // card has already compared the two by the time it calls this.
        a.onUpdatePassword = [this](QString password, QString) -> QCoro::Task<> {
            passwords << password;
            co_return;
        };
        a.onCheckVersion = [this]() -> QCoro::Task<AppVersionDto> {
            ++version.calls;
            const std::shared_ptr<AsyncEvent> gate = version.gate;
            co_await gate->wait();
            if (version.fail) throw ApiException(QStringLiteral("检测失败"));
            co_return AppVersionDto(versionAnswer);
        };
        a.onLogout = [this] { ++logouts; };
        // A factory, not a view: each call builds a new view over the same controller. The memory
        // data therefore outlives a view that is dropped when its section is left.
        a.memoryPage = [this] { return new MemoryManagementView(&memory); };
        window->resize(size);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        dialog = new ProfileDialog(std::move(a), std::make_shared<NoPicker>());
        // The lambda captures nothing and takes all it needs as parameters. Parameters are copied
        // into the coroutine frame, whereas captures would die with the lambda at the end of this
        // constructor, long before the dialog closes.
        auto run = [](QWidget* context, ProfileDialog* d,
                      std::shared_ptr<bool> flag) -> QCoro::Task<> {
            co_await showProfileDialog(context, d);
            *flag = true;
        };
        spawn(run(window.get(), dialog, done));
        // Lets the opening run to its end, so each test starts with a dialog at rest.
        settle(200);
    }

    bool closed() const { return *done; }
    // Runs pending events and view updates, then moves the hand-driven clock on in frames of 16
    // ms, handling events after each. Whole frames are used, so settle(200) makes 13 steps and
    // advances 208 ms, while settle() advances none.
    void settle(int ms = 0) const {
        QCoreApplication::processEvents();
        ViewSync::flushAll();
        for (int t = 0; t < ms; t += 16) {
            clock.advance(16);
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        // processEvents() alone leaves deleteLater() requests pending when no event loop is
        // running. Without this line the QPointer checks for deleted dialogs and views would fail.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    template <class W>
    W* find(const QString& key) const {
        // Looks through the whole tree under the window, so it reaches cards opened over the
        // dialog as well as the dialog's own controls. Gives null when no child has that name and
        // type.
        return window->findChild<W*>(key);
    }
    // Demands a visible button, because QTest would also deliver a click to a hidden one. The 208
    // ms that follow cover a menu's 160 ms opening and 90 ms closing, so the caller sees the
    // finished state.
    void click(const QString& key) const {
        auto* b = find<QAbstractButton>(key);
        QVERIFY2(b, qPrintable(key));
        QVERIFY2(b->isVisible(), qPrintable(key));
        QTest::mouseClick(b, Qt::LeftButton);
        settle(200);
    }
    // Gives an empty string both when no bar exists and when it shows nothing, so comparing with
    // QString() means "no message".
    QString bar() const {
        MessageBar* b = MessageBar::of(window.get());
        return b ? b->text() : QString();
    }
    // Counts the open barriers only. The account dialog alone makes 1, and a card over it makes 2;
    // 0 means that everything has closed.
    int barriers() const {
        int n = 0;
        for (auto* b : window->findChildren<ModalBarrier*>()) n += b->isOpen();
        return n;
    }
    // Replaces the whole text through the selection, without sending key events. The field must
    // exist, but nothing here requires it to be visible.
    void type(const QString& key, const QString& text) const {
        auto* field = find<QLineEdit>(key);
        QVERIFY2(field, qPrintable(key));
        field->setFocus();
        field->selectAll();
        field->insert(text);
    }
    // A tap on the topmost barrier, away from its card.
    void tapBarrier() const {
        // Takes the last open barrier in child order as the topmost one. Barriers that are already
        // closing are passed over.
        const QList<ModalBarrier*> all = window->findChildren<ModalBarrier*>();
        ModalBarrier* top = nullptr;
        for (ModalBarrier* b : all)
            if (b->isOpen()) top = b;
        QVERIFY(top);
        QTest::mouseClick(top, Qt::LeftButton, {}, QPoint(4, 4));
        settle(200);
    }
    // Gives an empty string when the row is missing as well as when it has no value label, so an
    // expected empty value would not prove that the row exists.
    QString rowValue(const QString& row) const {
        auto* r = find<QWidget>(row);
        if (!r) return {};
        auto* text = r->findChild<OneLineText*>(QStringLiteral("settings-row-value"));
        return text ? text->text() : QString();
    }
};

}  // namespace

// Each private slot is one test, and a slot ending in _data fills the table for the test it is
// named after. Tests that need the dialog build their own Fixture, so no state passes from one to
// the next.
class TestProfileDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void layoutByWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<qreal>("sidebar");
        // 819 and 820 stand on the two sides of the layout switch. The expected sidebar widths fit
        // 21.2 % of the window, held between 214 and 276: 1000 gives 212 and is raised to 214,
        // 1200 gives 254.4, 1302 gives just over 276 and is cut.
        QTest::newRow("819") << 819 << false << 0.0;
        QTest::newRow("820") << 820 << true << 214.0;
        QTest::newRow("1000") << 1000 << true << 214.0;
        QTest::newRow("1200") << 1200 << true << 254.4;
        QTest::newRow("1302") << 1302 << true << 276.0;
        QTest::newRow("1440") << 1440 << true << 276.0;
    }
    void layoutByWidth() {
        QFETCH(int, width);
        QFETCH(bool, wide);
        QFETCH(qreal, sidebar);
        Fixture x(QSize(width, 800));
        QCOMPARE(x.dialog->geometry(), QRect(0, 0, width, 800));
        QCOMPARE(x.dialog->isWide(), wide);
        QCOMPARE(x.dialog->sidebar()->isVisible(), wide);
        // The two layouts swap their parts: the chips and the compact close mark belong to the
        // narrow one, the sidebar and the other close mark to the wide one.
        QCOMPARE(x.find<QWidget>(QStringLiteral("profile-chips"))->isVisible(), !wide);
        QCOMPARE(x.find<QWidget>(QStringLiteral("profile-close"))->isVisible(), wide);
        QCOMPARE(x.find<QWidget>(QStringLiteral("profile-close-compact"))->isVisible(), !wide);
        if (wide) {
            // The computed width may be fractional, but a widget's width is whole: for a window of
            // 1200 the function gives 254.4 and the sidebar is 254 wide.
            QVERIFY(qFuzzyCompare(ProfileDialog::sidebarWidthFor(width), sidebar));
            QCOMPARE(x.dialog->sidebar()->width(), qRound(sidebar));
        }
    }

    void voiceLabel_data() {
        QTest::addColumn<QString>("voice");
        QTest::addColumn<QString>("label");
        QTest::newRow("alex") << QStringLiteral("alex") << QStringLiteral("[男] 沉稳清晰");
        QTest::newRow("empty") << QString() << QStringLiteral("[女] 自然动听");
        // An unknown voice gets the same label as the empty one; only "alex" selects the male
        // label.
        QTest::newRow("other") << QStringLiteral("other") << QStringLiteral("[女] 自然动听");
    }
    void voiceLabel() {
        QFETCH(QString, voice);
        QFETCH(QString, label);
        Fixture x({1000, 800}, voice);
        QCOMPARE(x.find<QAbstractButton>(QStringLiteral("profile-voice-button"))->text(), label);
    }

    // Choosing a voice, the current one included, sets it and calls onVoiceChanged.
    void voiceMenu() {
        Fixture x({1000, 800}, QStringLiteral("alex"));
        x.click(QStringLiteral("profile-voice-button"));
        // openMenu() gives the menu while one is open and null otherwise, which the checks below
        // rely on.
        KitMenu* menu = x.dialog->openMenu();
        QVERIFY(menu);
        QCOMPARE(menu->options().itemHeight, 48);
        QCOMPARE(menu->options().openMs, 160);
        QCOMPARE(menu->options().closeMs, 90);
        x.click(QStringLiteral("profile-voice-male"));
        QCOMPARE(x.voices, QStringList{QStringLiteral("alex")});
        QVERIFY(!x.dialog->openMenu());
        // The row opens the menu too.
        x.click(QStringLiteral("profile-voice-row"));
        QVERIFY(x.dialog->openMenu());
        x.click(QStringLiteral("profile-voice-female"));
        // The female voice is reported as an empty string, not as a name of its own.
        QCOMPARE(x.voices, (QStringList{QStringLiteral("alex"), QString()}));
        QCOMPARE(x.dialog->voice(), QString());
        QCOMPARE(x.find<QAbstractButton>(QStringLiteral("profile-voice-button"))->text(),
                 QStringLiteral("[女] 自然动听"));
    }

    // The menu shows the mode it was handed; choosing one only reports it.
    void themeMenu() {
        Fixture x({1000, 800});
        auto* button = x.find<QAbstractButton>(QStringLiteral("profile-theme-button"));
        QCOMPARE(button->text(), QStringLiteral("跟随系统"));
        // Setting the mode from outside updates the button but does not call onThemeModeChanged:
        // at the end of the test the list of reported modes holds the user's choice alone.
        x.dialog->setThemeMode(AppThemeMode::dark);
        QCOMPARE(button->text(), QStringLiteral("深色"));
        x.click(QStringLiteral("profile-theme-button"));
        QVERIFY(x.dialog->openMenu());
        // Counts an entry as checked only if its mark exists and is visible, so a missing entry
        // reads as unchecked.
        const auto checked = [&x](const char* key) {
            auto* item = x.find<QWidget>(QString::fromLatin1(key));
            auto* check =
                item ? item->findChild<QWidget*>(QStringLiteral("profile-theme-check")) : nullptr;
            return check && check->isVisible();
        };
        QVERIFY(checked("profile-theme-dark"));
        QVERIFY(!checked("profile-theme-light"));
        QVERIFY(!checked("profile-theme-system"));
        // Handed a new mode while open: the mark moves.
        x.dialog->setThemeMode(AppThemeMode::light);
        QVERIFY(checked("profile-theme-light"));
        QVERIFY(!checked("profile-theme-dark"));
        x.click(QStringLiteral("profile-theme-system"));
        QCOMPARE(x.themes, QList<AppThemeMode>{AppThemeMode::system});
        // The choice "system" was reported, yet the dialog still shows "light". The owner of the
        // setting must hand the new mode back through setThemeMode() before the display changes.
        QCOMPARE(button->text(), QStringLiteral("浅色"));
        QCOMPARE(x.dialog->themeMode(), AppThemeMode::light);
    }

    // Rows, entries, the value pill and the switch answer Return and Space like a tap; the row
    // without an action takes no focus.
    void keyboardActivation() {
        Fixture x({1200, 800});
        // Gives the widget keyboard focus as Tab would, then sends it one key. The window must be
        // active first, since hasFocus() is false in an inactive one.
        const auto press = [&x](const char* key, Qt::Key k) {
            auto* w = x.find<QWidget>(QString::fromLatin1(key));
            QVERIFY2(w, key);
            // An open menu may have taken the activation.
            x.window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(x.window.get()));
            w->setFocus(Qt::TabFocusReason);
            QVERIFY2(w->hasFocus(), key);
            QTest::keyClick(w, k);
            x.settle(200);
        };
        QCOMPARE(x.find<QWidget>(QStringLiteral("profile-account-row"))->focusPolicy(),
                 Qt::NoFocus);
        press("casting-mode-switch", Qt::Key_Space);
        QCOMPARE(x.castings, QList<bool>{true});
        // The row acts on the same setting as the switch, so casting goes from off to on with the
        // first key and back to off with this one.
        press("profile-casting-row", Qt::Key_Return);
        QCOMPARE(x.castings, (QList<bool>{true, false}));
        press("profile-voice-button", Qt::Key_Return);
        QVERIFY(x.dialog->openMenu());
        // Closes the menu first, so that the next key goes to the sidebar entry and not to a menu
        // still open above it.
        x.dialog->openMenu()->dismiss();
        x.settle(200);
        press("profile-nav-security", Qt::Key_Space);
        QCOMPARE(x.dialog->section(), AccountSection::security);
        press("profile-password-row", Qt::Key_Enter);
        QVERIFY(x.find<QWidget>(QStringLiteral("update-password-dialog")));
        // The account dialog and the password card over it.
        QCOMPARE(x.barriers(), 2);
    }

    // Tab from the first control visits every control the pointer can use (the close mark, the
    // section entries, the rows, pills and switch of the section shown) in reading order, each
    // drawn focused.
    void keyboardReachesEveryControl() {
        Fixture x({1200, 800});
        x.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(x.window.get()));
        // The walk covers the dialog only, in its wide layout and with the basic section shown.
        // That is why the order check below names a sidebar entry and the casting switch.
        test::KeyboardWalk walk(x.dialog);
        walk.walk();
        QVERIFY2(walk.missed().isEmpty(),
                 qPrintable(QStringLiteral("missed: ") + walk.missed().join(u", ") +
                            QStringLiteral("; walked: ") + walk.describe()));
        // The sidebar comes before the section's content in reading order, so its entry has to be
        // visited before the switch.
        QVERIFY2(walk.visitsInOrder({QStringLiteral("profile-nav-security"),
                                     QStringLiteral("casting-mode-switch")}),
                 qPrintable(walk.describe()));
        QVERIFY2(walk.withoutFocusLook().isEmpty(),
                 qPrintable(walk.withoutFocusLook().join(u", ") + QStringLiteral("; walked: ") +
                            walk.describe()));
    }

    void castingSwitch() {
        Fixture x({1000, 800}, {}, true);
        auto* toggle = x.find<KitSwitch>(QStringLiteral("casting-mode-switch"));
        QVERIFY(toggle->isChecked());
        QCOMPARE(toggle->size(), QSize(39, 24));
        // The knob runs from 0.0 (off) to 1.0 (on). The exact values hold only at rest, which the
        // settling in the fixture and in click() provides.
        QCOMPARE(toggle->knobPosition(), 1.0);
        x.click(QStringLiteral("casting-mode-switch"));
        QCOMPARE(x.castings, QList<bool>{false});
        QVERIFY(!x.dialog->castingEnabled());
        QCOMPARE(toggle->knobPosition(), 0.0);
        // A tap anywhere on the row toggles it.
        x.click(QStringLiteral("profile-casting-row"));
        QCOMPARE(x.castings, (QList<bool>{false, true}));
        QVERIFY(toggle->isChecked());
    }

    void sections() {
        Fixture x({1200, 800});
        QCOMPARE(x.dialog->section(), AccountSection::basic);
        // The memory view is built when its section is first shown, not together with the dialog.
        QVERIFY(!x.dialog->memoryView());
        x.click(QStringLiteral("profile-nav-memory"));
        QCOMPARE(x.dialog->section(), AccountSection::memory);
        // A guarded pointer, so that the check after the change of section proves the view was
        // deleted and not just hidden.
        QPointer<MemoryManagementView> view =
            qobject_cast<MemoryManagementView*>(x.dialog->memoryView());
        QVERIFY(view);
        QCOMPARE(view->controller(), &x.memory);
        QVERIFY(view->isVisible());
        QCOMPARE(x.find<QLabel>(QStringLiteral("profile-section-title"))->text(),
                 QStringLiteral("记忆管理"));
        x.click(QStringLiteral("profile-nav-security"));
        QVERIFY(!view);
        QVERIFY(!x.dialog->memoryView());
        QVERIFY(x.find<QWidget>(QStringLiteral("profile-password-row")));
        // Shown again, a new view; closing the dialog removes it.
        x.click(QStringLiteral("profile-nav-memory"));
        view = qobject_cast<MemoryManagementView*>(x.dialog->memoryView());
        QVERIFY(view);
        // The dialog closes while the memory section is current, so the view has to go along with
        // it.
        x.click(QStringLiteral("profile-close"));
        QVERIFY(!view);
        QVERIFY(x.closed());
    }

    // The selected entry's fill comes over 200 ms.
    void navTileAnimates() {
        Fixture x({1200, 800});
        AccountNavTile* basic = x.dialog->sidebar()->tile(AccountSection::basic);
        AccountNavTile* updates = x.dialog->sidebar()->tile(AccountSection::updates);
        QCOMPARE(basic->selection(), 1.0);
        // Clicks directly instead of through x.click(), which would run the clock past the 200 ms
        // of the animation.
        QTest::mouseClick(updates, Qt::LeftButton);
        x.clock.advance(16);
        // 16 + 84 = 100 ms, half of the animation. The wide bounds below show that both tiles are
        // under way without tying the test to an exact curve.
        x.clock.advance(84);
        QVERIFY(updates->selection() > 0.3 && updates->selection() < 0.7);
        QVERIFY(basic->selection() > 0.3 && basic->selection() < 0.7);
        x.settle(200);
        QCOMPARE(updates->selection(), 1.0);
        QCOMPARE(basic->selection(), 0.0);
    }

    // The chips: a tap makes a section current; a tap on the current one keeps it.
    void chips() {
        // 700 lies below the 820 at which the layout turns wide, so the chips stand in for the
        // sidebar.
        Fixture x({700, 800});
        auto* memory = x.find<KitChoiceChip>(QStringLiteral("profile-chip-memory"));
        auto* basic = x.find<KitChoiceChip>(QStringLiteral("profile-chip-basic"));
        QVERIFY(basic->isChecked());
        x.click(QStringLiteral("profile-chip-memory"));
        QCOMPARE(x.dialog->section(), AccountSection::memory);
        QVERIFY(memory->isChecked());
        QVERIFY(!basic->isChecked());
        // A plain checkable control would switch itself off on a second click, leaving no chip
        // checked.
        x.click(QStringLiteral("profile-chip-memory"));
        QCOMPARE(x.dialog->section(), AccountSection::memory);
        QVERIFY(memory->isChecked());
        QVERIFY(x.dialog->memoryView());
    }

    void rowsWithoutRequests() {
        Fixture x({1000, 800});
        // "账号" reacts to nothing.
        auto* account = x.find<SettingsRow>(QStringLiteral("profile-account-row"));
        QVERIFY(!account->hasAction());
        QCOMPARE(x.rowValue(QStringLiteral("profile-account-row")), QStringLiteral("未绑定"));
        QTest::mouseClick(account, Qt::LeftButton);
        x.settle(200);
        // One barrier, the dialog's own: the tap opened no card.
        QCOMPARE(x.barriers(), 1);
        QCOMPARE(x.bar(), QString());
        QCOMPARE(x.dialog->section(), AccountSection::basic);
        // "登录设备管理" only says so.
        x.click(QStringLiteral("profile-nav-security"));
        x.click(QStringLiteral("profile-devices-row"));
        QCOMPARE(x.bar(), QStringLiteral("当前没有其他登录设备"));
        QCOMPARE(x.barriers(), 1);
        // The devices row answers from a fixed text and must not start the version check.
        QCOMPARE(x.version.calls, 0);
    }

    // The version check's roads, the answer held until released.
    void versionRoads_data() {
        QTest::addColumn<bool>("fail");
        QTest::addColumn<bool>("closeFirst");
        QTest::addColumn<QString>("message");
        QTest::newRow("no update") << false << false << QStringLiteral("当前已是最新版本");
        // The dialog shows its own wording and not the text "检测失败" carried by the thrown
        // exception.
        QTest::newRow("failure") << true << false << QStringLiteral("版本检测失败，请稍后重试");
        QTest::newRow("closed, answer") << false << true << QString();
        QTest::newRow("closed, failure") << true << true << QString();
    }
    void versionRoads() {
        QFETCH(bool, fail);
        QFETCH(bool, closeFirst);
        QFETCH(QString, message);
        Fixture x({1200, 800});
        x.click(QStringLiteral("profile-nav-updates"));
        QCOMPARE(x.rowValue(QStringLiteral("profile-about-row")), QStringLiteral("v1.1.3"));
        x.click(QStringLiteral("profile-about-row"));
        QCOMPARE(x.version.calls, 1);
        // The check has been sent but not answered, and nothing is announced in the meantime.
        QCOMPARE(x.bar(), QString());
        if (closeFirst) {
            x.click(QStringLiteral("profile-close"));
            QVERIFY(x.closed());
            // The dialog is already deleted here, so the release below lets the answer arrive with
            // no dialog to receive it. It must pass without a message.
            QVERIFY(!x.dialog);
        }
        x.version.release(fail);
        x.settle(200);
        QCOMPARE(x.bar(), message);
        QCOMPARE(x.barriers(), closeFirst ? 0 : 1);
    }

    // A second tap while a check runs starts another one.
    void versionTwice() {
        Fixture x({1200, 800});
        x.click(QStringLiteral("profile-nav-updates"));
        x.click(QStringLiteral("profile-about-row"));
        x.click(QStringLiteral("profile-about-row"));
        // Both checks wait on the same gate, so the single release below answers the two of them.
        QCOMPARE(x.version.calls, 2);
        x.version.release();
        x.settle(200);
        QCOMPARE(x.bar(), QStringLiteral("当前已是最新版本"));
    }

    // The profile road: the card's result goes to onUpdateProfile, held until released.
    void profileRoads_data() {
        QTest::addColumn<bool>("picture");
        QTest::addColumn<QString>("outcome");  // "saved", "failed", "closed"
        QTest::newRow("name only") << false << QStringLiteral("saved");
        QTest::newRow("with a held picture") << true << QStringLiteral("saved");
        QTest::newRow("failure") << true << QStringLiteral("failed");
        QTest::newRow("dialog closed while waiting") << false << QStringLiteral("closed");
    }
    void profileRoads() {
        QFETCH(bool, picture);
        QFETCH(QString, outcome);
        // A real PNG, since the sidebar avatar has to be able to show it after the save.
        const QByteArray held = pngBytes({40, 40});
        const std::optional<QByteArray> bytes =
            picture ? std::optional<QByteArray>(held) : std::nullopt;
        const QString url = QStringLiteral("https://cdn.example/a.png");
        Fixture x({1200, 800}, {}, false, bytes, url);
        x.click(QStringLiteral("profile-edit-trigger"));
        QVERIFY(x.find<QWidget>(QStringLiteral("edit-profile-dialog")));
        QCOMPARE(x.find<QLineEdit>(QStringLiteral("profile-name-field"))->text(),
                 QStringLiteral("林晓"));
        // The surrounding spaces must be gone from what is sent: "  小林  " arrives as "小林".
        x.type(QStringLiteral("profile-name-field"), QStringLiteral("  小林  "));
        x.click(QStringLiteral("profile-save-button"));
        QCOMPARE(x.profile.calls, 1);
        QCOMPARE(x.profileCalls.at(0).first, QStringLiteral("小林"));
        // A held picture is handed again with every save.
        QCOMPARE(x.profileCalls.at(0).second, bytes);
        QCOMPARE(x.bar(), QString());
        // Closes the account dialog while the save is still pending. The late answer must then
        // neither show a message nor touch the deleted dialog.
        if (outcome == u"closed") {
            x.click(QStringLiteral("profile-close"));
            QVERIFY(x.closed());
        }
        x.profile.release(outcome == u"failed");
        x.settle(200);
        if (outcome == u"closed") {
            QCOMPARE(x.bar(), QString());
            QVERIFY(!x.dialog);
            return;
        }
        auto* sidebarAvatar = x.dialog->sidebar()->avatar();
        if (outcome == u"failed") {
            QCOMPARE(x.bar(), QStringLiteral("资料更新失败，请重试"));
            // The new name is taken over only after the callback succeeds. After a failure the
            // dialog, the sidebar and the address all keep their old values.
            QCOMPARE(x.dialog->displayName(), QStringLiteral("林晓"));
            QCOMPARE(x.dialog->sidebar()->displayName(), QStringLiteral("林晓"));
            QCOMPARE(x.dialog->avatarUrl(), std::optional<QString>(url));
            return;
        }
        QCOMPARE(x.bar(), QStringLiteral("资料已更新"));
        QCOMPARE(x.dialog->displayName(), QStringLiteral("小林"));
        QCOMPARE(x.dialog->sidebar()->displayName(), QStringLiteral("小林"));
        QCOMPARE(x.rowValue(QStringLiteral("profile-edit-trigger")), QStringLiteral("小林"));
        QCOMPARE(x.dialog->avatarBytes(), bytes);
        // Bytes clear the address; a name alone keeps it.
        QCOMPARE(x.dialog->avatarUrl(), picture ? std::nullopt : std::optional<QString>(url));
        QCOMPARE(sidebarAvatar->showsBytes(), picture);
    }

    // The card closed without saving: nothing is sent.
    void profileCardClosed() {
        Fixture x({1200, 800});
        // The avatar row opens the same card as the edit row used in the test above.
        x.click(QStringLiteral("profile-avatar-row"));
        QVERIFY(x.find<QWidget>(QStringLiteral("edit-profile-dialog")));
        x.tapBarrier();
        QCOMPARE(x.barriers(), 1);
        QCOMPARE(x.profile.calls, 0);
        QCOMPARE(x.bar(), QString());
    }

    void passwordRoads_data() {
        QTest::addColumn<bool>("changed");
        QTest::newRow("changed") << true;
        QTest::newRow("closed") << false;
    }
    void passwordRoads() {
        QFETCH(bool, changed);
        Fixture x({1200, 800});
        x.click(QStringLiteral("profile-nav-security"));
        x.click(QStringLiteral("profile-password-row"));
        QVERIFY(x.find<QWidget>(QStringLiteral("update-password-dialog")));
        if (changed) {
            x.type(QStringLiteral("new-password-field"), QStringLiteral("secret-1"));
            x.type(QStringLiteral("confirm-password-field"), QStringLiteral("secret-1"));
            x.click(QStringLiteral("password-confirm-button"));
        } else {
            x.click(QStringLiteral("password-close-button"));
        }
        // The password callback does not wait, so this only gives the card's closing and the
        // message after it time to finish.
        x.settle(200);
        QCOMPARE(x.passwords, changed ? QStringList{QStringLiteral("secret-1")} : QStringList());
        QCOMPARE(x.bar(), changed ? QStringLiteral("密码修改成功") : QString());
        QCOMPARE(x.barriers(), 1);
    }

    // An update opens the update card; only a plain one gives way to a tap on the barrier.
    void versionWithUpdate_data() {
        QTest::addColumn<bool>("forced");
        QTest::newRow("plain") << false;
        QTest::newRow("forced") << true;
    }
    void versionWithUpdate() {
        QFETCH(bool, forced);
        Fixture x({1200, 800});
        // The callback copies versionAnswer after its gate opens, so these fields have to be
        // filled in before release().
        x.versionAnswer.hasUpdate = true;
        x.versionAnswer.forceUpdate = forced;
        x.versionAnswer.versionName = QStringLiteral("1.2.0");
        x.versionAnswer.downloadUrl = QStringLiteral("https://example.com/v.apk");
        x.click(QStringLiteral("profile-nav-updates"));
        x.click(QStringLiteral("profile-about-row"));
        x.version.release();
        x.settle(200);
        QVERIFY(x.find<QWidget>(QStringLiteral("app-update-dialog")));
        QCOMPARE(x.barriers(), 2);
        x.tapBarrier();
        // For a forced update both barriers remain open after the tap; for a plain one the card
        // goes and the account dialog stays.
        QCOMPARE(x.barriers(), forced ? 2 : 1);
        QCOMPARE(x.bar(), QString());
    }

    // The dialog closed while the update card is open: the card's end shows nothing.
    void versionDialogGone() {
        Fixture x({1200, 800});
        x.versionAnswer.hasUpdate = true;
        x.click(QStringLiteral("profile-nav-updates"));
        x.click(QStringLiteral("profile-about-row"));
        x.version.release();
        x.settle(200);
        QCOMPARE(x.barriers(), 2);
        // Closes the dialog under the card from code. The tap below still needs an open barrier to
        // hit, so the test also shows that the update card outlives the dialog that opened it.
        x.dialog->closeDialog();
        x.settle(200);
        x.tapBarrier();
        QCOMPARE(x.barriers(), 0);
        QCOMPARE(x.bar(), QString());
    }

    void signOut_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("answer");
        QTest::newRow("wide, no") << QSize(1200, 800) << QStringLiteral("profile-sign-out")
                                  << QStringLiteral("app-confirm-cancel");
        QTest::newRow("wide, yes") << QSize(1200, 800) << QStringLiteral("profile-sign-out")
                                   << QStringLiteral("app-confirm-confirm");
        QTest::newRow("compact, yes")
            << QSize(700, 800) << QStringLiteral("profile-sign-out-compact")
            << QStringLiteral("app-confirm-confirm");
    }
    void signOut() {
        QFETCH(QSize, size);
        QFETCH(QString, trigger);
        QFETCH(QString, answer);
        // Taken from the button's name: "app-confirm-confirm" ends in "confirm",
        // "app-confirm-cancel" does not.
        const bool yes = answer.endsWith(QStringLiteral("confirm"));
        Fixture x(size);
        x.click(trigger);
        QCOMPARE(x.barriers(), 2);
        // The first tap only asks. onLogout must not run before the confirmation, and a "yes"
        // closes the account dialog as well.
        QCOMPARE(x.logouts, 0);
        x.click(answer);
        x.settle(200);
        QCOMPARE(x.logouts, yes ? 1 : 0);
        QCOMPARE(x.closed(), yes);
        QCOMPARE(x.barriers(), yes ? 0 : 1);
    }

    // The held picture is decoded once per device size, covering the circle.
    void avatarDecodesAtItsSize() {
        const std::unique_ptr<KitAvatar> owner(AccountAvatar::create(true));
        KitAvatar& avatar = *owner;
        AccountAvatar::setSource(&avatar, pngBytes({200, 100}), std::nullopt);
        avatar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&avatar));
        // Painted twice on purpose: the second paint must reuse the decoded picture, which the
        // count of 1 below checks.
        avatar.grab();
        avatar.grab();
        QVERIFY(avatar.showsBytes());
        QVERIFY(!avatar.showsRemote() && !avatar.showsFallback());
        QCOMPARE(avatar.decodeCount(), 1);
        const qreal ratio = avatar.devicePixelRatioF();
        // The source is 200 × 100 and the circle 30 wide, so the short side is fitted to 30 and
        // the long one becomes 60. At a ratio of 1.25 that is 38 × 75 device pixels after rounding
        // up.
        QCOMPARE(avatar.decoded().height(), qCeil(30 * ratio));
        QCOMPARE(avatar.decoded().width(), qCeil(60 * ratio));
        // Without bytes: the fallback for an empty address, and no request.
        AccountAvatar::setSource(&avatar, std::nullopt, QStringLiteral("   "));
        QVERIFY(!avatar.showsBytes());
        QVERIFY(avatar.showsFallback());
        QVERIFY(!avatar.isLoading() && !avatar.remoteFailed());
        QCOMPARE(avatar.url(), QString());
    }

    // The name is plain text.
    void plainName() {
        Fixture x({1200, 800});
        auto* name = x.find<OneLineText>(QStringLiteral("profile-sidebar-name"));
        QCOMPARE(name->text(), QStringLiteral("林晓"));
        // With plain text, a name that contains markup is shown as it was typed instead of being
        // rendered.
        QCOMPARE(name->textFormat(), Qt::PlainText);
        QCOMPARE(x.rowValue(QStringLiteral("profile-edit-trigger")), QStringLiteral("林晓"));
    }
};

// Supplies main() for this test. The .moc file included after it is needed because a class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestProfileDialog)
#include "tst_profiledialog.moc"
