/*
 * Checks the image, video and prompt polishing calls against a fake backend. Table rows give an
 * operation name, the prepared answer, the expected request and the outcome as text, and one slot
 * runs them all with a new fixture per row. Image and video results pass through as JSON, whatever
 * their type, while polishing insists on a text inside an envelope. A separate slot looks at the
 * fields of the exception raised for an unknown kind, which the table reduces to its message.
 */
#include "LibraryFixture.h"
#include "core/json/Json.h"
#include "core/network/CompletionApi.h"

#include <QTest>

using namespace vorlane;
using namespace vorlane::test;

namespace {

// Serves both as the parsed input and as the expected request body, so it is written in the
// compact form the encoder produces. The nested object and the fraction show that the job is
// forwarded as given.
const char* kJobBody =
    R"({"prompt":"猫","size":"1024x1024","n":2,"ratio":0.65,"ref":{"ids":[1,"a"]}})";

QCoro::Task<QString> call(CompletionApi* api, QString op) {
    const boost::json::object body = boost::json::parse(kJobBody).as_object();
    if (op == u"image")
        co_return QString::fromStdString(json::encode(co_await api->createImage(body)));
    if (op == u"video")
        co_return QString::fromStdString(json::encode(co_await api->createVideo(body)));
    // Takes what follows the first space: "polish image" gives "image" and "polish " gives an
    // empty kind. An operation that is neither image nor video ends up here.
    const QString kind = op.section(u' ', 1);
    // The brackets make leading and trailing spaces in the result visible and let an empty result
    // show as []. The prompt has outer spaces too, which must reach the request untrimmed.
    co_return u'[' + co_await api->polish(kind, QStringLiteral(" 一只猫 ")) + u']';
}

}  // namespace

class TestCompletionApi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void operations_data() {
        addExchangeColumns();
        const QString image = QStringLiteral("/completions/image");
        const QString video = QStringLiteral("/completions/video");
        const QString body = QString::fromUtf8(kJobBody);
        QTest::newRow("image gives the data unchanged")
            << "image"
            << "POST" << image << 200
            << QByteArray(R"({"code":0,"data":{"taskId":"t-1","urls":[]}})")
            << "POST /api/admin/completions/image" << body << R"({"taskId":"t-1","urls":[]})";
        // The quotes remain in the outcome because the result is encoded as JSON, and the spaces
        // inside them are kept.
        QTest::newRow("image data text")
            << "image"
            << "POST" << image << 200 << QByteArray(R"({"code":0,"data":" t-2 "})")
            << "POST /api/admin/completions/image" << body << R"(" t-2 ")";
        // A body that is not an envelope is handed back whole, here as a bare array.
        QTest::newRow("image no envelope")
            << "image"
            << "POST" << image << 200 << QByteArray(R"([1,2])")
            << "POST /api/admin/completions/image" << body << "[1,2]";
        QTest::newRow("image envelope failure")
            << "image"
            << "POST" << image << 200 << QByteArray(R"({"code":402,"msg":"余额不足"})")
            << "POST /api/admin/completions/image" << body
            << QString::fromUtf8("ApiException: 余额不足");
        // Null data in a successful envelope is a valid result for a job and comes back as JSON
        // null.
        QTest::newRow("video") << "video"
                               << "POST" << video << 200 << QByteArray(R"({"code":0,"data":null})")
                               << "POST /api/admin/completions/video" << body << "null";
        QTest::newRow("video http 500")
            << "video"
            << "POST" << video << 500 << QByteArray("") << "POST /api/admin/completions/video"
            << body << "ApiException (HTTP 500): Backend request failed (HTTP 500)";

        const QString prompt = QString::fromUtf8(R"({"prompt":" 一只猫 "})");
        const QByteArray polished(R"({"code":0,"data":"  更好的猫  "})");
        QTest::newRow("polish image keeps spaces") << "polish image"
                                                   << "POST"
                                                   << "/completions/image/polish" << 200 << polished
                                                   << "POST /api/admin/completions/image/polish"
                                                   << prompt << QString::fromUtf8("[  更好的猫  ]");
        QTest::newRow("polish video") << "polish video"
                                      << "POST"
                                      << "/completions/video/polish" << 200 << polished
                                      << "POST /api/admin/completions/video/polish" << prompt
                                      << QString::fromUtf8("[  更好的猫  ]");
        // A number is accepted as the polished prompt and turned into its text, unlike the object
        // and list rows further down.
        QTest::newRow("polish music")
            << "polish music"
            << "POST"
            << "/completions/music/polish" << 200 << QByteArray(R"({"code":0,"data":12})")
            << "POST /api/admin/completions/music/polish" << prompt << "[12]";
        // The advisor kind differs twice: its path segment is orvs, and its body carries an extra
        // code member that is null rather than left out. The null data in the answer becomes an
        // empty text, not an error.
        QTest::newRow("polish advisor sends a null code")
            << "polish advisor"
            << "POST"
            << "/completions/orvs/polish" << 200 << QByteArray(R"({"code":0,"data":null})")
            << "POST /api/admin/completions/orvs/polish"
            << QString::fromUtf8(R"({"prompt":" 一只猫 ","code":null})") << "[]";
        QTest::newRow("polish refused")
            << "polish image"
            << "POST"
            << "/completions/image/polish" << 200 << QByteArray(R"({"code":1,"msg":"no"})")
            << "POST /api/admin/completions/image/polish" << prompt << "ApiException: no";
        // Only an envelope's text is a polished prompt.
        const QString notText =
            QStringLiteral("FormatException: Expected polish result to be a text.");
        // The prompt inside the object is not dug out; an object or list as data is rejected
        // outright.
        QTest::newRow("polish data object")
            << "polish image"
            << "POST"
            << "/completions/image/polish" << 200
            << QByteArray(R"({"code":0,"data":{"prompt":"更好的猫"}})")
            << "POST /api/admin/completions/image/polish" << prompt << notText;
        QTest::newRow("polish data list")
            << "polish music"
            << "POST"
            << "/completions/music/polish" << 200 << QByteArray(R"({"code":0,"data":["猫"]})")
            << "POST /api/admin/completions/music/polish" << prompt << notText;
        // Polishing is stricter than the image call, which accepts a bare body: here a plain JSON
        // text fails because no envelope surrounds it.
        QTest::newRow("polish answer without envelope")
            << "polish video"
            << "POST"
            << "/completions/video/polish" << 200 << QByteArray(R"("更好的猫")")
            << "POST /api/admin/completions/video/polish" << prompt << notText;
        // Without a code member the object is not taken for an envelope, so its data text is not
        // used.
        QTest::newRow("polish object without code")
            << "polish video"
            << "POST"
            << "/completions/video/polish" << 200 << QByteArray(R"({"data":"更好的猫"})")
            << "POST /api/admin/completions/video/polish" << prompt << notText;
        // Kinds are matched with case, so Image is not image. The prepared answer would succeed,
        // which means a request sent by mistake would change the outcome.
        QTest::newRow("polish unknown kind sends nothing")
            << "polish Image"
            << "POST"
            << "/completions/Image/polish" << 200 << polished << ""
            << ""
            << "InvalidArgumentException: Unsupported polish kind";
        QTest::newRow("polish empty kind sends nothing")
            << "polish "
            << "POST"
            << "/completions//polish" << 200 << polished << ""
            << ""
            << "InvalidArgumentException: Unsupported polish kind";
    }
    void operations() {
        QFETCH(QString, op);
        LibraryFixture f;
        answerRow(f.server);
        CompletionApi api(f.client);
        checkExchange(f.server, outcomeOf(call(&api, op), [](QString s) { return s; }));
    }

    void unsupportedKindNamesTheArgument() {
        LibraryFixture f;
        CompletionApi api(f.client);
        // The typed exception is recovered here because the table compares just its name and
        // message, not the argument name and rejected value.
        const auto error = errorAs<InvalidArgumentException>(
            failureOf(api.polish(QStringLiteral("slides"), QStringLiteral("x"))));
        // This must come first: the checks below dereference the optional, and a failed QVERIFY
        // leaves the slot.
        QVERIFY(error.has_value());
        QCOMPARE(error->name(), QStringLiteral("kind"));
        QCOMPARE(error->value(), QStringLiteral("slides"));
        QCOMPARE(error->message(), QStringLiteral("Unsupported polish kind"));
        // The kind is rejected before anything is sent, so the fake has seen no request.
        QCOMPARE(f.server.requestCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCompletionApi)
#include "tst_completionapi.moc"
