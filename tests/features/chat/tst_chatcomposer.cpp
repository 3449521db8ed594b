/*
 * Exercises the chat composer as a real widget in a shown window: typing, sending, picking files,
 * the upload strip, voice input, focus and teardown. Apart from the file-name checks, the tests
 * work on a Fixture, whose fake picker and desktop replace the system dialogs and programs and
 * whose callbacks record what was sent or stopped. Input goes in through taps, key events or the
 * composer's own methods, and results are read back from its state, its child widgets found by
 * object name, and the message bar. Time-dependent tests put a manual clock, timer source or
 * scripted microphone in place before the Fixture, so the fakes are there before the composer
 * exists and outlive it. Work that finishes through the event loop is awaited or polled before it
 * is checked.
 */
#include "core/files/FileTestSupport.h"
#include "features/chat/application/ChatController.h"
#include "features/chat/data/MockChatRepository.h"
#include "features/chat/presentation/ChatImagePreview.h"
#include "features/chat/presentation/composer/ChatComposer.h"
#include "features/chat/presentation/composer/ChatUploadStrip.h"
#include "features/chat/presentation/composer/ComposerFiles.h"
#include "features/chat/presentation/composer/ComposerIcon.h"
#include "media/VoiceInput.h"
#include "ui/animation/AnimatedValue.h"
#include "ui/kit/KitText.h"
#include "ui/widgets/ElidedText.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/PictureLoader.h"

#include "support/FakeVoiceRecorder.h"
#include "support/ManualFrameClock.h"
#include "support/ManualTimerSource.h"
#include "support/PngBytes.h"
#include "support/PointerEvents.h"
#include "support/TestUtil.h"
#include "support/ViewProbe.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <deque>
#include <memory>

using namespace vorlane;
using namespace vorlane::test;
using namespace std::chrono_literals;

namespace {

// Both texts are compared literally with what the message bar shows, so a change of wording in the
// composer has to be repeated here. controlGapsAndMessages spells the first one out again.
const QString kOverflow = QStringLiteral("最多只能选取 10 张图片");
const QString kUnreadable = QStringLiteral("无法读取所选文件");

// The dialogs as a test answers them, recording each call.
class FakePicker : public ComposerFilePicker {
public:
    // Answers are used front first, one per call. An empty queue gives std::nullopt here and an
    // empty list for files, which are the same answers a cancelled dialog gives, so a test that
    // queues nothing gets a cancelled pick.
    std::deque<std::optional<QString>> images;
    std::deque<QStringList> files;
    int imageCalls = 0;
    int fileCalls = 0;

    // The call is counted before an answer is looked up, so a cancelled dialog counts too: in
    // pickers the count is 1 after the queued std::nullopt. Nothing in the body suspends, so once
    // it runs it goes straight to its answer.
    QCoro::Task<std::optional<QString>> pickImage(QWidget*) override {
        ++imageCalls;
        std::optional<QString> answer;
        if (!images.empty()) {
            answer = images.front();
            images.pop_front();
        }
        co_return answer;
    }
    QCoro::Task<QStringList> pickFiles(QWidget*) override {
        ++fileCalls;
        QStringList answer;
        if (!files.empty()) {
            answer = files.front();
            files.pop_front();
        }
        co_return answer;
    }
};

// Sends a single press and no release, with the auto-repeat flag under the caller's control. The
// event carries empty text, so the receiver can react only to the key code and the modifiers.
// sendEvent delivers synchronously, which lets enterKeys check the result on the next line.
void pressKey(QWidget* w, int key, Qt::KeyboardModifiers modifiers, bool autoRepeat = false) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
    QCoreApplication::sendEvent(w, &press);
}

// A window with one composer, files in a real folder, a recording picker and desktop.
struct Fixture {
    // The member initialisers have already made the picker and the desktop when this body runs.
    // Both are installed before the window is shown, so no tap can reach a real dialog or start a
    // real program.
    explicit Fixture(bool generating = false) {
        window.resize(820, 400);
        auto* column = new QVBoxLayout(&window);
        composer = new ChatComposer(generating,
                                    {[this](QString text, QList<ChatAttachment> attachments) {
                                         // One send appends to both lists, so sentTexts.at(i) and
                                         // sentAttachments.at(i) belong together. The lambda
                                         // captures this, which ties the Fixture to its address:
                                         // it must not be copied or moved.
                                         sentTexts << text;
                                         sentAttachments << attachments;
                                     },
                                     [this] { ++stops; },
                                     {}},
                                    &window);
        // The stretch keeps the composer at the bottom of the 400 px window and leaves free space
        // above it, which is where controlGapsAndMessages expects the message bar.
        column->addStretch(1);
        column->addWidget(composer);
        composer->setFilePicker(picker);
        composer->setFilePlatform(desktop);
        window.show();
    }

    // Writes the bytes and returns the full path. The QFile closes when the function returns, so
    // the content is on disk before a caller uses the path. Using a name twice replaces the
    // earlier file, because WriteOnly truncates.
    QString file(const QString& name, const QByteArray& bytes = "data") {
        const QString path = QDir(folder.path()).filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // Gives a path in the same folder without creating anything there, so reading it fails. This
    // is how the tests produce an unreadable file.
    QString missing(const QString& name) { return QDir(folder.path()).filePath(name); }
    // images(3) writes pic0.png, pic1.png and pic2.png. They hold the bytes "data", which is no
    // picture, but they count towards the limit because the kind is judged from the name. A
    // different stem keeps two sets from overwriting each other.
    QStringList images(int count, const QString& stem = QStringLiteral("pic")) {
        QStringList paths;
        for (int i = 0; i < count; ++i) paths << file(QStringLiteral("%1%2.png").arg(stem).arg(i));
        return paths;
    }
    // The bar's text showing, then the ones waiting.
    QStringList messages() const {
        MessageBar* bar = MessageBar::of(composer);
        // A bar may exist with an empty text; that counts as no message, and its waiting list is
        // not looked at.
        if (!bar || bar->text().isEmpty()) return {};
        return QStringList{bar->text()} + bar->pending();
    }
    void type(const QString& text) { composer->input()->setPlainText(text); }

    // Declaration order matters: members are destroyed in reverse, so the window and its composer
    // go first and the folder with the files goes last.
    QTemporaryDir folder;
    QWidget window;
    // Owned by the window, its parent. A test that deletes the composer early sets this to
    // nullptr, so that nothing later uses a dangling pointer.
    ChatComposer* composer = nullptr;
    std::shared_ptr<FakePicker> picker = std::make_shared<FakePicker>();
    std::shared_ptr<RecordingFilePlatform> desktop = std::make_shared<RecordingFilePlatform>();
    QStringList sentTexts;
    QList<QList<ChatAttachment>> sentAttachments;
    int stops = 0;
};

// Every recorder the composer makes is a scripted one for as long as this lives.
struct ScriptedMicrophone {
    // Saves the global factory, then replaces it with one whose recorders share a single control.
    // Tests declare this object before the Fixture: the factory is then in place before the
    // composer exists and is restored only after the composer has been destroyed.
    ScriptedMicrophone() : saved(voiceRecorderFactory()) {
        voiceRecorderFactory() = [c = control] { return std::make_unique<FakeVoiceRecorder>(c); };
    }
    ~ScriptedMicrophone() { voiceRecorderFactory() = saved; }
    // Shared by the factory, its recorders and the test, so a test can still read the counters
    // after the composer and its recorder are gone, as voiceWhileTranscribingAndGone does with
    // disposes.
    std::shared_ptr<FakeVoiceRecorder::Control> control =
        std::make_shared<FakeVoiceRecorder::Control>();
    VoiceRecorderFactory saved;
};

}  // namespace

// Qt Test runs each private slot as a test. A slot named like another plus "_data" is not a test
// itself: it fills the table, and its partner runs once per row, fetching the columns by name and
// type.
class TestChatComposer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt calls this before each test function and again before each data row. The loader is shared
    // by the whole process, so without the clearing a picture decoded in one test could still be
    // in the cache for the next.
    void init() { PictureLoader::shared().clearCache(); }

    // The tool pictures sit 20 px apart, the voice picture 20 px before the send button, though
    // each picture lies inside a larger tap area; a message shows above the composer, not over
    // its buttons.
    void controlGapsAndMessages() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        const auto find = [&](const char* key) {
            return f.composer->findChild<QWidget*>(QString::fromLatin1(key));
        };
        QWidget* image = find("chat-pick-image");
        QWidget* files = find("chat-pick-files");
        QWidget* voice = find("chat-record-start");
        QWidget* send = find("chat-send");
        QVERIFY(image && files && voice && send);
        // The empty border between a tap area and the picture centred in it, on one side. The gaps
        // are measured from picture to picture, so the border is added to a left edge and
        // subtracted from a right edge.
        const int inset = (ComposerIcon::areaSize - ComposerIcon::iconSize) / 2;
        const auto left = [&](QWidget* w) { return w->mapTo(f.composer, QPoint(0, 0)).x(); };
        const int imageRight = left(image) + image->width() - inset;
        QCOMPARE(left(files) + inset - imageRight, 20);
        // The send button's own left edge is used without an inset; only the voice button's border
        // is taken off.
        QCOMPARE(left(send) - (left(voice) + voice->width() - inset), 20);
        MessageBar::show(f.composer, QStringLiteral("最多只能选取 10 张图片"));
        MessageBar* bar = MessageBar::of(f.composer);
        QVERIFY(bar && bar->isVisible());
        // Both boxes are converted to window coordinates, because rectangles taken from different
        // widgets cannot be compared directly. The composer's box includes its shadow margins.
        // QRect::bottom() is the last row inside the box, so the strict comparison below still
        // allows the two to touch.
        const QRect barBox(bar->mapTo(&f.window, QPoint(0, 0)), bar->size());
        const QRect composerBox(f.composer->mapTo(&f.window, QPoint(0, 0)), f.composer->size());
        QVERIFY(!barBox.intersects(composerBox));
        QVERIFY(barBox.bottom() < composerBox.top());
        MessageBar::hide(f.composer);
    }

    // The rows state when Enter sends: no answer is running, and there is either an attachment or
    // text that is not just white space. What is sent is the text as typed, so " 你好 " keeps its
    // spaces; only the decision ignores them.
    void enterKeys_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("attachments");
        QTest::addColumn<bool>("generating");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("autoRepeat");
        QTest::addColumn<QString>("sent");  // "-" when nothing is sent
        QTest::addColumn<QString>("textAfter");

        // Key codes and modifiers travel through the table as int and are cast back to the Qt
        // types in enterKeys.
        const int none = int(Qt::NoModifier);
        const int keypad = int(Qt::KeypadModifier);
        const int shift = int(Qt::ShiftModifier);
        QTest::newRow("empty input, no attachments")
            << "" << 0 << false << int(Qt::Key_Return) << none << false << "-"
            << "";
        QTest::newRow("empty input, numpad enter")
            << "" << 0 << false << int(Qt::Key_Enter) << keypad << false << "-"
            << "";
        QTest::newRow("only spaces, no attachments")
            << "   " << 0 << false << int(Qt::Key_Return) << none << false << "-"
            << "   ";
        QTest::newRow("while generating")
            << "你好" << 0 << true << int(Qt::Key_Return) << none << false << "-"
            << "你好";
        // An attachment alone is enough to send, but not while an answer is running: the file has
        // to stay in the composer.
        QTest::newRow("while generating with a file")
            << "" << 1 << true << int(Qt::Key_Return) << none << false << "-"
            << "";
        QTest::newRow("typed text")
            << " 你好 " << 0 << false << int(Qt::Key_Return) << none << false << " 你好 "
            << "";
        QTest::newRow("numpad enter")
            << "你好" << 0 << false << int(Qt::Key_Enter) << keypad << false << "你好"
            << "";
        // A held key sends like a fresh press. The first send empties the input, so further
        // repeats meet the empty-input case and send nothing.
        QTest::newRow("key repeat")
            << "你好" << 0 << false << int(Qt::Key_Return) << none << true << "你好"
            << "";
        QTest::newRow("spaces with one attachment, handed on unchanged")
            << "   " << 1 << false << int(Qt::Key_Return) << none << false << "   "
            << "";
        // U+3000 is the full-width space of Chinese input. It has to count as white space, or a
        // message that looks blank would go out.
        QTest::newRow("ideographic space only")
            << QStringLiteral("\u3000") << 0 << false << int(Qt::Key_Return) << none << false << "-"
            << QStringLiteral("\u3000");
        QTest::newRow("shift enter breaks the line")
            << "你好" << 0 << false << int(Qt::Key_Return) << shift << false << "-"
            << "你好\n";
        // A numpad Enter carries the keypad modifier on top of Shift. The composer has to test for
        // the Shift bit rather than compare the whole modifier set, or this combination would not
        // break the line.
        QTest::newRow("shift numpad enter breaks the line")
            << "你好" << 0 << false << int(Qt::Key_Enter) << (shift | keypad) << false << "-"
            << "你好\n";
    }
    void enterKeys() {
        QFETCH(QString, typed);
        QFETCH(int, attachments);
        QFETCH(bool, generating);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, autoRepeat);
        QFETCH(QString, sent);
        QFETCH(QString, textAfter);

        Fixture f;
        // Any positive count adds exactly one file, so the attachments column may hold only 0 or
        // 1; a larger number would fail the size checks below.
        if (attachments > 0) f.composer->addFiles({f.file(QStringLiteral("报告.pdf"))});
        f.composer->setGenerating(generating);
        f.type(typed);
        // setPlainText leaves the cursor at the start. Without moving it to the end, the
        // Shift+Enter rows would produce "\n你好" instead of "你好\n".
        QTextCursor end = f.composer->input()->textCursor();
        end.movePosition(QTextCursor::End);
        f.composer->input()->setTextCursor(end);
        pressKey(f.composer->input(), key, Qt::KeyboardModifiers(modifiers), autoRepeat);

        if (sent == QStringLiteral("-")) {
            QVERIFY(f.sentTexts.isEmpty());
            // A refused send must leave the attachments where they were, just as the text is
            // compared below in both branches.
            QCOMPARE(f.composer->attachments().size(), attachments);
        } else {
            QCOMPARE(f.sentTexts, QStringList{sent});
            QCOMPARE(f.sentAttachments.at(0).size(), attachments);
            QVERIFY(f.composer->attachments().isEmpty());
        }
        QCOMPARE(f.composer->text(), textAfter);
    }

    void sendButtonFollowsCanSend() {
        Fixture f;
        auto* send = f.composer->findChild<InteractiveScale*>(QStringLiteral("chat-send"));
        auto* stop = f.composer->findChild<InteractiveScale*>(QStringLiteral("chat-stop"));
        QVERIFY(send && stop);
        QCOMPARE(send->toolTip(), QStringLiteral("发送"));
        QCOMPARE(stop->toolTip(), QStringLiteral("停止生成"));
        QVERIFY(!send->isInteractive());
        // The tap goes to a button that is visible but not interactive, and nothing may be sent.
        tapWidget(send);
        QVERIFY(f.sentTexts.isEmpty());

        f.type(QStringLiteral("问一下"));
        QVERIFY(f.composer->canSend());
        QVERIFY(send->isInteractive());
        tapWidget(send);
        QCOMPARE(f.sentTexts, QStringList{QStringLiteral("问一下")});
        QVERIFY(f.composer->text().isEmpty());
        QVERIFY(!send->isInteractive());

        // Generating: the stop button takes the place and the pickers ignore taps.
        f.type(QStringLiteral("下一个"));
        // The text is typed before the answer starts, so canSend() turning false below comes from
        // the running answer alone and not from an empty input.
        f.composer->setGenerating(true);
        QVERIFY(send->isHidden());
        QVERIFY(!stop->isHidden());
        QVERIFY(!f.composer->canSend());
        tapWidget(stop);
        QCOMPARE(f.stops, 1);
        auto* image = f.composer->findChild<ComposerIcon*>(QStringLiteral("chat-pick-image"));
        auto* files = f.composer->findChild<ComposerIcon*>(QStringLiteral("chat-pick-files"));
        QCOMPARE(image->toolTip(), QStringLiteral("拍照"));
        QCOMPARE(files->toolTip(), QStringLiteral("上传文件"));
        tapWidget(image);
        tapWidget(files);
        QCOMPARE(f.picker->imageCalls, 0);
        QCOMPARE(f.picker->fileCalls, 0);
        // Calls the method directly, past the button. The refusal therefore has to sit in the
        // composer itself and not only in the disabled icon.
        awaitTask(f.composer->pickFiles());
        QCOMPARE(f.picker->fileCalls, 0);

        f.composer->setGenerating(false);
        QVERIFY(!send->isHidden());
        QVERIFY(stop->isHidden());
        // The draft has survived the whole answer, and the send button is usable again without
        // another keystroke.
        QCOMPARE(f.composer->text(), QStringLiteral("下一个"));
        QVERIFY(send->isInteractive());
    }

    void imageNames_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("image");
        QTest::newRow("upper-case extension") << "/home/me/photo.JPG"
                                              << "photo.JPG" << true;
        // With no dot, the whole name is taken as the extension, so a file called just "png"
        // counts as a picture.
        QTest::newRow("a name without a dot") << "/home/me/png"
                                              << "png" << true;
        QTest::newRow("a document") << "/home/me/report.pdf"
                                    << "report.pdf" << false;
        // Backslashes separate folders on whatever system the test runs, so the name is cut at the
        // last separator of either kind; the next row mixes both.
        QTest::newRow("backslashes") << "C:\\Users\\me\\图片\\风景.webp"
                                     << "风景.webp" << true;
        QTest::newRow("both separators") << "/mnt/share\\scan.bmp"
                                         << "scan.bmp" << true;
        QTest::newRow("a folder named like a picture") << "/home/me/a.png/notes"
                                                       << "notes" << false;
        QTest::newRow("last extension counts") << "/tmp/a.jpeg.txt"
                                               << "a.jpeg.txt" << false;
        QTest::newRow("jpeg") << "/tmp/b.jpeg"
                              << "b.jpeg" << true;
        QTest::newRow("gif") << "/tmp/c.Gif"
                             << "c.Gif" << true;
        QTest::newRow("no folder") << "d.png"
                                   << "d.png" << true;
        QTest::newRow("svg is no picture here") << "/tmp/e.svg"
                                                << "e.svg" << false;
    }
    void imageNames() {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(bool, image);
        QCOMPARE(pickedFileName(path), name);
        QCOMPARE(isImageName(path), image);
        // The attachment shows only the last part of the path but keeps the full path as given,
        // backslashes included. Its kind must agree with isImageName for the same path.
        const ChatAttachment a = pickedAttachment(path, "x", 3);
        QCOMPARE(a.name, name);
        QCOMPARE(a.path, path);
        QCOMPARE(a.kind, image ? ChatAttachmentKind::image : ChatAttachmentKind::file);
    }

    void pickedAttachmentsAreBuiltFromTheFile() {
        Fixture f;
        const QByteArray content = pngBytes(QSize(8, 6), Qt::red);
        const QString photo = f.file(QStringLiteral("风景.PNG"), content);
        const QString doc = f.file(QStringLiteral("合同 v2.docx"), "word");
        f.composer->addFiles({photo, doc});
        const QList<ChatAttachment> list = f.composer->attachments();
        QCOMPARE(list.size(), 2);
        // The group captures the counter at the end of the id. captured(1) is empty when the
        // pattern does not match, so comparing it with "0" also checks the prefix and the run of
        // at least 16 digits before it.
        const QRegularExpression id(QStringLiteral("^local-[0-9]{16,}-(\\d+)$"));
        QCOMPARE(id.match(list.at(0).id).captured(1), QStringLiteral("0"));
        QCOMPARE(id.match(list.at(1).id).captured(1), QStringLiteral("1"));
        QCOMPARE(list.at(0).name, QStringLiteral("风景.PNG"));
        QCOMPARE(list.at(0).path, photo);
        QCOMPARE(list.at(0).bytes, content);
        QCOMPARE(list.at(0).kind, ChatAttachmentKind::image);
        QCOMPARE(list.at(1).bytes, QByteArray("word"));
        QCOMPARE(list.at(1).kind, ChatAttachmentKind::file);
        for (const ChatAttachment& a : list) {
            // A local attachment carries its content in bytes, while the fields for an address, an
            // export id, a status and an error stay empty. fileSize stays 0 too, so it cannot be
            // used to learn the size of a picked file.
            QVERIFY(!a.url && !a.exportId);
            QVERIFY(a.status.isEmpty() && a.errorMessage.isEmpty());
            QCOMPARE(a.fileSize, 0);
        }
        // The seed is never reset: after a send the next id goes on counting.
        f.composer->submit();
        f.composer->addFiles({doc});
        // The send has emptied the list, so index 0 is the file just added. It is the same path as
        // before, yet it gets the new id 2: ids belong to a pick, not to a file.
        QCOMPARE(id.match(f.composer->attachments().at(0).id).captured(1), QStringLiteral("2"));
    }

    void imageLimit_data() {
        QTest::addColumn<int>("pendingImages");
        QTest::addColumn<QStringList>("picked");  // "!" before a name: a file that cannot be read
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("messages");

        // Two places are left, so a.png and b.jpg fit while c.gif and d.webp are dropped. The
        // message appears once for the whole pick, not once for each dropped picture.
        QTest::newRow("8 pending, 4 picked: 2 added, one message")
            << 8 << QStringList{"a.png", "b.jpg", "c.gif", "d.webp"}
            << QStringList{"a.png", "b.jpg"} << QStringList{kOverflow};
        QTest::newRow("10 pending, a document is still added")
            << 10 << QStringList{"report.pdf"} << QStringList{"report.pdf"} << QStringList{};
        // A dropped picture does not end the pick: notes.txt and z.pdf stand after refused
        // pictures and are still added.
        QTest::newRow("10 pending, pictures and documents mixed")
            << 10 << QStringList{"x.png", "notes.txt", "y.bmp", "z.pdf"}
            << QStringList{"notes.txt", "z.pdf"} << QStringList{kOverflow};
        // Only a picture that was actually read takes a place. gone.png fails, so the count is
        // still 9 when ok.png arrives and becomes the tenth.
        QTest::newRow("an unreadable picture leaves room for another")
            << 9 << QStringList{"!gone.png", "ok.png"} << QStringList{"ok.png"}
            << QStringList{kUnreadable};
        // gone.png and lost.pdf give one message each, ok.png takes the tenth place, and late.png
        // and later.jpg are over the limit. The overflow message comes last, after both reading
        // errors.
        QTest::newRow("each unreadable file once, then the overflow once")
            << 9 << QStringList{"!gone.png", "!lost.pdf", "ok.png", "late.png", "later.jpg"}
            << QStringList{"ok.png"} << QStringList{kUnreadable, kUnreadable, kOverflow};
        QTest::newRow("nothing pending, twelve picked")
            << 0 << QStringList{"1.png", "2.png", "3.png", "4.png",  "5.png",  "6.png",
                                "7.png", "8.png", "9.png", "10.png", "11.png", "12.png"}
            << QStringList{"1.png", "2.png", "3.png", "4.png", "5.png",
                           "6.png", "7.png", "8.png", "9.png", "10.png"}
            << QStringList{kOverflow};
        QTest::newRow("only unreadable files add nothing")
            << 0 << QStringList{"!a.doc"} << QStringList{} << QStringList{kUnreadable};
    }
    void imageLimit() {
        QFETCH(int, pendingImages);
        QFETCH(QStringList, picked);
        QFETCH(QStringList, added);
        QFETCH(QStringList, messages);

        Fixture f;
        // Filling up in advance must itself stay within the limit, so pendingImages may be at most
        // 10; otherwise the empty-messages check below fails. The stem "old" keeps these files
        // apart from the picked ones.
        if (pendingImages > 0) f.composer->addFiles(f.images(pendingImages, QStringLiteral("old")));
        QCOMPARE(f.composer->imageCount(), pendingImages);
        QVERIFY(f.messages().isEmpty());

        QStringList paths;
        for (const QString& name : picked) {
            // The "!" is only a marker for the table: mid(1) strips it, and the path that remains
            // names no file.
            paths << (name.startsWith(QLatin1Char('!')) ? f.missing(name.mid(1)) : f.file(name));
        }
        int rebuilds = 0;
        // Connected after the first addFiles, so the counter sees only the rebuilds caused by the
        // pick under test.
        connect(f.composer, &ChatComposer::rebuilt, f.composer, [&rebuilds] { ++rebuilds; });
        f.composer->addFiles(paths);

        QStringList names;
        // New attachments are appended, so skipping the first pendingImages entries leaves just
        // what this pick added, in picked order.
        for (const ChatAttachment& a : f.composer->attachments().mid(pendingImages))
            names << a.name;
        QCOMPARE(names, added);
        QVERIFY(f.composer->imageCount() <= ChatComposer::maxImages);
        QCOMPARE(f.messages(), messages);
        // All of one pick arrives in one rebuild; nothing added, no rebuild.
        QCOMPARE(rebuilds, added.isEmpty() ? 0 : 1);
        if (!messages.isEmpty()) {
            QCOMPARE(MessageBar::of(f.composer)->duration(), 3000ms);
        }
    }

    void pickers() {
        Fixture f;
        auto* image = f.composer->findChild<ComposerIcon*>(QStringLiteral("chat-pick-image"));
        auto* files = f.composer->findChild<ComposerIcon*>(QStringLiteral("chat-pick-files"));
        QVERIFY(image && files);

        // Cancelling either dialog changes nothing.
        f.picker->images.push_back(std::nullopt);
        // With the answer queued beforehand, the task can run to its end here, so the checks below
        // see the state after the dialog has closed.
        awaitTask(f.composer->pickImage());
        f.picker->files.push_back({});
        awaitTask(f.composer->pickFiles());
        QCOMPARE(f.picker->imageCalls, 1);
        QCOMPARE(f.picker->fileCalls, 1);
        QVERIFY(f.composer->attachments().isEmpty());
        QVERIFY(f.composer->uploadStrip()->isHidden());

        // The file button adds several files of any kind, the picture button one picture; the
        // limit counts pictures from both.
        f.picker->files.push_back(f.images(9) + QStringList{f.file(QStringLiteral("a.pdf"))});
        tapWidget(files);
        // The tap returns no task to wait for, so the result is polled. Nine pictures and one PDF
        // make 10 attachments but only 9 pictures, which leaves room for one more picture.
        QTRY_COMPARE(f.composer->attachments().size(), 10);
        QCOMPARE(f.composer->imageCount(), 9);
        f.picker->images.push_back(f.file(QStringLiteral("tenth.jpg")));
        tapWidget(image);
        QTRY_COMPARE(f.composer->imageCount(), 10);
        QVERIFY(f.messages().isEmpty());
        f.picker->images.push_back(f.file(QStringLiteral("eleventh.jpg")));
        // With ten pictures pending the dialog still opens, and the refusal comes afterwards. That
        // is why imageCalls reaches 3 below: the cancelled pick, the tenth picture and the
        // eleventh.
        awaitTask(f.composer->pickImage());
        QCOMPARE(f.composer->imageCount(), 10);
        QCOMPARE(f.messages(), QStringList{kOverflow});
        QCOMPARE(f.picker->imageCalls, 3);

        // Removing a picture makes room again.
        f.composer->removeAttachment(f.composer->attachments().at(0).id);
        // The entry removed above is pic0.png, the first of the nine, so the picture count goes
        // from 10 to 9 and again.jpg brings it back to 10.
        f.picker->images.push_back(f.file(QStringLiteral("again.jpg")));
        awaitTask(f.composer->pickImage());
        QCOMPARE(f.composer->imageCount(), 10);
        QCOMPARE(f.composer->attachments().last().name, QStringLiteral("again.jpg"));
    }

    void aPickThatEndsAfterTheComposerIsGoneDoesNothing() {
        // A dialog that answers later.
        struct SlowPicker : ComposerFilePicker {
            QCoro::Task<std::optional<QString>> pickImage(QWidget*) override {
                // The delay goes through the current timer source, so the dialog stays open until
                // the test advances the manual timers. The ManualTimerSource has to exist before
                // pickImage is called.
                co_await TimerSource::current().delay(100ms);
                co_return std::optional<QString>(path);
            }
            QCoro::Task<QStringList> pickFiles(QWidget*) override { co_return QStringList(); }
            QString path;
        };
        ManualTimerSource timers;
        Fixture f;
        // This local pointer keeps the picker alive after the composer is deleted. The suspended
        // pickImage still reads the path member when it resumes, and would read freed memory if
        // the composer held the last reference.
        auto picker = std::make_shared<SlowPicker>();
        // The file does not exist on purpose: if the late answer were still handled, it would
        // produce the unreadable-file message, so an empty bar at the end shows that it was
        // dropped.
        picker->path = f.missing(QStringLiteral("gone.png"));
        f.composer->setFilePicker(picker);
        // The order of the next steps is the point of the test: the pick is started, the composer
        // is deleted while the dialog is open, and only then does the timer let the dialog answer.
        auto task = f.composer->pickImage();
        delete f.composer;
        f.composer = nullptr;
        timers.advance(100);
        awaitTask(std::move(task));
        // The message bar is looked up through the window, since the composer no longer exists.
        // Either no bar or an empty one is accepted.
        QVERIFY(!MessageBar::of(&f.window) || MessageBar::of(&f.window)->text().isEmpty());
    }

    void uploadStrip() {
        Fixture f;
        ChatUploadStrip* strip = f.composer->uploadStrip();
        QVERIFY(strip->isHidden());
        QCOMPARE(f.composer->boxHeight(), ChatComposer::minBoxHeight);

        const QString longName =
            QStringLiteral("一个名字特别特别特别长的项目说明文档最终版本（修订稿）.pdf");
        f.composer->addFiles({f.file(longName),
                              f.file(QStringLiteral("p.png"), pngBytes(QSize(300, 200), Qt::blue)),
                              f.file(QStringLiteral("broken.jpg"), "not a picture")});
        QVERIFY(!strip->isHidden());
        // 58 is the 50 px card plus the 8 px above it, into which the remove button reaches;
        // cardRect() therefore starts at y = 8.
        QCOMPARE(strip->height(), 58);
        const QList<ChatAttachment> list = f.composer->attachments();
        QCOMPARE(strip->keys(), (QStringList{list.at(0).id, list.at(1).id, list.at(2).id}));

        UploadCard* doc = strip->card(list.at(0).id);
        UploadCard* pic = strip->card(list.at(1).id);
        UploadCard* broken = strip->card(list.at(2).id);
        QCOMPARE(doc->cardRect(), QRect(0, 8, 176, 50));
        QCOMPARE(pic->cardRect(), QRect(0, 8, 50, 50));
        QCOMPARE(doc->objectName(), QStringLiteral("chat-upload-card-") + list.at(0).id);
        // Cards stand 10 apart.
        QCOMPARE(pic->x() - (doc->x() + doc->cardRect().width()), 10);
        // A long name is one line cut with an ellipsis; the card stays 176 wide.
        auto* name = doc->findChild<ElidedText*>(QStringLiteral("chat-upload-name"));
        // The full name is wider than the card allows, so the label has to cut it to one line
        // ending in U+2026 and stay inside the 176 px.
        QCOMPARE(name->shownLines().size(), 1);
        QVERIFY(name->shownLines().at(0).endsWith(QChar(0x2026)));
        QVERIFY(name->geometry().right() < 176);
        // The picture decodes at the card's size; broken bytes show the file icon.
        QTRY_VERIFY(pic->picture()->hasPicture());
        // The source is 300 x 200. Scaled to the card's height of 50 it is 300 / 200 * 50 = 75
        // wide, and both limits grow with the device pixel ratio. A picture kept at full size
        // would fail here.
        QVERIFY(pic->picture()->image().width() <= 75 * pic->devicePixelRatioF());
        QVERIFY(pic->picture()->image().height() <= 50 * pic->devicePixelRatioF());
        QVERIFY(!pic->showsFallback());
        QTRY_VERIFY(broken->showsFallback());

        // The remove button sits at the top, 4 beyond the card's right edge.
        QWidget* remove =
            pic->findChild<QWidget*>(QStringLiteral("chat-upload-remove-") + list.at(1).id);
        // The button is 18 wide and its right edge lies at 50 + 4 = 54, so x is 36. It starts at y
        // = 0, 8 px above the card.
        QCOMPARE(remove->geometry(), QRect(50 + 4 - 18, 0, 18, 18));
        tapWidget(remove);
        QCOMPARE(f.composer->attachments().size(), 2);
        QCOMPARE(strip->keys(), (QStringList{list.at(0).id, list.at(2).id}));
        // The other cards are the same widgets.
        QCOMPARE(strip->card(list.at(0).id), doc);

        // The ids come from the list copied earlier, so they stay valid while the composer's own
        // list shrinks. Once the last card is gone the strip hides and the box returns to its
        // smallest height.
        f.composer->removeAttachment(list.at(0).id);
        f.composer->removeAttachment(list.at(2).id);
        QVERIFY(strip->isHidden());
        QCOMPARE(f.composer->boxHeight(), ChatComposer::minBoxHeight);
    }

    // More cards than the row holds: it scrolls, at either end the end card's remove button shows
    // whole, and an edge fades only while more cards lie beyond it.
    void uploadStripEnds() {
        Fixture f;
        f.window.resize(520, 400);
        QStringList files;
        for (int i = 0; i < 6; ++i) files << f.file(QStringLiteral("文件%1.docx").arg(i));
        f.composer->addFiles(files);
        ChatUploadStrip* strip = f.composer->uploadStrip();
        // Six document cards need 6 * 176 + 5 * 10 = 1106 px, more than the 520 px window. The
        // scroll range is set once the layout has settled, hence the polling.
        QTRY_VERIFY(strip->horizontalScrollBar()->maximum() > 0);
        const QList<ChatAttachment> list = f.composer->attachments();
        // Maps the remove button into the viewport and requires its whole rectangle to lie inside.
        // The button sticks out beyond its card, so a strip without room at the ends would cut it
        // off there.
        const auto shownWhole = [&](int index) {
            auto* remove = strip->card(list.at(index).id)
                               ->findChild<QWidget*>(QStringLiteral("chat-upload-remove-") +
                                                     list.at(index).id);
            const QRect at(remove->mapTo(strip->viewport(), QPoint(0, 0)), remove->size());
            return strip->viewport()->rect().contains(at);
        };
        QVERIFY(shownWhole(0));
        QVERIFY(!strip->fadesStart());
        QVERIFY(strip->fadesEnd());
        strip->horizontalScrollBar()->setValue(strip->horizontalScrollBar()->maximum());
        QVERIFY(shownWhole(int(list.size()) - 1));
        QVERIFY(strip->fadesStart());
        QVERIFY(!strip->fadesEnd());
        auto* fade = strip->findChild<QWidget*>(QStringLiteral("chat-upload-fade"));
        // The fade is a separate widget laid over the viewport, so its geometry has to follow the
        // viewport's exactly.
        QCOMPARE(fade->geometry(), strip->viewport()->geometry());

        // Few enough to fit: no edge fades.
        for (int i = 2; i < int(list.size()); ++i) f.composer->removeAttachment(list.at(i).id);
        // Two cards remain, 2 * 176 + 10 = 362 px, which fits. The loop above walks the copied
        // list, so the indexes do not shift while cards are removed.
        QTRY_COMPARE(strip->horizontalScrollBar()->maximum(), 0);
        QVERIFY(!strip->fadesStart());
        QVERIFY(!strip->fadesEnd());
    }

    void cardTaps() {
        Fixture f;
        const QString doc = f.file(QStringLiteral("方案.docx"));
        const QString pic = f.file(QStringLiteral("p.png"), pngBytes(QSize(40, 40), Qt::green));
        const QString broken = f.file(QStringLiteral("x.webp"), "broken");
        f.composer->addFiles({doc, pic, broken});
        const QList<ChatAttachment> list = f.composer->attachments();
        ChatUploadStrip* strip = f.composer->uploadStrip();

        // A file opens with the system's program.
        tapWidget(strip->card(list.at(0).id), QPointF(80, 30));
        // The tap at (80, 30) lies inside the card rectangle, which spans y from 8 to 58; the tap
        // at y = 3 further down lies above it.
        QTRY_COMPARE(f.desktop->opened, QStringList{doc});
        // A tap above the card (where the remove button stands) is no tap on it.
        tapWidget(strip->card(list.at(0).id), QPointF(80, 3));
        // Still one entry, the one from the first tap: the widget reaches higher than the card
        // drawn in it, and that extra part does not open the file.
        QCOMPARE(f.desktop->opened.size(), 1);

        // A picture opens the preview, without a download service; so does one that does not
        // decode.
        for (int i : {1, 2}) {
            tapWidget(strip->card(list.at(i).id), QPointF(25, 30));
            ChatImagePreview* preview = nullptr;
            // The assignment is part of the polled condition: it runs again until the preview
            // exists and leaves the pointer set for the lines below.
            QTRY_VERIFY((preview = f.window.findChild<ChatImagePreview*>()));
            QCOMPARE(preview->attachment().id, list.at(i).id);
            preview->requestClose();
            // The preview has to be gone before the next round, or findChild could return the old
            // one and the id check would look at the wrong picture.
            QTRY_VERIFY(!f.window.findChild<ChatImagePreview*>());
        }
        QCOMPARE(f.desktop->opened.size(), 1);
        QCOMPARE(f.composer->attachments().size(), 3);
    }

    // The tool buttons and the cards answer the keyboard as buttons do; a tool button without an
    // action neither takes the focus nor acts.
    void keyboard_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("acts");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
        QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << true;
        // Shift spoils the key, while the keypad modifier of the numpad Enter does not: the row
        // above it with that modifier still acts.
        QTest::newRow("Shift+Return") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false;
        QTest::newRow("a letter") << int(Qt::Key_A) << int(Qt::NoModifier) << false;
    }
    void keyboard() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, acts);
        Fixture f;
        const QString doc = f.file(QStringLiteral("方案.docx"));
        f.composer->addFiles({doc});
        auto* files = f.composer->findChild<ComposerIcon*>(QStringLiteral("chat-pick-files"));
        QCOMPARE(files->focusPolicy(), Qt::TabFocus);
        // An empty answer makes the pick end like a cancelled one, so the attachment count stays 1
        // and only fileCalls shows whether the key acted.
        f.picker->files.push_back({});
        QTest::keyClick(files, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Gives delayed work time to run. Without the wait, the rows that expect no call could
        // pass simply because the call had not happened yet.
        QTest::qWait(10);
        QCOMPARE(f.picker->fileCalls, acts ? 1 : 0);

        UploadCard* card = f.composer->uploadStrip()->card(f.composer->attachments().at(0).id);
        QCOMPARE(card->focusPolicy(), Qt::TabFocus);
        QTest::keyClick(card, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Rows that act are polled until the file has been opened; the wait and the size check
        // after it then catch a second opening, or a first one in the rows where nothing may open.
        if (acts) QTRY_COMPARE(f.desktop->opened, QStringList{doc});
        QTest::qWait(10);
        QCOMPARE(f.desktop->opened.size(), acts ? 1 : 0);
        QCOMPARE(f.composer->attachments().size(), 1);

        // While an answer runs the picker has no action.
        files->setFocus();
        // Focus is requested before the answer starts, so the checks below cover a button that has
        // to give the focus up and not just one that never asked for it.
        f.composer->setGenerating(true);
        QCOMPARE(files->focusPolicy(), Qt::NoFocus);
        QVERIFY(!files->hasFocus());
        // The key event goes to the widget directly, whether or not it has the focus, so the
        // unchanged count shows that the missing action also blocks the key.
        QTest::keyClick(files, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTest::qWait(10);
        QCOMPARE(f.picker->fileCalls, acts ? 1 : 0);
        f.composer->setGenerating(false);
        QCOMPARE(files->focusPolicy(), Qt::TabFocus);
    }

    void cardRemoveKeys_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Delete") << int(Qt::Key_Delete);
        QTest::newRow("Backspace") << int(Qt::Key_Backspace);
    }
    void cardRemoveKeys() {
        QFETCH(int, key);
        Fixture f;
        f.composer->addFiles({f.file(QStringLiteral("a.pdf")), f.file(QStringLiteral("b.pdf"))});
        const QList<ChatAttachment> list = f.composer->attachments();
        UploadCard* second = f.composer->uploadStrip()->card(list.at(1).id);
        // The key goes to the first card of two, so a handler that removed the last card, or both,
        // would be caught by the comparison below.
        QTest::keyClick(f.composer->uploadStrip()->card(list.at(0).id), Qt::Key(key));
        QCOMPARE(f.composer->attachments(), QList<ChatAttachment>{list.at(1)});
        // The surviving card must be the same widget as before: the strip takes one card out
        // rather than building the others anew.
        QCOMPARE(f.composer->uploadStrip()->card(list.at(1).id), second);
        QVERIFY(f.desktop->opened.isEmpty());
    }

    void boxHeight_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("strip");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("scrolls");
        // 14 + 10 margins, 8 gap, 32 row; a line is 13 x 1.65; the strip 58 + 10.
        QTest::newRow("empty") << 0 << false << 104 << false;
        // 64 fixed px plus one line of 21.45 would give 86, which is below the smallest height, so
        // the box stays at 104.
        QTest::newRow("one line") << 1 << false << 104 << false;
        QTest::newRow("two lines") << 2 << false << 64 + 43 << false;
        // Five lines are 107.25 px, rounded up to 108; two lines are 42.9, rounded up to 43. From
        // the sixth line on the height stays the same and the input scrolls.
        QTest::newRow("five lines") << 5 << false << 64 + 108 << false;
        QTest::newRow("eight lines show five") << 8 << false << 64 + 108 << true;
        QTest::newRow("strip and one line") << 1 << true << 132 + 22 << false;
        QTest::newRow("strip and two lines") << 2 << true << 132 + 43 << false;
        // 132 + 108 would be 240, so the cap of 190 applies. That leaves 190 - 132 = 58 px for
        // text that needs 108, which is why this row scrolls with only five lines.
        QTest::newRow("strip and five lines stop at 190") << 5 << true << 190 << true;
    }
    void boxHeight() {
        QFETCH(int, lines);
        QFETCH(bool, strip);
        QFETCH(int, height);
        QFETCH(bool, scrolls);
        Fixture f;
        if (strip) f.composer->addFiles({f.file(QStringLiteral("a.pdf"))});
        QStringList text;
        for (int i = 0; i < lines; ++i) text << QStringLiteral("第%1行").arg(i + 1);
        f.type(text.join(QLatin1Char('\n')));
        QCOMPARE(f.composer->boxHeight(), height);
        // boxHeight() covers the box alone; the widget is taller by the shadow margins above and
        // below it.
        QCOMPARE(f.composer->height(), height + ChatComposer::shadowMargins().top() +
                                           ChatComposer::shadowMargins().bottom());
        // Zero lines count as one and eight as five. The row capped at 190 still expects 5 here,
        // so visibleLines() is the number of lines asked for, not the number that fits in the
        // capped box.
        QCOMPARE(f.composer->input()->visibleLines(), std::clamp(lines, 1, 5));
        auto* bar = f.composer->input()->verticalScrollBar();
        QCOMPARE(bar->maximum() > 0, scrolls);
    }

    void focusLook() {
        ManualFrameClock clock;
        Fixture f;
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        // The window gave its first field the focus when it became active.
        f.composer->input()->clearFocus();
        // Lets the animation started by losing the focus run out, so that the look starts from
        // exactly 0.
        clock.run(200);
        QVERIFY(!f.composer->isFocused());
        QCOMPARE(f.composer->focusLook(), 0.0);
        f.composer->input()->setFocus();
        QVERIFY(f.composer->isFocused());
        clock.run(80);
        // Partway after 80 ms: the bounds leave out both ends, so a look that jumped at once or
        // never moved would fail. After 180 ms in total it has to be exactly 1.
        QVERIFY(f.composer->focusLook() > 0.2 && f.composer->focusLook() < 0.98);
        clock.run(100);
        QCOMPARE(f.composer->focusLook(), 1.0);
        f.composer->input()->clearFocus();
        QVERIFY(!f.composer->isFocused());
        clock.run(176);
        QCOMPARE(f.composer->focusLook(), 0.0);

        // With motion switched off, the look has to reach 1 as soon as the focus arrives, without
        // the frame clock being run again.
        FakeMotionPreference still;
        still.disabled = true;
        f.composer->input()->setFocus();
        QCOMPARE(f.composer->focusLook(), 1.0);
    }

    // Closing the page while the composer has the focus (sign-out, quit): the focus leaves the
    // input as the composer goes, and none of the composer's own code runs on what is gone.
    void goingAwayWithTheFocus() {
        // With motion off, a change of the focus look takes effect at once. A change set off
        // during destruction would therefore be counted below instead of waiting for a frame that
        // never comes.
        FakeMotionPreference still;
        still.disabled = true;
        Fixture f;
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.composer->input()->setFocus();
        QVERIFY(f.composer->isFocused());
        QCOMPARE(f.composer->focusLook(), 1.0);
        // The focus look is the composer's own child: it changes only through the composer.
        int lateChanges = 0;
        for (auto* look : f.composer->findChildren<AnimatedValue*>(Qt::FindDirectChildrenOnly)) {
            // The connection uses the test object as its context and not the composer, so it stays
            // in force while the composer is being destroyed.
            connect(look, &AnimatedValue::valueChanged, this, [&lateChanges] { ++lateChanges; });
        }
        delete f.composer;
        f.composer = nullptr;
        QCOMPARE(lateChanges, 0);
    }

    // The road column picks what happens after recording starts: "confirm" and "fail" both confirm
    // and differ in what the transcription does, "cancel" discards the recording, and "generating"
    // never gets to record.
    void voiceRoads_data() {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<QString>("textAfter");
        QTest::addColumn<QString>("message");
        // The transcript is trimmed to "世界" and joined to the typed text with one space. The next
        // two rows have no joining space: one starts from an empty input, the other from spaces
        // that stay as typed.
        QTest::newRow("appended after a space") << "confirm"
                                                << "你好"
                                                << "  世界 "
                                                << "你好 世界"
                                                << "";
        QTest::newRow("into an empty input") << "confirm"
                                             << ""
                                             << " 世界 "
                                             << "世界"
                                             << "";
        QTest::newRow("after spaces that stay") << "confirm"
                                                << "  "
                                                << "世界"
                                                << "  世界"
                                                << "";
        // Only white space comes back, so the text stays as it was and a message says that nothing
        // usable was recognised.
        QTest::newRow("a blank transcript") << "confirm"
                                            << "你好"
                                            << "   "
                                            << "你好" << QStringLiteral("未识别到可用文本");
        QTest::newRow("the transcription fails") << "fail"
                                                 << "你好"
                                                 << ""
                                                 << "你好" << QStringLiteral("语音转文字失败");
        QTest::newRow("cancelled") << "cancel"
                                   << "你好"
                                   << ""
                                   << "你好"
                                   << "";
        QTest::newRow("refused while generating") << "generating"
                                                  << "你好"
                                                  << ""
                                                  << "你好"
                                                  << "";
    }
    void voiceRoads() {
        QFETCH(QString, road);
        QFETCH(QString, typed);
        QFETCH(QString, transcript);
        QFETCH(QString, textAfter);
        QFETCH(QString, message);

        ManualTimerSource timers;
        ScriptedMicrophone mic;
        Fixture f;
        QByteArray heard;
        ChatComposerCallbacks callbacks;
        // heard is captured by reference and shows afterwards which bytes were handed over for
        // transcription.
        callbacks.onTranscribe = [&heard, road, transcript](QByteArray bytes) {
            heard = bytes;
            // The inner lambdas capture nothing and take the text as a parameter. A coroutine
            // copies its parameters into its own frame, whereas captures live in the lambda
            // object, a temporary that is gone before a suspended task could resume.
            return road == QStringLiteral("fail")
                       ? [](QString) -> QCoro::Task<QString> {
                             throw ApiException(QStringLiteral("识别服务不可用"));
                             // Never reached, but the keyword makes the lambda a coroutine.
                             // Without it the exception would leave the call itself; this way it
                             // is stored in the task and thrown where the task is awaited.
                             co_return QString();
                         }(transcript)
                       : [](QString t) -> QCoro::Task<QString> { co_return t; }(transcript);
        };
        f.composer->setCallbacks(callbacks);
        f.type(typed);
        if (road == QStringLiteral("generating")) f.composer->setGenerating(true);
        auto* start = f.composer->findChild<ComposerIcon*>(QStringLiteral("chat-record-start"));
        QCOMPARE(start->toolTip(), QStringLiteral("语音输入"));
        tapWidget(start);
        QCoreApplication::processEvents();
        if (road == QStringLiteral("generating")) {
            // The refusal has to come before a recorder is started, so a count of 0 starts is
            // checked and not just the composer's state.
            QCOMPARE(mic.control->starts, 0);
            QVERIFY(!f.composer->voice().isRecording());
            QCOMPARE(f.composer->text(), textAfter);
            return;
        }
        QTRY_VERIFY(f.composer->voice().isRecording());
        const QString path = mic.control->startedPaths.value(0);
        QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("voice_")));
        QVERIFY(QFile::exists(path));
        auto* duration = f.composer->findChild<KitText*>(QStringLiteral("chat-record-duration"));
        QVERIFY(start->isHidden() && !duration->isHidden());
        QCOMPARE(duration->text(), QStringLiteral("00:00"));
        // 65000 ms is 1 minute and 5 seconds, so the label reads 01:05. The time comes from the
        // manual timers, so the test does not really wait.
        timers.advance(65000);
        QCOMPARE(duration->text(), QStringLiteral("01:05"));

        const char* next =
            road == QStringLiteral("cancel") ? "chat-record-cancel" : "chat-record-confirm";
        tapWidget(f.composer->findChild<ComposerIcon*>(QString::fromLatin1(next)));
        // Confirming passes through a transcribing phase, so both flags must be clear before the
        // text and the file are checked.
        QTRY_VERIFY(!f.composer->voice().isRecording() && !f.composer->voice().isTranscribing());
        QVERIFY(!start->isHidden() && duration->isHidden());
        if (road != QStringLiteral("cancel")) QCOMPARE(heard, mic.control->fileBytes);
        QCOMPARE(f.composer->text(), textAfter);
        QCOMPARE(f.messages(), message.isEmpty() ? QStringList() : QStringList{message});
        // The recording is deleted on each road that got this far, including a failed
        // transcription and a cancelled one.
        QVERIFY(!QFile::exists(path));
        // A blank transcript inserts nothing, so the focus and cursor checks below do not apply to
        // that row.
        if (road == QStringLiteral("confirm") && !message.isEmpty()) return;
        if (road == QStringLiteral("confirm")) {
            // The Fixture shows its window without activating it, and a widget in an inactive
            // window cannot report the focus; the second half of the condition allows for that.
            QVERIFY(f.composer->input()->hasFocus() || !f.window.isActiveWindow());
            QCOMPARE(f.composer->input()->textCursor().position(), textAfter.size());
        }
    }

    void voiceWhileTranscribingAndGone() {
        ManualTimerSource timers;
        ScriptedMicrophone mic;
        // Holds the recorder's stop until the event is set, which keeps the confirmation suspended
        // long enough to check the transcribing state and to delete the composer in the middle of
        // it.
        mic.control->holdStop = AsyncEvent::create();
        Fixture f;
        ChatComposerCallbacks callbacks;
        // The returned text would only be seen if the transcription result still reached a
        // composer, which is gone by the time the recorder is allowed to stop.
        callbacks.onTranscribe = [](QByteArray) -> QCoro::Task<QString> {
            co_return QStringLiteral("不会出现");
        };
        f.composer->setCallbacks(callbacks);
        f.type(QStringLiteral("原文"));
        awaitTask(f.composer->voice().startVoice());
        const QString path = mic.control->startedPaths.value(0);
        // The task is kept and not awaited here: awaiting it now would never finish, because the
        // stop is still being held.
        auto confirm = f.composer->voice().confirmVoice();
        QVERIFY(f.composer->voice().isTranscribing());
        auto* start = f.composer->findChild<ComposerIcon*>(QStringLiteral("chat-record-start"));
        QCOMPARE(start->toolTip(), QStringLiteral("正在识别"));
        QVERIFY(!start->isInteractive());
        // The other controls keep working while the recording is turned into text.
        f.composer->addFiles({f.file(QStringLiteral("a.pdf"))});
        QVERIFY(f.composer->canSend());

        // The composer goes away meanwhile: no message, the file is deleted all the same.
        delete f.composer;
        f.composer = nullptr;
        // Set only after the composer is gone, so the rest of the confirmation runs without it;
        // the task is then awaited to its end before the file is checked.
        mic.control->holdStop->set();
        awaitTask(std::move(confirm));
        QCoreApplication::processEvents();
        QVERIFY(!QFile::exists(path));
        MessageBar* bar = MessageBar::of(&f.window);
        QVERIFY(!bar || bar->text().isEmpty());
        // The control is shared with the test, so it can still tell that the recorder was released
        // after both the recorder and the composer are gone.
        QVERIFY(mic.control->disposes >= 1);
    }

    // Tab from the first control walks the composer in reading order (the cards, the input, the
    // pickers, the voice button, the send button), each showing its focus, and comes back to the
    // first; Enter or Space on the send button sends.
    void keyboardWalk_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void keyboardWalk() {
        QFETCH(int, key);
        FakeMotionPreference still;
        still.disabled = true;
        Fixture f;
        f.window.activateWindow();
        // Qt reports a focus widget only for an active window, so the walk cannot start before
        // activation has arrived.
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.composer->addFiles({f.file(QStringLiteral("a.pdf")), f.file(QStringLiteral("b.pdf"))});
        // The text makes the send button interactive, as sendButtonFollowsCanSend shows, and is
        // also what the key press at the end has to send.
        f.type(QStringLiteral("问一下"));
        const QList<ChatAttachment> list = f.composer->attachments();
        const auto find = [&](const char* key) {
            return f.composer->findChild<QWidget*>(QString::fromLatin1(key));
        };
        const QList<QWidget*> walk = {f.composer->uploadStrip()->card(list.at(0).id),
                                      f.composer->uploadStrip()->card(list.at(1).id),
                                      f.composer->input(),
                                      find("chat-pick-image"),
                                      find("chat-pick-files"),
                                      find("chat-record-start"),
                                      find("chat-send")};
        const auto showsFocus = [&](QWidget* w) {
            // The input is not a pressable control with a focused state of its own; the composer
            // as a whole shows the focus for it.
            if (w == f.composer->input()) return f.composer->isFocused();
            auto* pressable = qobject_cast<KitPressable*>(w);
            return pressable && pressable->controlState().focused;
        };
        walk.first()->setFocus(Qt::TabFocusReason);
        // One step more than there are controls: seven Tabs and eight checks. In the last one i is
        // 7, and 7 % 7 is 0, so the focus must be back on the first card.
        for (qsizetype i = 0; i <= walk.size(); ++i) {
            QWidget* expected = walk.at(i % walk.size());
            QWidget* at = QApplication::focusWidget();
            QVERIFY2(at == expected,
                     qPrintable(QStringLiteral("step %1: %2 instead of %3")
                                    .arg(i)
                                    .arg(at ? at->objectName() : QStringLiteral("nothing"),
                                         expected->objectName())));
            QVERIFY2(showsFocus(at), qPrintable(at->objectName()));
            if (i < walk.size()) QTest::keyClick(at, Qt::Key_Tab);
        }
        walk.last()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(walk.last(), Qt::Key(key));
        QCOMPARE(f.sentTexts, QStringList{QStringLiteral("问一下")});
        QCOMPARE(f.sentAttachments.at(0).size(), 2);
    }

    void aBurstOfNotificationsKeepsTextFilesFocusAndRecording() {
        ManualTimerSource timers;
        ScriptedMicrophone mic;
        // Declared before the Fixture, so the composer that follows it is destroyed first and
        // never follows a controller that is already gone.
        ChatController controller(std::make_shared<MockChatRepository>(50ms, 10ms));
        Fixture f;
        f.composer->follow(controller);
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.composer->input()->setFocus();
        f.type(QStringLiteral("还没写完的问题"));
        f.composer->addFiles({f.file(QStringLiteral("a.pdf")),
                              f.file(QStringLiteral("b.png"), pngBytes(QSize(20, 20), Qt::red))});
        const QList<ChatAttachment> pending = f.composer->attachments();
        awaitTask(f.composer->voice().startVoice());
        QVERIFY(f.composer->voice().isRecording());
        // Lets the changes from starting the recording settle before the probe is set up, so they
        // are not counted against the burst.
        QCoreApplication::processEvents();

        ViewProbe probe(f.composer);
        int notifications = 0;
        connect(&controller, &ChatController::changed, &f.window, [&] { ++notifications; });
        // The question goes straight to the controller, past the composer, so the draft, files and
        // recording in the composer have no reason to change.
        controller.transcript().send(QStringLiteral("另一个问题"));
        QCoreApplication::processEvents();
        QVERIFY(controller.transcript().isGenerating());
        QVERIFY(!f.composer->findChild<QWidget*>(QStringLiteral("chat-stop"))->isHidden());
        // At most 400 steps of 10 ms, 4 seconds of manual time, so an answer that never ends fails
        // the check below instead of hanging the test.
        for (int i = 0; i < 400 && controller.transcript().isGenerating(); ++i) {
            timers.advance(10);
            QCoreApplication::processEvents();
        }
        QVERIFY(!controller.transcript().isGenerating());
        QCoreApplication::processEvents();
        // Makes sure there really was a burst; with hardly any notifications the checks below
        // would prove little.
        QVERIFY(notifications > 5);

        QCOMPARE(f.composer->text(), QStringLiteral("还没写完的问题"));
        QCOMPARE(f.composer->attachments(), pending);
        QVERIFY(f.composer->input()->hasFocus());
        QVERIFY(f.composer->isFocused());
        QVERIFY(f.composer->voice().isRecording());
        // A single start means that the recording went on without a break rather than being
        // stopped and started again.
        QCOMPARE(mic.control->starts, 1);
        // The notifications must update the existing widgets in place. A rebuilt input or card
        // would lose its cursor, focus or scroll position even if the text were put back.
        QCOMPARE(probe.created(), 0);
        QVERIFY(f.composer->findChild<QWidget*>(QStringLiteral("chat-stop"))->isHidden());
        QVERIFY(f.composer->canSend());

        // The composer's send reaches the controller.
        const int before = int(controller.transcript().messages().size());
        f.composer->submit();
        // A send adds two messages at once. The first of them, at index before, carries both
        // pending files.
        QCOMPARE(int(controller.transcript().messages().size()), before + 2);
        QCOMPARE(controller.transcript().messages().at(before).attachments.size(), 2);
        QVERIFY(f.composer->text().isEmpty());
    }
};

// Creates the QApplication that the widgets need and runs the slots. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestChatComposer)
#include "tst_chatcomposer.moc"
