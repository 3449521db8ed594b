/*
 * Checks file uploads against a fake backend: a general upload that returns the raw payload, an
 * avatar upload that returns an address, and a chat upload that returns name, address and id. All
 * three go to the same endpoint and differ in the query and in how strictly they read the answer.
 * The later tests cover how an uploaded chat file is written as JSON, in particular when its id
 * becomes a number, and follow one file from upload answer to that JSON.
 */
#include "core/json/Json.h"
#include "core/network/FileApi.h"
#include "support/FakeEndpoints.h"

#include <QTest>

using namespace vorlane;
using namespace vorlane::test;

namespace {

// Non-ASCII letters, a space and quotes in one name, so that the expected query strings show how
// each of them is encoded.
const char* kChatName = "报告 \"1\".pdf";

QString chatFileLine(const UploadedChatFile& f) {
    return f.name + u'|' + f.url + u'|' + show(f.id);
}

// Runs one kind of upload and reduces its result to text. An op other than upload and avatar is
// treated as a chat upload.
QCoro::Task<QString> call(FileApi* api, QString op, QByteArray bytes) {
    if (op == u"upload") {
        const auto payload =
            co_await api->upload(bytes, QStringLiteral("video/reference"),
                                 QStringLiteral("clip 1.mp4"), QStringLiteral("video"));
        // The payload may be any JSON value, so it is compared in encoded form. A plain string
        // therefore appears with quotes around it.
        co_return QString::fromStdString(json::encode(payload));
    }
    if (op == u"avatar") {
        co_return co_await api->uploadAvatar(bytes, QStringLiteral("me.png"));
    }
    // This flag alone decides between the chat/images directory with type image and chat/files
    // with type file.
    const bool image = op == u"chat image";
    co_return chatFileLine(co_await api->uploadForChat(bytes, QString::fromUtf8(kChatName), image));
}

// The directory's slash is written as %2F and the space in the file name as a plus sign.
const QString kUpload = QStringLiteral(
    "POST /api/admin/sys-file/upload/url?dir=video%2Freference&type=video&fileName=clip+1.mp4");
const QString kAvatar =
    QStringLiteral("POST /api/admin/sys-file/upload/url?dir=avatars&type=image&fileName=me.png");
// The six escaped bytes are the UTF-8 form of the two Chinese characters; the space becomes a plus
// and each quote %22.
const QString kChatImage = QStringLiteral(
    "POST "
    "/api/admin/sys-file/upload/"
    "url?dir=chat%2Fimages&type=image&fileName=%E6%8A%A5%E5%91%8A+%221%22.pdf");
const QString kChatFile = QStringLiteral(
    "POST "
    "/api/admin/sys-file/upload/"
    "url?dir=chat%2Ffiles&type=file&fileName=%E6%8A%A5%E5%91%8A+%221%22.pdf");

}  // namespace

class TestFileApi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Method and path are the same for every row, so the table holds only the status, the answer
    // and the expected results.
    void uploads_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("outcome");  // "{name}" stands for the file name given

        QTest::newRow("upload gives the payload")
            << "upload" << 200 << QByteArray(R"({"code":0,"data":{"url":"/v/1.mp4","id":3}})")
            << kUpload << R"({"url":"/v/1.mp4","id":3})";
        // An answer that is not JSON is passed on as a string, and its trailing space is kept.
        QTest::newRow("upload bare address") << "upload" << 200 << QByteArray("https://x/y.mp4 ")
                                             << kUpload << "\"https://x/y.mp4 \"";
        QTest::newRow("upload refused")
            << "upload" << 200 << QByteArray(R"({"code":413,"msg":"too large"})") << kUpload
            << "ApiException: too large";
        QTest::newRow("upload http 500") << "upload" << 500 << QByteArray(R"({"msg":"disk"})")
                                         << kUpload << "ApiException (HTTP 500): disk";

        QTest::newRow("avatar text trimmed")
            << "avatar" << 200 << QByteArray(R"({"code":0,"data":" /a/me.png "})") << kAvatar
            << "/a/me.png";
        // When both members are present url wins over fileUrl, and the avatar address is trimmed.
        QTest::newRow("avatar url member")
            << "avatar" << 200 << QByteArray(R"({"code":0,"data":{"url":" u ","fileUrl":"f"}})")
            << kAvatar << "u";
        // A null url counts as absent, so fileUrl is used.
        QTest::newRow("avatar file url when url null")
            << "avatar" << 200 << QByteArray(R"({"code":0,"data":{"url":null,"fileUrl":"f"}})")
            << kAvatar << "f";
        // An empty url is still a value: it blocks the step to fileUrl and then fails as a missing
        // address.
        QTest::newRow("avatar empty url is not replaced")
            << "avatar" << 200 << QByteArray(R"({"code":0,"data":{"url":"","fileUrl":"f"}})")
            << kAvatar << "FormatException: Upload response did not contain an avatar URL.";
        QTest::newRow("avatar blank text")
            << "avatar" << 200 << QByteArray(R"({"code":0,"data":"  "})") << kAvatar
            << "FormatException: Upload response did not contain an avatar URL.";
        // Only text or an object can supply an address; a number is not converted.
        QTest::newRow("avatar number")
            << "avatar" << 200 << QByteArray(R"({"code":0,"data":5})") << kAvatar
            << "FormatException: Upload response did not contain an avatar URL.";
        QTest::newRow("avatar nothing")
            << "avatar" << 200 << QByteArray(R"({"code":0})") << kAvatar
            << "FormatException: Upload response did not contain an avatar URL.";

        // Unlike the avatar, a chat address keeps its spaces. A plain text answer brings neither
        // name nor id, so the given file name is used and the id is absent.
        QTest::newRow("chat image text kept untrimmed")
            << "chat image" << 200 << QByteArray(R"({"code":0,"data":" /c/a.png "})") << kChatImage
            << "{name}| /c/a.png |<none>";
        // The server's name replaces the one given, and the numeric id 42 is held as text.
        QTest::newRow("chat file object")
            << "chat file" << 200
            << QByteArray(R"({"code":0,"data":{"fileUrl":"/c/b.pdf","name":"b.pdf","id":42}})")
            << kChatFile << "b.pdf|/c/b.pdf|42";
        // Null for name and id is handled as if the members were missing: the given name is kept
        // and there is no id.
        QTest::newRow("chat file object without name and id")
            << "chat file" << 200
            << QByteArray(R"({"code":0,"data":{"url":" /c/b.pdf","name":null,"id":null}})")
            << kChatFile << "{name}| /c/b.pdf|<none>";
        QTest::newRow("chat file empty url is not replaced")
            << "chat file" << 200 << QByteArray(R"({"code":0,"data":{"url":"","fileUrl":"f"}})")
            << kChatFile << "FormatException: Upload response did not contain a file URL.";
        QTest::newRow("chat file empty text")
            << "chat file" << 200 << QByteArray(R"({"code":0,"data":""})") << kChatFile
            << "FormatException: Upload response did not contain a file URL.";
        // A list is not searched for an address, even when it holds exactly one.
        QTest::newRow("chat file list")
            << "chat file" << 200 << QByteArray(R"({"code":0,"data":["/c/b.pdf"]})") << kChatFile
            << "FormatException: Upload response did not contain a file URL.";
    }
    // Runs one upload row signed in and checks the result, the query and headers, and the bytes
    // received. One request is expected whatever the answer, so a refused upload is not repeated.
    void uploads() {
        QFETCH(QString, op);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, request);
        QFETCH(QString, outcome);
        ServicesFixture f;
        f.signIn();
        answerApi(f.server, QStringLiteral("POST"), QStringLiteral("/sys-file/upload/url"), status,
                  answer);
        // The explicit length of 12 keeps the bytes after the embedded zero. Together with the
        // line break and the byte above 127, they would reveal any treatment of the file as text.
        const QByteArray bytes("\x89PNG\r\n\0bytes", 12);
        const QString got =
            outcomeOf(call(&f.services.files(), op, bytes), [](QString s) { return s; });
        const QString given = QString::fromUtf8(kChatName);
        // The expected name is filled in here, so rows that keep the caller's name need not repeat
        // it.
        QCOMPARE(got, QString(outcome).replace(QStringLiteral("{name}"), given));
        QCOMPARE(f.server.requestCount(), 1);
        const auto r = f.server.lastRequest();
        QCOMPARE(requestLine(r), request);
        // Only the fixed start of the boundary is compared; the rest is left open.
        QVERIFY(qs(r.header("content-type"))
                    .startsWith(QStringLiteral("multipart/form-data; boundary=----tarsivorlane-")));
        QCOMPARE(qs(r.header("authorization")), QStringLiteral("Bearer test-token"));
        // The fake records the parts' contents: the file's bytes arrive unchanged.
        QCOMPARE(QByteArray::fromStdString(r.body), bytes);
    }

    // The id is held as text, and its value decides the JSON type: whatever fits a signed 64-bit
    // integer is written as a number, anything else as a string.
    void chatFileJson_data() {
        QTest::addColumn<QString>("id");  // "<none>" when absent
        QTest::addColumn<QString>("json");
        QTest::newRow("integer id") << "42"
                                    << R"({"id":42,"name":"a.png","url":"/u/a.png"})";
        // The largest signed 64-bit value must keep all its digits, which a detour through a
        // double would lose.
        QTest::newRow("64-bit id")
            << "9223372036854775807"
            << R"({"id":9223372036854775807,"name":"a.png","url":"/u/a.png"})";
        QTest::newRow("text id") << "x-7"
                                 << R"({"id":"x-7","name":"a.png","url":"/u/a.png"})";
        // One more than the largest value, so it stays a string and no digit is lost.
        QTest::newRow("too big for 64 bits")
            << "9223372036854775808"
            << R"({"id":"9223372036854775808","name":"a.png","url":"/u/a.png"})";
        // An absent id leaves the member out instead of writing null.
        QTest::newRow("no id") << "<none>"
                               << R"({"name":"a.png","url":"/u/a.png"})";
    }
    void chatFileJson() {
        QFETCH(QString, id);
        QFETCH(QString, json);
        UploadedChatFile file{QStringLiteral("a.png"), QStringLiteral("/u/a.png"),
                              id == u"<none>" ? std::nullopt : std::optional<QString>(id)};
        QCOMPARE(QString::fromStdString(json::encode(file.toJson())), json);
    }

    // The id arrives as the text "15" and leaves as the number 15, so the JSON type of the
    // server's answer is not preserved.
    void uploadedFileRoundTrip() {
        // What an upload gives is what the chat message sends back.
        ServicesFixture f;
        answerApi(f.server, QStringLiteral("POST"), QStringLiteral("/sys-file/upload/url"), 200,
                  R"({"code":0,"data":{"url":"/c/a.png","id":"15"}})");
        const auto file = awaitTask(
            f.services.files().uploadForChat(QByteArray("x"), QStringLiteral("a.png"), true));
        // The extra parentheses are needed because the macro would otherwise take the commas
        // inside the braces as separating its arguments.
        QCOMPARE(file, (UploadedChatFile{QStringLiteral("a.png"), QStringLiteral("/c/a.png"),
                                         QStringLiteral("15")}));
        QCOMPARE(QString::fromStdString(json::encode(file.toJson())),
                 QStringLiteral(R"({"id":15,"name":"a.png","url":"/c/a.png"})"));
    }
};

QTEST_GUILESS_MAIN(TestFileApi)
#include "tst_fileapi.moc"
