/*
 * Checks the kit's text inputs and their dialog from the outside: each test lays a real control in
 * a window, drives it with synthetic keys, clicks and clipboard contents, then reads back pixels,
 * palette colours, geometry, signals and the returned answer. Most tests come in pairs, where a
 * _data slot lists rows and its twin fetches one row at a time; the shared state table goes
 * further and stores functions in its rows that build a control and say which colours to expect.
 * The theme is process-wide and the motion switch is shared by the whole fixture, so a test picks
 * its theme before it builds anything and the cleanup puts both back. Colour checks read the
 * composed window rather than the control alone, because several controls are translucent or have
 * no fill.
 */
#include "ui/kit/KitButton.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitInteraction.h"
#include "ui/kit/KitSearchField.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/KitText.h"
#include "ui/kit/KitTextArea.h"
#include "ui/kit/KitTextField.h"
#include "ui/kit/KitTextInputDialog.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/theme/Contrast.h"

#include "support/DialogSteps.h"
#include "support/KitStates.h"
#include "support/ManualFrameClock.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QClipboard>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

using namespace vorlane;
using namespace vorlane::test;

namespace {

// The result is the largest difference in one channel, not a sum, and alpha is ignored. White
// against (250, 200, 255) gives 55, from green alone.
int distance(const QColor& a, const QColor& b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue())});
}

// The fields' window: room for a dialog.
constexpr QSize kRoom{480, 320};

// Keyboard focus needs an active window, so tests that set or read focus go through here first. A
// window that does not become active in time yields false, which callers turn into a failure with
// QVERIFY.
bool showActive(QWidget& window) {
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// What the window shows of `widget` (a widget's own grab leaves out what lies under it).
QImage shown(QWidget& window, QWidget* widget) {
    // The rectangle is built in widget coordinates while copy works in image pixels, so the two
    // line up at a device pixel ratio of 1.
    return window.grab().toImage().copy(
        QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size()));
}

// The first column, from the left, where a row band holds ink: a pixel far from `ground`.
int firstInk(const QImage& image, const QColor& ground, int top, int bottom, int from = 0) {
    // Columns are the outer loop, so the first hit is the leftmost one whatever its row. The row
    // at bottom is excluded. The threshold of 40 passes over faint antialiasing, and an empty band
    // gives -1, which fails the lower bound that callers check.
    for (int x = from; x < image.width(); ++x) {
        for (int y = top; y < bottom; ++y) {
            if (distance(image.pixelColor(x, y), ground) > 40) return x;
        }
    }
    return -1;
}

// The pixel in `box` farthest from `ground`.
QColor strongest(const QImage& image, const QRect& box, const QColor& ground) {
    // Starting from the ground means a box without ink returns the ground itself, so a comparison
    // with an icon colour then fails. The loops use <= because right() and bottom() of a QRect are
    // the last pixels inside it. On a tie the first pixel found stays.
    QColor best = ground;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (distance(c, ground) > distance(best, ground)) best = c;
        }
    }
    return best;
}

// Fills in what the rows of the state table have in common. The ring colours, pressFocuses and
// focusOverlay keep the defaults of Sample unless the caller sets them afterwards.
Sample sample(QWidget* control, QPoint at, QColor under, QColor overlayBase, QColor disabled) {
    Sample s;
    s.control = control;
    s.at = at;
    s.under = under;
    s.overlayBase = overlayBase;
    s.disabled = disabled;
    return s;
}

// The dialog of a setup, laid in the window like any control.
KitTextInputDialog* dialogIn(Backdrop& w, KitTextInputSetup setup) {
    // The size has to be read here, before the next line moves the setup away. The height has a
    // floor of 200 before the margin: the plain setup of 392 by 154 gives a window of 432 by 260,
    // the framed one of 412 by 257 gives 452 by 317. Activating the layout by hand places the
    // dialog at once, without waiting for the window to be shown.
    w.resize(setup.size.width() + 40, std::max(setup.size.height(), 200) + 60);
    auto* d = new KitTextInputDialog(std::move(setup), &w);
    w.layout()->addWidget(d);
    w.layout()->activate();
    return d;
}

// The confirm label and the accept rule are left at the setup's defaults. The answer rows below
// rely on that default rule: a text of blanks does not confirm the dialog.
KitTextInputSetup framedSetup() {
    KitTextInputSetup s;
    s.look = KitTextInputSetup::Look::framed;
    s.size = {412, 257};
    s.title = QStringLiteral("创建项目");
    s.hint = QStringLiteral("项目名称");
    s.closeTip = QStringLiteral("关闭");
    s.note = QStringLiteral("第一行\n第二行");
    s.maxCharacters = 100;
    return s;
}

// One line gives the dialog a line field, more give it a text area, so callers choose the form by
// number: 1 or 5. The limit is a mere 10 characters so that rows can reach it with short texts.
// With asTyped, blanks and even an empty text count as an answer, unlike in the other two setups.
KitTextInputSetup formSetup(int lines) {
    KitTextInputSetup s;
    s.look = KitTextInputSetup::Look::form;
    s.title = QStringLiteral("纠正记忆");
    s.hint = QStringLiteral("输入正确的事实");
    s.confirmLabel = QStringLiteral("保存");
    s.maxCharacters = 10;
    s.counter = true;
    s.lines = lines;
    s.minLines = lines > 1 ? 2 : 1;
    s.accept = KitTextInputSetup::Accept::asTyped;
    return s;
}

// The answer rows depend on the limit of 40: they start from texts of exactly 40 and of 38
// characters. The accept rule stays at its default, under which the answer is trimmed and a blank
// text is refused.
KitTextInputSetup plainSetup() {
    KitTextInputSetup s;
    s.look = KitTextInputSetup::Look::plain;
    s.size = {392, 154};
    s.title = QStringLiteral("重命名会话");
    s.hint = QStringLiteral("输入新名称");
    s.maxCharacters = 40;
    return s;
}

}  // namespace

// Qt Test calls cleanup after each row, once the test function has returned. Windows that are
// local to a test are therefore already destroyed, with the controls they own, when the cleanup
// counts the users of the clock.
class TestKitFields : public QObject {
    Q_OBJECT

    test::ManualFrameClock m_clock;
    // The dialog tests raise disabled for their whole run and do not lower it themselves. It drops
    // again through the setDark call in cleanup.
    test::FakeMotionPreference m_motion;

    // Motion is off only while the mode changes, so the new colours do not have to be waited for.
    // The flag ends up false whatever it was before, so a test that wants motion off must set it
    // after its last call to this method.
    void setDark(bool dark) {
        m_motion.disabled = true;
        AppThemeState::instance().setMode(dark ? AppThemeMode::dark : AppThemeMode::light);
        m_motion.disabled = false;
    }

private Q_SLOTS:
    // Runs after failed rows too. Going back to light matters because several tests compare with
    // AppPalette::light() without choosing a theme first.
    void cleanup() {
        setDark(false);
        QCOMPARE(m_clock.users(), 0);  // every animation has let go of the clock
    }

    // The framed dialog's confirm pill stands out from its card in both themes, its label too.
    void framedConfirmStandsOut_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // The window is not shown here: the colours come from the button's own accessors, and the card
    // colour from the palette in force for the dialog.
    void framedConfirmStandsOut() {
        QFETCH(bool, dark);
        setDark(dark);
        Backdrop w(kRoom);
        KitTextInputDialog* d = dialogIn(w, framedSetup());
        const QColor card = AppPalette::of(d).surface;
        KitButton* confirm = d->confirmButton();
        // The thresholds are the usual accessibility minimums, 3:1 for the shape of a control and
        // 4.5:1 for its text. A pill in the card's own colour would score 1 and fail.
        QVERIFY2(contrastRatio(confirm->fillColor(), card) >= 3.0,
                 qPrintable(confirm->fillColor().name()));
        QVERIFY(contrastRatio(confirm->labelColor(), confirm->fillColor()) >= 4.5);
        // White is pinned for the light theme alone. In the dark theme the label may have another
        // colour as long as it passes the ratio above.
        if (!dark) QCOMPARE(confirm->labelColor(), QColor(Qt::white));
    }

    // ---- the state table ------------------------------------------------------------------

    void states_data() {
        // The functions below are stored in the rows and run later, inside states(), when the
        // row's theme is already set. They capture nothing and take the palette as an argument, so
        // one function serves both themes.
        addStateColumns();

        // A bare field has no fill, so the page colour is expected both at rest and when disabled.
        // No ring is given either. The sample point at x 100 is free of ink because the field has
        // no text and no hint.
        const Make bare = [](Backdrop& w, const AppPalette& p, bool) {
            auto* f = new KitTextField(KitTextField::Variant::bare, QString(), false, &w);
            f->setObjectName(QStringLiteral("bare-field"));
            w.layout()->addWidget(f);
            Sample s = sample(f, {100, 18}, p.background, QColor(), p.background);
            s.pressFocuses = true;
            return s;
        };
        const Make ringed = [](Backdrop& w, const AppPalette& p, bool dark) {
            auto* f = new KitTextField(QString(), false, &w);
            f->setObjectName(QStringLiteral("ringed-field"));
            w.layout()->addWidget(f);
            // Eight pixels in is inside the fill but left of where text would start. The disabled
            // colour is the fill at 38% over the page: a channel of 200 over 255 comes to 0.38 *
            // 200 + 0.62 * 255, about 234.
            Sample s = sample(f, {8, 24}, p.surfaceMuted, themeBase(dark),
                              over(p.background, p.surfaceMuted, 0.38));
            s.pressFocuses = true;
            // The ring is read on the topmost pixel row, far enough from the left end to miss the
            // rounded corner, where the edge would blend with the page.
            s.ringAt = {100, 0};
            s.ring = p.border;
            s.focusRing = p.borderStrong;
            return s;
        };
        const Make search = [](Backdrop& w, const AppPalette& p, bool dark) {
            auto* f = new KitSearchField(QStringLiteral("搜索相关标题内容"), &w);
            f->setObjectName(QStringLiteral("search-field"));
            w.layout()->addWidget(f);
            // Past the glyph and the hint.
            Sample s = sample(f, {400, 21}, p.surface, themeBase(dark),
                              over(p.background, p.surface, 0.38));
            s.pressFocuses = true;
            s.ringAt = {200, 0};
            s.ring = p.border;
            s.focusRing = p.borderStrong;
            return s;
        };
        // The dialog's one-line field on its card: left of the card's glow, the field's
        // translucent `surface` lies on the card's own white (or `surface`).
        const Make framedField = [](Backdrop& w, const AppPalette& p, bool dark) {
            KitTextInputDialog* d = dialogIn(w, framedSetup());
            const QColor ground = dark ? p.surface : QColor(Qt::white);
            // Two blends stack up here. The fill is already 82% surface over the card, and the
            // disabled colour lays that result over the card again at 38%, which leaves surface a
            // share of 0.82 * 0.38, about 31%. Using plain surface for the second blend would
            // expect too strong a colour.
            const QColor fill = over(ground, p.surface, 0.82);
            Sample s = sample(d->lineField(), {8, 24}, fill, QColor(), over(ground, fill, 0.38));
            s.pressFocuses = true;
            s.ringAt = {40, 0};
            s.ring = p.border;
            s.focusRing = QColor::fromRgba(0xFF3B82F6);
            return s;
        };
        const Make area = [](Backdrop& w, const AppPalette& p, bool dark) {
            // Five lines make the dialog build a text area; with one line it would hold a line
            // field instead. The area lies on the dialog's card, so its disabled colour blends
            // with surface, not with the page background as for the ringed field.
            KitTextInputDialog* d = dialogIn(w, formSetup(5));
            // In the frame's margin, left of the text.
            Sample s = sample(d->area(), {6, 20}, p.surfaceMuted, themeBase(dark),
                              over(p.surface, p.surfaceMuted, 0.38));
            s.ringAt = {100, 0};
            s.ring = p.border;
            s.focusRing = p.borderStrong;
            return s;
        };
        const Make confirm = [](Backdrop& w, const AppPalette& p, bool) {
            KitTextInputDialog* d = dialogIn(w, formSetup(5));
            // The sample point is near the left end of the pill, before the label. The button also
            // stands on the card, which is why its faded accent is blended over surface.
            Sample s = sample(d->confirmButton(), {12, 18}, p.accent, p.background,
                              over(p.surface, p.accent, 0.38));
            s.focusOverlay = true;
            return s;
        };
        const Make textButton = [](Backdrop& w, const AppPalette& p, bool dark) {
            KitTextInputDialog* d = dialogIn(w, plainSetup());
            // A text button has no fill of its own: the card's surface is expected at rest and
            // when disabled. At x 3 the point lies in the button's margin, so the label cannot
            // colour it.
            Sample s = sample(d->cancelButton(), {3, 18}, p.surface, themeBase(dark), p.surface);
            s.focusOverlay = true;
            return s;
        };

        // The flag pressable goes to addStateRows together with the function, so a control that
        // shows no pressed state can say so in its row.
        struct Row {
            const char* name;
            Make make;
            bool pressable;
        };
        const QList<Row> controls{
            {"bare field", bare, true},
            {"ringed field", ringed, true},
            {"search field", search, true},
            {"dialog line field", framedField, true},
            // A press in a text area places the caret; it shows no pressed state.
            {"dialog text area", area, false},
            {"dialog confirm button", confirm, true},
            {"dialog text button", textButton, true},
        };
        for (const Row& row : controls) addStateRows(row.name, row.make, row.pressable);
    }
    // The order matters: the theme is set before make builds the control, and the same theme's
    // palette supplies the expected colours. The sample holds a plain pointer to a control owned
    // by the window, so the window has to live until checkState returns.
    void states() {
        QFETCH(Make, make);
        QFETCH(State, state);
        QFETCH(bool, dark);
        setDark(dark);
        Backdrop window(kRoom);
        const Sample s = make(window, paletteOf(dark), dark);
        checkState(window, s, state, dark);
    }

    // A theme change restyles each control through its theme hook: the text colour and the
    // painted fill follow without any connection of the screen's.
    void themeChangeRestyles_data() {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"ringed", "bare", "search", "area"}) QTest::newRow(kind) << kind;
    }
    // The control is built in the light theme and then lives through the switch to dark, so
    // colours that were read once at construction would show up here as stale.
    void themeChangeRestyles() {
        QFETCH(QString, kind);
        setDark(false);
        Backdrop window(kRoom);
        QWidget* control = nullptr;
        QPoint at(8, 24);
        // A pointer to a palette member names the role rather than a colour, so the same variable
        // reads the expected fill from the light palette before the switch and from the dark one
        // after it.
        QColor AppPalette::*fill = &AppPalette::surfaceMuted;
        if (kind == u"ringed") control = new KitTextField(QStringLiteral("提示"), false, &window);
        if (kind == u"bare") {
            control = new KitTextField(KitTextField::Variant::bare, QStringLiteral("提示"), false,
                                       &window);
            // The text of a bare field starts about 2 px in, so the usual point at x 8 would land
            // on the hint. The sample moves right, past it; the search field does the same below
            // because of its icon and hint.
            at = {200, 18};
            fill = &AppPalette::background;
        }
        if (kind == u"search") {
            control = new KitSearchField(QStringLiteral("搜索"), &window);
            at = {300, 21};
            fill = &AppPalette::surface;
        }
        if (kind == u"area") {
            control = new KitTextArea(4, &window);
            at = {6, 6};
        }
        window.layout()->addWidget(control);
        QVERIFY(showActive(window));
        // An activated window may hand its focus to the control. Dropping it makes sure that the
        // resting fill is read.
        control->clearFocus();
        QCOMPARE(control->palette().color(QPalette::Text), AppPalette::light().textPrimary);
        // Each call grabs the window anew, so the same lambda sees the light fill first and the
        // dark fill after the switch.
        const auto fillSeen = [&] {
            return window.grab().toImage().pixelColor(control->mapTo(&window, at));
        };
        QVERIFY(near(fillSeen(), AppPalette::light().*fill));
        setDark(true);
        QCOMPARE(control->palette().color(QPalette::Text), AppPalette::dark().textPrimary);
        QCOMPARE(control->palette().color(QPalette::PlaceholderText), AppPalette::dark().textMuted);
        QVERIFY2(near(fillSeen(), AppPalette::dark().*fill), qPrintable(describe(fillSeen())));
    }

    // ---- the field's setups -----------------------------------------------------------------

    // Each row builds one screen's field from the kit's settings and checks what it shows: the
    // height, where the text starts, the fill, the top edge at rest and with the focus, and the
    // text colour.
    void fieldSetups_data() {
        using Build = std::function<KitTextField*(QWidget*)>;
        using Colour = std::function<QColor(const AppPalette&)>;
        QTest::addColumn<Build>("build");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("textStart");
        QTest::addColumn<Colour>("fill");
        QTest::addColumn<Colour>("edge");
        QTest::addColumn<Colour>("focusEdge");
        QTest::addColumn<Colour>("text");
        // Colours are stored as functions of the palette because a row is run in both themes: the
        // test calls them once per theme with the matching palette.
        const Colour background = [](const AppPalette& p) { return p.background; };
        const Colour primary = [](const AppPalette& p) { return p.textPrimary; };

        QTest::newRow("history search box's inner field") << Build([](QWidget* parent) {
            // This bare setup and the next one expect the page background for the fill and for
            // both edges, which asserts that no ring appears, not even with the focus.
            auto* f = new KitTextField(KitTextField::Variant::bare,
                                       QStringLiteral("搜索历史会话..."), false, parent);
            f->setFieldHeight(36);
            f->setTextSize(14);
            return f;
        }) << 36 << 2 << background << background << background
                                                          << primary;
        QTest::newRow("rename field") << Build([](QWidget* parent) {
            auto* f = new KitTextField(KitTextField::Variant::bare, QStringLiteral("输入新名称"),
                                       false, parent);
            f->setFieldHeight(32);
            f->setTextSize(16);
            return f;
        }) << 32 << 2 << background << background
                                      << background << primary;
        QTest::newRow("project name field")
            << Build([](QWidget* parent) {
                   auto* f = new KitTextField(QStringLiteral("项目名称"), false, parent);
                   f->setFieldHeight(49);
                   f->setRadius(11);
                   f->setTextSize(15);
                   // The fill is translucent, so the pixel expected below is surface at 82% over
                   // the page background. This row sets no padding and its text starts at 16,
                   // against 14 in the row after it, which sets its own.
                   f->setFill(&AppPalette::surface, 0.82);
                   f->setFocusBorder(QColor::fromRgba(0xFF3B82F6), 1.4);
                   f->setShowsOverlays(false);
                   return f;
               })
            << 49 << 16
            << Colour([](const AppPalette& p) { return over(p.background, p.surface, 0.82); })
            << Colour([](const AppPalette& p) { return p.border; })
            << Colour([](const AppPalette&) { return QColor::fromRgba(0xFF3B82F6); }) << primary;
        QTest::newRow("profile rounded field")
            << Build([](QWidget* parent) {
                   auto* f = new KitTextField(QStringLiteral("填写昵称"), false, parent);
                   f->setFieldHeight(40);
                   f->setRadius(20);
                   f->setPadding(14);
                   // A null resting border means no ring until the field has the focus. That is
                   // why the resting edge of this row is expected in the colour of the fill,
                   // surfaceMuted.
                   f->setBorder(nullptr, &AppPalette::borderStrong);
                   f->setTextRole(&AppPalette::textSecondary);
                   return f;
               })
            << 40 << 14 << Colour([](const AppPalette& p) { return p.surfaceMuted; })
            << Colour([](const AppPalette& p) { return p.surfaceMuted; })
            << Colour([](const AppPalette& p) { return p.borderStrong; })
            << Colour([](const AppPalette& p) { return p.textSecondary; });
    }
    // Both themes run inside one row, each with a new window, so no state carries over from the
    // light round to the dark one.
    void fieldSetups() {
        using Build = std::function<KitTextField*(QWidget*)>;
        using Colour = std::function<QColor(const AppPalette&)>;
        QFETCH(Build, build);
        QFETCH(int, height);
        QFETCH(int, textStart);
        QFETCH(Colour, fill);
        QFETCH(Colour, edge);
        QFETCH(Colour, focusEdge);
        QFETCH(Colour, text);
        for (bool dark : {false, true}) {
            setDark(dark);
            const AppPalette& p = paletteOf(dark);
            Backdrop window(kRoom);
            KitTextField* field = build(&window);
            // The second field exists to hold the focus. Without it the field under test could be
            // the one focused when the window becomes active, and its resting edge could not be
            // read.
            auto* other = new KitTextField(QString(), false, &window);
            window.layout()->addWidget(field);
            window.layout()->addWidget(other);
            QVERIFY(showActive(window));
            other->setFocus();
            QCOMPARE(field->height(), height);
            QCOMPARE(field->sizeHint().height(), height);
            QCOMPARE(field->palette().color(QPalette::Text), text(p));
            field->setText(QStringLiteral("测试文字"));
            // With the caret at the start the view is not scrolled, so the first glyph stands
            // where the padding puts it.
            field->setCursorPosition(0);
            const QImage rest = window.grab().toImage();
            const QPoint origin = field->mapTo(&window, QPoint(0, 0));
            const auto at = [&](const QImage& image, QPoint pos) {
                return image.pixelColor(origin + pos);
            };
            // Eight pixels from the right end at half height lies inside the fill, well clear of
            // the four glyphs at the left. The next check reads the middle of the top row, where a
            // ring would show.
            QVERIFY2(near(at(rest, {field->width() - 8, height / 2}), fill(p)),
                     qPrintable(describe(at(rest, {field->width() - 8, height / 2}))));
            QVERIFY2(near(at(rest, {field->width() / 2, 0}), edge(p)),
                     qPrintable(describe(at(rest, {field->width() / 2, 0}))));
            const QImage fieldImage = shown(window, field);
            // The scan covers 12 rows around the middle, rows 12 to 23 for a height of 36, so the
            // rounded corners stay out of it. Starting at column 1 skips the field's own border at
            // column 0, which would otherwise count as ink.
            const int ink =
                firstInk(fieldImage, fill(p), height / 2 - 6, height / 2 + 6, /*from=*/1);
            // Glyphs keep a pixel or two of side bearing.
            QVERIFY2(ink >= textStart && ink <= textStart + 3, qPrintable(QString::number(ink)));
            field->setFocus(Qt::TabFocusReason);
            const QColor focused = window.grab().toImage().pixelColor(
                field->mapTo(&window, QPoint(field->width() / 2, 0)));
            QVERIFY2(near(focused, focusEdge(p)), qPrintable(describe(focused)));
        }
    }

    // Hidden text shows the chosen bullet and leaves neither through the clipboard nor through
    // an input method's memory or a context menu.
    void hiddenTextStaysInTheField_data() {
        QTest::addColumn<int>("character");  // 0: the kit's own
        QTest::newRow("the kit's bullet") << 0;
        QTest::newRow("a small bullet") << 0x2022;
    }
    void hiddenTextStaysInTheField() {
        QFETCH(int, character);
        Backdrop window(kRoom);
        auto* field = new KitTextField(QStringLiteral("填写新密码"), true, &window);
        // Zero stands for leaving the field alone, so that row proves the default bullet. The
        // style hint below is asked for with the field as its widget, which is how a line edit
        // finds its mask character.
        if (character) field->setHiddenCharacter(char16_t(character));
        window.layout()->addWidget(field);
        QVERIFY(showActive(window));
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        QCOMPARE(field->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, field),
                 character ? character : int(KitStyle::passwordCharacter));
        // With several flags given, testFlags is true only if all of them are set, so this one
        // line requires the three hints together.
        QVERIFY(field->inputMethodHints().testFlags(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                                    Qt::ImhHiddenText));
        QCOMPARE(field->contextMenuPolicy(), Qt::NoContextMenu);
        QVERIFY(!field->dragEnabled());
        // A known text goes in first, so a copy or a cut that got through would replace it. Ctrl+X
        // must also leave the field's text alone, which the comparison after it proves.
        QApplication::clipboard()->setText(QStringLiteral("sentinel"));
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("secret-0"));
        field->selectAll();
        QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("sentinel"));
        QCOMPARE(field->text(), QStringLiteral("secret-0"));
        // A shown field still copies.
        auto* plain = new KitTextField(QString(), false, &window);
        // The counter-check: the same keys do reach the clipboard from a plain field, so the
        // unchanged sentinel above is not just a clipboard or a shortcut that fails to work.
        window.layout()->addWidget(plain);
        plain->setText(QStringLiteral("open"));
        plain->setFocus();
        plain->selectAll();
        QTest::keyClick(plain, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("open"));
    }

    // An activatable field is pressed like a button and never edited; a plain field types the
    // same input.
    void activatableField_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("activates");  // on an activatable field
        QTest::newRow("left click") << "click" << true;
        QTest::newRow("release outside") << "release outside" << false;
        QTest::newRow("space") << "space" << true;
        QTest::newRow("return") << "return" << true;
        QTest::newRow("enter") << "enter" << true;
        QTest::newRow("shift return") << "shift return" << false;
        QTest::newRow("auto-repeated space") << "repeat" << false;
        QTest::newRow("a letter") << "letter" << false;
    }
    // The same input is sent four times: to the plain field, to the activatable one, to the
    // disabled one, and after the switch back. The second spy is never reset, so its count may
    // rise in the second round and must then stay put.
    void activatableField() {
        QFETCH(QString, input);
        QFETCH(bool, activates);
        Backdrop window(kRoom);
        auto* field = new KitTextField(QStringLiteral("选择日期"), false, &window);
        field->setText(QStringLiteral("2024-01-02"));
        window.layout()->addWidget(field);
        QVERIFY(showActive(window));
        const auto send = [&input](KitTextField* f) {
            const QPoint inside = f->rect().center();
            if (input == u"click") QTest::mouseClick(f, Qt::LeftButton, {}, inside);
            if (input == u"release outside") {
                QTest::mousePress(f, Qt::LeftButton, {}, inside);
                // The release lands outside the field after a press inside it, the usual way to
                // back out of pressing a button.
                QTest::mouseRelease(f, Qt::LeftButton, {}, QPoint(-5, -5));
            }
            if (input == u"space") QTest::keyClick(f, Qt::Key_Space);
            if (input == u"return") QTest::keyClick(f, Qt::Key_Return);
            if (input == u"enter") QTest::keyClick(f, Qt::Key_Enter, Qt::KeypadModifier);
            if (input == u"shift return") QTest::keyClick(f, Qt::Key_Return, Qt::ShiftModifier);
            if (input == u"repeat") {
                // The event is built by hand because keyClick sends a fresh press. The last
                // argument marks it as an auto-repeat, as when Space is held down.
                QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier,
                                 QStringLiteral(" "), true);
                QCoreApplication::sendEvent(f, &repeat);
            }
            if (input == u"letter") QTest::keyClick(f, Qt::Key_A);
        };

        QSignalSpy plainSpy(field, &KitTextField::activated);
        // The caret goes to the end so that a typed character would visibly extend the date.
        field->setCursorPosition(int(field->text().size()));
        send(field);
        QCOMPARE(plainSpy.size(), 0);

        // The plain round may have edited the text; the Space row, for one, leaves a blank after
        // the date. It is put back so that the later comparison shows whether the activatable
        // field was edited.
        field->setText(QStringLiteral("2024-01-02"));
        field->setActivatable(true);
        QVERIFY(field->isReadOnly());
        QCOMPARE(field->cursor().shape(), Qt::PointingHandCursor);
        field->setCursorPosition(int(field->text().size()));
        QSignalSpy spy(field, &KitTextField::activated);
        send(field);
        QCOMPARE(spy.size(), activates ? 1 : 0);
        QCOMPARE(field->text(), QStringLiteral("2024-01-02"));

        // Disabled, nothing reaches it.
        field->setEnabled(false);
        send(field);
        QCOMPARE(spy.size(), activates ? 1 : 0);

        field->setEnabled(true);
        // Switching back must restore editing, and the input that follows must add no activation.
        // The text is not compared here, since the field may now take the typed key.
        field->setActivatable(false);
        QVERIFY(!field->isReadOnly());
        send(field);
        QCOMPARE(spy.size(), activates ? 1 : 0);
    }

    // ---- the search field -------------------------------------------------------------------

    // Setting the text sends no edit; every change the user makes does.
    void searchFieldEdits_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("edited");
        QTest::newRow("set by code") << "set"
                                     << "季度" << false;
        QTest::newRow("cleared by code") << "clear"
                                         << "" << false;
        QTest::newRow("typed") << "type"
                               << "旧ab" << true;
        QTest::newRow("pasted over the text") << "paste"
                                              << "粘贴" << true;
        QTest::newRow("deleted with Backspace") << "backspace"
                                                << "" << true;
        QTest::newRow("undone") << "undo"
                                << "旧" << true;
    }
    void searchFieldEdits() {
        QFETCH(QString, action);
        QFETCH(QString, text);
        QFETCH(bool, edited);
        Backdrop window(kRoom);
        auto* field = new KitSearchField(QStringLiteral("搜索相关标题内容"), &window);
        window.layout()->addWidget(field);
        QVERIFY(showActive(window));
        field->setText(QStringLiteral("旧"));
        // The undo row needs something to undo. The x is typed before the spy exists, so it is not
        // counted, and a single undo then leads back to the text set above, because setText clears
        // a line edit's undo history.
        if (action == u"undo") QTest::keyClicks(field, QStringLiteral("x"));
        field->setFocus();
        QSignalSpy edits(field, &QLineEdit::textEdited);
        if (action == u"set") field->setText(QStringLiteral("季度"));
        if (action == u"clear") field->clear();
        if (action == u"type") QTest::keyClicks(field, QStringLiteral("ab"));
        if (action == u"paste") {
            // Selecting everything first makes the paste replace the old text, so the row expects
            // the pasted word alone.
            field->selectAll();
            QApplication::clipboard()->setText(QStringLiteral("粘贴"));
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        }
        if (action == u"backspace") {
            // The argument false moves the caret without selecting. One Backspace then removes the
            // single character and leaves the field empty.
            field->end(false);
            QTest::keyClick(field, Qt::Key_Backspace);
        }
        if (action == u"undo") QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(field->text(), text);
        QCOMPARE(!edits.isEmpty(), edited);
        // Typing sends one signal per key, so the last one counts: for the typed row it carries
        // both letters, while the first one carries only the a.
        if (edited) QCOMPARE(edits.last().at(0).toString(), text);
    }

    // The field is 42 high and fully rounded, filled with `surface`; the 18 px glyph sits 14 px
    // in, in `iconMuted` (faded when disabled), and the text starts 8 px after it. A screen may
    // take a tinted asset instead of the glyph.
    void searchFieldLook_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("asset");
        QTest::newRow("light, glyph") << false << false;
        QTest::newRow("dark, glyph") << true << false;
        QTest::newRow("light, asset") << false << true;
        QTest::newRow("dark, asset") << true << true;
    }
    void searchFieldLook() {
        QFETCH(bool, dark);
        QFETCH(bool, asset);
        setDark(dark);
        const AppPalette& p = paletteOf(dark);
        Backdrop window(kRoom);
        auto* field = new KitSearchField(QStringLiteral("搜索相关标题内容"), &window);
        QColor icon = p.iconMuted;
        if (asset) {
            field->setIconAsset(QStringLiteral("assets/images/original/search.png"));
            field->setIconSize(20);
            field->setIconInset(12);
            field->setIconRole(&AppPalette::textMuted);
            icon = p.textMuted;
        }
        window.layout()->addWidget(field);
        QVERIFY(showActive(window));
        field->clearFocus();
        QCOMPARE(field->height(), 42);
        QCOMPARE(field->radius(), 22.0);
        QCOMPARE(field->placeholderText(), QStringLiteral("搜索相关标题内容"));
        QCOMPARE(field->accessibleName(), QStringLiteral("搜索相关标题内容"));
        const int size = asset ? 20 : 18;
        const int inset = asset ? 12 : 14;
        // The icon is centred in the height of 42: the 18 px glyph starts at y 12, the 20 px asset
        // at y 11. Both variants end up with the same left padding, 14 + 18 + 8 = 40 and 12 + 20 +
        // 8 = 40.
        QCOMPARE(field->iconRect(), QRectF(inset, (42 - size) / 2.0, size, size));
        QCOMPARE(field->leftPadding(), inset + size + 8);

        QImage image = shown(window, field);
        // Fully rounded: the corner shows the page, the middle of the end the fill.
        QVERIFY(near(image.pixelColor(1, 1), p.background, 3));
        QVERIFY(near(image.pixelColor(field->width() - 30, 21), p.surface));
        const QRect box = field->iconRect().toRect();
        // The strokes of an icon are thin and antialiased, so the pixel farthest from the fill
        // stands for its colour, with a wider tolerance of 12.
        QVERIFY2(near(strongest(image, box, p.surface), icon, 12),
                 qPrintable(describe(strongest(image, box, p.surface))));
        // Nothing of the icon before its box.
        const int iconInk = firstInk(image, p.surface, 8, 34, 4);
        QVERIFY2(iconInk >= box.left() && iconInk <= box.right(),
                 qPrintable(QString::number(iconInk)));

        // The text starts 8 px after the icon.
        field->setText(QStringLiteral("测试"));
        image = shown(window, field);
        // The search begins just past the icon's box, at column 32 in both variants, or the icon
        // itself would be found. The text then has to start between 40 and 43.
        const int ink = firstInk(image, p.surface, 12, 30, box.right() + 1);
        QVERIFY2(ink >= inset + size + 8 && ink <= inset + size + 8 + 3,
                 qPrintable(QString::number(ink)));

        field->setEnabled(false);
        image = shown(window, field);
        // When the field is disabled its fill fades first, and the expected icon colour is blended
        // over that faded fill rather than over the resting one.
        const QColor fill = over(p.background, p.surface, 0.38);
        QVERIFY2(near(strongest(image, box, fill), over(fill, icon, 0.38), 12),
                 qPrintable(describe(strongest(image, box, fill))));
    }

    // ---- the text area's limit --------------------------------------------------------------

    void textAreaLimit_data() {
        // All rows run against a limit of 5 characters. The paste into the middle of abcd has room
        // for one character, so X stays, YZ goes, and cd after the caret survives.
        QTest::addColumn<QString>("initial");
        QTest::addColumn<int>("cursor");  // -1: at the end
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("typing below the limit") << "abc" << -1 << "type"
                                                << "de"
                                                << "abcde";
        QTest::newRow("typing at the limit is refused") << "abcde" << -1 << "type"
                                                        << "f"
                                                        << "abcde";
        QTest::newRow("a paste keeps what fits and the text after it") << "abcd" << 2 << "paste"
                                                                       << "XYZ"
                                                                       << "abXcd";
        QTest::newRow("a paste at the limit adds nothing") << "abcde" << 0 << "paste"
                                                           << "XY"
                                                           << "abcde";
        QTest::newRow("a set text is cut") << "" << -1 << "set"
                                           << "abcdefgh"
                                           << "abcde";
        // The limit counts characters, not UTF-16 units: four letters and one emoji are five
        // characters but six units. The second emoji is dropped whole.
        QTest::newRow("a surrogate pair is never split")
            << "abcd" << -1 << "paste" << QStringLiteral("😀😀") << QStringLiteral("abcd😀");
        QTest::newRow("a line break counts") << "abc" << -1 << "paste"
                                             << "\nxyz"
                                             << "abc\nx";
    }
    void textAreaLimit() {
        QFETCH(QString, initial);
        QFETCH(int, cursor);
        QFETCH(QString, action);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        Backdrop window(kRoom);
        auto* area = new KitTextArea(4, &window);
        area->setMaxCharacters(5);
        area->setPlainText(initial);
        window.layout()->addWidget(area);
        QVERIFY(showActive(window));
        area->setFocus();
        QTextCursor c = area->textCursor();
        // The position is counted in UTF-16 units, which equals the number of characters for the
        // plain letters used as initial texts.
        c.setPosition(cursor < 0 ? int(initial.size()) : cursor);
        area->setTextCursor(c);
        // The spy is created after the initial text is in place, so it sees nothing but changes
        // caused by the action.
        QSignalSpy changes(area, &QPlainTextEdit::textChanged);
        if (action == u"type") QTest::keyClicks(area, input);
        if (action == u"paste") {
            QApplication::clipboard()->setText(input);
            QTest::keyClick(area, Qt::Key_V, Qt::ControlModifier);
        }
        if (action == u"set") area->setPlainText(input);
        QCOMPARE(area->toPlainText(), expected);
        // This holds for the rows whose text ends as it began too. A refused key or paste still
        // has to send textChanged, so a listener must not take the signal as proof of a different
        // text.
        QVERIFY(!changes.isEmpty());
        // Undo takes back the edit and its cut together.
        if (action == u"paste") {
            // One undo must reach the initial text. Were the cut a step of its own, the paste of
            // XYZ into abcd would come back here as abXYZcd.
            QTest::keyClick(area, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(area->toPlainText(), initial);
        }
    }

    // The bare form shows what lies under it, at rest and with the focus, and grows by whole
    // lines with no padding; the framed form around the same text is filled and padded.
    void textAreaBare_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::newRow("empty") << QString() << 1;
        QTest::newRow("one line") << QStringLiteral("一只猫") << 1;
        QTest::newRow("two lines") << QStringLiteral("一\n二") << 2;
        QTest::newRow("past the limit scrolls") << QStringLiteral("一\n二\n三") << 2;
    }
    void textAreaBare() {
        QFETCH(QString, text);
        QFETCH(int, lines);
        // A ground no fill of the theme matches.
        struct Vivid : QWidget {
            void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::red); }
        };
        Backdrop window(kRoom);
        // The ground has no parent yet. Adding it to the window's layout below makes the window
        // its owner, and the column layout does the same for the two areas with the ground.
        auto* ground = new Vivid;
        auto* column = new QVBoxLayout(ground);
        column->setContentsMargins(10, 10, 10, 10);
        auto* bare = new KitTextArea(2);
        bare->setBare(true);
        bare->setPlaceholderText(QStringLiteral("输入你想要的效果"));
        bare->setPlainText(text);
        auto* framed = new KitTextArea(2);
        framed->setPlainText(text);
        column->addWidget(bare);
        column->addWidget(framed);
        window.layout()->addWidget(ground);
        QVERIFY(showActive(window));
        QVERIFY(bare->isBare());
        const int line = bare->fontMetrics().lineSpacing();
        // The height follows the number of lines up to the 2 given to the constructor, so three
        // lines still measure two. The check retries because the layout may need a turn of the
        // event loop to apply the new height.
        QTRY_COMPARE(bare->height(), lines * line);
        QVERIFY(framed->height() > bare->height());
        // The caret stands at the start of the text after setPlainText, so a top of 0 shows that
        // no margin lies above the first line.
        QCOMPARE(bare->cursorRect(bare->textCursor()).top(), 0);
        for (bool focused : {false, true}) {
            if (focused) {
                bare->setFocus();
                QTRY_VERIFY(bare->hasFocus());
            }
            // This local image hides the helper function of the same name for the rest of the loop
            // body.
            const QImage shown = window.grab().toImage();
            const auto seen = [&](QWidget* w, QPoint at) {
                return shown.pixelColor(w->mapTo(&window, at));
            };
            // Where a frame's edges and fill would be, clear of the text and a scroll bar.
            for (const QPoint at : {QPoint(bare->width() / 2, 0), QPoint(bare->width() - 20, 0),
                                    QPoint(bare->width() - 20, bare->height() - 1)}) {
                QVERIFY2(near(seen(bare, at), Qt::red), qPrintable(describe(seen(bare, at))));
            }
            // The framed area is the opposite case: its edge and its padding must cover the red.
            // This shows that the red seen through the bare area is due to the bare setting.
            for (const QPoint at :
                 {QPoint(framed->width() / 2, 0), QPoint(framed->width() - 20, 6)}) {
                QVERIFY(!near(seen(framed, at), Qt::red));
            }
        }
    }

    // ---- the text-input dialog -------------------------------------------------------------

    // Each row: the setup, the steps, and what the dialog answers ("none", "=" + the text, or
    // "open" when it is still open after the steps).
    void dialogAnswers_data() {
        // A step is a word, for some followed by a colon and its argument, and playDialogSteps
        // carries the steps out in order. The targets after click and focus are the object names
        // that the test hands to the dialog: ok, no and x.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("expected");
        const QString a40(40, u'a');
        QTest::newRow("plain: Enter confirms") << "plain"
                                               << "旧" << QStringList{"type:x", "enter"} << "=旧x";
        QTest::newRow("plain: confirm keeps the text")
            << "plain"
            << "旧标题" << QStringList{"click:ok"} << "=旧标题";
        // The blanks include a full-width ideographic space at the end, so trimming has to cover
        // Unicode spaces and not just ASCII ones.
        QTest::newRow("plain: trimmed")
            << "plain"
            << "" << QStringList{"insert:  新名称 　", "enter"} << "=新名称";
        QTest::newRow("plain: blanks do nothing")
            << "plain"
            << "" << QStringList{"insert:   ", "click:ok", "enter"} << "open";
        QTest::newRow("plain: empty does nothing") << "plain"
                                                   << "" << QStringList{"enter"} << "open";
        QTest::newRow("plain: cancel") << "plain"
                                       << "旧" << QStringList{"type:x", "click:no"} << "none";
        QTest::newRow("plain: Escape") << "plain"
                                       << "旧" << QStringList{"escape"} << "none";
        QTest::newRow("plain: barrier") << "plain"
                                        << "旧" << QStringList{"tap-outside"} << "none";
        QTest::newRow("plain: Enter on cancel cancels")
            << "plain"
            << "旧" << QStringList{"focus:no", "enter"} << "none";
        QTest::newRow("plain: typing past the limit")
            << "plain" << a40 << QStringList{"type:bc", "enter"} << '=' + a40;
        // Two places are left after 38 letters, so bc is kept from the paste and d is cut.
        QTest::newRow("plain: a paste past the limit is cut")
            << "plain" << QString(38, u'a') << QStringList{"paste:bcd", "enter"}
            << '=' + QString(38, u'a') + "bc";
        QTest::newRow("framed: Enter confirms")
            << "framed"
            << "" << QStringList{"type:Docs", "enter"} << "=Docs";
        QTest::newRow("framed: close button") << "framed"
                                              << "x" << QStringList{"click:x"} << "none";
        QTest::newRow("framed: blanks do nothing")
            << "framed"
            << "" << QStringList{"insert:    ", "click:ok"} << "open";
        QTest::newRow("form line: blanks come back as typed")
            << "form-line"
            << "" << QStringList{"insert:  ", "click:ok"} << "=  ";
        QTest::newRow("form line: Enter confirms")
            << "form-line"
            << "ab" << QStringList{"type:c", "enter"} << "=abc";
        QTest::newRow("form area: Enter starts a line")
            << "form-area"
            << "ab" << QStringList{"enter", "type:c", "click:ok"} << "=ab\nc";
        QTest::newRow("form area: save keeps the text as typed")
            << "form-area"
            << " 旧事实 " << QStringList{"click:ok"} << "= 旧事实 ";
        // An empty answer is written as a lone equals sign and a cancelled dialog as none, so the
        // two cannot be confused.
        QTest::newRow("form area: empty comes back")
            << "form-area"
            << "x" << QStringList{"backspace", "click:ok"} << "=";
        QTest::newRow("form area: cancel") << "form-area"
                                           << "x" << QStringList{"type:y", "click:no"} << "none";
        QTest::newRow("form area: Escape") << "form-area"
                                           << "x" << QStringList{"escape"} << "none";
        QTest::newRow("form area: barrier") << "form-area"
                                            << "x" << QStringList{"tap-outside"} << "none";
        // A first text past the limit of 10, kept whole.
        const QString longText = QStringLiteral("abcdefghijklmn");
        QTest::newRow("kept long area: unedited comes back whole")
            << "form-area-long" << longText << QStringList{"click:ok"} << '=' + longText;
        // The text has 14 characters against a limit of 10. Unedited it may be confirmed, but one
        // more character makes it an edited text past the limit, and the click leaves the dialog
        // open.
        QTest::newRow("kept long area: an edit past the limit is refused")
            << "form-area-long" << longText << QStringList{"type:x", "click:ok"} << "open";
        QTest::newRow("kept long area: back at its first text it comes back")
            << "form-area-long" << longText << QStringList{"type:x", "backspace", "click:ok"}
            << '=' + longText;
        // Four deletions bring 14 characters down to 10. From then on the limit applies, so
        // neither the typed xy nor the pasted zz gets in.
        QTest::newRow("kept long area: within the limit the limit holds")
            << "form-area-long" << longText
            << QStringList{"backspace", "backspace", "backspace", "backspace",
                           "type:xy",   "paste:zz",  "click:ok"}
            << "=abcdefghij";
        QTest::newRow("kept long line: Enter answers it unedited")
            << "form-line-long" << longText << QStringList{"enter"} << '=' + longText;
        QTest::newRow("kept long line: an edit past the limit is refused")
            << "form-line-long" << longText << QStringList{"backspace", "enter"} << "open";
        // Five deletions leave 9 characters, so x takes the last place and y is refused.
        QTest::newRow("kept long line: within the limit the limit holds")
            << "form-line-long" << longText
            << QStringList{"backspace", "backspace", "backspace", "backspace",
                           "backspace", "type:xy",   "enter"}
            << "=abcdefghix";
    }
    void dialogAnswers() {
        QFETCH(QString, kind);
        QFETCH(QString, initial);
        QFETCH(QStringList, steps);
        QFETCH(QString, expected);
        m_motion.disabled = true;
        QWidget window;
        window.resize(900, 700);
        QVERIFY(showActive(window));

        // The kind is a small code: the first word selects the look, form-area asks for five lines
        // and form-line for one, and the suffix -long keeps a first text beyond the limit.
        KitTextInputSetup setup = kind == u"plain" ? plainSetup()
                                  : kind == u"framed"
                                      ? framedSetup()
                                      : formSetup(kind.startsWith(u"form-area") ? 5 : 1);
        setup.keepsLongerText = kind.endsWith(u"-long");
        setup.text = initial;
        // The names are given by position: dialog, title, field, then the counter, and last the
        // close, cancel and confirm buttons. The lookups below and the click steps find the
        // widgets by these names.
        setup.keys = {QStringLiteral("d"), QStringLiteral("t"), QStringLiteral("f"),
                      QStringLiteral("c"), QStringLiteral("x"), QStringLiteral("no"),
                      QStringLiteral("ok")};
        // The dialog is looked up right after this call, with no event loop in between, so it has
        // to exist as soon as the call returns. The task is kept because it delivers the answer at
        // the end.
        auto task = showKitTextInputDialog(&window, setup);
        auto* dialog = window.findChild<KitTextInputDialog*>(QStringLiteral("d"));
        QVERIFY(dialog);
        QWidget* field = window.findChild<QWidget*>(QStringLiteral("f"));
        QVERIFY(field);
        QCOMPARE(QApplication::focusWidget(), field);
        // No rule disables the confirm button: a text it refuses leaves it pressable (a click
        // step fails on a disabled button).
        playDialogSteps(window, field, steps);
        // A failed check inside the helper returns from the helper alone. Without this test the
        // function would go on with a dialog in an unknown state.
        if (QTest::currentTestFailed()) return;
        // A refused text leaves the task unfinished, and waiting for it would not end. The row
        // therefore checks that the dialog is still up without an answer, closes it with Escape,
        // and from there expects what a cancelled dialog gives.
        if (expected == u"open") {
            QVERIFY(dialog->isVisible());
            QVERIFY(!dialog->answer());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            expected = QStringLiteral("none");
        }
        const std::optional<QString> answer = test::awaitTask(std::move(task));
        QCOMPARE(answer ? u'=' + *answer : QStringLiteral("none"), expected);
    }

    // The counter reads "n/limit" in user-perceived characters, in step with the limit.
    void dialogCounter_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("counter");
        // Each case runs for the line field and for the text area, which have to count and cut
        // alike.
        for (int lines : {1, 5}) {
            const QByteArray form = lines == 1 ? "line" : "area";
            QTest::addRow("%s: empty", form.constData()) << lines << ""
                                                         << ""
                                                         << ""
                                                         << "0/10";
            QTest::addRow("%s: typed", form.constData()) << lines << "ab"
                                                         << "cd"
                                                         << "abcd"
                                                         << "4/10";
            QTest::addRow("%s: typing stops at the limit", form.constData()) << lines << "abcdefghi"
                                                                             << "jkl"
                                                                             << "abcdefghij"
                                                                             << "10/10";
            QTest::addRow("%s: a long first text is cut", form.constData())
                << lines << "abcdefghijklmn"
                << ""
                << "abcdefghij"
                << "10/10";
            // The second emoji is a thumb plus a skin tone, two code points shown as one
            // character. The whole text is six UTF-16 units long and yet counts as 2.
            QTest::addRow("%s: an emoji is one character", form.constData())
                << lines << QStringLiteral("😀👍🏽") << "" << QStringLiteral("😀👍🏽")
                << "2/10";
        }
    }
    void dialogCounter() {
        QFETCH(int, lines);
        QFETCH(QString, initial);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(QString, counter);
        Backdrop window(kRoom);
        KitTextInputSetup setup = formSetup(lines);
        setup.text = initial;
        KitTextInputDialog* dialog = dialogIn(window, setup);
        QVERIFY(showActive(window));
        // field() gives the input widget of either form, so the test need not know whether it is
        // typing into a line or an area.
        dialog->field()->setFocus();
        QTest::keyClicks(dialog->field(), typed);
        QCOMPARE(dialog->text(), text);
        QVERIFY(dialog->counter());
        QCOMPARE(dialog->counter()->text(), counter);
    }

    // A longer first text that the setup keeps: whole, its count in red until an edit brings it
    // within the limit; only then is the count muted again and the limit held.
    void dialogKeepsALongerFirstText_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("keeps");
        QTest::newRow("line, kept") << 1 << true;
        QTest::newRow("area, kept") << 5 << true;
        QTest::newRow("area, cut") << 5 << false;
    }
    void dialogKeepsALongerFirstText() {
        QFETCH(int, lines);
        QFETCH(bool, keeps);
        Backdrop window(kRoom);
        KitTextInputSetup setup = formSetup(lines);
        // Twelve letters and one emoji make 13 characters, 3 over the limit of 10.
        setup.text = QStringLiteral("abcdefghijkl😀");
        setup.keepsLongerText = keeps;
        KitTextInputDialog* dialog = dialogIn(window, setup);
        QVERIFY(showActive(window));
        const QColor red = KitButton::destructiveColor();
        const QColor muted = AppPalette::light().textMuted;
        // Without the setting the first text is cut at construction, so the counter starts at its
        // limit and stays muted.
        if (!keeps) {
            QCOMPARE(dialog->text(), QStringLiteral("abcdefghij"));
            QCOMPARE(dialog->counter()->text(), QStringLiteral("10/10"));
            QCOMPARE(dialog->counter()->color(), muted);
            return;
        }
        QCOMPARE(dialog->text(), setup.text);
        QCOMPARE(dialog->counter()->text(), QStringLiteral("13/10"));
        QCOMPARE(dialog->counter()->color(), red);
        dialog->field()->setFocus();
        // Still past the limit: typing is not cut.
        QTest::keyClicks(dialog->field(), QStringLiteral("m"));
        QCOMPARE(dialog->counter()->text(), QStringLiteral("14/10"));
        QCOMPARE(dialog->counter()->color(), red);
        // The emoji goes with one key.
        for (int i = 0; i < 4; ++i) QTest::keyClick(dialog->field(), Qt::Key_Backspace);
        QCOMPARE(dialog->text(), QStringLiteral("abcdefghij"));
        QCOMPARE(dialog->counter()->text(), QStringLiteral("10/10"));
        QCOMPARE(dialog->counter()->color(), muted);
        // The limit has taken hold now, so three more letters change nothing, although the same
        // field took a letter past the limit a moment ago.
        QTest::keyClicks(dialog->field(), QStringLiteral("nop"));
        QCOMPARE(dialog->text(), QStringLiteral("abcdefghij"));
        QCOMPARE(dialog->counter()->color(), muted);
    }

    // Each look keeps its card's size, its texts as plain text and its field's first state.
    void dialogLooks_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("plain") << "plain";
        QTest::newRow("framed") << "framed";
        QTest::newRow("form") << "form";
    }
    void dialogLooks() {
        QFETCH(QString, kind);
        m_motion.disabled = true;
        QWidget window;
        window.resize(900, 700);
        QVERIFY(showActive(window));
        KitTextInputSetup setup = kind == u"plain"    ? plainSetup()
                                  : kind == u"framed" ? framedSetup()
                                                      : formSetup(5);
        // The title looks like markup on purpose: if it were read as rich text the tags would
        // vanish and the words turn bold. It has to come back with its tags as literal text.
        setup.title = QStringLiteral("<b>粗体</b>");
        setup.text = QStringLiteral("季度总结😀");
        setup.keys.dialog = QStringLiteral("d");
        setup.keys.title = QStringLiteral("t");
        auto task = showKitTextInputDialog(&window, setup);
        auto* dialog = window.findChild<KitTextInputDialog*>(QStringLiteral("d"));
        QVERIFY(dialog);
        auto* title = window.findChild<KitText*>(QStringLiteral("t"));
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QCOMPARE(title->text(), setup.title);
        QCOMPARE(dialog->text(), setup.text);
        QCOMPARE(QApplication::focusWidget(), dialog->field());
        // lineField() is null when the dialog holds a text area, so this also selects the branch.
        // Either way the caret waits at the end with nothing selected, so typing extends the first
        // text instead of replacing it.
        if (QLineEdit* line = dialog->lineField()) {
            QVERIFY(!line->hasSelectedText());
            // The comparison is in UTF-16 units on both sides: four Chinese characters and an
            // emoji put the caret at 6.
            QCOMPARE(line->cursorPosition(), int(line->text().size()));
            QCOMPARE(line->placeholderText(), setup.hint);
        } else {
            QVERIFY(!dialog->area()->textCursor().hasSelection());
            QVERIFY(dialog->area()->textCursor().atEnd());
            QCOMPARE(dialog->area()->placeholderText(), setup.hint);
        }
        QCOMPARE(dialog->cancelButton()->text(), setup.cancelLabel);
        QCOMPARE(dialog->confirmButton()->text(), setup.confirmLabel);
        QCOMPARE(dialog->closeButton() != nullptr, kind == u"framed");
        QCOMPARE(dialog->counter() != nullptr, kind == u"form");
        if (kind == u"form") {
            // The card is 420 wide and grows with its text area.
            QCOMPARE(dialog->width(), 420);
            const int before = dialog->height();
            QTest::keyClick(dialog->area(), Qt::Key_Return);
            // The text starts as one line and the form's minLines is 2, so the first break may fit
            // in the space already there. The second makes three lines, and the card has to grow.
            QTest::keyClick(dialog->area(), Qt::Key_Return);
            QApplication::processEvents();
            QTRY_VERIFY(dialog->height() > before);
        } else {
            QCOMPARE(dialog->size(), setup.size);
        }
        // The card's ground: `surface`, or white glowing pale blue from the top right.
        const QImage card = shown(window, dialog);
        // Read near the left edge at half height, away from the texts and from the glow in the
        // opposite corner.
        const QColor low = card.pixelColor(4, card.height() / 2);
        QVERIFY2(near(low, kind == u"framed" ? QColor(Qt::white) : AppPalette::light().surface),
                 qPrintable(describe(low)));
        // The point is 24 px in from the right, so it misses the rounded corner of the card and
        // still lies within the glow.
        const QColor corner = card.pixelColor(card.width() - 24, 6);
        // The glow is tested by its tint rather than by an exact colour: blue must exceed red by
        // more than 20, which neither white nor a neutral grey can do.
        if (kind == u"framed")
            QVERIFY2(corner.blue() - corner.red() > 20, qPrintable(describe(corner)));
        else
            QVERIFY(near(corner, AppPalette::light().surface));
        // Escape lets the pending task finish while the window still exists. The empty result also
        // confirms that typing line breaks did not answer the dialog.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(test::awaitTask(std::move(task)), std::nullopt);
    }
};

// The macro supplies a main function that creates the QApplication and runs the slots. The moc
// output is included after it because the Q_OBJECT class is defined in this source file rather
// than in a header.
QTEST_MAIN(TestKitFields)
#include "tst_kitfields.moc"
