/*
 * Runs the version check against a fake backend, one table row at a time, and compares what comes
 * back as plain text. A row scripts the HTTP status and the answer's body, makes the call once,
 * and gives the request line the server must have seen. Success and failure share one column: a
 * result is flattened to a bar-separated line, an error to its message.
 */
#include "core/network/VersionApi.h"
#include "support/FakeEndpoints.h"

#include <QTest>

using namespace vorlane;
using namespace vorlane::test;

namespace {

// Empty members stay visible as gaps: a result with empty texts and zero numbers reads
// false|false||0|||0|. The order here must match the outcome column.
QString versionLine(const AppVersionDto& v) {
    return QStringList{v.hasUpdate ? "true" : "false",
                       v.forceUpdate ? "true" : "false",
                       v.versionName,
                       QString::number(v.versionCode),
                       v.updateDesc,
                       v.downloadUrl,
                       QString::number(v.fileSize),
                       v.md5}
        .join(u'|');
}

}  // namespace

class TestVersionApi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void check_data() {
        QTest::addColumn<qint64>("versionCode");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("outcome");
        // The versionCode arrives here as the text "130" and still has to come out as the number
        // 130.
        QTest::newRow("update offered")
            << qint64(120) << 200
            << QByteArray(R"({"code":0,"data":{"hasUpdate":true,"forceUpdate":true,
                "versionName":"1.3.0","versionCode":"130","updateDesc":"新版本",
                "downloadUrl":"/d/Vorlane-1.3.0.exe","fileSize":1048576,"md5":"9e10"}})")
            << "GET /api/admin/version/check?platform=3&versionCode=120"
            << QString::fromUtf8("true|true|1.3.0|130|新版本|/d/Vorlane-1.3.0.exe|1048576|9e10");
        // Members of the wrong type fall back instead of failing: the text "true" is not a true
        // flag, and 1.3 and null both become 0.
        QTest::newRow("no update, odd members")
            << qint64(7) << 200
            << QByteArray(
                   R"({"code":0,"data":{"hasUpdate":"true","versionCode":1.3,"fileSize":null}})")
            << "GET /api/admin/version/check?platform=3&versionCode=7"
            << "false|false||0|||0|";
        QTest::newRow("data missing")
            << qint64(0) << 200 << QByteArray(R"({"code":0})")
            << "GET /api/admin/version/check?platform=3&versionCode=0"
            << "FormatException: Expected version check to be a JSON object.";
        QTest::newRow("data text")
            << qint64(1) << 200 << QByteArray(R"({"code":0,"data":"latest"})")
            << "GET /api/admin/version/check?platform=3&versionCode=1"
            << "FormatException: Expected version check to be a JSON object.";
        // The HTTP status is 200, so the code inside the envelope alone makes this a failure, and
        // the error names no status.
        QTest::newRow("envelope failure")
            << qint64(1) << 200 << QByteArray(R"({"code":"E1","msg":"unknown platform"})")
            << "GET /api/admin/version/check?platform=3&versionCode=1"
            << "ApiException: unknown platform";
        QTest::newRow("http 502") << qint64(1) << 502 << QByteArray("Bad gateway ")
                                  << "GET /api/admin/version/check?platform=3&versionCode=1"
                                  << "ApiException (HTTP 502): Backend request failed (HTTP 502)";
    }
    void check() {
        QFETCH(qint64, versionCode);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, request);
        QFETCH(QString, outcome);
        ServicesFixture f;
        answerApi(f.server, QStringLiteral("GET"), QStringLiteral("/version/check"), status,
                  answer);
        // The count rules out a repeat of the request, also after a failure.
        QCOMPARE(outcomeOf(f.services.versions().check(versionCode), versionLine), outcome);
        QCOMPARE(f.server.requestCount(), 1);
        QCOMPARE(requestLine(f.server.lastRequest()), request);
        QCOMPARE(bodyText(f.server.lastRequest()), QString());
    }
};

QTEST_GUILESS_MAIN(TestVersionApi)
#include "tst_versionapi.moc"
