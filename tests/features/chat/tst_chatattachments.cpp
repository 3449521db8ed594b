/*
 * Drives the attachment block of a chat message through real widgets, from status text and taps to
 * the full-window picture preview, and checks what the user sees, what the server receives and
 * what the desktop is asked to do. Tests of files mostly go through CardFixture: attachments enter
 * the block, a card is found again by its id, and the result is read from the message bar, the
 * fake server's request count and the recording platform. Tests of pictures build thumbnails and
 * previews in a plain window, and those that load over HTTP lend the shared PictureLoader a client
 * and take it back before the client dies. Transfers and deletions finish in the event loop, so
 * results that arrive later are polled with the QTRY macros, while plain comparisons right after a
 * call check what must already hold when it returns.
 */
#include "core/files/FileTestSupport.h"
#include "features/chat/presentation/AttachmentIcon.h"
#include "features/chat/presentation/ChatImagePreview.h"
#include "features/chat/presentation/ChatMessageAttachments.h"
#include "features/chat/presentation/MessageFileAttachment.h"
#include "features/chat/presentation/MessageImageAttachment.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitSpinner.h"
#include "ui/kit/KitText.h"
#include "ui/theme/AppThemeState.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/ModalBarrier.h"
#include "ui/widgets/PictureLoader.h"

#include "support/ManualFrameClock.h"
#include "support/PngBytes.h"
#include "support/PointerEvents.h"
#include "support/ViewProbe.h"

#include <QBuffer>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QWheelEvent>

#include <memory>

// Makes the struct known to Qt's meta-type system, so that statusLines can keep a whole attachment
// in a data column and fetch it back. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(vorlane::ChatAttachment)

using namespace vorlane;
using namespace vorlane::test;

namespace {

// Exact texts of the message bar. Tests compare whole strings, so a change of wording in the
// product must be repeated here.
const QString kPending = QStringLiteral("文件正在生成，完成后会自动更新");
const QString kRetried = QStringLiteral("已重新提交文件生成任务");
const QString kGenerationFailed = QStringLiteral("文件生成失败");
const QString kFromCache = QStringLiteral("已从预览缓存打开");
const QString kCached = QStringLiteral("文件预览已缓存");
const QString kDownloadFailed = QStringLiteral("文件下载失败，请检查网络后重试");
const QString kSaveFailed = QStringLiteral("文件保存失败，请检查保存位置后重试");

// Sets nothing but id and name. Without a url the card offers no saving, and without a size its
// status line starts directly with the action text.
ChatAttachment fileAttachment(const QString& id, const QString& name) {
    ChatAttachment a;
    a.id = id;
    a.name = name;
    return a;
}

// Puts the address in both url and path, so a test that blanks only the url can show which of the
// two decides. A size of 0 means the size is unknown.
ChatAttachment remoteFile(const QString& id, const QString& name, const QString& url,
                          qint64 size = 0) {
    ChatAttachment a = fileAttachment(id, name);
    a.url = url;
    a.path = url;
    a.fileSize = size;
    return a;
}

// The kind alone makes the block build a thumbnail instead of a file card; the name does not
// matter for that.
ChatAttachment imageAttachment(const QString& id, const QString& name) {
    ChatAttachment a = fileAttachment(id, name);
    a.kind = ChatAttachmentKind::image;
    return a;
}

// Gives an empty string when no bar exists, so comparing with an empty string checks that nothing
// was said.
QString messageOf(QWidget* w) {
    MessageBar* bar = MessageBar::of(w);
    return bar ? bar->text() : QString();
}

// A window holding one attachment block, a service over the fake backend and a recording desktop.
struct CardFixture {
    // The platform is handed over before any attachment is set, so cards reach the recording
    // desktop from the first tap. The block is a child of the window, which deletes it.
    CardFixture() {
        window.resize(700, 400);
        block = new ChatMessageAttachments(&window);
        block->setGeometry(0, 0, 700, 300);
        block->setFilePlatform(files.platform);
        window.show();
    }
    // Hands over the fixture's service each time. A test that needs a block without downloads has
    // to call the block itself.
    void setAttachments(const QList<ChatAttachment>& list, bool alignEnd = false,
                        std::function<void(const QString&)> onRetry = {}) {
        block->setAttachments(list, alignEnd, files.service.get(), std::move(onRetry));
    }
    // Null when the id belongs to a thumbnail, because the cast accepts file cards only.
    MessageFileAttachment* card(const QString& id) const {
        return qobject_cast<MessageFileAttachment*>(block->item(id));
    }
    // Counts what reached the server, so 0 after a short wait shows that a tap stayed local.
    int requests() const { return files.server.requestCount(); }

    // Declared before the window on purpose: members are destroyed in reverse order, so the window
    // and its cards go first, while the service and platform they point to still exist.
    FileFixture files;
    QWidget window;
    ChatMessageAttachments* block = nullptr;
};

}  // namespace

class TestChatAttachments : public QObject {
    Q_OBJECT

    FakeMotionPreference m_motion;

private Q_SLOTS:
    // Runs before each test function and each data row. It resets the motion setting, which
    // previewFadesInAndOut switches on, and fixes the light theme that the colour checks rely on.
    void init() {
        m_motion.disabled = true;
        AppThemeState::instance().setMode(AppThemeMode::light);
    }
    // One turn of the event loop delivers pending events and deferred deletions here, so that they
    // cannot spill into the next row.
    void cleanup() { QTest::qWait(0); }

    // ----- the status line

    void statusLines_data() {
        // The rows pin down how the line is built: a generation state replaces everything else;
        // otherwise a size above 0 comes first, followed by the saving hint for a remote file or
        // the plain preview hint for the rest.
        QTest::addColumn<ChatAttachment>("attachment");
        QTest::addColumn<QString>("status");
        // Both endings start with the separator because they follow a size. Rows without a size
        // spell out the text without it.
        const QString save = QStringLiteral(" · 点击卡片预览 · 右侧另存为");
        const QString view = QStringLiteral(" · 点击预览");
        const auto remote = [](qint64 size) {
            return remoteFile("a", "a.docx", "https://x.test/a.docx", size);
        };
        // Has a path but no url, which makes it a local file: it can be previewed but not saved
        // elsewhere.
        ChatAttachment local = fileAttachment("l", "a.docx");
        local.path = "/home/u/a.docx";
        local.fileSize = 1536;
        ChatAttachment noSource = fileAttachment("n", "a.docx");
        noSource.fileSize = 2048;
        // The path still holds the address here, so the row shows that the url alone decides, and
        // that one made of spaces counts as none.
        ChatAttachment blankUrl = remote(1536);
        blankUrl.url = QStringLiteral("  ");
        // Keeps its 1536 bytes, yet the expected line shows no size: the state wins.
        ChatAttachment pending = remote(1536);
        pending.status = "PENDING";
        ChatAttachment generating = remote(0);
        generating.status = "GENERATING";
        ChatAttachment failed = remote(1536);
        failed.status = "FAILED";
        // A status other than the pending, generating and failed ones is treated like a finished
        // file.
        ChatAttachment done = remote(1536);
        done.status = "SUCCESS";
        // 1536 / 1024 = 1.5, shown with one decimal.
        QTest::newRow("1536 bytes") << remote(1536) << QStringLiteral("1.5 KB") + save;
        // One byte below a megabyte. The unit is chosen before rounding, so 1023.999 becomes
        // 1024.0 KB and not 1.0 MB.
        QTest::newRow("1048575 bytes") << remote(1048575) << QStringLiteral("1024.0 KB") + save;
        QTest::newRow("1048576 bytes") << remote(1048576) << QStringLiteral("1.0 MB") + save;
        // 5 * 1048576 + 524288 is five and a half megabytes.
        QTest::newRow("5 MB") << remote(5 * 1048576 + 524288) << QStringLiteral("5.5 MB") + save;
        QTest::newRow("size 0, url") << remote(0) << QStringLiteral("点击卡片预览 · 右侧另存为");
        // A negative size is handled as unknown, just like 0.
        QTest::newRow("negative size") << remote(-3) << QStringLiteral("点击卡片预览 · 右侧另存为");
        QTest::newRow("picked file") << fileAttachment("p", "a.pdf") << QStringLiteral("点击预览");
        QTest::newRow("local with size") << local << QStringLiteral("1.5 KB") + view;
        QTest::newRow("no address at all") << noSource << QStringLiteral("2.0 KB") + view;
        QTest::newRow("blank url") << blankUrl << QStringLiteral("1.5 KB") + view;
        QTest::newRow("pending") << pending << QStringLiteral("正在生成 · 完成后自动更新");
        QTest::newRow("generating") << generating << QStringLiteral("正在生成 · 完成后自动更新");
        QTest::newRow("failed") << failed << QStringLiteral("生成失败 · 点击重试");
        QTest::newRow("other status") << done << QStringLiteral("1.5 KB") + save;
    }
    // Checks the static label first and then a card built from the same attachment, so the two
    // cannot drift apart.
    void statusLines() {
        QFETCH(ChatAttachment, attachment);
        QFETCH(QString, status);
        QCOMPARE(MessageFileAttachment::statusLabel(attachment), status);
        // The card shows the same line, and the download button exactly when saving is offered.
        MessageFileAttachment card(attachment, nullptr, {});
        QCOMPARE(card.findChild<QLabel*>("chat-attachment-status")->text(), status);
        auto* save = card.findChild<KitIconButton*>("chat-attachment-save-as-" + attachment.id);
        // The card is never shown in this test, so isVisible() would be false even for an offered
        // button. isHidden() tells whether the button itself was hidden; a missing button counts
        // as not offered too.
        const bool offered = save && !save->isHidden();
        QCOMPARE(offered, MessageFileAttachment::canSave(attachment));
    }

    // Puts a ready, a failed and a generating card side by side and checks the mark at the end of
    // each and the colour of its status line.
    void cardLook() {
        CardFixture f;
        ChatAttachment failed = remoteFile("f", "r.docx", "https://x.test/r.docx", 10);
        failed.status = "FAILED";
        // Copied from the failed one, so both id and status have to change: the block finds its
        // items by id, and two equal ids could not be told apart.
        ChatAttachment generating = failed;
        generating.id = "g";
        generating.status = "GENERATING";
        f.setAttachments(
            {remoteFile("r", "a.docx", "https://x.test/a.docx", 10), failed, generating});
        auto* ready = f.card("r");
        QCOMPARE(ready->width(), MessageFileAttachment::cardWidth);
        QVERIFY(ready->height() >= MessageFileAttachment::minimumCardHeight);
        auto* save = ready->findChild<KitIconButton*>("chat-attachment-save-as-r");
        QVERIFY(save && save->isVisible());
        QCOMPARE(save->toolTip(), QStringLiteral("下载/另存为"));
        QCOMPARE(save->size(), QSize(30, 30));
        QVERIFY(ready->findChild<QWidget*>("chat-attachment-preview-mark")->isVisible());
        // The ring does not exist before a transfer has started; doubleTapSendsOneRequest covers
        // its appearance.
        QVERIFY(ready->findChild<QWidget*>("chat-attachment-progress") == nullptr);

        auto* failedCard = f.card("f");
        QVERIFY(failedCard->findChild<QWidget*>("chat-attachment-failed")->isVisible());
        // The failed card has no save button at all, not merely a hidden one.
        QVERIFY(!failedCard->findChild<KitIconButton*>("chat-attachment-save-as-f"));
        QCOMPARE(failedCard->findChild<KitText*>("chat-attachment-status")->color(),
                 QColor::fromRgba(0xFFE94B4B));
        QVERIFY(f.card("g")->findChild<KitSpinner*>("chat-attachment-generating")->isVisible());
        QCOMPARE(f.card("g")->findChild<KitText*>("chat-attachment-status")->color(),
                 AppPalette::of().textMuted);
    }

    // Names that a label guessing its text format could take for markup, or that hold characters
    // with a special meaning in it.
    void namesShownAsWritten_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("markup") << QStringLiteral("<b>x</b>");
        QTest::newRow("ampersand") << QStringLiteral("R&D.docx");
        QTest::newRow("entity") << QStringLiteral("a &amp; b.pdf");
    }
    void namesShownAsWritten() {
        QFETCH(QString, name);
        MessageFileAttachment card(fileAttachment("n", name), nullptr, {});
        auto* label = card.findChild<QLabel*>("chat-attachment-name");
        QCOMPARE(label->text(), name);
        // text() returns the string that was set whatever the format, so the comparison above
        // would pass even if the name were drawn as rich text. Only the format check rules that
        // out.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(card.accessibleName(), name);
    }

    // ----- taps

    void previewFirstThenReused() {
        // The first open downloads, the second is served from the cache. The two messages tell the
        // paths apart, and the platform must be asked to open a file both times.
        CardFixture f;
        f.files.server.on("GET", "/files/a.docx", fileAnswer("document body"));
        // The declared size of 13 matches the length of the answer "document body".
        f.setAttachments({remoteFile("a", "a.docx", f.files.url("/files/a.docx"), 13)});
        auto* card = f.card("a");
        card->open();
        // The flag is set before open() returns, while the message comes only at the end of the
        // transfer. That order is what lets a second tap be ignored.
        QVERIFY(card->opening());
        QTRY_COMPARE(messageOf(&f.window), kCached);
        QVERIFY(!card->opening());
        QCOMPARE(f.files.platform->opened.size(), 1);
        QVERIFY(f.files.platform->opened.first().endsWith("a.docx"));
        // The second open finds the cached copy.
        card->open();
        // The bar still holds the first message at this point, so the comparison polls until the
        // new text replaces it.
        QTRY_COMPARE(messageOf(&f.window), kFromCache);
        QCOMPARE(f.files.platform->opened.size(), 2);
    }

    // A server that answers with an error and a block without a service must look the same to the
    // user.
    void previewFailureMessage_data() {
        QTest::addColumn<bool>("withService");
        QTest::newRow("server error") << true;
        QTest::newRow("no download service") << false;
    }
    void previewFailureMessage() {
        QFETCH(bool, withService);
        CardFixture f;
        f.files.server.on("GET", "/files/a.docx", FakeBackend::text(500, "boom"));
        const ChatAttachment a = remoteFile("a", "a.docx", f.files.url("/files/a.docx"), 13);
        // Goes past the fixture's helper, which could not pass a null service.
        f.block->setAttachments({a}, false, withService ? f.files.service.get() : nullptr, {});
        f.card("a")->open();
        QTRY_COMPARE(messageOf(&f.window), kDownloadFailed);
        QVERIFY(!f.card("a")->opening());
        QVERIFY(f.files.platform->opened.isEmpty());
        // The route is registered for both rows, so 0 requests without a service means that none
        // was attempted.
        QCOMPARE(f.requests(), withService ? 1 : 0);
    }

    // While one preview runs, a second tap, the Return key and the download button must all be
    // ignored by the same card.
    void doubleTapSendsOneRequest() {
        CardFixture f;
        // The server keeps the answer back until the gate is released, so the later taps surely
        // arrive during the transfer. With an immediate answer the first preview might be over
        // before them.
        f.files.server.on("GET", "/files/a.docx",
                          f.files.server.held("gate", fileAnswer("document body")));
        f.setAttachments({remoteFile("a", "a.docx", f.files.url("/files/a.docx"), 13)});
        auto* card = f.card("a");
        tapWidget(card);
        tapWidget(card);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(card, &enter);
        // The download button is ignored too while the preview runs.
        card->saveAs();
        QVERIFY(f.files.server.waitForRequests(1));
        QVERIFY(card->opening());
        QVERIFY(!card->saving());
        // The end of the card shows a turning ring while the size is unknown.
        auto* ring = card->findChild<QWidget*>("chat-attachment-progress");
        QVERIFY(ring && ring->isVisible());
        QVERIFY(ring->findChild<KitSpinner*>()->isVisible());
        // The ring and the save button share the end of the card: one is hidden while the other
        // shows.
        QVERIFY(!card->findChild<KitIconButton*>("chat-attachment-save-as-a")->isVisible());
        f.files.server.release("gate");
        QTRY_COMPARE(messageOf(&f.window), kCached);
        // Counted only after the preview has finished, so a second request that started late would
        // be caught as well.
        QCOMPARE(f.requests(), 1);
        // No suggested name was recorded, so the ignored saveAs() never got as far as the save
        // dialog.
        QVERIFY(f.files.platform->suggestions.isEmpty());
        QVERIFY(!ring->isVisible());
        QVERIFY(card->findChild<KitIconButton*>("chat-attachment-save-as-a")->isVisible());
    }

    void generatingSendsNothing_data() {
        QTest::addColumn<QString>("status");
        QTest::newRow("pending") << QStringLiteral("PENDING");
        QTest::newRow("generating") << QStringLiteral("GENERATING");
    }
    // The attachment has a working url, an export id and a retry callback, so nothing but its
    // status can be the reason that opening sends no request and starts no retry.
    void generatingSendsNothing() {
        QFETCH(QString, status);
        CardFixture f;
        ChatAttachment a = remoteFile("a", "a.docx", f.files.url("/files/a.docx"));
        a.status = status;
        a.exportId = "exp-1";
        int retries = 0;
        f.setAttachments({a}, false, [&retries](const QString&) { ++retries; });
        f.card("a")->open();
        // Compared without polling: the message is shown inside open() itself.
        QCOMPARE(messageOf(&f.window), kPending);
        f.card("a")->saveAs();
        // Gives a wrongly sent request time to reach the server before the count is read.
        QTest::qWait(50);
        QCOMPARE(f.requests(), 0);
        QCOMPARE(retries, 0);
        QVERIFY(!f.card("a")->opening());
        QVERIFY(f.files.platform->opened.isEmpty());
    }

    // A retry needs both a callback and an export id that is not blank. Otherwise the tap shows
    // the attachment's own error text, or the general failure message when that is empty.
    void failedExport_data() {
        QTest::addColumn<QString>("exportId");
        QTest::addColumn<bool>("withRetry");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("retried");
        // The id arrives as " exp-7 " and must reach the callback trimmed. The error text is set
        // as well, which shows that a possible retry takes precedence over it.
        QTest::newRow("retry under an answer")
            << " exp-7 " << true << "模板缺失" << kRetried << "exp-7";
        QTest::newRow("no callback, error text") << "exp-7" << false << "模板缺失"
                                                 << "模板缺失" << QString();
        QTest::newRow("no callback, no error")
            << "exp-7" << false << "" << kGenerationFailed << QString();
        // The callback is present here, but an id made of spaces counts as missing, so it must not
        // be called.
        QTest::newRow("blank export id") << "  " << true << "" << kGenerationFailed << QString();
    }
    void failedExport() {
        QFETCH(QString, exportId);
        QFETCH(bool, withRetry);
        QFETCH(QString, error);
        QFETCH(QString, message);
        QFETCH(QString, retried);
        CardFixture f;
        ChatAttachment a = remoteFile("a", "a.docx", f.files.url("/files/a.docx"), 10);
        a.status = "FAILED";
        a.exportId = exportId;
        a.errorMessage = error;
        QStringList calls;
        std::function<void(const QString&)> retry;
        // Without this assignment the function stays empty, which is how the block is told that
        // there is no callback.
        if (withRetry) retry = [&calls](const QString& id) { calls << id; };
        f.setAttachments({a}, false, retry);
        tapWidget(f.card("a"));
        QCOMPARE(messageOf(&f.window), message);
        QCOMPARE(calls, retried.isEmpty() ? QStringList() : QStringList{retried});
        QTest::qWait(20);
        // The url is valid, yet a failed export must not be downloaded from it.
        QCOMPARE(f.requests(), 0);
    }

    void saveAsOutcomes_data() {
        QTest::addColumn<int>("outcome");  // 0 saved, 1 cancelled, 2 failed
        QTest::newRow("saved") << 0;
        QTest::newRow("cancelled") << 1;
        QTest::newRow("failed") << 2;
    }
    // Two inputs set the outcome: what the server answers, and whether the platform has a save
    // location to return.
    void saveAsOutcomes() {
        QFETCH(int, outcome);
        CardFixture f;
        f.files.server.on("GET", "/files/report.xlsx",
                          outcome == 2 ? FakeBackend::text(500, "boom") : fileAnswer("cells"));
        // A name with a space and non-Latin letters, different from the attachment's name, so the
        // success message proves that it quotes the chosen file and not the suggested one.
        const QString target = f.files.root.filePath("picked/报告 final.xlsx");
        QDir().mkpath(QFileInfo(target).absolutePath());
        // Leaving the location unset plays the part of a user who cancels the dialog.
        if (outcome != 1) f.files.platform->saveLocation = target;
        f.setAttachments({remoteFile("s", "report.xlsx", f.files.url("/files/report.xlsx"), 5)});
        auto* card = f.card("s");
        auto* button = card->findChild<KitIconButton*>("chat-attachment-save-as-s");
        QVERIFY(button);
        button->click();
        // A cancelled dialog ends the save at once; a transfer runs until the server answers.
        QCOMPARE(card->saving(), outcome != 1);
        QTRY_VERIFY(!card->saving());
        // The dialog is asked once in each outcome and is offered the attachment's own name.
        QCOMPARE(f.files.platform->suggestions, QStringList{"report.xlsx"});
        // The tap on the button is not a tap on the card.
        QVERIFY(f.files.platform->opened.isEmpty());
        switch (outcome) {
            case 0:
                QCOMPARE(messageOf(&f.window), QStringLiteral("已另存为：报告 final.xlsx"));
                QCOMPARE(readAll(target), QByteArray("cells"));
                break;
            case 1:
                QCOMPARE(messageOf(&f.window), QString());
                // The dialog comes before the download, so cancelling it costs no request.
                QCOMPARE(f.requests(), 0);
                break;
            default:
                QCOMPARE(messageOf(&f.window), kSaveFailed);
        }
        // The button has to be usable again after success, cancelling and failure alike.
        QVERIFY(button->isVisible());
    }

    // Calls saveAs() directly, because a local file offers no button for it. The call must do
    // nothing: no dialog and no saving state.
    void saveAsNeedsReadyRemoteFile() {
        CardFixture f;
        ChatAttachment local = fileAttachment("l", "a.pdf");
        local.path = f.files.root.filePath("a.pdf");
        f.setAttachments({local});
        f.card("l")->saveAs();
        QVERIFY(!f.card("l")->saving());
        QVERIFY(f.files.platform->suggestions.isEmpty());
    }

    // A document is opened itself, while a program or script has its folder opened instead, so
    // that a tap does not run it. An empty path opens nothing.
    void localOpen_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("opened");
        QTest::newRow("document") << "/home/u/docs/plan.docx"
                                  << "/home/u/docs/plan.docx";
        QTest::newRow("empty path") << "" << QString();
        QTest::newRow("program") << "/home/u/dl/setup.exe"
                                 << "/home/u/dl";
        QTest::newRow("script") << "/home/u/dl/run.sh"
                                << "/home/u/dl";
    }
    void localOpen() {
        QFETCH(QString, path);
        QFETCH(QString, opened);
        CardFixture f;
        ChatAttachment a = fileAttachment("l", QFileInfo(path).fileName());
        a.path = path;
        f.setAttachments({a}, true);
        tapWidget(f.card("l"));
        QTest::qWait(10);
        QCOMPARE(f.files.platform->opened, opened.isEmpty() ? QStringList() : QStringList{opened});
        QCOMPARE(f.requests(), 0);
        // A local open is silent, even when there was nothing to open.
        QCOMPARE(messageOf(&f.window), QString());
        // The free function alone, as the composer's cards use it.
        RecordingFilePlatform platform;
        // Uses a fresh recorder and runs the task to its end, so the lists compared below come
        // from two independent calls.
        awaitTask(openLocalAttachment(a, platform));
        QCOMPARE(platform.opened, f.files.platform->opened);
    }

    // Replaces the attachment while its preview is still loading. The card must take over the new
    // data and keep the running transfer.
    void stateSurvivesReplacement() {
        CardFixture f;
        f.files.server.on("GET", "/files/a.docx", f.files.server.held("gate", fileAnswer("body")));
        ChatAttachment a = remoteFile("a", "a.docx", f.files.url("/files/a.docx"), 4);
        f.setAttachments({a});
        // A guarded pointer turns null if the widget is deleted. A raw address could be reused by
        // a new card and make the comparison below pass by accident.
        QPointer<MessageFileAttachment> card = f.card("a");
        card->open();
        QVERIFY(f.files.server.waitForRequests(1));
        a.fileSize = 2048;
        a.status = "SUCCESS";
        // The second attachment makes this a real change of the list, with the first one still
        // present under the same id.
        f.setAttachments({a, remoteFile("b", "b.pdf", f.files.url("/files/b.pdf"))});
        QCOMPARE(f.card("a"), card.data());
        QVERIFY(card->opening());
        QCOMPARE(card->attachment().fileSize, 2048);
        QCOMPARE(card->findChild<QLabel*>("chat-attachment-status")->text(),
                 QStringLiteral("2.0 KB · 点击卡片预览 · 右侧另存为"));
        QVERIFY(card->findChild<QWidget*>("chat-attachment-progress")->isVisible());
        f.files.server.release("gate");
        QTRY_COMPARE(messageOf(&f.window), kCached);
        QVERIFY(!card->opening());
    }

    // Takes the card away in the middle of a transfer. The end of the transfer must neither touch
    // the deleted card nor show a message.
    void transferEndAfterCardGone() {
        CardFixture f;
        f.files.server.on("GET", "/files/a.docx", f.files.server.held("gate", fileAnswer("body")));
        f.setAttachments({remoteFile("a", "a.docx", f.files.url("/files/a.docx"), 4)});
        f.card("a")->open();
        QVERIFY(f.files.server.waitForRequests(1));
        QPointer<QWidget> card = f.card("a");
        f.setAttachments({});
        QVERIFY(f.block->isHidden());
        // The card is deleted through the event loop, so its end is polled for. The gate is
        // released only afterwards, which makes sure that the answer finds no card.
        QTRY_VERIFY(!card);
        f.files.server.release("gate");
        // The preview itself still completes (the service opens the file); the card says nothing.
        QTRY_COMPARE(f.files.platform->opened.size(), 1);
        // Leaves time for a late message to appear; without the wait, the empty bar would prove
        // little.
        QTest::qWait(20);
        QCOMPARE(messageOf(&f.window), QString());
    }

    void keyboardOpensCard() {
        CardFixture f;
        ChatAttachment a = fileAttachment("k", "k.pdf");
        a.path = "/home/u/k.pdf";
        f.setAttachments({a});
        auto* card = f.card("k");
        QVERIFY(card->focusPolicy() & Qt::TabFocus);
        // Return and Enter open on the press, Space on its release, as a push button does.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
            // Each key gets both events, so one that opened on press and on release would push the
            // final count beyond 3.
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(card, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            QCoreApplication::sendEvent(card, &release);
        }
        QTest::qWait(10);
        QCOMPARE(f.files.platform->opened.size(), 3);
    }

    // ----- the block's layout

    void emptyBlockTakesNoSpace() {
        // A message without attachments must not leave a gap, neither at the start nor after its
        // last attachment is removed.
        CardFixture f;
        QVERIFY(f.block->isHidden());
        QCOMPARE(f.block->heightForWidth(500), 0);
        QCOMPARE(f.block->sizeHint(), QSize(0, 0));
        f.setAttachments({fileAttachment("a", "a.pdf")});
        QVERIFY(!f.block->isHidden());
        QVERIFY(f.block->heightForWidth(500) >= MessageFileAttachment::minimumCardHeight);
        f.setAttachments({});
        QVERIFY(f.block->isHidden());
        QCOMPARE(f.block->heightForWidth(500), 0);
    }

    void flowRows_data() {
        QTest::addColumn<bool>("alignEnd");
        QTest::addColumn<QList<int>>("xs");
        // Two cards of 260 fit in 600 px, the third wraps; thumbnails are 32 wide.
        QTest::newRow("answer: start edge") << false << QList<int>{0, 268, 0, 268};
        // The first row is 528 wide, so it starts at 600 - 528 = 72 and its second card at 340.
        // The next row is 260 + 8 + 32 = 300 wide and starts at 300, with the thumbnail at 568.
        // Rows move to the end edge, but the order within them stays.
        QTest::newRow("user: end edge") << true << QList<int>{72, 340, 300, 568};
    }
    void flowRows() {
        QFETCH(bool, alignEnd);
        QFETCH(QList<int>, xs);
        CardFixture f;
        ChatAttachment picture = imageAttachment("p", "p.png");
        picture.bytes = pngBytes(QSize(4, 4), Qt::red);
        f.setAttachments({fileAttachment("a", "a.pdf"), fileAttachment("b", "b.pdf"),
                          fileAttachment("c", "c.pdf"), picture},
                         alignEnd);
        const int cardHeight = f.card("a")->sizeHint().height();
        // Two rows of cards with one gap of 8 between them; the thumbnail is lower than a card and
        // adds nothing.
        QCOMPARE(f.block->heightForWidth(600), cardHeight * 2 + 8);
        f.block->setGeometry(0, 0, 600, f.block->heightForWidth(600));
        // Lets the pending layout run before positions are read.
        QCoreApplication::processEvents();
        const QStringList ids{"a", "b", "c", "p"};
        QCOMPARE(f.block->keys(), ids);
        for (int i = 0; i < ids.size(); ++i) {
            const QRect g = f.block->item(ids[i])->geometry();
            QCOMPARE(g.x(), xs[i]);
            // The first two items share the top row. The thumbnail is aligned with the top of its
            // row, not centred on the card beside it.
            QCOMPARE(g.y(), i < 2 ? 0 : cardHeight + 8);
        }
        QCOMPARE(f.block->item("p")->size(), QSize(32, 32));
        // One wide row holds everything.
        QCOMPARE(f.block->heightForWidth(260 * 3 + 32 + 24), cardHeight);
    }

    // Children are matched by id, so replacing or reordering attachments keeps their widgets. Only
    // a changed kind or a removed id ends one.
    void keyedChildrenReused() {
        CardFixture f;
        ChatAttachment a = fileAttachment("a", "a.pdf");
        ChatAttachment b = remoteFile("b", "b.docx", "https://x.test/b.docx");
        b.status = "PENDING";
        f.setAttachments({a, b});
        QWidget* cardA = f.block->item("a");
        QWidget* cardB = f.block->item("b");
        // The generated document is replaced as it finishes: the same card shows it.
        b.status = "";
        b.fileSize = 1536;
        f.setAttachments({a, b});
        QCOMPARE(f.block->item("b"), cardB);
        QCOMPARE(cardB->findChild<QLabel*>("chat-attachment-status")->text(),
                 QStringLiteral("1.5 KB · 点击卡片预览 · 右侧另存为"));
        QVERIFY(cardB->findChild<KitIconButton*>("chat-attachment-save-as-b")->isVisible());
        QVERIFY(cardB->findChild<KitSpinner*>("chat-attachment-generating")->isHidden());
        // Further replacements and a new order create nothing.
        ViewProbe probe(f.block);
        b.fileSize = 2048;
        f.setAttachments({b, a});
        QCOMPARE(f.block->keys(), (QStringList{"b", "a"}));
        QCOMPARE(f.block->item("a"), cardA);
        QCOMPARE(f.block->item("b"), cardB);
        QCOMPARE(cardB->findChild<QLabel*>("chat-attachment-status")->text(),
                 QStringLiteral("2.0 KB · 点击卡片预览 · 右侧另存为"));
        f.setAttachments({b, a});
        QCOMPARE(probe.created(), 0);
        // The order shows in the layout: b now comes first.
        f.block->setGeometry(0, 0, 700, f.block->heightForWidth(700));
        QCoreApplication::processEvents();
        QVERIFY(cardB->x() < cardA->x());
        // A kind that changes gets a new child; a removed one is deleted.
        ChatAttachment picture = imageAttachment("a", "a.png");
        f.setAttachments({b, picture});
        QVERIFY(qobject_cast<MessageImageAttachment*>(f.block->item("a")));
        QPointer<QWidget> gone = cardB;
        f.setAttachments({picture});
        QTRY_VERIFY(!gone);
        QCOMPARE(f.block->keys(), QStringList{"a"});
    }

    // ----- icons

    void icons_data() {
        // The icon depends on the part after the last dot, without regard to case; anything
        // unrecognised gets the general file icon.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("icon");
        const QString base = QStringLiteral("assets/images/original/");
        QTest::newRow("doc") << "a.doc" << base + "word.png";
        QTest::newRow("DOCX upper case") << "REPORT.DOCX" << base + "word.png";
        QTest::newRow("ppt") << "s.ppt" << base + "ppt.png";
        QTest::newRow("pptx") << "s.pptx" << base + "ppt.png";
        QTest::newRow("pdf") << "x.Pdf" << base + "pdf.png";
        QTest::newRow("xls") << "t.xls" << base + "excel.png";
        QTest::newRow("xlsx") << "t.xlsx" << base + "excel.png";
        QTest::newRow("csv") << "t.csv" << base + "excel.png";
        QTest::newRow("no dot") << "README" << base + "un_file.png";
        // Nothing follows the last dot, so the earlier "docx" does not count. In the next row "gz"
        // decides, not the "pdf" further left.
        QTest::newRow("ends in a dot") << "report.docx." << base + "un_file.png";
        QTest::newRow("tar archive") << "backup.pdf.tar.gz" << base + "un_file.png";
        QTest::newRow("last dot counts") << "a.pdf.docx" << base + "word.png";
        QTest::newRow("picture") << "p.png" << base + "un_file.png";
        QTest::newRow("empty") << "" << base + "un_file.png";
    }
    // Asks the plain function, a separate icon widget and the icon inside a card, which must
    // agree.
    void icons() {
        QFETCH(QString, name);
        QFETCH(QString, icon);
        const ChatAttachment a = fileAttachment("i", name);
        QCOMPARE(attachmentIconAsset(a), icon);
        AttachmentIcon widget(a);
        QCOMPARE(widget.asset(), icon);
        QCOMPARE(widget.size(), QSize(31, 31));
        MessageFileAttachment card(a, nullptr, {});
        QCOMPARE(card.findChild<AttachmentIcon*>()->asset(), icon);
    }

    // "draft" has no extension and starts with the general icon. The new name must update both the
    // label and the icon of the existing card.
    void iconFollowsRenamedAttachment() {
        ChatAttachment a = fileAttachment("i", "draft");
        MessageFileAttachment card(a, nullptr, {});
        a.name = "draft.xlsx";
        card.setAttachment(a);
        QCOMPARE(card.findChild<AttachmentIcon*>()->asset(),
                 QStringLiteral("assets/images/original/excel.png"));
        QCOMPARE(card.findChild<QLabel*>("chat-attachment-name")->text(), a.name);
    }

    // ----- thumbnails

    void thumbnailFromBytes() {
        // With no url, the bytes carried by the attachment are the source, and neither a service
        // nor a client is needed.
        QWidget window;
        ChatAttachment a = imageAttachment("p", "p.png");
        a.bytes = pngBytes(QSize(64, 40), Qt::blue);
        auto* thumb = new MessageImageAttachment(a, nullptr, &window);
        window.show();
        // The picture need not be ready when the thumbnail is built, so it is waited for.
        QTRY_VERIFY(thumb->picture()->hasPicture());
        QVERIFY(!thumb->showsFallback());
        // The picture is 64 x 40, yet the thumbnail keeps its fixed square size.
        QCOMPARE(thumb->size(), QSize(32, 32));
        QCOMPARE(thumb->picture()->fit(), PictureFit::cover);
        QCOMPARE(thumb->picture()->cornerRadius(), 10.0);
        const AttachmentImageSource source = attachmentImageSource(a, nullptr);
        QVERIFY(!source.remote());
        QCOMPARE(source.bytes, a.bytes);
    }

    void thumbnailFromResolvedUrl() {
        // A relative address is completed with the server's origin by the download service and
        // then loaded through the shared picture loader.
        FileFixture f;
        f.server.on("GET", "/media/p.png", [](const httplib::Request&, httplib::Response& res) {
            const QByteArray png = pngBytes(QSize(50, 50), Qt::green);
            res.set_content(png.toStdString(), "image/png");
        });
        // The loader is shared by the whole process and does not belong to the fixture, so it has
        // to be given this client before the thumbnail starts loading.
        PictureLoader::shared().setClient(&f.client);
        QWidget window;
        ChatAttachment a = imageAttachment("p", "p.png");
        a.url = "/media/p.png";
        a.bytes = pngBytes(QSize(4, 4), Qt::red);  // the address wins over the bytes
        const AttachmentImageSource source = attachmentImageSource(a, f.service.get());
        QCOMPARE(source.url, f.server.origin() + "/media/p.png");
        // Without a download service the address is taken as given.
        QCOMPARE(attachmentImageSource(a, nullptr).url, QStringLiteral("/media/p.png"));
        auto* thumb = new MessageImageAttachment(a, f.service.get(), &window);
        window.show();
        QTRY_VERIFY(thumb->picture()->hasPicture());
        QCOMPARE(f.server.lastRequest().path, std::string("/media/p.png"));
        // Green comes from the server and red from the attachment's bytes, so the colour shows
        // which source was really drawn.
        QCOMPARE(thumb->picture()->image().pixelColor(5, 5), QColor(Qt::green));
        // The client is destroyed with the fixture at the end of this function; the shared loader
        // must not keep pointing to it.
        PictureLoader::shared().setClient(nullptr);
    }

    void thumbnailFallsBackToIcon_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("icon");
        QTest::newRow("broken png") << "broken.png"
                                    << "assets/images/original/un_file.png";
        QTest::newRow("broken pdf") << "scan.pdf"
                                    << "assets/images/original/pdf.png";
    }
    void thumbnailFallsBackToIcon() {
        QFETCH(QString, name);
        QFETCH(QString, icon);
        QWidget window;
        ChatAttachment a = imageAttachment("p", name);
        a.bytes = "not a picture";
        auto* thumb = new MessageImageAttachment(a, nullptr, &window);
        window.show();
        QTRY_VERIFY(thumb->showsFallback());
        auto* fallback = thumb->findChild<AttachmentIcon*>("chat-attachment-thumbnail-icon");
        QVERIFY(fallback->isVisible());
        QCOMPARE(fallback->asset(), icon);
        // A working picture for the same attachment brings the thumbnail back.
        a.bytes = pngBytes(QSize(8, 8), Qt::red);
        thumb->setAttachment(a);
        QTRY_VERIFY(thumb->picture()->hasPicture());
        QVERIFY(!thumb->showsFallback());
    }

    // The same fallback when the server answers 404: the failure comes from the network here, not
    // from decoding.
    void brokenUrlFallsBackToIcon() {
        FileFixture f;
        f.server.on("GET", "/media/gone.docx", FakeBackend::text(404, "missing"));
        PictureLoader::shared().setClient(&f.client);
        QWidget window;
        ChatAttachment a = imageAttachment("p", "gone.docx");
        a.url = f.url("/media/gone.docx");
        auto* thumb = new MessageImageAttachment(a, f.service.get(), &window);
        window.show();
        QTRY_VERIFY(thumb->showsFallback());
        QCOMPARE(thumb->findChild<AttachmentIcon*>("chat-attachment-thumbnail-icon")->asset(),
                 QStringLiteral("assets/images/original/word.png"));
        PictureLoader::shared().setClient(nullptr);
    }

    // ----- the preview

    void thumbnailTapOpensPreview() {
        // The preview must exist as soon as the tap has been handled, so it is looked up without
        // waiting. Its removal after closing is polled for.
        QWidget window;
        window.resize(900, 600);
        ChatAttachment a = imageAttachment("p", "p.png");
        a.bytes = pngBytes(QSize(300, 100), Qt::red);
        auto* thumb = new MessageImageAttachment(a, nullptr, &window);
        window.show();
        tapWidget(thumb);
        auto* preview = window.findChild<ChatImagePreview*>();
        QVERIFY(preview);
        QCOMPARE(preview->attachment(), a);
        QTRY_VERIFY(preview->hasPicture());
        preview->requestClose();
        QTRY_VERIFY(!window.findChild<ChatImagePreview*>());
    }

    // Walks through one whole visit: fitting, taps that must not close, zooming, panning and
    // closing, then a second visit that must start afresh.
    void previewFitsZoomsAndCloses() {
        QWidget window;
        window.resize(900, 600);
        window.show();
        ChatAttachment a = imageAttachment("p", "wide.png");
        a.bytes = pngBytes(QSize(300, 100), Qt::red);
        bool done = false;
        // The coroutine reads its captures through this lambda object while suspended, so the
        // lambda is kept in a local variable that outlives both tasks started from it.
        auto run = [&]() -> QCoro::Task<> {
            co_await showChatImagePreview(&window, a, nullptr);
            done = true;
        };
        // The task runs at once up to its first suspension, which is why the layer can be found on
        // the next line.
        auto task = run();
        auto* layer = window.findChild<ModalBarrier*>();
        QVERIFY(layer && layer->isVisible());
        QCOMPARE(layer->geometry(), window.rect());
        QVERIFY(!layer->options().dismissOnTapOutside);
        auto* preview = window.findChild<ChatImagePreview*>();
        QVERIFY(preview);
        QTRY_COMPARE(preview->size(), window.size());
        QTRY_VERIFY(preview->hasPicture());
        // A black page around the red picture.
        const QImage shown = window.grab().toImage();
        // The picture covers y from 150 to 450, so y = 20 lies on the page above it and y = 300 on
        // the picture itself.
        QCOMPARE(shown.pixelColor(450, 20), QColor(Qt::black));
        QCOMPARE(shown.pixelColor(450, 300), QColor(Qt::red));
        // The picture is fitted whole: 3:1 in 900 x 600 is 900 x 300, centred.
        QCOMPARE(preview->zoom(), 1.0);
        QCOMPARE(preview->pictureRect(), QRectF(0, 150, 900, 300));

        auto* close = preview->closeButton();
        QCOMPARE(close->geometry(), QRect(16, 16, 38, 38));
        QCOMPARE(close->toolTip(), QStringLiteral("关闭"));
        QCOMPARE(close->hoverScale(), 1.008);
        QCOMPARE(close->pressedScale(), 0.975);

        // A click on the black page does not close it.
        tapWidget(preview);
        sendMouse(layer, QEvent::MouseButtonPress, QPointF(5, 590), Qt::LeftButton);
        sendMouse(layer, QEvent::MouseButtonRelease, QPointF(5, 590), Qt::NoButton);
        // Closing would finish in the event loop, so it gets the chance to happen before the flag
        // is checked.
        QTest::qWait(10);
        QVERIFY(!done);
        QVERIFY(layer->isOpen());

        // The wheel zooms about the pointer, within 0.8x and 2.5x.
        const QPointF centre(450, 300);
        // Far more steps than the limit needs, so the zoom has to stop exactly at its maximum. The
        // pointer is at the centre, which therefore must not move.
        for (int i = 0; i < 30; ++i) sendWheel(preview, centre, 120);
        QCOMPARE(preview->zoom(), ChatImagePreview::maxZoom);
        QCOMPARE(preview->pictureRect().center(), centre);
        QCOMPARE(preview->pictureRect().width(), 900 * 2.5);
        // A drag pans, but never beyond the zoomed page's edges.
        sendMouse(preview, QEvent::MouseButtonPress, QPointF(400, 300), Qt::LeftButton);
        sendMouse(preview, QEvent::MouseMove, QPointF(500, 350), Qt::LeftButton);
        sendMouse(preview, QEvent::MouseButtonRelease, QPointF(500, 350), Qt::NoButton);
        // The drag moved the pointer by (100, 50), and the picture follows by the same amount. At
        // 2.5x the page is 2250 x 1500, leaving 675 and 450 of play on either side, so no limit is
        // met yet.
        QCOMPARE(preview->pictureRect().center(), centre + QPointF(100, 50));
        sendMouse(preview, QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton);
        sendMouse(preview, QEvent::MouseMove, QPointF(5000, 5000), Qt::LeftButton);
        sendMouse(preview, QEvent::MouseButtonRelease, QPointF(5000, 5000), Qt::NoButton);
        // Dragging far to the right and down stops where the top left corner of the zoomed page
        // meets that of the window, which is a pan of (0, 0).
        QCOMPARE(preview->pan(), QPointF(0, 0));
        for (int i = 0; i < 30; ++i) sendWheel(preview, centre, -120);
        QCOMPARE(preview->zoom(), ChatImagePreview::minZoom);
        // The last drag left the picture off centre. Once the page is smaller than the window it
        // must sit in the middle again, not keep the old offset.
        QCOMPARE(preview->pictureRect().center(), QPointF(450, 300));

        tapWidget(close);
        QTRY_VERIFY(done);
        // Waits until the old preview is really gone; otherwise the search after reopening could
        // return it instead of the new one.
        QTRY_VERIFY(!window.findChild<ChatImagePreview*>());

        // Opening again starts unzoomed.
        done = false;
        auto again = run();
        auto* second = window.findChild<ChatImagePreview*>();
        QVERIFY(second);
        QCOMPARE(second->zoom(), 1.0);
        QCOMPARE(second->pan(), QPointF(0, 0));
        // Escape closes too.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Escape goes to whichever widget has the focus, as a real key press would. Without a
        // focused widget, for instance in a window that is not active, it is sent to the preview.
        QCoreApplication::sendEvent(
            QApplication::focusWidget() ? QApplication::focusWidget() : second, &escape);
        QTRY_VERIFY(done);
    }

    // The one test with motion switched on. Time moves only through the manual clock, so the
    // states halfway through a fade can be checked exactly.
    void previewFadesInAndOut() {
        m_motion.disabled = false;
        ManualFrameClock clock;
        QWidget window;
        window.resize(800, 500);
        window.show();
        ChatAttachment a = imageAttachment("p", "p.png");
        a.bytes = pngBytes(QSize(10, 10), Qt::red);
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            co_await showChatImagePreview(&window, a, nullptr);
            done = true;
        };
        auto task = run();
        auto* preview = window.findChild<ChatImagePreview*>();
        // The fade begins from nothing: before the first frame the viewer is in place but fully
        // transparent.
        QCOMPARE(preview->presence(), 0.0);
        clock.advance(16);
        clock.advance(50);
        const double early = preview->presence();
        QVERIFY(early > 0.0 && early < 1.0);
        // The standard curve is well ahead of a linear fade after a quarter of its time.
        QVERIFY(early > 0.4);
        // The square picture is fitted to 500 x 500 and starts at x = 150, so this point shows
        // only the page blending with the light window behind it, clear of the close button.
        const QColor half = window.grab().toImage().pixelColor(20, 400);
        QVERIFY(half.lightness() > 0 && half.lightness() < 255);
        clock.run(200);
        QCOMPARE(preview->presence(), 1.0);
        QCOMPARE(window.grab().toImage().pixelColor(20, 400), QColor(Qt::black));

        // Closing from the close button under the pointer: it is still scaled while the viewer
        // fades, and nothing may nest graphics effects over it.
        QTest::failOnWarning(QRegularExpression("QPainter"));
        auto* close = preview->closeButton();
        // No real pointer is involved, so the enter event is built by hand to start the hover
        // scaling.
        QEnterEvent enter(QPointF(5, 5), close->mapToGlobal(QPointF(5, 5)),
                          close->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(close, &enter);
        clock.run(48);
        QVERIFY(close->scale() > 1.0);
        tapWidget(close);
        clock.advance(16);
        clock.advance(50);
        QVERIFY(preview->presence() < 1.0 && preview->presence() > 0.0);
        auto* layer = window.findChild<ModalBarrier*>();
        // The fade must not be done with a graphics effect on the layer, since the button inside
        // it is still scaled at this moment.
        QVERIFY(!layer->graphicsEffect());
        // Only actual painting can raise the warnings, so the window is drawn once in the middle
        // of the fade.
        window.grab();
        // The caller's await ends after the fade out, not at the tap on the button.
        QVERIFY(!done);
        clock.run(200);
        QTRY_VERIFY(done);
    }

    // An absolute address needs no download service: the preview loads it through the shared
    // picture loader alone.
    void previewFromUrlWithoutDownloads() {
        FileFixture f;
        f.server.on("GET", "/media/big.png", [](const httplib::Request&, httplib::Response& res) {
            const QByteArray png = pngBytes(QSize(100, 200), Qt::blue);
            res.set_content(png.toStdString(), "image/png");
        });
        PictureLoader::shared().setClient(&f.client);
        QWidget window;
        window.resize(600, 600);
        window.show();
        ChatAttachment a = imageAttachment("p", "big.png");
        a.url = f.url("/media/big.png");
        auto task = showChatImagePreview(&window, a, nullptr);
        auto* preview = window.findChild<ChatImagePreview*>();
        QTRY_VERIFY(preview->hasPicture());
        // The scale is the smaller of 600 / 100 = 6 and 600 / 200 = 3, so the picture becomes 300
        // x 600 and starts at (600 - 300) / 2 = 150.
        QTRY_COMPARE(preview->pictureRect(), QRectF(150, 0, 300, 600));
        preview->requestClose();
        awaitTask(std::move(task));
        // Comes after the task has ended, so no preview still depends on the client when it is
        // taken away.
        PictureLoader::shared().setClient(nullptr);
    }

    // A picture that cannot be decoded must leave a viewer that shows the file icon and can still
    // be closed.
    void previewOfBrokenPictureShowsIcon() {
        QWidget window;
        window.resize(600, 400);
        window.show();
        ChatAttachment a = imageAttachment("p", "broken.png");
        a.bytes = "nope";
        auto task = showChatImagePreview(&window, a, nullptr);
        auto* preview = window.findChild<ChatImagePreview*>();
        QTRY_VERIFY(preview->pictureFailed());
        QVERIFY(preview->findChild<AttachmentIcon*>("chat-image-preview-icon")->isVisible());
        preview->requestClose();
        awaitTask(std::move(task));
    }
};

// Generates main() with a full QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestChatAttachments)
#include "tst_chatattachments.moc"
