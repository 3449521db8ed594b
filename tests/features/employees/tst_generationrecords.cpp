/*
 * Tests the parsing of a single history record, without a controller or a server. parse() reads
 * the JSON text and passes resolve() along to turn media references into addresses. The tests then
 * compare the fields, the fallbacks for absent or null ones, and the phase and progress derived
 * from the status.
 */
#include "core/errors/VorlaneError.h"
#include "features/employees/domain/GenerationHistoryRecord.h"

#include <QTest>

using namespace vorlane;

namespace {

// Addresses as the backend's resolution makes them; a reference it refuses is not an address.
QString resolve(const QString& url) {
    // A resolver refuses a reference by throwing, and the record must then go without an address
    // instead of failing to parse.
    if (url.startsWith(u"/bad")) throw FormatException(QStringLiteral("not an address"));
    if (url.startsWith(u'/')) return QStringLiteral("https://api.example") + url;
    return url;
}

GenerationHistoryRecord parse(const char* json) {
    return GenerationHistoryRecord::fromJson(boost::json::parse(json).as_object(), resolve);
}

}  // namespace

// Lets Qt Test keep a phase in a table column. It has to stand outside any namespace because it
// specialises a Qt template.
Q_DECLARE_METATYPE(GenerationPhase)

class TestGenerationRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A numeric id becomes text, prompt wins over originalPrompt, and the address is found inside
    // the nested extra object.
    void fieldsOfARecord() {
        const auto record =
            parse(R"({"id":1024,"taskId":"t-1","sessionName":null,"prompt":"一只猫",)"
                  R"("originalPrompt":"旧","status":null,"state":"SUCCESS",)"
                  R"("extra":{"imageUrl":"/media/cat.png"}})");
        QCOMPARE(record.id, std::optional<QString>(QStringLiteral("1024")));
        QCOMPARE(record.taskId, std::optional<QString>(QStringLiteral("t-1")));
        QVERIFY(!record.sessionName);  // null counts as missing
        QCOMPARE(record.prompt, QStringLiteral("一只猫"));
        QCOMPARE(record.status, QStringLiteral("success"));  // null "status" passed over
        QCOMPARE(record.mediaUrl,
                 std::optional<QString>(QStringLiteral("https://api.example/media/cat.png")));
    }

    // Absent ids stay empty optionals, while an absent prompt or status becomes an empty text.
    void fallbacksOfAnEmptyRecord() {
        const auto record = parse(R"({"originalPrompt":"草原","url":"/bad/x.png"})");
        QVERIFY(!record.id);
        QVERIFY(!record.taskId);
        QCOMPARE(record.prompt, QStringLiteral("草原"));
        QCOMPARE(record.status, QString());
        QVERIFY(!record.mediaUrl);  // the one reference is refused
        QCOMPARE(parse("{}").prompt, QString());
    }

    // The status is read from any of four keys, without regard to case, as a number or a text.
    // Whatever means neither success nor failure counts as generating, even no status at all.
    void phaseAndProgress_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<GenerationPhase>("phase");
        QTest::addColumn<double>("progress");
        QTest::newRow("success") << R"({"status":"SUCCESS"})" << GenerationPhase::completed << 1.0;
        QTest::newRow("complete") << R"({"taskStatus":"Completed"})" << GenerationPhase::completed
                                  << 1.0;
        QTest::newRow("two") << R"({"materialStatus":2})" << GenerationPhase::completed << 1.0;
        QTest::newRow("failed") << R"({"status":"FAILED"})" << GenerationPhase::failed << 0.4;
        QTest::newRow("three") << R"({"state":"3"})" << GenerationPhase::failed << 0.4;
        QTest::newRow("processing")
            << R"({"status":"PROCESSING"})" << GenerationPhase::generating << 0.4;
        QTest::newRow("one") << R"({"status":1})" << GenerationPhase::generating << 0.4;
        QTest::newRow("none") << R"({})" << GenerationPhase::generating << 0.4;
    }
    void phaseAndProgress() {
        QFETCH(QString, json);
        QFETCH(GenerationPhase, phase);
        QFETCH(double, progress);
        const auto record = parse(json.toUtf8().constData());
        QCOMPARE(record.phase(), phase);
        QCOMPARE(record.progress(), progress);
    }
};

QTEST_GUILESS_MAIN(TestGenerationRecords)
#include "tst_generationrecords.moc"
