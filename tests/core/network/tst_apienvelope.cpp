/*
 * Checks how a backend answer is turned into a payload or an exception, and how an id is turned
 * into one segment of a URL path. The tables fold success and failure into one expected string,
 * where a leading "!" stands for a thrown exception, so one test body covers both. The shape
 * checks are run on an unwrapped payload as well as on plain values, because an envelope may
 * succeed and still carry no data. The last test fixes the texts that the exception type builds,
 * on which the envelope table depends.
 */
#include "core/errors/VorlaneError.h"
#include "core/json/Json.h"
#include "core/network/ApiEnvelope.h"
#include "core/network/ApiPath.h"

#include <QTest>

using namespace vorlane;

class TestApiEnvelope : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void unwrap_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("result");  // JSON of the payload, or "!" + error text
        QTest::newRow("code 0 with data") << R"({"code":0,"data":{"a":1}})"
                                          << R"({"a":1})";
        QTest::newRow("code 0 without data") << R"({"code":0})"
                                             << "null";
        // The code may be text, and the next row shows that blanks around it are dropped: " 0 "
        // counts as 0.
        QTest::newRow("code text 0") << R"({"code":"0","data":5})"
                                     << "5";
        QTest::newRow("code text with blanks") << R"({"code":" 0 ","data":5})"
                                               << "5";
        // A true "ok" turns the failing code 1 into a success. The next row shows that the text
        // "true" does not, so there the code decides.
        QTest::newRow("ok wins over code") << R"({"code":1,"ok":true,"data":5})"
                                           << "5";
        QTest::newRow("ok not exactly true") << R"({"code":1,"ok":"true","msg":"m"})"
                                             << "!ApiException: m";
        // An empty msg is still a message and is kept; the fallback text is for an absent or null
        // one, as the two rows after this show.
        QTest::newRow("empty msg") << R"({"code":1,"msg":""})"
                                   << "!ApiException: ";
        QTest::newRow("no msg") << R"({"code":500})"
                                << "!ApiException: Backend request failed";
        QTest::newRow("null msg") << R"({"code":500,"msg":null})"
                                  << "!ApiException: Backend request failed";
        QTest::newRow("numeric msg") << R"({"code":7,"msg":12})"
                                     << "!ApiException: 12";
        // 0.0 equals 0 as a number but is a fraction in JSON, and is refused as a success code.
        QTest::newRow("fraction code") << R"({"code":0.0,"data":1})"
                                       << "!ApiException: Backend request failed";
        QTest::newRow("word code") << R"({"code":"OK","data":1,"msg":"no"})"
                                   << "!ApiException: no";
        // A null code still marks the value as an envelope, so it fails instead of passing through
        // whole like the row without a code.
        QTest::newRow("null code is present") << R"({"code":null,"data":1})"
                                              << "!ApiException: Backend request failed";
        QTest::newRow("message not read") << R"({"code":2,"message":"x"})"
                                          << "!ApiException: Backend request failed";
        // Without a "code" member the value is no envelope: "ok" and "data" have no special
        // meaning and the object comes back unchanged.
        QTest::newRow("no code: whole object") << R"({"ok":true,"data":5})"
                                               << R"({"ok":true,"data":5})";
        QTest::newRow("array passes") << "[1,2]"
                                      << "[1,2]";
        QTest::newRow("text passes") << R"("abc")"
                                     << R"("abc")";
        QTest::newRow("null passes") << "null"
                                     << "null";
    }
    void unwrap() {
        QFETCH(QString, body);
        QFETCH(QString, result);
        const auto value = boost::json::parse(body.toStdString());
        try {
            const auto out = unwrapApiData(value);
            // If a row expects a failure and nothing is thrown, this comparison fails, since no
            // JSON text starts with "!".
            QCOMPARE(QString::fromStdString(json::encode(out)), result);
        } catch (const ApiException& e) {
            QCOMPARE(QStringLiteral("!") + e.toString(), result);
            // The envelope's code must not be taken for an HTTP status: code 500 in a 200 answer
            // leaves the status unset.
            QVERIFY(!e.statusCode());
        }
    }

    void shapes() {
        QVERIFY(asJsonObject(boost::json::object{}, QStringLiteral("x")).empty());
        QVERIFY(asJsonList(boost::json::array{}, QStringLiteral("x")).empty());
        try {
            // Success without data unwraps to null, which is not an object, so the error must name
            // the label given here.
            asJsonObject(unwrapApiData(boost::json::parse(R"({"code":0})")),
                         QStringLiteral("current user"));
            // Without this line a call that throws nothing would pass the test unnoticed.
            QFAIL("no error");
        } catch (const FormatException& e) {
            QCOMPARE(e.message(), QStringLiteral("Expected current user to be a JSON object."));
        }
        try {
            asJsonList(boost::json::object{}, QStringLiteral("advisor list"));
            QFAIL("no error");
        } catch (const FormatException& e) {
            QCOMPARE(e.message(), QStringLiteral("Expected advisor list to be a JSON array."));
        }
    }

    void pathSegments_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("segment");  // "!" for a refusal
        QTest::newRow("digits") << "123"
                                << "123";
        // "@" is escaped while the dots stay, as dots are refused just when they make up the whole
        // id "." or "..".
        QTest::newRow("account") << "a.b@c.com"
                                 << "a.b%40c.com";
        QTest::newRow("kept marks") << "-_.!~*'()"
                                    << "-_.!~*'()";
        QTest::newRow("slash and space") << "a/b c"
                                         << "a%2Fb%20c";
        QTest::newRow("chinese") << "报"
                                 << "%E6%8A%A5";
        QTest::newRow("empty") << ""
                               << "!";
        // A URL resolver reads "." and ".." as steps in the path, so such an id would change which
        // resource is addressed. Three dots are an ordinary name.
        QTest::newRow("dot") << "."
                             << "!";
        QTest::newRow("dot dot") << ".."
                                 << "!";
        QTest::newRow("three dots") << "..."
                                    << "...";
    }
    void pathSegments() {
        QFETCH(QString, id);
        QFETCH(QString, segment);
        try {
            QCOMPARE(pathSegment(id), segment);
        } catch (const FormatException&) {
            // The marker "!" is also a character that the encoder keeps, so an id of just "!"
            // could not be told from a refusal in this table.
            QCOMPARE(QStringLiteral("!"), segment);
        }
    }

    void exceptionText() {
        QCOMPARE(ApiException(QStringLiteral("Backend request failed"), 500).toString(),
                 QStringLiteral("ApiException (HTTP 500): Backend request failed"));
        QCOMPARE(ApiException(QStringLiteral("失败")).toString(),
                 QStringLiteral("ApiException: 失败"));
        // what() carries the bare message as UTF-8, without the type name or status that
        // toString() puts in front.
        QCOMPARE(QString::fromUtf8(ApiException(QStringLiteral("失败")).what()),
                 QStringLiteral("失败"));
    }
};

QTEST_GUILESS_MAIN(TestApiEnvelope)
#include "tst_apienvelope.moc"
