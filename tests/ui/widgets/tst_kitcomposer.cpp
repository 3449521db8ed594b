/*
 * Drives the message composer and its select through real widgets, key events and rendered pixels,
 * and checks what a user would see or trigger. The state tests build a Scene, change its text,
 * flags or voice state, and call sync(), which plays the owner and pushes the send and voice state
 * into the composer; assertions then read widgets, signals and colours back. The remaining tests
 * build their own composer, box or select and look at one concern: the Enter key, column height,
 * Tab order, card painting, menus or trigger layout. Theme state is shared by the whole process,
 * so it is put back to light after each test. Where geometry is checked, the composer's relayout()
 * has to run after a change and before the reading.
 */
#include "ui/assets/AppAssets.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitComposer.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitMenu.h"
#include "ui/kit/KitPressable.h"
#include "ui/kit/KitSelect.h"
#include "ui/kit/KitSpacedTextArea.h"
#include "ui/kit/KitSpinner.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/KitText.h"
#include "ui/kit/KitTextArea.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/SendFace.h"

#include "support/KeyboardWalk.h"
#include "support/ManualFrameClock.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace vorlane;
using namespace Qt::StringLiterals;

namespace {

// Situations that states() brings about, not modes the composer reports. Each one stands for a set
// of inputs: overLimit, for instance, pastes too much text and ends exactly at the limit, while
// busy and disabled come from the flags in Scene.
enum class State { idle, typing, overLimit, recording, transcribing, busy, disabled };

// Compares channel by channel, so with tolerance 2 the values 100 and 102 match and 100 and 103 do
// not. Alpha is left out: a transparent black equals an opaque black here, and a caller that cares
// about transparency must check alpha itself.
bool near(const QColor& a, const QColor& b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The alpha is part of the name, so a failure message tells an unpainted pixel, #00000000, from a
// black one, #ff000000.
QString describe(const QColor& c) { return c.name(QColor::HexArgb); }

// The colour of the most opaque pixel of a picture: the mark of a one-colour icon.
QColor markColour(const QImage& picture) {
    // The format without premultiplied alpha gives each pixel its own colour. In a premultiplied
    // picture a soft edge pixel is stored darkened by its alpha.
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    // This start value is also the answer for a picture in which nothing was painted. The busy
    // case in states() relies on that alpha of 0.
    QColor best(0, 0, 0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The comparison is strict, so among equally opaque pixels the first in reading order
            // wins. Half-covered edge pixels lose to the solid inside of the icon, where the
            // colour is not blended.
            if (c.alpha() > best.alpha()) best = c;
        }
    }
    return best;
}

// The face as drawn on a see-through ground, its children left out.
QImage faceImage(SendFace* face) {
    QImage image(face->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before drawing, or leftovers
    // could be taken for the mark.
    image.fill(Qt::transparent);
    // Empty render flags leave out both DrawChildren and DrawWindowBackground. A spinner that is
    // showing therefore adds no pixels, and the ground stays transparent for markColour().
    face->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// A pressable that draws nothing.
class Mark : public KitPressable {
protected:
    // The empty body leaves a control that can be focused and pressed but adds no content of its
    // own, which is enough for walking the Tab chain.
    void paintContent(QPainter&, const KitControlState&) override {}
};

// A composer set up as the studio pages set theirs: a bare text area with a counter of 10, a
// voice row of icon buttons and the send button.
struct Scene {
    // Builds the whole tree under `window`, so the plain pointers below are borrowed and stay
    // valid as long as the Scene lives. The lambda keeps `this`, so a Scene has to stay where it
    // was made.
    Scene() {
        window.resize(560, 260);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(20, 20, 20, 20);
        auto* area = new KitTextArea(3);
        area->setBare(true);
        area->setObjectName(QStringLiteral("kit-composer-text"));
        KitComposer::Setup setup;
        setup.box.fill = KitComposerBoxLook::Fill::glass;
        setup.box.borderFollowsFocus = true;
        setup.minBoxHeight = 120;
        setup.maxBoxHeight = 200;
        composer = new KitComposer(setup, area, &window);
        composer->setObjectName(QStringLiteral("kit-composer"));
        text = area;
        start = new KitIconButton(QStringLiteral("assets/images/original/voice.png"), 20, 32);
        cancel = new KitIconButton(QStringLiteral("assets/images/original/close.png"), 18, 30);
        confirm = new KitIconButton(QStringLiteral("assets/images/original/ok.png"), 18, 30);
        duration = new KitText(QString(), 12);
        composer->addVoiceRow({start, duration, cancel, confirm}, {8, 8, 14});
        // With a limit of 10 the counter reads "0/10" on an empty text, and short test strings are
        // enough to reach the end.
        composer->setCounterLimit(10);
        composer->rightSlot()->addWidget(composer->counter());
        column->addWidget(composer);
        column->addStretch(1);
        // A change of text reaches sync() by itself. A change of `voice`, `running` or `refusing`
        // raises no signal, so a test has to call sync() after setting one.
        QObject::connect(composer, &KitComposer::textChanged, composer, [this] { sync(); });
        sync();
    }

    // The owner's rule: something typed and no run sends; a refusing owner lets nothing start.
    void sync() {
        // The text is trimmed, so blanks and line breaks alone count as nothing typed.
        const bool typed = !composer->text().trimmed().isEmpty();
        const bool acts = typed && !running && !refusing;
        // `running` is asked first and wins over the text: with four characters typed and a run
        // going on, the look is busy and the action is off. Recording does not enter the rule, so
        // a composer with text can still send while the voice row records.
        composer->setSendState(running ? SendFace::Look::busy
                               : acts  ? SendFace::Look::ready
                                       : SendFace::Look::disabled,
                               acts);
        // Works on a copy, so `voice` keeps what the test put there. `startAllowed` is derived
        // from `refusing` each time, and a value a test stores in `voice.startAllowed` would be
        // overwritten.
        KitComposerVoiceRow::State v = voice;
        v.startAllowed = !refusing;
        composer->voiceRow()->setState(v);
    }

    // Declared first and so destroyed last. Its destructor deletes the composer and the other
    // child widgets.
    QWidget window;
    KitComposer* composer;
    KitTextArea* text;
    KitIconButton* start;
    KitIconButton* cancel;
    KitIconButton* confirm;
    KitText* duration;
    KitComposerVoiceRow::State voice;
    bool running = false;
    bool refusing = false;
};

// Goes through the clipboard and the key shortcut, so the area's own handling of pasted text is
// exercised, which setPlainText() would bypass. The clipboard's former content is replaced.
void paste(QWidget* area, const QString& text) {
    QApplication::clipboard()->setText(text);
    QTest::keyClick(area, Qt::Key_V, Qt::ControlModifier);
}

}  // namespace

// Lets QFETCH and addColumn carry a State. The macro specialises a Qt template, so it has to stand
// at global scope, outside the unnamed namespace, and before the test class uses it.
Q_DECLARE_METATYPE(State)

class TestKitComposer : public QObject {
    Q_OBJECT

    test::ManualFrameClock m_clock;
    // setDark() sets `disabled` on this object and nothing here clears it, so it holds from the
    // first call onwards.
    test::FakeMotionPreference m_motion;

    void setDark(bool dark) {
        m_motion.disabled = true;
        AppThemeState::instance().setMode(dark ? AppThemeMode::dark : AppThemeMode::light);
    }

private Q_SLOTS:
    // Qt Test calls this after each data row, also after one that failed, so a dark row cannot
    // leave its theme to the next test. triggerLook() depends on it, since it compares lightness
    // on a light ground.
    void cleanup() { setDark(false); }

    // What the composer shows in each of its states, in both themes: the text and counter, the
    // voice row, the send face (its look, and whether it sends), the box's border.
    void states_data() {
        // The order of the columns has to match the order of the values streamed into each row
        // further down. A swap of two columns of the same type would compile and mix up the
        // expectations.
        QTest::addColumn<State>("state");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<bool>("recordingShown");
        QTest::addColumn<QString>("startTip");
        QTest::addColumn<bool>("startUsable");
        // The look is held as an int and turned back into one for the comparison in states().
        QTest::addColumn<int>("look");
        QTest::addColumn<bool>("sends");
        QTest::addColumn<bool>("focusBorder");
        // One entry describes a state for both themes, so no expectation in this table depends on
        // the theme. Colours that do depend on it are worked out in states() from the palette.
        struct Row {
            const char* name;
            State state;
            const char* counter;
            bool recording;
            const char* tip;
            bool startUsable;
            SendFace::Look look;
            bool sends;
            bool focus;
        };
        const Row rows[] = {
            {"idle", State::idle, "0/10", false, "语音输入", true, SendFace::Look::disabled, false,
             false},
            {"typing", State::typing, "4/10", false, "语音输入", true, SendFace::Look::ready, true,
             true},
            {"over the limit", State::overLimit, "10/10", false, "语音输入", true,
             SendFace::Look::ready, true, true},
            {"recording", State::recording, "4/10", true, "语音输入", true, SendFace::Look::ready,
             true, false},
            {"transcribing", State::transcribing, "4/10", false, "正在识别", false,
             SendFace::Look::ready, true, false},
            {"busy", State::busy, "4/10", false, "语音输入", true, SendFace::Look::busy, false,
             false},
            {"disabled", State::disabled, "4/10", false, "语音输入", false,
             SendFace::Look::disabled, false, false},
        };
        for (const Row& r : rows) {
            // Seven entries in two themes give 14 rows, named for example "typing dark".
            for (bool dark : {false, true}) {
                QTest::addRow("%s %s", r.name, dark ? "dark" : "light")
                    << r.state << dark << QString::fromLatin1(r.counter) << r.recording
                    << QString::fromUtf8(r.tip) << r.startUsable << int(r.look) << r.sends
                    << r.focus;
            }
        }
    }
    void states() {
        QFETCH(State, state);
        QFETCH(bool, dark);
        QFETCH(QString, counter);
        QFETCH(bool, recordingShown);
        QFETCH(QString, startTip);
        QFETCH(bool, startUsable);
        QFETCH(int, look);
        QFETCH(bool, sends);
        QFETCH(bool, focusBorder);
        setDark(dark);
        // The expected colours come from the same theme that setDark() has just chosen, so the two
        // must stay in step.
        const AppPalette& p = dark ? AppPalette::dark() : AppPalette::light();
        Scene s;
        s.window.show();
        s.window.activateWindow();
        // Focus is given out only in an active window, and both the border check and the typing
        // rows depend on focus.
        QVERIFY(QTest::qWaitForWindowActive(&s.window));
        // Activating a window may hand the focus to one of its children. Without this step the
        // rows that expect the plain border could start with the text focused.
        if (QWidget* focus = s.window.focusWidget()) focus->clearFocus();

        switch (state) {
            case State::idle:
                break;
            case State::typing:
                s.text->setFocus(Qt::TabFocusReason);
                s.text->insertPlainText(QStringLiteral("写一首"));
                // An emoji takes two UTF-16 units, so the text is now 5 units long in a QString,
                // yet the row expects "4/10": the counter goes by characters as the user sees them
                // here, not by QString::size().
                s.text->insertPlainText(QString::fromUtf8("\xF0\x9F\x8E\xB5"));  // one emoji
                break;
            case State::overLimit:
                s.text->setFocus(Qt::TabFocusReason);
                // Pastes 13 characters into a limit of 10. The first ten are kept and the last
                // three are cut off; the paste is not refused as a whole.
                paste(s.text, QStringLiteral("一二三四五六七八九十多出来"));
                // At the limit, typing is refused.
                s.text->insertPlainText(QStringLiteral("再"));
                QCOMPARE(s.composer->text(), QStringLiteral("一二三四五六七八九十"));
                break;
            case State::recording:
                s.text->setPlainText(QStringLiteral("写一首歌"));
                // The text was set one line earlier, and its signal has already run sync() with
                // the old voice state. The new values take effect at the sync() after the switch.
                s.voice.recording = true;
                s.voice.duration = QStringLiteral("00:05");
                break;
            case State::transcribing:
                s.text->setPlainText(QStringLiteral("写一首歌"));
                s.voice.transcribing = true;
                break;
            case State::busy:
                s.text->setPlainText(QStringLiteral("写一首歌"));
                s.running = true;
                break;
            case State::disabled:
                s.text->setPlainText(QStringLiteral("写一首歌"));
                s.refusing = true;
                break;
        }
        s.sync();
        // Lets posted events, such as layout requests, be delivered before visibility and geometry
        // are read.
        QCoreApplication::processEvents();

        QCOMPARE(s.composer->counter()->text(), counter);
        // The counter stays in the muted colour at "10/10" too; reaching the limit does not
        // recolour it.
        QVERIFY(near(s.composer->counter()->color(), p.textMuted));
        QCOMPARE(s.duration->isVisible(), recordingShown);
        QCOMPARE(s.cancel->isVisible(), recordingShown);
        QCOMPARE(s.confirm->isVisible(), recordingShown);
        // The start button and the recording controls replace each other. isVisible() is true only
        // inside a shown window, which is why the Scene is shown before the state is set.
        QCOMPARE(s.start->isVisible(), !recordingShown);
        if (recordingShown) {
            QCOMPARE(s.duration->text(), QStringLiteral("00:05"));
            QVERIFY(s.cancel->isEnabled() && s.confirm->isEnabled());
        } else {
            QCOMPARE(s.start->toolTip(), startTip);
            // The start button can be off for two reasons: transcribing, which also changes its
            // tip, and a refusing owner, which leaves the tip as it was.
            QCOMPARE(s.start->isEnabled(), startUsable);
        }

        SendFace* face = s.composer->sendFace();
        QCOMPARE(int(face->look()), look);
        QCOMPARE(s.composer->sendActs(), sends);
        QCOMPARE(face->spinner()->isVisible(), face->look() == SendFace::Look::busy);
        // Taken from the face alone, without the spinner that may lie on it, so the busy look has
        // to come out as fully transparent.
        const QColor mark = markColour(faceImage(face));
        switch (face->look()) {
            case SendFace::Look::ready:
                QVERIFY2(near(mark, p.accent), qPrintable(describe(mark)));
                break;
            case SendFace::Look::disabled:
                if (dark) {
                    // One disabled look on the dark theme: the mark in #464950.
                    QVERIFY2(near(mark, QColor(0x46, 0x49, 0x50)), qPrintable(describe(mark)));
                } else {
                    // The light theme uses the picture's own grey, so the expected colour is read
                    // from that asset with the same helper. Asking for the face's pixel ratio
                    // gives both pictures comparable scaling.
                    const QColor grey = markColour(
                        AppAssets::pixmap(QStringLiteral("assets/images/original/send_disable.png"),
                                          QSize(32, 32), face->devicePixelRatioF())
                            .toImage());
                    QVERIFY2(near(mark, grey), qPrintable(describe(mark)));
                }
                break;
            case SendFace::Look::busy:
                QCOMPARE(mark.alpha(), 0);  // the spinner alone
                break;
            case SendFace::Look::stop:
                QFAIL("no stop here");
        }
        QSignalSpy asked(s.composer, &KitComposer::sendRequested);
        // Clicks in all states, also where the send is off, so a look that seems disabled but
        // still sends would be caught.
        QTest::mouseClick(s.composer->sendButton(), Qt::LeftButton, {}, QPoint(16, 16));
        QCOMPARE(asked.size(), sends ? 1 : 0);

        // The box's border: `borderStrong` while the text has the focus, else `border`.
        const QImage shot = s.window.grab().toImage();
        // The box's rectangle is in composer coordinates, while the picture shows the window,
        // hence the mapping. The middle of the top edge is away from the rounded corners. The
        // typing rows also show that the click on send has left the focused border in place.
        const QRect box = s.composer->box()->geometry();
        const QPoint top = s.composer->mapTo(&s.window, QPoint(box.center().x(), box.top()));
        const QColor border = shot.pixelColor(top);
        QVERIFY2(near(border, focusBorder ? p.borderStrong : p.border),
                 qPrintable(describe(border)));
    }

    // Enter sends unless a blocking modifier is held; the others reach the text.
    void enterRule_data() {
        QTest::addColumn<bool>("spaced");
        QTest::addColumn<int>("blockers");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("autoRepeat");
        QTest::addColumn<bool>("sends");
        QTest::addColumn<QString>("textAfter");
        // Taken from a default Setup, so these rows test the blockers that a composer gets when
        // its owner sets none.
        const int standard = int(KitComposer::Setup().enterBlockers);
        const int shiftCtrlAltMeta =
            int(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        const int ret = Qt::Key_Return;
        const int enter = Qt::Key_Enter;
        // Both kinds of text area get the same four rows, because the rule has to hold for either
        // class.
        for (bool spaced : {false, true}) {
            const char* area = spaced ? "spaced" : "plain";
            QTest::addRow("%s: return", area)
                << spaced << standard << ret << int(Qt::NoModifier) << false << true << "问";
            QTest::addRow("%s: numpad enter", area)
                << spaced << standard << enter << int(Qt::KeypadModifier) << false << true << "问";
            // A held key counts like a first press: the auto-repeated event sends as well.
            QTest::addRow("%s: key repeat", area)
                << spaced << standard << ret << int(Qt::NoModifier) << true << true << "问";
            QTest::addRow("%s: shift return breaks the line", area)
                << spaced << standard << ret << int(Qt::ShiftModifier) << false << false << "问\n";
        }
        // Group switch is not in this mask, so the press sends although a modifier is held. A
        // modifier blocks by being listed, not by being present.
        QTest::newRow("only shift, control, alt and meta block: group switch sends")
            << false << shiftCtrlAltMeta << ret << int(Qt::GroupSwitchModifier) << false << true
            << "问";
        QTest::newRow("only shift, control, alt and meta block: shift breaks the line")
            << false << shiftCtrlAltMeta << ret << int(Qt::ShiftModifier) << false << false
            << "问\n";
    }
    void enterRule() {
        QFETCH(bool, spaced);
        QFETCH(int, blockers);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, autoRepeat);
        QFETCH(bool, sends);
        QFETCH(QString, textAfter);
        KitComposer::Setup setup;
        setup.enterBlockers = Qt::KeyboardModifiers(blockers);
        // The two branches have unrelated pointer types, so one is cast to the common base to give
        // the conditional expression a type.
        QAbstractScrollArea* area =
            spaced ? static_cast<QAbstractScrollArea*>(new KitSpacedTextArea(13, 1.65, 5))
                   : new KitTextArea(3);
        KitComposer composer(setup, area);
        composer.resize(400, 140);
        // The cursor has to stand behind the character, since the rows with a line break expect it
        // after the text, as "问\n", not before it.
        composer.setTextAtEnd(QStringLiteral("问"));
        QSignalSpy asked(&composer, &KitComposer::sendRequested);
        // Real Return and Enter presses carry "\r" as their text, and a text area may look at it
        // when it breaks a line, so the made-up event carries it too.
        QKeyEvent press(
            QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers),
            key == Qt::Key_Return || key == Qt::Key_Enter ? QStringLiteral("\r") : QString(),
            autoRepeat);
        // Delivered straight to the area, so the composer needs neither a shown window nor the
        // focus. The event is on the stack, which sendEvent() allows because it returns after
        // delivery.
        QCoreApplication::sendEvent(area, &press);
        QCOMPARE(asked.size(), sends ? 1 : 0);
        QCOMPARE(composer.text(), textAfter);
    }

    // The column: the box follows the text's lines between its bounds; the top slot takes its
    // height and gap only while shown.
    void columnFollowsTheText() {
        // With 13 px text at a line factor of 1.65 a line is 21.45 high, and the sum of the lines
        // is rounded up: 22 for one line, 65 for three (64.35). The expectations below rest on
        // this.
        KitComposer::Setup setup;
        setup.minBoxHeight = 104;
        setup.maxBoxHeight = 190;
        setup.box.margins = QMargins(20, 16, 20, 24);
        auto* area = new KitSpacedTextArea(13, 1.65, 5);
        KitComposer composer(setup, area);
        auto* top = new QWidget;
        top->setFixedHeight(58);
        top->hide();
        composer.setTopSlot(top);
        composer.resize(600, 200);
        composer.relayout();
        // One empty line would need 64 + 22 = 86, which is below the minimum, so the box stays at
        // 104.
        QCOMPARE(composer.boxHeight(), 104);
        // The margins lie outside the box. relayout() also sets the composer's own height: the 200
        // given to resize() becomes 144.
        QCOMPARE(composer.height(), 104 + 16 + 24);
        area->setPlainText(QStringLiteral("1\n2\n3"));
        composer.relayout();
        // 14 + 10 margins, 8 gap, 32 row and three lines of 21.45.
        QCOMPARE(composer.boxHeight(), 64 + 65);
        area->setPlainText(QStringLiteral("1"));
        top->show();
        composer.relayout();
        // The strip and its gap: 58 + 10.
        QCOMPARE(composer.boxHeight(), 64 + 22 + 68);
        // Left and top are margin plus inner padding, 34 and 30. The width is 600 less both
        // margins of 20 and both paddings of 14, so 532.
        QCOMPARE(top->geometry(), QRect(20 + 14, 16 + 14, 600 - 40 - 28, 58));
        QCOMPARE(area->y(), 16 + 14 + 68);
        area->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7"));
        composer.relayout();
        // Seven lines need 151, and with 64 and 68 that makes 283, so the maximum cuts in and the
        // text has to scroll inside its area.
        QCOMPARE(composer.boxHeight(), 190);
        const QRect toolbar = composer.toolbar()->geometry();
        // QRect::bottom() is the last row inside, top + height - 1, hence the extra 1. The toolbar
        // keeps its full height and its place at the foot of the box even when the text is too
        // long.
        QCOMPARE(toolbar.bottom(), 16 + 190 - 10 - 1);
        QCOMPARE(toolbar.height(), 32);
    }

    // A stop that takes no focus yet (a mark with nothing to remove, the send before anything
    // is typed) keeps the rest of the chain together: Tab from the control before the composer
    // walks the top slot, the text and the toolbar in reading order, in a window where the top
    // slot was made after the toolbar.
    void tabChainAroundStopsWithoutFocus() {
        QWidget window;
        window.resize(600, 300);
        auto* column = new QVBoxLayout(&window);
        auto* before = new QLineEdit(&window);
        before->setObjectName(QStringLiteral("before"));
        column->addWidget(before);
        auto* area = new KitTextArea(3);
        area->setBare(true);
        area->setObjectName(QStringLiteral("text"));
        KitComposer::Setup setup;
        setup.minBoxHeight = 160;
        auto* composer = new KitComposer(setup, area, &window);
        column->addWidget(composer);
        auto* tool = new KitIconButton(QStringLiteral("assets/images/original/voice.png"), 20, 32);
        tool->setObjectName(QStringLiteral("tool"));
        composer->leftSlot()->addWidget(tool);
        // An inactive send takes no Tab turn, so the walk is expected to go from the tool straight
        // to the field after the composer.
        composer->setSendState(SendFace::Look::disabled, false);
        auto* after = new QLineEdit(&window);
        after->setObjectName(QStringLiteral("after"));
        column->addWidget(after);
        // The top slot comes last, as the studios make theirs at their first state.
        auto* top = new QWidget;
        auto* row = new QHBoxLayout(top);
        auto* pick = new Mark;
        pick->setObjectName(QStringLiteral("pick"));
        pick->setFixedSize(40, 40);
        auto* remove = new Mark;
        remove->setObjectName(QStringLiteral("remove"));
        remove->setFixedSize(16, 16);
        // This leaves the mark in the row but without a focus policy, as the check after
        // relayout() confirms.
        remove->setPressable(false);
        row->addWidget(pick);
        row->addWidget(remove);
        top->setFixedHeight(48);
        composer->setTopSlot(top);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        composer->relayout();
        QCOMPARE(remove->focusPolicy(), Qt::NoFocus);
        before->setFocus(Qt::TabFocusReason);
        QStringList walked;
        for (int i = 0; i < 4; ++i) {
            // The key goes to whichever widget has the focus at that moment. Getting from the text
            // to the tool also shows that the text area passes Tab on instead of inserting it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(walked, (QStringList{u"pick"_s, u"text"_s, u"tool"_s, u"after"_s}));
        // Once it can act, the mark takes its place between the tile and the text.
        remove->setPressable(true);
        before->setFocus(Qt::TabFocusReason);
        walked.clear();
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(walked, (QStringList{u"pick"_s, u"remove"_s, u"text"_s}));
    }

    // The card fill paints the box as a plain KitCard paints itself; the surface fill differs
    // from it along the rounded edge.
    void boxCardFill() {
        // Renders onto white without the widget's window background, so the corners outside the
        // rounded shape stay white and the curve itself becomes part of the comparison.
        const auto shot = [](QWidget& w) {
            w.resize(200, 80);
            QImage image(w.size(), QImage::Format_ARGB32);
            image.fill(Qt::white);
            w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        KitCard card;
        card.setRadius(20);
        KitComposerBoxLook look;
        look.radius = 20;
        look.fill = KitComposerBoxLook::Fill::card;
        KitComposerBox box(look);
        look.fill = KitComposerBoxLook::Fill::surface;
        KitComposerBox surface(look);
        const QImage expected = shot(card);
        // QImage equality is exact, without a tolerance, so fill, border and smoothed corners must
        // match pixel for pixel. Size, ground and radius are therefore the same for both.
        QCOMPARE(shot(box), expected);
        QVERIFY(shot(surface) != expected);
    }

    // Tab in reading order: the top slot's controls by rows (they may wrap), each row left to
    // right, whatever order they were made in; then the text (the box between them takes no
    // focus and cuts nothing) and the toolbar, where a send without an action takes no turn.
    void tabOrder_data() {
        QTest::addColumn<bool>("sendActs");
        QTest::addColumn<QStringList>("expected");
        // Names in the order they are seen, by row and then by column. tabOrder() creates the
        // marks in a different order on purpose.
        const QStringList top{"first-1", "first-2", "second-1", "second-2"};
        QTest::newRow("send acts") << true << top + QStringList{"text", "tool", "send"};
        QTest::newRow("send rests") << false << top + QStringList{"text", "tool"};
    }
    void tabOrder() {
        QFETCH(bool, sendActs);
        QFETCH(QStringList, expected);
        QWidget window;
        window.resize(600, 300);
        auto* area = new KitTextArea(3);
        area->setBare(true);
        area->setObjectName(QStringLiteral("text"));
        auto* composer = new KitComposer(KitComposer::Setup(), area, &window);
        // The window has no layout here, so the composer is placed by hand; otherwise it would
        // keep a default size.
        composer->setGeometry(0, 0, 600, 260);
        auto* tool = new KitIconButton(QStringLiteral("assets/images/original/voice.png"), 20, 32);
        tool->setObjectName(QStringLiteral("tool"));
        composer->leftSlot()->addWidget(tool);
        composer->sendButton()->setObjectName(QStringLiteral("send"));
        composer->setSendState(sendActs ? SendFace::Look::ready : SendFace::Look::disabled,
                               sendActs);
        // Two rows of marks, the second's made first.
        auto* top = new QWidget;
        top->setFixedHeight(64);
        // Marks of 28 px at y 0 and y 36 fill the heights 0 to 27 and 36 to 63, so the rows do not
        // overlap and the strip of 64 holds both. Creation order would give second-2, first-1,
        // second-1, first-2.
        const QList<std::pair<QString, QPoint>> marks{{QStringLiteral("second-2"), {300, 36}},
                                                      {QStringLiteral("first-1"), {0, 0}},
                                                      {QStringLiteral("second-1"), {20, 36}},
                                                      {QStringLiteral("first-2"), {400, 0}}};
        for (const auto& [name, at] : marks) {
            auto* mark =
                new KitIconButton(QStringLiteral("assets/images/original/close.png"), 18, 28, top);
            mark->setObjectName(name);
            mark->move(at);
        }
        composer->setTopSlot(top);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        composer->relayout();
        test::KeyboardWalk walk(composer);
        // The walk starts at the first mark in reading order, so `expected` begins with that name.
        walk.walk(top->findChild<QWidget*>(QStringLiteral("first-1")));
        QCOMPARE(walk.names(), expected);
        // A negative index means that no stop was out of order. This compares positions on screen,
        // while the comparison above checks names.
        QVERIFY2(walk.firstOutOfReadingOrder() < 0, qPrintable(walk.describe()));
    }

    // The select as a trigger: the chosen entry and the chevron after it, its width from them;
    // the menu opens where it is told, with its icons.
    void selectChip() {
        QWidget window;
        window.resize(400, 300);
        auto* chip = new KitSelect(&window);
        KitSelect::TriggerLook look;
        look.paddingLeft = 12;
        look.paddingRight = 10;
        look.chevronSize = 16;
        chip->setTriggerLook(look);
        chip->setEntries({QStringLiteral("智能生成"), QStringLiteral("R&B")});
        chip->setCurrentIndex(0);
        chip->move(100, 200);
        QCOMPARE(chip->text(), QStringLiteral("智能生成"));
        // Neither this height nor the 4 px between value and chevron is set above, so both check
        // the defaults of the look.
        QCOMPARE(chip->height(), 34);
        // Tab reaches the trigger but a mouse click does not move the focus to it.
        QCOMPARE(chip->focusPolicy(), Qt::TabFocus);
        QCOMPARE(
            chip->sizeHint().width(),
            12 + chip->fontMetrics().horizontalAdvance(QStringLiteral("智能生成")) + 4 + 16 + 10);
        chip->setCurrentIndex(1);
        QCOMPARE(chip->text(), QStringLiteral("R&B"));
        // In a Qt button an ampersand normally turns the next letter into a shortcut, here Alt+B.
        // The entry must show its ampersand and create no such shortcut.
        QVERIFY(chip->shortcut().isEmpty());
        KitSelect::MenuLook menu;
        menu.options.width = 96;
        menu.options.itemHeight = 39;
        menu.offset = QPoint(-10, -92);
        // Runs on the menu while it is being opened, which is why the name can be found right
        // after the click.
        menu.finish = [](KitMenu& m) { m.setObjectName(QStringLiteral("chip-menu")); };
        chip->setMenuLook(menu);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy chosen(chip, &KitSelect::activated);
        chip->click();
        // Read directly after click(), so opening the menu must return at once and not wait for a
        // choice.
        KitMenu* open = chip->menu();
        QVERIFY(open);
        QCOMPARE(open->objectName(), QStringLiteral("chip-menu"));
        QCOMPARE(open->width(), 96);
        QCOMPARE(open->items().size(), 2);
        // The offset counts from the chip's top left corner: with the chip at (100, 200), the menu
        // starts at (90, 108) in window coordinates.
        QCOMPARE(open->pos(), chip->mapToGlobal(QPoint(-10, -92)));
        open->items().at(0)->click();
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chip->currentIndex(), 0);
        // The menu may go away only after control returns to the event loop, so the check is
        // repeated for a while.
        QTRY_VERIFY(!chip->menu());
    }

    // One menu look for every select: placed below or above it, `gap` px away, keyed, with a
    // glyph per row and the current row checked.
    void selectMenuLook_data() {
        QTest::addColumn<bool>("above");
        QTest::addColumn<int>("gap");
        QTest::newRow("below") << false << 4;
        QTest::newRow("above") << true << 6;
    }
    void selectMenuLook() {
        QFETCH(bool, above);
        QFETCH(int, gap);
        QWidget window;
        window.resize(400, 400);
        auto* select = new KitSelect(&window);
        select->setEntries({u"简单模式"_s, u"歌词模式"_s});
        // Starts on the second entry, so that choosing the first one later is a real change.
        select->setCurrentIndex(1);
        select->setGeometry(100, 180, 120, 32);
        KitSelect::MenuLook look;
        look.options.width = 150;
        look.options.itemHeight = 38;
        look.above = above;
        look.gap = gap;
        look.key = u"mode-menu"_s;
        // One key per entry, in entry order. They become the object names of the rows, as `key`
        // becomes that of the menu.
        look.entryKeys = {u"mode-simple"_s, u"mode-lyrics"_s};
        look.glyphs = {QChar(0xe6a0), QChar(0xe6a1)};
        look.currentMark = QColor(0x18, 0x77, 0xF2);
        select->setMenuLook(look);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        select->openMenu();
        KitMenu* menu = select->menu();
        QVERIFY(menu);
        QCOMPARE(menu->objectName(), u"mode-menu"_s);
        QCOMPARE(menu->width(), 150);
        // Below, the menu starts at 32 + 4 = 36 under the select's top edge. Above, its own height
        // is subtracted as well, so that its lower edge ends 6 px over the select.
        const QPoint expected = select->mapToGlobal(above ? QPoint(0, -menu->height() - gap)
                                                          : QPoint(0, select->height() + gap));
        QCOMPARE(menu->pos(), expected);
        const QList<KitButton*> rows = menu->items();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0)->objectName(), u"mode-simple"_s);
        QCOMPARE(rows.at(1)->objectName(), u"mode-lyrics"_s);
        QVERIFY(!rows.at(0)->isChecked());
        QVERIFY(rows.at(1)->isChecked());
        QSignalSpy chosen(select, &KitSelect::activated);
        rows.at(0)->click();
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(select->currentIndex(), 0);
        QTRY_VERIFY(!select->menu());
    }

    // A trigger is as wide as its paddings, value, gap and chevron (a glyph or the drawn one);
    // its content stands there, or centred in a wider trigger; the fill and border show where
    // the look has them; disabled, the content fades.
    void triggerLook_data() {
        QTest::addColumn<bool>("glyph");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<bool>("centred");
        QTest::newRow("glyph, clear") << true << false << false;
        QTest::newRow("drawn chevron, filled") << false << true << false;
        QTest::newRow("centred in a wider trigger") << true << true << true;
    }
    void triggerLook() {
        QFETCH(bool, glyph);
        QFETCH(bool, filled);
        QFETCH(bool, centred);
        KitSelect select;
        KitSelect::TriggerLook look;
        look.height = 32;
        look.paddingLeft = 10;
        look.gap = 8;
        look.paddingRight = 6;
        look.chevronGlyph = glyph ? KitGlyph::chevronDown : QChar();
        look.chevronSize = 16;
        // Points to a palette member rather than holding a colour, so the look names a role and
        // the palette supplies the value.
        look.chevron = &AppPalette::textPrimary;
        look.centred = centred;
        // Without this block the look has no fill or border set, and the test expects the white
        // ground to show through at the middle and the edge.
        if (filled) {
            look.fill = &AppPalette::surfaceMuted;
            look.border = &AppPalette::border;
        }
        select.setTriggerLook(look);
        select.setEntries({QStringLiteral("歌词模式")});
        select.setCurrentIndex(0);
        const AppPalette& p = AppPalette::of(&select);
        // The value, the gap of 8 and the chevron. A glyph takes the full 16 of `chevronSize`,
        // while the drawn chevron is 10 wide whatever that size says here.
        const int content =
            KitStyle::textWidth(select.font(), QStringLiteral("歌词模式")) + 8 + (glyph ? 16 : 10);
        QCOMPARE(select.sizeHint(), QSize(10 + content + 6, 32));
        // The extra 40 leaves room to centre in. With paddings of 10 and 6 the free space is 56,
        // so the content should start at x = 28.
        const int width = select.sizeHint().width() + (centred ? 40 : 0);
        select.resize(width, 32);
        const auto shot = [&select] {
            QImage image(select.size(), QImage::Format_ARGB32);
            image.fill(Qt::white);
            select.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        const QColor ground = filled ? p.surfaceMuted : QColor(Qt::white);
        const QImage on = shot();
        int first = -1;
        int last = -1;
        int darkest = 255;
        // The scan leaves out the outer pixels, where the border and corners would be mistaken for
        // content.
        for (int x = 2; x < width - 2; ++x) {
            for (int y = 3; y < 29; ++y) {
                const QColor c = on.pixelColor(x, y);
                // The wide tolerance passes over faint smoothing pixels; a pixel counts as content
                // once one channel is more than 60 away from the ground.
                if (near(c, ground, 60)) continue;
                first = first < 0 ? x : first;
                last = x;
                darkest = std::min(darkest, c.lightness());
            }
        }
        const int left = centred ? (width - content) / 2 : 10;
        // If no content was found, `first` and `last` are still -1, the next check fails, and this
        // text shows "-1..-1".
        const QString where = QStringLiteral("%1..%2, left %3").arg(first).arg(last).arg(left);
        QVERIFY2(first >= left && first <= left + 2, qPrintable(where));
        // The right end has more play than the left, because the chevron need not fill its width
        // to the last pixel.
        QVERIFY2(last >= left + content - 6 && last <= left + content + 1, qPrintable(where));
        QVERIFY2(near(on.pixelColor(width / 2, 2), ground),
                 qPrintable(describe(on.pixelColor(width / 2, 2))));
        // Row 0 is the border line itself, while the check before it reads row 2, inside the
        // border and above the scanned content.
        const QColor edge = on.pixelColor(width / 2, 0);
        QVERIFY2(near(edge, filled ? p.border : QColor(Qt::white), 6), qPrintable(describe(edge)));

        select.setEnabled(false);
        const QImage off = shot();
        // Takes the darkest of all scanned pixels, ground included. That works because the content
        // is darker than the ground in the light theme.
        int faded = 255;
        for (int x = 2; x < width - 2; ++x)
            for (int y = 3; y < 29; ++y) faded = std::min(faded, off.pixelColor(x, y).lightness());
        // Lightness runs from 0 to 255. If the enabled content reaches 20, for example, no pixel
        // of the disabled trigger may be at 80 or below.
        QVERIFY2(faded > darkest + 60, qPrintable(QStringLiteral("%1 %2").arg(darkest).arg(faded)));
    }
};

// Creates the application object that widgets need and runs the private slots as tests. The class
// with Q_OBJECT is defined in a source file, so its generated code has to be included below it.
QTEST_MAIN(TestKitComposer)
#include "tst_kitcomposer.moc"
