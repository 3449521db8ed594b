/*
 * Opens the profile, password and update cards straight over a bare window, without the account
 * dialog, and checks what each returns, shows and sends. Each show function returns a task that
 * ends when its card closes: a test starts it, works the card through Host by object name, then
 * awaits the task for the result. Fakes take the place of the file picker, the password operation
 * and the link opener, and HeldChange keeps a password change pending until the test releases it.
 * Motion is switched off before the first test, so the tests only run events and step no clock.
 * Picture files go into one temporary directory shared by all tests.
 */
#include "core/async/AsyncEvent.h"
#include "core/errors/VorlaneError.h"
#include "features/profile/presentation/AppUpdateDialog.h"
#include "features/profile/presentation/EditProfileDialog.h"
#include "features/profile/presentation/UpdatePasswordDialog.h"
#include "ui/files/ComposerFilePicker.h"
#include "ui/kit/KitAvatar.h"
#include "ui/kit/KitButton.h"
#include "ui/widgets/DialogRoute.h"
#include "ui/widgets/LinkOpener.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/ModalBarrier.h"

#include "support/ManualFrameClock.h"
#include "support/TestUtil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

#include <deque>

using namespace vorlane;

namespace {

// Answers each pick with the next queued path (none: cancelled) and records what it offered.
class FakePicker : public ComposerFilePicker {
public:
    // The cards under test ask through pickFile(), so this one only counts and answers
    // "cancelled".
    QCoro::Task<std::optional<QString>> pickImage(QWidget*) override {
        ++imagePicks;
        co_return std::nullopt;
    }
    QCoro::Task<QStringList> pickFiles(QWidget*) override { co_return QStringList(); }
    // Replaces the base class's version, which would pass the request on to pickImage(). It never
    // suspends, so a click on the avatar has its answer at once.
    QCoro::Task<std::optional<QString>> pickFile(QWidget*, QString label,
                                                 QStringList extensions) override {
        ++picks;
        groupLabel = label;
        offered = extensions;
        // Stays empty when the queue has run out, which the card takes as a cancelled pick. A test
        // can also queue an explicit nullopt between two paths.
        std::optional<QString> answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        co_return answer;
    }

    std::deque<std::optional<QString>> answers;
    QString groupLabel;
    QStringList offered;
    int picks = 0;
    int imagePicks = 0;
};

// A password change that holds its answer until released.
struct HeldChange {
    struct Call {
        QString password;
        QString confirmation;
    };
    std::vector<Call> calls;
    // A test can put a new event here for a second attempt, so that it waits for a release of its
    // own.
    std::shared_ptr<AsyncEvent> release = AsyncEvent::create();
    // Read after the wait, so the last value set before the release decides.
    bool fails = false;
};

// A free coroutine that takes its arguments by value, so its frame owns the shared state and both
// strings. It can go on after the card that called it has been deleted.
QCoro::Task<> runHeld(std::shared_ptr<HeldChange> held, QString password, QString confirmation) {
    held->calls.push_back({password, confirmation});
    // Keeps the event of this call, even if the test replaces held->release with a new one for the
    // next attempt.
    const std::shared_ptr<AsyncEvent> release = held->release;
    co_await release->wait();
    if (held->fails) throw ApiException(QStringLiteral("refused"));
}

PasswordChange heldChange(const std::shared_ptr<HeldChange>& held) {
    // A plain function and not a coroutine: it only forwards to runHeld(). The pending change
    // therefore does not depend on this lambda, which may disappear together with the card.
    return [held](QString password, QString confirmation) {
        return runHeld(held, std::move(password), std::move(confirmation));
    };
}

// Puts itself in place as the current opener while it lives and clears the setting at the end, so
// only one can be in use at a time. Addresses are recorded and never reach a browser.
class RecordingLinkOpener : public LinkOpener {
public:
    RecordingLinkOpener() { LinkOpener::setCurrent(this); }
    ~RecordingLinkOpener() override { LinkOpener::setCurrent(nullptr); }
    bool openWebLink(const QUrl& url) override {
        // Recorded even when the answer is a failure, so a test can tell "not tried" from "tried
        // and refused".
        opened << url.toString();
        return succeeds;
    }
    QStringList opened;
    bool succeeds = true;
};

// The window the cards open over.
struct Host {
    QWidget window;
    explicit Host(QSize size = QSize(1000, 760)) {
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // Removes the message bar while the window still exists, since the window member is destroyed
    // only after this body.
    ~Host() { MessageBar::hide(&window); }

    template <class W = QWidget>
    W* find(const QString& key) const {
        return window.findChild<W*>(key);
    }
    // Takes the first barrier found, which is enough because the tests here open one card at a
    // time. Null once the card has been deleted, not just closed.
    ModalBarrier* barrier() const { return window.findChild<ModalBarrier*>(); }
    // The text showing and those waiting behind it.
    QStringList messages() const {
        // MessageBar::of() takes a non-const widget, hence the cast. An empty list means that no
        // text is showing; otherwise the visible text comes first and the queued ones follow in
        // order.
        MessageBar* bar = MessageBar::of(const_cast<QWidget*>(&window));
        if (!bar || bar->text().isEmpty()) return {};
        return QStringList{bar->text()} + bar->pending();
    }
    // Clicks the centre of any widget, not only of buttons, and does not run events afterwards. A
    // test that depends on queued work has to call settle() itself.
    void click(const QString& key) const {
        auto* w = find(key);
        QVERIFY2(w, qPrintable(key));
        QTest::mouseClick(w, Qt::LeftButton, {}, QRect(QPoint(), w->size()).center());
    }
    void tapBarrier() const {
        ModalBarrier* b = barrier();
        QVERIFY(b);
        // A point near the corner, which lies outside the centred card.
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, 4));
    }
    void escape() const {
        // Sends the key where a user's key press would go. When nothing has the focus it goes to
        // the barrier itself.
        QWidget* target = QApplication::focusWidget();
        if (!target) target = barrier();
        QVERIFY(target);
        QTest::keyClick(target, Qt::Key_Escape);
    }
    void type(const QString& key, const QString& text) const {
        auto* field = find<QLineEdit>(key);
        QVERIFY2(field, qPrintable(key));
        field->setFocus();
        field->selectAll();
        field->insert(text);
    }
    static void settle() {
        // Several rounds, because handling one event can post others. Deferred deletions need the
        // separate call below, since processEvents() does not carry them out here.
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QByteArray readAll(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as empty, so tests check that their picture was written
    // before they compare against it.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// A BMP header that declares `width` × `height` pixels with no pixel data after it.
QByteArray bmpHeader(qint32 width, qint32 height) {
    // 54 bytes: the 14-byte file header followed by the 40-byte info header. The file is complete
    // as a header, yet holds no pixels.
    QByteArray b(54, '\0');
    const auto put32 = [&b](int at, quint32 v) {
        // BMP numbers are little-endian: 9000, or 0x2328, is stored as 28 23 00 00.
        for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    // The file size, the offset of the pixel data and the size of the info header. The first two
    // are both 54, since the data would begin just where the file ends.
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    put32(18, quint32(width));
    put32(22, quint32(height));
    // One colour plane and 24 bits per pixel. At 9000 × 9000 the header thus announces 243,000,000
    // bytes of pixels in a file of 54.
    b[26] = 1;
    b[28] = 24;
    return b;
}

}  // namespace

// Each private slot is a test. All of them share the motion setting and the temporary directory,
// so files written by different tests need different names.
class TestProfileDialogs : public QObject {
    Q_OBJECT

    test::FakeMotionPreference m_motion;
    QTemporaryDir m_dir;

    // A picture file written by Qt's own writer; empty when the format cannot be written.
    QString writePicture(const QString& name, const QByteArray& format, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(200, 60, 40));
        const QString path = m_dir.filePath(name);
        QImageWriter writer(path, format);
        if (!writer.write(image)) return {};
        return path;
    }

    QString writeBytes(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        // A short write counts as a failure, so the caller gets an empty path instead of a
        // truncated file.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
        return path;
    }

private Q_SLOTS:
    void initTestCase() {
        // Runs once before the other tests. With motion off, cards open and close without frames
        // being stepped, and Host::settle() is all the waiting they need.
        m_motion.disabled = true;
        QVERIFY(m_dir.isValid());
    }

    // ---- profile card ---------------------------------------------------------------------

    void pickOffersThePictureGroup() {
        Host host;
        auto picker = std::make_shared<FakePicker>();
        // A QCoro task starts running as soon as it is created and returns at its first wait. The
        // card is therefore already open here and can be clicked, although nothing has awaited the
        // task yet.
        auto task = showEditProfileDialog(&host.window, QStringLiteral("小明"), std::nullopt,
                                          std::nullopt, picker);
        host.click(QStringLiteral("profile-avatar-picker"));
        QCOMPARE(picker->picks, 1);
        QCOMPARE(picker->groupLabel, QStringLiteral("图片"));
        QCOMPARE(picker->offered, (QStringList{"jpg", "jpeg", "png", "webp", "bmp"}));
        // A cancelled pick with nothing held leaves the circle on the network avatar.
        auto* card = host.find<EditProfileDialog>(QStringLiteral("edit-profile-dialog"));
        QVERIFY(card);
        QVERIFY(!card->avatarBytes());
        QVERIFY(host.messages().isEmpty());
        host.click(QStringLiteral("profile-close-button"));
        // An empty result means that the card was closed without saving.
        QVERIFY(!test::awaitTask(std::move(task)));
    }

    // Each row: the picked file and what the save returns ("given" for the starting bytes, or
    // the picked file's bytes) and the message shown.
    void avatarPicks_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("message");
        const QString failed = QStringLiteral("头像读取失败，请重试");
        QTest::newRow("cancelled") << "" << false << "";
        // From this row down to "empty file" the pick is refused. The refused rows must keep the
        // bytes that were held before, and all but the cancelled one must say why.
        QTest::newRow("missing file") << "missing" << false << failed;
        QTest::newRow("too large") << "large" << false << QStringLiteral("头像图片不能超过 10 MB");
        QTest::newRow("text named png") << "text" << false << failed;
        QTest::newRow("huge declared size") << "huge" << false << failed;
        QTest::newRow("empty file") << "empty" << false << failed;
        QTest::newRow("jpeg") << "jpeg" << true << "";
        QTest::newRow("png") << "png" << true << "";
        QTest::newRow("webp") << "webp" << true << "";
        QTest::newRow("bmp") << "bmp" << true << "";
        // Together with "text named png" this shows that the content decides, not the extension.
        QTest::newRow("png named jpg") << "png-as-jpg" << true << "";
    }

    void avatarPicks() {
        QFETCH(QString, file);
        QFETCH(bool, accepted);
        QFETCH(QString, message);
        // Left empty for the "cancelled" row, where no branch below applies, so the picker answers
        // with no file.
        std::optional<QString> path;
        if (file == u"missing") {
            path = m_dir.filePath(QStringLiteral("nothing-here.png"));
        } else if (file == u"large") {
            path = m_dir.filePath(QStringLiteral("large.png"));
            QFile f(*path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // One byte above the limit. resize() sets the length without writing any picture data,
            // so the size check alone has to refuse it.
            QVERIFY(f.resize(EditProfileDialog::maxAvatarBytes + 1));
        } else if (file == u"text") {
            path = writeBytes(QStringLiteral("text.png"), "not a picture at all");
        } else if (file == u"huge") {
            path = writeBytes(QStringLiteral("huge.bmp"), bmpHeader(9000, 9000));
        } else if (file == u"empty") {
            path = writeBytes(QStringLiteral("empty.jpg"), QByteArray());
        } else if (file == u"png-as-jpg") {
            path = writePicture(QStringLiteral("real-png.jpg"), "png", QSize(30, 20));
        } else if (!file.isEmpty()) {
            // WebP comes from a separate Qt plugin. Where that is not installed the row is
            // skipped, not failed.
            if (file == u"webp" && !QImageWriter::supportedImageFormats().contains("webp"))
                QSKIP("no WebP image plugin (qt6-image-formats-plugins)");
            path = writePicture(QStringLiteral("pick.") + file, file.toLatin1(), QSize(30, 20));
            QVERIFY(!path->isEmpty());
        }
        Host host;
        auto picker = std::make_shared<FakePicker>();
        picker->answers.push_back(path);
        // Not a valid picture, but that does not matter for the save: bytes handed in are returned
        // as they are unless a new pick is accepted.
        const QByteArray given("given-bytes");
        auto task = showEditProfileDialog(&host.window, QStringLiteral("小明"), given,
                                          QStringLiteral("https://img.example/a.png"), picker);
        host.click(QStringLiteral("profile-avatar-picker"));
        Host::settle();
        QCOMPARE(host.messages(), message.isEmpty() ? QStringList() : QStringList{message});
        host.click(QStringLiteral("profile-save-button"));
        const std::optional<ProfileEditResult> result = test::awaitTask(std::move(task));
        QVERIFY(result);
        QCOMPARE(result->name, QStringLiteral("小明"));
        QVERIFY(result->avatarBytes);
        // Accepted bytes are kept as they were read: no conversion.
        QCOMPARE(*result->avatarBytes, accepted ? readAll(*path) : given);
    }

    void secondPickCancelledKeepsTheFirst() {
        const QString first = writePicture(QStringLiteral("first.png"), "png", QSize(40, 40));
        QVERIFY(!first.isEmpty());
        Host host;
        auto picker = std::make_shared<FakePicker>();
        // The first click takes the path, the second the cancellation.
        picker->answers = {first, std::nullopt};
        auto task = showEditProfileDialog(&host.window, QStringLiteral("小明"), std::nullopt,
                                          std::nullopt, picker);
        host.click(QStringLiteral("profile-avatar-picker"));
        host.click(QStringLiteral("profile-avatar-picker"));
        QCOMPARE(picker->picks, 2);
        host.click(QStringLiteral("profile-save-button"));
        const auto result = test::awaitTask(std::move(task));
        // The cancelled second pick must neither clear the held picture nor count as a failure:
        // the card keeps what the first pick gave it.
        QVERIFY(result && result->avatarBytes);
        QCOMPARE(*result->avatarBytes, readAll(first));
    }

    void heldPictureDecodesAtTheCircleOnce() {
        // Twice as wide as high, so fitting the picture to the circle by its short side can be
        // told from fitting it by the long one.
        const QString wide = writePicture(QStringLiteral("wide.png"), "png", QSize(400, 200));
        QVERIFY(!wide.isEmpty());
        Host host;
        auto picker = std::make_shared<FakePicker>();
        picker->answers = {wide};
        auto task = showEditProfileDialog(&host.window, QStringLiteral("小明"), std::nullopt,
                                          QStringLiteral(" "), picker);
        auto* avatar = host.find<KitAvatar>(QStringLiteral("profile-avatar-picker"));
        QVERIFY(avatar);
        // A blank address shows the person icon and asks the network for nothing.
        QVERIFY(avatar->showsFallback());
        QCOMPARE(avatar->url(), QString());
        QVERIFY(!avatar->isLoading() && !avatar->remoteFailed());
        host.click(QStringLiteral("profile-avatar-picker"));
        QVERIFY(avatar->showsBytes());
        // Two paints with one decode: the second must reuse the result of the first.
        avatar->grab();
        avatar->grab();
        const qreal ratio = avatar->devicePixelRatioF();
        const int side = int(std::ceil(AvatarPicker::diameter * ratio));
        // Covering the circle: the short side at the circle's size.
        QCOMPARE(avatar->decoded().size(), QSize(2 * side, side));
        QCOMPARE(avatar->decodeCount(), 1);
        host.click(QStringLiteral("profile-close-button"));
        QVERIFY(!test::awaitTask(std::move(task)));
    }

    void unreachableAvatarShowsThePerson() {
        // No request pipeline here: the picture cannot be had.
        Host host;
        auto task = showEditProfileDialog(&host.window, QStringLiteral("小明"), std::nullopt,
                                          QStringLiteral(" https://img.example/a.png "),
                                          std::make_shared<FakePicker>());
        auto* avatar = host.find<KitAvatar>(QStringLiteral("profile-avatar-picker"));
        QVERIFY(avatar);
        // The spaces around the address are removed before it is used.
        QCOMPARE(avatar->url(), QStringLiteral("https://img.example/a.png"));
        // The picture was asked for (it may have failed at once).
        QVERIFY(avatar->isLoading() || avatar->remoteFailed());
        // QTRY_VERIFY runs events and repeats the check until it holds or its time runs out, so it
        // does not matter whether the request fails at once or later.
        QTRY_VERIFY(avatar->remoteFailed() && avatar->showsFallback());
        host.click(QStringLiteral("profile-close-button"));
        QVERIFY(!test::awaitTask(std::move(task)));
    }

    void save_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("givenBytes");
        QTest::addColumn<QString>("name");  // empty: the card stays open with "请输入昵称"
        QTest::newRow("spaces only") << "   " << true << "";
        // U+3000 is the wide space of Chinese text. It counts as white space too, so a name made
        // of such spaces is empty.
        QTest::newRow("ideographic spaces only") << "\u3000 \u3000" << true << "";
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("trimmed") << "  新昵称 " << true << "新昵称";
        // Saving without a change is still a save: it returns the old name and not an empty
        // result.
        QTest::newRow("unchanged name, no bytes given") << "小明" << false << "小明";
        QTest::newRow("unchanged name, bytes given") << "小明" << true << "小明";
    }

    void save() {
        QFETCH(QString, typed);
        QFETCH(bool, givenBytes);
        QFETCH(QString, name);
        Host host;
        const std::optional<QByteArray> given =
            givenBytes ? std::optional<QByteArray>("held") : std::nullopt;
        auto task = showEditProfileDialog(&host.window, QStringLiteral("小明"), given, std::nullopt,
                                          std::make_shared<FakePicker>());
        auto* field = host.find<QLineEdit>(QStringLiteral("profile-name-field"));
        QVERIFY(field);
        QCOMPARE(field->text(), QStringLiteral("小明"));
        QCOMPARE(field->echoMode(), QLineEdit::Normal);
        host.type(QStringLiteral("profile-name-field"), typed);
        host.click(QStringLiteral("profile-save-button"));
        // The refusal closes nothing, so one round of events is enough to show whether the task
        // has finished.
        Host::settle();
        if (name.isEmpty()) {
            QVERIFY(!task.isReady());
            QCOMPARE(host.messages(), QStringList{QStringLiteral("请输入昵称")});
            // Each tap tries again and queues the message again.
            host.click(QStringLiteral("profile-save-button"));
            // One text showing and one waiting behind it.
            QCOMPARE(host.messages().size(), 2);
            // The card is still open after the refused saves, so the test closes it to bring the
            // task to an end.
            host.tapBarrier();
            QVERIFY(!test::awaitTask(std::move(task)));
            return;
        }
        const auto result = test::awaitTask(std::move(task));
        QVERIFY(result);
        QCOMPARE(result->name, name);
        // The picture handed in comes back with the name, and stays absent when none was given.
        QVERIFY(result->avatarBytes == given);
        QVERIFY(host.messages().isEmpty());
    }

    void profileClosesWithoutResult_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("close mark") << "close";
        QTest::newRow("barrier") << "barrier";
        QTest::newRow("Escape") << "escape";
    }

    void profileClosesWithoutResult() {
        QFETCH(QString, how);
        Host host;
        auto task = showEditProfileDialog(&host.window, QStringLiteral("小明"), std::nullopt,
                                          std::nullopt, std::make_shared<FakePicker>());
        // Exactly one of these applies in each row. All three ways out must give the same empty
        // result.
        if (how == u"close") host.click(QStringLiteral("profile-close-button"));
        if (how == u"barrier") host.tapBarrier();
        if (how == u"escape") host.escape();
        QVERIFY(!test::awaitTask(std::move(task)));
    }

    void cardsSitInTheWindow_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QSize>("card");
        // In the large window each card has its own size. In the small ones it leaves 48 in total
        // on the limited side: 430 − 48 = 382, 600 − 48 = 552 and 340 − 48 = 292.
        QTest::newRow("profile") << "profile" << QSize(1000, 760) << QSize(400, 394);
        QTest::newRow("profile, narrow") << "profile" << QSize(430, 760) << QSize(382, 394);
        QTest::newRow("password") << "password" << QSize(1000, 760) << QSize(400, 272);
        QTest::newRow("update") << "update" << QSize(1000, 760) << QSize(674, 336);
        QTest::newRow("update, small") << "update" << QSize(600, 340) << QSize(552, 292);
    }

    void cardsSitInTheWindow() {
        QFETCH(QString, kind);
        QFETCH(QSize, window);
        QFETCH(QSize, card);
        Host host(window);
        // The three show functions return different results, but a single variable has to hold
        // whichever task was started. The profile and password calls are therefore wrapped in
        // coroutines that drop the result.
        std::optional<QCoro::Task<>> task;
        if (kind == u"profile") {
            // The window is passed as a parameter and not captured, because the lambda is a
            // temporary that is gone after this statement while its coroutine is still waiting.
            task.emplace([](QWidget* w) -> QCoro::Task<> {
                co_await showEditProfileDialog(w, QStringLiteral("a"), std::nullopt, std::nullopt,
                                               std::make_shared<FakePicker>());
            }(&host.window));
        } else if (kind == u"password") {
            task.emplace([](QWidget* w) -> QCoro::Task<> {
                // The change is never released, but none is started either: this test only
                // measures the card.
                co_await showUpdatePasswordDialog(w, heldChange(std::make_shared<HeldChange>()));
            }(&host.window));
        } else {
            AppVersionDto v;
            v.versionName = QStringLiteral("1.2.0");
            task.emplace(showAppUpdateDialog(&host.window, v));
        }
        Host::settle();
        ModalBarrier* barrier = host.barrier();
        QVERIFY(barrier);
        QWidget* shown = barrier->card();
        QVERIFY(shown);
        QCOMPARE(shown->size(), card);
        const QRect g = shown->geometry();
        QVERIFY(g.left() >= 20 && g.top() >= 20);
        // QRect::right() is the last column inside, not the one after it, hence the − 1: a card
        // 400 wide at x = 300 in a window of 1000 has right() = 699 and leaves 300.
        QVERIFY(window.width() - g.right() - 1 >= 20 && window.height() - g.bottom() - 1 >= 20);
        // Centred.
        QVERIFY(std::abs(g.center().x() - window.width() / 2) <= 1);
        // One pixel of tolerance, since centring whole pixels has to round.
        QVERIFY(std::abs(g.center().y() - window.height() / 2) <= 1);
        QCOMPARE(DialogRoute::of(shown)->style().radius, 22.0);
        // Closes the card from code, which works alike for all three kinds, so the task can end
        // before the host is destroyed.
        closeDialogRoute(shown, ModalBarrier::dismissed);
        test::awaitTask(std::move(*task));
    }

    // ---- password card --------------------------------------------------------------------

    void passwordFieldsAreHidden() {
        Host host;
        auto held = std::make_shared<HeldChange>();
        auto task = showUpdatePasswordDialog(&host.window, heldChange(held));
        // The first field has the focus as the card opens.
        QCOMPARE(QApplication::focusWidget(), host.find(QStringLiteral("new-password-field")));
        for (const QString& key :
             {QStringLiteral("new-password-field"), QStringLiteral("confirm-password-field")}) {
            auto* field = host.find<QLineEdit>(key);
            QVERIFY(field);
            QCOMPARE(field->echoMode(), QLineEdit::Password);
            // U+2022, the bullet, is expected whatever masking character the platform style would
            // choose.
            QCOMPARE(
                field->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, field),
                0x2022);
            // testFlags() requires all three hints together, not just one of them.
            QVERIFY(field->inputMethodHints().testFlags(
                Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhHiddenText));
            // The standard context menu and dragging a selection would be two more ways for the
            // text to leave the field, besides the shortcuts tried below.
            QCOMPARE(field->contextMenuPolicy(), Qt::NoContextMenu);
            QVERIFY(!field->dragEnabled());
            QVERIFY(field->text().isEmpty());
        }
        // Nothing typed there leaves through the clipboard.
        auto* field = host.find<QLineEdit>(QStringLiteral("new-password-field"));
        // A known value on the clipboard: if copy or cut got through, it would be replaced.
        QApplication::clipboard()->setText(QStringLiteral("sentinel"));
        host.type(QStringLiteral("new-password-field"), QStringLiteral("secret-0"));
        field->selectAll();
        QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("sentinel"));
        // Cut must not remove the text either, so the field still holds all of it.
        QVERIFY(field->text() == QStringLiteral("secret-0"));
        field->clear();
        host.click(QStringLiteral("password-close-button"));
        // False means that the password was not changed.
        QCOMPARE(test::awaitTask(std::move(task)), false);
        QVERIFY(held->calls.empty());
    }

    void passwordChecks_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("message");  // empty: the change is sent
        QTest::newRow("both empty") << ""
                                    << ""
                                    << "密码不能为空";
        QTest::newRow("first empty") << ""
                                     << "abc123"
                                     << "密码不能为空";
        QTest::newRow("second empty") << "abc123"
                                      << ""
                                      << "密码不能为空";
        QTest::newRow("different") << "abc123"
                                   << "abc124"
                                   << "两次输入的新密码不一致";
        // The two entries are compared as typed. Trimming them first would let this pair through.
        QTest::newRow("differ by a space") << "abc123"
                                           << "abc123 "
                                           << "两次输入的新密码不一致";
        // Only a text of no characters at all is empty here, so a single space goes through to the
        // operation.
        QTest::newRow("single space in both") << " "
                                              << " "
                                              << "";
        // The card sets no minimum length of its own.
        QTest::newRow("one character") << "a"
                                       << "a"
                                       << "";
    }

    void passwordChecks() {
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, message);
        Host host;
        auto held = std::make_shared<HeldChange>();
        auto task = showUpdatePasswordDialog(&host.window, heldChange(held));
        host.type(QStringLiteral("new-password-field"), password);
        host.type(QStringLiteral("confirm-password-field"), confirmation);
        host.click(QStringLiteral("password-confirm-button"));
        Host::settle();
        if (!message.isEmpty()) {
            // A refused entry must stop before the operation is called, and the card stays open
            // for another try.
            QVERIFY(held->calls.empty());
            QCOMPARE(host.messages(), QStringList{message});
            QVERIFY(!task.isReady());
            host.tapBarrier();
            QCOMPARE(test::awaitTask(std::move(task)), false);
            return;
        }
        // Sent as typed, the new password first. (Compared without printing them.)
        QCOMPARE(int(held->calls.size()), 1);
        QVERIFY(held->calls[0].password == password);
        QVERIFY(held->calls[0].confirmation == confirmation);
        // Only now does the operation succeed. The card then closes by itself, and the task gives
        // true without a message.
        held->release->set();
        QCOMPARE(test::awaitTask(std::move(task)), true);
        QVERIFY(host.messages().isEmpty());
    }

    void passwordBusyButtonIsInert() {
        Host host;
        auto held = std::make_shared<HeldChange>();
        auto task = showUpdatePasswordDialog(&host.window, heldChange(held));
        host.type(QStringLiteral("new-password-field"), QStringLiteral("secret-1"));
        host.type(QStringLiteral("confirm-password-field"), QStringLiteral("secret-1"));
        auto* button = host.find<KitButton>(QStringLiteral("password-confirm-button"));
        // Without an action the button is disabled.
        QVERIFY(button && button->isEnabled());
        host.click(QStringLiteral("password-confirm-button"));
        // The button goes inert as soon as the change has been sent, before any answer.
        QVERIFY(!button->isEnabled());
        host.click(QStringLiteral("password-confirm-button"));
        // Tries the ways around a mouse click too: a click from code, then the keyboard. The count
        // below must stay at one, or the password change would be sent twice.
        button->click();
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Return);
        Host::settle();
        QCOMPARE(int(held->calls.size()), 1);
        held->release->set();
        QCOMPARE(test::awaitTask(std::move(task)), true);
    }

    void passwordFailureKeepsTheCard() {
        Host host;
        auto held = std::make_shared<HeldChange>();
        // Set before the release, as runHeld() looks at it after the wait and then throws.
        held->fails = true;
        auto task = showUpdatePasswordDialog(&host.window, heldChange(held));
        host.type(QStringLiteral("new-password-field"), QStringLiteral("secret-2"));
        host.type(QStringLiteral("confirm-password-field"), QStringLiteral("secret-2"));
        host.click(QStringLiteral("password-confirm-button"));
        held->release->set();
        Host::settle();
        // A refused change leaves the card open with both entries in place, so the user need not
        // type them again.
        QVERIFY(!task.isReady());
        QCOMPARE(host.messages(), QStringList{QStringLiteral("密码修改失败，请重试")});
        QVERIFY(host.find<QLineEdit>(QStringLiteral("new-password-field"))->text() ==
                QStringLiteral("secret-2"));
        QVERIFY(host.find<QLineEdit>(QStringLiteral("confirm-password-field"))->text() ==
                QStringLiteral("secret-2"));
        // No longer busy: the next tap sends again, and a success closes the card.
        auto* button = host.find<KitButton>(QStringLiteral("password-confirm-button"));
        QVERIFY(button->isEnabled());
        held->fails = false;
        // The first event has already been set. With a new one the second attempt waits for its
        // own release.
        held->release = AsyncEvent::create();
        host.click(QStringLiteral("password-confirm-button"));
        // The retry is a second call with the same entries, not a continuation of the first.
        QCOMPARE(int(held->calls.size()), 2);
        held->release->set();
        QCOMPARE(test::awaitTask(std::move(task)), true);
    }

    // Without an operation that changes it the password is not changed: the card says so and
    // stays, and closing it reports no change.
    void passwordWithoutAChangeOperationFails() {
        Host host;
        auto task = showUpdatePasswordDialog(&host.window, PasswordChange());
        host.type(QStringLiteral("new-password-field"), QStringLiteral("secret-3"));
        host.type(QStringLiteral("confirm-password-field"), QStringLiteral("secret-3"));
        host.click(QStringLiteral("password-confirm-button"));
        Host::settle();
        QVERIFY(!task.isReady());
        // The same wording as for a change that was refused.
        QCOMPARE(host.messages(), QStringList{QStringLiteral("密码修改失败，请重试")});
        host.click(QStringLiteral("password-close-button"));
        QCOMPARE(test::awaitTask(std::move(task)), false);
    }

    void passwordCardClosedWhileWaiting_data() {
        QTest::addColumn<bool>("fails");
        QTest::newRow("then fails") << true;
        QTest::newRow("then succeeds") << false;
    }

    void passwordCardClosedWhileWaiting() {
        QFETCH(bool, fails);
        Host host;
        auto held = std::make_shared<HeldChange>();
        held->fails = fails;
        auto task = showUpdatePasswordDialog(&host.window, heldChange(held));
        host.type(QStringLiteral("new-password-field"), QStringLiteral("secret-3"));
        host.type(QStringLiteral("confirm-password-field"), QStringLiteral("secret-3"));
        host.click(QStringLiteral("password-confirm-button"));
        QCOMPARE(int(held->calls.size()), 1);
        host.tapBarrier();
        // The card reports "not changed" as soon as it is closed, without waiting for the pending
        // operation, even in the row where that later succeeds.
        QCOMPARE(test::awaitTask(std::move(task)), false);
        Host::settle();
        // After settle() the card is deleted and not just closed, so the answer released below
        // finds nothing to update.
        QVERIFY(!host.barrier());
        held->release->set();
        Host::settle();
        QVERIFY(host.messages().isEmpty());
    }

    void passwordCardClosingWhileWaiting() {
        // Closed but not yet deleted when the change fails: still no message.
        Host host;
        auto held = std::make_shared<HeldChange>();
        held->fails = true;
        auto task = showUpdatePasswordDialog(&host.window, heldChange(held));
        host.type(QStringLiteral("new-password-field"), QStringLiteral("secret-4"));
        host.type(QStringLiteral("confirm-password-field"), QStringLiteral("secret-4"));
        host.click(QStringLiteral("password-confirm-button"));
        held->release->set();
        // Follows the release without running events in between, unlike the test above, where the
        // card is deleted before the answer comes.
        host.click(QStringLiteral("password-close-button"));
        QCOMPARE(test::awaitTask(std::move(task)), false);
        Host::settle();
        QVERIFY(host.messages().isEmpty());
    }

    // ---- update card ----------------------------------------------------------------------

    void fileSizeText_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // Row values must have exactly the type of their column, hence the qint64 casts. A plain
        // int would not match.
        QTest::newRow("zero") << qint64(0) << "--";
        QTest::newRow("negative") << qint64(-5) << "--";
        // One byte is about 0.000001 MB and rounds to 0.00. Only zero and negative sizes, which
        // carry no information, become "--".
        QTest::newRow("one byte") << qint64(1) << "0.00 MB";
        QTest::newRow("one MiB") << qint64(1048576) << "1.00 MB";
        QTest::newRow("one and a half") << qint64(1572864) << "1.50 MB";
        // 2,097,152 − 1000 = 2,096,152 bytes, or about 1.999 MB, which two decimals round to 2.00.
        QTest::newRow("rounds up") << qint64(1048576 * 2 - 1000) << "2.00 MB";
        QTest::newRow("large") << qint64(1048576) * 1234 + 524288 << "1234.50 MB";
    }

    void fileSizeText() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(AppUpdateDialog::fileSizeText(bytes), text);
    }

    void updateShowsTheRecord() {
        Host host;
        AppVersionDto v;
        // Markup in the version and in the description must be shown letter for letter, not
        // rendered.
        v.versionName = QStringLiteral("<b>2.0</b>");
        v.fileSize = 1572864;
        v.updateDesc = QStringLiteral("<i>修复</i>问题");
        auto task = showAppUpdateDialog(&host.window, v);
        auto* size = host.find<QLabel>(QStringLiteral("update-size"));
        QVERIFY(size);
        // 1,572,864 / 1,048,576 = 1.5.
        QCOMPARE(size->text(), QStringLiteral("包大小 1.50 MB"));
        QCOMPARE(size->textFormat(), Qt::PlainText);
        // The version is read through its accessible name, which also checks that a screen reader
        // is given the text with its "v" in front.
        QCOMPARE(host.find(QStringLiteral("update-version"))->accessibleName(),
                 QStringLiteral("v<b>2.0</b>"));
        auto* desc = host.find<UpdateDescriptionText>(QStringLiteral("update-description"));
        QVERIFY(desc);
        QCOMPARE(desc->text(), v.updateDesc);
        host.click(QStringLiteral("update-later-button"));
        test::awaitTask(std::move(task));
    }

    void downloadAddress_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("openerSucceeds");
        QTest::addColumn<QString>("message");
        const QString unavailable = QStringLiteral("下载地址暂不可用");
        // An address is opened only if it is http or https and names a host. The rows from "ftp"
        // to "unparsable" each miss one of these conditions and must never reach the opener.
        QTest::newRow("https") << "https://dl.example.com/app.exe" << true << true << "";
        QTest::newRow("http") << "http://dl.example.com/app.exe" << true << true << "";
        QTest::newRow("HTTPS upper case") << "HTTPS://dl.example.com/a" << true << true << "";
        QTest::newRow("ftp") << "ftp://dl.example.com/app.exe" << false << true << unavailable;
        QTest::newRow("file") << "file:///etc/passwd" << false << true << unavailable;
        QTest::newRow("javascript") << "javascript:alert(1)" << false << true << unavailable;
        QTest::newRow("no scheme") << "dl.example.com/app.exe" << false << true << unavailable;
        QTest::newRow("empty") << "" << false << true << unavailable;
        QTest::newRow("no host") << "https:///app.exe" << false << true << unavailable;
        QTest::newRow("unparsable") << "http://exa mple.com/%zz" << false << true << unavailable;
        // The address is fine but the opener reports a failure, which has a message of its own.
        QTest::newRow("opening fails")
            << "https://dl.example.com/app.exe" << true << false << "无法打开下载地址";
    }

    void downloadAddress() {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        QFETCH(bool, openerSucceeds);
        QFETCH(QString, message);
        // Created before the host and so destroyed after it: the card has no moment in which it
        // could reach the real opener.
        RecordingLinkOpener opener;
        opener.succeeds = openerSucceeds;
        Host host;
        AppVersionDto v;
        v.versionName = QStringLiteral("1.2.0");
        v.downloadUrl = url;
        auto task = showAppUpdateDialog(&host.window, v);
        host.click(QStringLiteral("update-now-button"));
        Host::settle();
        QCOMPARE(opener.opened.size(), opens ? 1 : 0);
        if (opens) QCOMPARE(QUrl(opener.opened.first()), QUrl(url));
        QCOMPARE(host.messages(), message.isEmpty() ? QStringList() : QStringList{message});
        // The card stays open in every case.
        QVERIFY(!task.isReady());
        // Opening the download does not count as closing, even when it succeeds, so the test has
        // to close the card itself.
        QVERIFY(host.barrier() && host.barrier()->isOpen());
        host.click(QStringLiteral("update-close-button"));
        test::awaitTask(std::move(task));
    }

    void forcedUpdateCannotBeClosed() {
        RecordingLinkOpener opener;
        Host host;
        AppVersionDto v;
        v.forceUpdate = true;
        v.versionName = QStringLiteral("3.0.0");
        v.downloadUrl = QStringLiteral("https://dl.example.com/app.exe");
        auto task = showAppUpdateDialog(&host.window, v);
        // For a forced update the two closing buttons are not created at all, rather than hidden
        // or disabled.
        QVERIFY(!host.find(QStringLiteral("update-close-button")));
        QVERIFY(!host.find(QStringLiteral("update-later-button")));
        auto* now = host.find(QStringLiteral("update-now-button"));
        QVERIFY(now);
        host.tapBarrier();
        host.escape();
        // escape() goes to the widget with the focus. This sends the key to the barrier directly
        // as well, so that neither way closes the card.
        QTest::keyClick(host.barrier(), Qt::Key_Escape);
        Host::settle();
        QVERIFY(!task.isReady());
        QVERIFY(host.barrier() && host.barrier()->isOpen());
        // "立即更新" alone across the row.
        QWidget* card = host.barrier()->card();
        // With no second button the row belongs to this one alone: 674 − 52 = 622 wide.
        QCOMPARE(now->width(), card->width() - 52);
        host.click(QStringLiteral("update-now-button"));
        QCOMPARE(opener.opened.size(), 1);
        QVERIFY(!task.isReady());
        // No user action closes this card, so the test ends it from code. Without that the task
        // awaited below would never finish.
        closeDialogRoute(card, ModalBarrier::dismissed);
        test::awaitTask(std::move(task));
    }

    void plainUpdateCloses_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("稍后再说") << "later";
        QTest::newRow("close mark") << "close";
        QTest::newRow("barrier") << "barrier";
        QTest::newRow("Escape") << "escape";
    }

    void plainUpdateCloses() {
        QFETCH(QString, how);
        Host host;
        AppVersionDto v;
        v.versionName = QStringLiteral("1.2.0");
        auto task = showAppUpdateDialog(&host.window, v);
        auto* later = host.find(QStringLiteral("update-later-button"));
        auto* now = host.find(QStringLiteral("update-now-button"));
        QVERIFY(later && now);
        // The two buttons share the row (611 px: one pixel apart at most).
        QVERIFY(std::abs(later->width() - now->width()) <= 1);
        // 674 − 52 − 11 = 611. The number is odd, so the buttons are 305 and 306 wide.
        QCOMPARE(later->width() + now->width(), AppUpdateDialog::cardWidth - 52 - 11);
        // The gap of 11 between the buttons, counted from the first column after the left one;
        // right() is still inside it.
        QCOMPARE(now->x() - later->geometry().right() - 1, 11);
        if (how == u"later") host.click(QStringLiteral("update-later-button"));
        if (how == u"close") host.click(QStringLiteral("update-close-button"));
        if (how == u"barrier") host.tapBarrier();
        if (how == u"escape") host.escape();
        test::awaitTask(std::move(task));
        Host::settle();
        // All four ways lead to a barrier that is deleted, not only closed.
        QVERIFY(!host.barrier());
    }

    void longDescriptionScrollsAboveTheButtons() {
        Host host(QSize(900, 600));
        AppVersionDto v;
        v.forceUpdate = true;
        v.versionName = QStringLiteral("1.2.0");
        QStringList lines;
        // Far more lines than the card has room for, each short enough to stay on one line, so the
        // expected height below can be worked out.
        for (int i = 1; i <= 40; ++i) lines << QStringLiteral("%1. 修复若干已知问题").arg(i);
        v.updateDesc = lines.join(u'\n');
        auto task = showAppUpdateDialog(&host.window, v);
        Host::settle();
        QWidget* card = host.barrier()->card();
        auto* now = host.find(QStringLiteral("update-now-button"));
        auto* scroll = host.find<QScrollArea>(QStringLiteral("update-description-scroll"));
        QVERIFY(now && scroll);
        // The long text must not make the card grow: it keeps the size it has without a
        // description.
        QCOMPARE(card->size(), QSize(674, 336));
        // The button stays inside the card, 21 from its bottom, below the description.
        QCOMPARE(card->height() - now->geometry().bottom() - 1, 21);
        QVERIFY(scroll->geometry().bottom() < now->y());
        // A positive maximum means that the content is taller than the visible part, so it can
        // really be scrolled.
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        // 40 lines at 13 × 1.65 each.
        auto* desc = host.find<UpdateDescriptionText>(QStringLiteral("update-description"));
        // 40 × 13 × 1.65 = 858. The tolerance of 2 allows for rounding in the line heights.
        QVERIFY(std::abs(desc->height() - 40 * 13 * 1.65) < 2);
        closeDialogRoute(card, ModalBarrier::dismissed);
        test::awaitTask(std::move(task));
    }

    // ---- the composer's picker interface ---------------------------------------------------

    void pickFileFallsBackToTheImagePicker() {
        // Implements only the two picks without a default and leaves pickFile() to the base class,
        // whose behaviour is what this test looks at.
        struct ImageOnly : ComposerFilePicker {
            int picks = 0;
            QCoro::Task<std::optional<QString>> pickImage(QWidget*) override {
                ++picks;
                co_return QStringLiteral("/tmp/a.png");
            }
            QCoro::Task<QStringList> pickFiles(QWidget*) override { co_return QStringList(); }
        } imageOnly;
        // pickImage() takes neither a label nor extensions, so both are lost on the way, and the
        // path it gives is returned unchanged.
        const auto picked = test::awaitTask(
            imageOnly.pickFile(nullptr, QStringLiteral("图片"), QStringList{"png"}));
        QCOMPARE(imageOnly.picks, 1);
        QVERIFY(picked == std::optional<QString>(QStringLiteral("/tmp/a.png")));
    }
};

// Supplies a main() of its own, so this source is built as a test program separate from the
// account dialog's test.
QTEST_MAIN(TestProfileDialogs)
#include "tst_profiledialogs.moc"
