/*
 * Opens the rename, project-name, delete and confirm dialogs over a real window, plays user input
 * against them and compares what their coroutines return. A test calls openDialog, finds widgets
 * by object name, sends clicks or keys that close the dialog, then calls Open::finish to turn the
 * answer into one comparable string. The dialog has to be closed, or its window deleted, before
 * finish, because the result arrives only when the dialog ends. Animations are switched off before
 * each test; the two tests about transitions turn them on again and move time by hand through the
 * shared frame clock.
 */
#include "app/shell/sidebar/ProjectNameDialog.h"
#include "app/shell/sidebar/SessionDialogs.h"
#include "ui/kit/KitText.h"
#include "ui/widgets/AppConfirmDialog.h"
#include "ui/widgets/DialogRoute.h"

#include "support/DialogSteps.h"
#include "support/ManualFrameClock.h"
#include "support/TestUtil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <variant>

using namespace vorlane;

namespace {

using TextResult = QCoro::Task<std::optional<QString>>;
using BoolResult = QCoro::Task<bool>;

// One open dialog of any of the kinds, and its result as text: "none", "true", "false" or
// "=" + the returned text.
struct Open {
    // Text dialogs give an optional string and yes/no dialogs a bool, so the variant lets one data
    // table cover both.
    std::variant<TextResult, BoolResult> task;

    // Moves the task out of the variant, so it can be called once per Open.
    QString finish() {
        if (auto* t = std::get_if<TextResult>(&task)) {
            const std::optional<QString> r = test::awaitTask(std::move(*t));
            // The "=" keeps a returned text apart from no answer: a user who enters "none" gives
            // "=none", and an empty text would give "=".
            return r ? u'=' + *r : QStringLiteral("none");
        }
        return test::awaitTask(std::move(std::get<BoolResult>(task))) ? QStringLiteral("true")
                                                                      : QStringLiteral("false");
    }
};

// Starts the dialog's coroutine, which runs at once up to its first wait, so callers can look for
// the dialog's widgets as soon as this returns. A kind that matches none of the three names opens
// the general confirm dialog.
Open openDialog(const QString& kind, QWidget* context, const QString& initial) {
    if (kind == u"rename") return {showRenameSessionDialog(context, initial)};
    if (kind == u"project")
        return {showProjectNameDialog(context, QStringLiteral("重命名项目"), initial)};
    if (kind == u"delete") return {showDeleteSessionDialog(context)};
    return {showAppConfirmDialog(context, QStringLiteral("退出登录"),
                                 QStringLiteral("确定要退出吗？"), QStringLiteral("退出"))};
}

// Anything but "rename" maps to the project field's name. For "delete" and "confirm" no such field
// is open, so the lookup in results() yields null, which is fine for steps that need no field.
QString fieldKey(const QString& kind) {
    return kind == u"rename" ? QStringLiteral("rename-session-field")
                             : QStringLiteral("project-name-field");
}

// The emoji is one character but two UTF-16 units: emojiAfter(39) is 40 characters with a size()
// of 41. That difference shows whether a limit counts characters or units.
QString emojiAfter(int count) { return QString(count, u'a') + QStringLiteral("😀"); }

}  // namespace

class TestSessionDialogs : public QObject {
    Q_OBJECT

    test::ManualFrameClock m_clock;
    test::FakeMotionPreference m_motion;

private Q_SLOTS:
    // Runs before each data row, so a test that turns motion on does not affect the next one.
    void init() { m_motion.disabled = true; }

    // Each row: the dialog, the field's first text, the steps, and what the dialog gives.
    // "open" means the dialog is still open after the steps (it is then dismissed: "none").
    void results_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("expected");
        const QString a40(40, u'a');
        const QString a100(100, u'a');
        // Both kinds share the same rows because their buttons carry the same app-confirm names.
        // Every way out except the confirm button must give "false".
        for (const char* kind : {"confirm", "delete"}) {
            const QString k = QString::fromLatin1(kind);
            QTest::addRow("%s: confirm", kind)
                << k << "" << QStringList{"click:app-confirm-confirm"} << "true";
            QTest::addRow("%s: cancel", kind)
                << k << "" << QStringList{"click:app-confirm-cancel"} << "false";
            QTest::addRow("%s: close mark", kind)
                << k << "" << QStringList{"click:app-confirm-close"} << "false";
            QTest::addRow("%s: barrier", kind) << k << "" << QStringList{"tap-outside"} << "false";
            QTest::addRow("%s: Escape", kind) << k << "" << QStringList{"escape"} << "false";
            QTest::addRow("%s: Enter on the confirm button", kind)
                << k << "" << QStringList{"focus:app-confirm-confirm", "enter"} << "true";
        }
        QTest::newRow("rename: confirm keeps the title")
            << "rename"
            << "旧标题" << QStringList{"click:rename-session-confirm"} << "=旧标题";
        // Typing adds to the old title instead of replacing it, which relies on the field opening
        // with the caret at the end and nothing selected.
        QTest::newRow("rename: typed text")
            << "rename"
            << "旧" << QStringList{"type:v2", "click:rename-session-confirm"} << "=旧v2";
        QTest::newRow("rename: Enter confirms") << "rename"
                                                << "旧" << QStringList{"type:x", "enter"} << "=旧x";
        // The inserted text ends in an ordinary space and a full-width one (U+3000); both must go.
        QTest::newRow("rename: trimmed")
            << "rename"
            << "" << QStringList{"insert:  新名称 　", "enter"} << "=新名称";
        // Tries both ways to confirm in one row: neither the click nor Enter may close the dialog
        // on a blank name.
        QTest::newRow("rename: blanks do nothing")
            << "rename"
            << "" << QStringList{"insert:   ", "click:rename-session-confirm", "enter"} << "open";
        QTest::newRow("rename: empty does nothing") << "rename"
                                                    << "" << QStringList{"enter"} << "open";
        QTest::newRow("rename: cancel")
            << "rename"
            << "旧" << QStringList{"type:x", "click:rename-session-cancel"} << "none";
        QTest::newRow("rename: barrier") << "rename"
                                         << "旧" << QStringList{"tap-outside"} << "none";
        QTest::newRow("rename: Escape") << "rename"
                                        << "旧" << QStringList{"escape"} << "none";
        // The field is already full with 40 letters, so the typed "bc" is dropped and the first
        // text comes back unchanged.
        QTest::newRow("rename: 40 characters at most")
            << "rename" << a40 << QStringList{"type:bc", "enter"} << '=' + a40;
        // Of two emoji inserted after 39 letters, the first becomes character 40 and the second is
        // dropped. A limit of 40 UTF-16 units would cut the first pair in half, since the accepted
        // text has 41 units.
        QTest::newRow("rename: surrogate pair at the limit")
            << "rename" << QString(39, u'a') << QStringList{"insert:😀😀", "enter"}
            << '=' + emojiAfter(39);
        // With no room left the pair is refused whole; half of it would leave a lone surrogate in
        // the title.
        QTest::newRow("rename: a pair that does not fit")
            << "rename" << a40 << QStringList{"insert:😀", "enter"} << '=' + a40;
        QTest::newRow("project: submit")
            << "project"
            << "" << QStringList{"type:Docs", "click:project-dialog-confirm"} << "=Docs";
        QTest::newRow("project: Enter submits, trimmed")
            << "project"
            << "" << QStringList{"insert: 报告 ", "enter"} << "=报告";
        QTest::newRow("project: prefilled") << "project"
                                            << "旧项目" << QStringList{"enter"} << "=旧项目";
        QTest::newRow("project: blanks do nothing")
            << "project"
            << "" << QStringList{"insert:    ", "click:project-dialog-confirm"} << "open";
        QTest::newRow("project: cancel")
            << "project"
            << "x" << QStringList{"click:project-dialog-cancel"} << "none";
        QTest::newRow("project: close")
            << "project"
            << "x" << QStringList{"click:project-dialog-close"} << "none";
        QTest::newRow("project: barrier") << "project"
                                          << "x" << QStringList{"tap-outside"} << "none";
        QTest::newRow("project: Escape") << "project"
                                         << "x" << QStringList{"escape"} << "none";
        QTest::newRow("project: 100 characters at most")
            << "project" << a100 << QStringList{"type:z", "enter"} << '=' + a100;
        // Same rule at the larger limit: 99 letters and one emoji make 100 characters in 101
        // units.
        QTest::newRow("project: surrogate pair at the limit")
            << "project" << QString(99, u'a') << QStringList{"insert:😀😀", "enter"}
            << '=' + emojiAfter(99);
        // The limit also applies to the text the dialog is given, not just to typing: 99 letters,
        // an emoji and "tail" are 104 characters, and Enter alone returns the first 100.
        QTest::newRow("project: a long value is cut on a character")
            << "project" << emojiAfter(99) + "tail" << QStringList{"enter"} << '=' + emojiAfter(99);
    }
    void results() {
        QFETCH(QString, kind);
        QFETCH(QString, initial);
        QFETCH(QStringList, steps);
        QFETCH(QString, expected);
        QWidget window;
        window.resize(900, 700);
        window.show();
        window.activateWindow();
        // Without an active window QApplication::focusWidget() is null and the key presses below
        // would have no target.
        QVERIFY(QTest::qWaitForWindowActive(&window));

        Open open = openDialog(kind, &window, initial);
        auto* field = window.findChild<QLineEdit*>(fieldKey(kind));
        test::playDialogSteps(window, field, steps);
        // A failed check inside a helper leaves only that helper. Going on would wait in finish()
        // for a dialog that may never have been closed.
        if (QTest::currentTestFailed()) return;
        if (expected == u"open") {
            // A visible barrier shows that the steps left the dialog open. Escape then ends it, so
            // finish() has a result to collect, and the expected value changes to that of a
            // dismissal.
            auto* barrier = window.findChild<QWidget*>(QStringLiteral("modal-barrier"));
            QVERIFY(barrier && barrier->isVisible());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            expected = QStringLiteral("none");
        }
        QCOMPARE(open.finish(), expected);
    }

    void fieldsOpenFocusedWithTheCaretAtTheEnd_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("rename") << "rename";
        QTest::newRow("project") << "project";
    }
    void fieldsOpenFocusedWithTheCaretAtTheEnd() {
        QFETCH(QString, kind);
        QWidget window;
        window.resize(900, 700);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Four Chinese characters and a surrogate pair make six units, so the caret must stand at
        // 6, behind the whole emoji.
        Open open = openDialog(kind, &window, QStringLiteral("季度总结😀"));
        auto* field = window.findChild<QLineEdit*>(fieldKey(kind));
        QVERIFY(field);
        QCOMPARE(field->text(), QStringLiteral("季度总结😀"));
        QCOMPARE(QApplication::focusWidget(), field);
        // A selected text would be overwritten by the first key typed.
        QVERIFY(!field->hasSelectedText());
        QCOMPARE(field->cursorPosition(), int(field->text().size()));
        QTest::keyClick(field, Qt::Key_Escape);
        QCOMPARE(open.finish(), QStringLiteral("none"));
    }

    // Opens three dialogs in turn in one window. Each is closed and awaited before the next opens,
    // so the lookups and the focus widget belong to the dialog being checked.
    void cardsHaveTheirSizesAndPlainTexts() {
        QWidget window;
        window.resize(900, 700);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Qt's automatic text format would show this as bold; a title that comes from user data
        // has to appear literally, tags included.
        const QString markup = QStringLiteral("<b>粗体</b>");
        Open rename = openDialog(QStringLiteral("rename"), &window, QString());
        auto* renameCard = window.findChild<QWidget*>(QStringLiteral("rename-session-dialog"));
        QVERIFY(renameCard);
        QCOMPARE(renameCard->size(), QSize(392, 154));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(rename.finish(), QStringLiteral("none"));

        // Called directly because openDialog fixes the title, and here the title is what is
        // tested.
        Open project{showProjectNameDialog(&window, markup)};
        auto* projectCard = window.findChild<QWidget*>(QStringLiteral("project-name-dialog"));
        QVERIFY(projectCard);
        QCOMPARE(projectCard->size(), QSize(412, 257));
        auto* title = window.findChild<KitText*>(QStringLiteral("project-dialog-title"));
        QVERIFY(title);
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QCOMPARE(title->text(), markup);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(project.finish(), QStringLiteral("none"));

        // A long message wraps inside the 332-wide card; the title stays plain text.
        Open confirm{showAppConfirmDialog(&window, markup, QString(120, QChar(0x5B57)),
                                          QStringLiteral("删除"))};
        auto* card = window.findChild<AppConfirmDialog*>();
        QVERIFY(card);
        QCOMPARE(card->width(), 332);
        auto* message = window.findChild<KitText*>(QStringLiteral("app-confirm-message"));
        // 120 wide characters cannot fit on one line of this card, so a height above three lines
        // shows that the text wrapped.
        QVERIFY(message->height() > 3 * message->fontMetrics().height());
        QVERIFY(message->geometry().right() < card->width());
        QCOMPARE(window.findChild<KitText*>(QStringLiteral("app-confirm-title"))->textFormat(),
                 Qt::PlainText);
        auto* cancel = window.findChild<KitButton*>(QStringLiteral("app-confirm-cancel"));
        auto* ok = window.findChild<KitButton*>(QStringLiteral("app-confirm-confirm"));
        QCOMPARE(cancel->width(), ok->width());
        QCOMPARE(ok->height(), 44);
        QVERIFY(ok->isDestructive() && !cancel->isDestructive());
        // The value is in AARRGGBB order: fully opaque, red E9, green 4B, blue 4B.
        QCOMPARE(ok->fillColor(), QColor::fromRgba(0xFFE94B4B));
        QCOMPARE(ok->labelColor(), QColor(Qt::white));
        QTest::mouseClick(cancel, Qt::LeftButton);
        QCOMPARE(confirm.finish(), QStringLiteral("false"));
    }

    // A caller that went away while its dialog was open: the dialog goes with the window and the
    // function answers without touching either.
    void aDialogWhoseWindowWentAway_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("rename") << "rename"
                                << "none";
        QTest::newRow("project") << "project"
                                 << "none";
        QTest::newRow("delete") << "delete"
                                << "false";
        QTest::newRow("confirm") << "confirm"
                                 << "false";
    }
    void aDialogWhoseWindowWentAway() {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        // With motion on, the dialog can still have an animation on the clock when its window is
        // deleted.
        m_motion.disabled = false;
        // On the heap so that the test can delete it while the dialog's coroutine is still
        // waiting.
        auto* window = new QWidget;
        window->resize(900, 700);
        window->show();
        // The context is a child of the window, so the delete below takes away both the caller's
        // widget and the window that holds the dialog.
        auto* context = new QWidget(window);
        Open open = openDialog(kind, context, QStringLiteral("x"));
        m_clock.advance(80);
        delete window;
        QCOMPARE(open.finish(), expected);
        // An animation left on the clock would go on ticking for widgets that are gone.
        QVERIFY(!m_clock.running());
    }

    // A confirmed answer leaves through the closing transition: the result comes at its end.
    void theAnswerComesAfterTheClosingTransition() {
        m_motion.disabled = false;
        QWidget window;
        window.resize(900, 700);
        window.show();
        // Needed beside the result, because an empty optional could mean either a dismissal or no
        // answer yet.
        bool done = false;
        std::optional<QString> result;
        // A coroutine lambda reads its captures from the lambda object, not from its own frame.
        // The lambda therefore stays in a named variable that outlives the task; called as a
        // temporary, it would leave the references dangling after the first wait.
        auto runner = [&]() -> QCoro::Task<> {
            result = co_await showRenameSessionDialog(&window, QStringLiteral(" 名字 "));
            done = true;
        };
        auto running = runner();
        m_clock.advance(160);
        QTest::mouseClick(
            window.findChild<QAbstractButton*>(QStringLiteral("rename-session-confirm")),
            Qt::LeftButton);
        // Halfway through the closing: 80 ms after the click there must be no answer, and after
        // another 80 ms there must be one.
        m_clock.advance(80);
        // Lets an answer that came too early reach the coroutine before the check that none has.
        QCoreApplication::processEvents();
        QVERIFY(!done);
        m_clock.advance(80);
        QTRY_VERIFY(done);
        QCOMPARE(result, std::optional<QString>(QStringLiteral("名字")));
    }
};

QTEST_MAIN(TestSessionDialogs)
#include "tst_sessiondialogs.moc"
