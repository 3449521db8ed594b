#include "core/errors/VorlaneError.h"
#include "features/chat/domain/ChatChartData.h"

#include <QTest>

#include <boost/json.hpp>

#include <cmath>
#include <limits>

using namespace vorlane;

namespace {

const char* kBar =
    "{\"title\":{\"text\":\"销量\"},\"xAxis\":{\"data\":[\"一月\",\"二月\"]},"
    "\"series\":[{\"name\":\"A\",\"type\":\"bar\",\"data\":[1,2.5]}]}";

// A JSON string literal holding `text`.
QString wrapped(const QString& text) {
    const std::string utf8 = text.toStdString();
    return QString::fromStdString(boost::json::serialize(boost::json::value(utf8)));
}

QString values(const QList<double>& list) {
    QStringList out;
    for (double v : list) out << QString::number(v, 'g', 17);
    return out.join(u',');
}

// "name:type:v1,v2;..." for every series.
QString seriesSummary(const ChatChartData& d) {
    QStringList out;
    for (const auto& s : d.series) out << s.name + u':' + s.type + u':' + values(s.values);
    return out.join(u';');
}

QString fromUtf8(const char* s) { return QString::fromUtf8(s); }

}  // namespace

class TestChatChartData : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("categories");
        QTest::addColumn<QString>("series");
        QTest::addColumn<bool>("hasData");

        const QString bar = fromUtf8(kBar);
        const QStringList months{QStringLiteral("一月"), QStringLiteral("二月")};
        const QString barSeries = QStringLiteral("A:bar:1,2.5");
        QTest::newRow("direct") << bar << QStringLiteral("销量") << months << barSeries << true;
        QTest::newRow("wrapped once")
            << wrapped(bar) << QStringLiteral("销量") << months << barSeries << true;
        QTest::newRow("wrapped twice")
            << wrapped(wrapped(bar)) << QStringLiteral("销量") << months << barSeries << true;

        QTest::newRow("title as plain text is ignored")
            << fromUtf8("{\"title\":\"销量\",\"series\":[{\"data\":[1]}]}") << QString()
            << QStringList() << QStringLiteral(":line:1") << true;
        QTest::newRow("title array takes its first text")
            << fromUtf8("{\"title\":[{\"text\":\"甲\"},{\"text\":\"乙\"}],\"series\":[]}")
            << QStringLiteral("甲") << QStringList() << QString() << false;
        QTest::newRow("title text null and number")
            << fromUtf8("{\"title\":[{\"text\":null}],\"series\":[{\"name\":7,\"data\":[1]}]}")
            << QString() << QStringList() << QStringLiteral("7:line:1") << true;

        QTest::newRow("categories from the first x-axis, shortest number text")
            << fromUtf8(
                   "{\"xAxis\":[{\"data\":[2015,1.5,null,true,\"Q1\"]},{\"data\":[\"x\"]}],"
                   "\"yAxis\":{\"data\":[\"y\"]},\"series\":[{\"data\":[1]}]}")
            << QString()
            << QStringList{QStringLiteral("2015"), QStringLiteral("1.5"), QStringLiteral("null"),
                           QStringLiteral("true"), QStringLiteral("Q1")}
            << QStringLiteral(":line:1") << true;
        QTest::newRow("an axis elsewhere is not read")
            << fromUtf8(
                   "{\"yAxis\":{\"data\":[\"y\"]},\"categories\":[\"c\"],"
                   "\"series\":[{\"data\":[1]}]}")
            << QString() << QStringList() << QStringLiteral(":line:1") << true;
        QTest::newRow("x-axis data not a list")
            << fromUtf8("{\"xAxis\":{\"data\":\"a\"},\"series\":[{\"data\":[1]}]}") << QString()
            << QStringList() << QStringLiteral(":line:1") << true;

        QTest::newRow("series names, types and numbers read leniently")
            << fromUtf8(
                   "{\"series\":[{\"name\":\"P\",\"type\":\"BAR\",\"data\":[\" 1.5e3 \",\"+.5\","
                   "\"5.\",\"-2E-1\",{\"value\":3},{\"value\":\"4\"},{\"name\":\"x\"},null,"
                   "true,\"abc\",\"Infinity\",\"NaN\",\"1e400\",\"0x10\",[1],\"\"]},"
                   "{\"name\":null,\"type\":null,\"data\":[-7]},"
                   "{\"type\":\"Pie\",\"data\":[{\"value\":{\"value\":1}}]},"
                   "\"not a series\",{\"name\":\"no data\"},{\"name\":\"nulls\",\"data\":null}]}")
            << QString() << QStringList{QString()}  // the nameless pie entry
            << QStringLiteral("P:bar:1500,0.5,5,-0.20000000000000001,3,4;:line:-7") << true;
        QTest::newRow("series not a list") << fromUtf8("{\"series\":{\"data\":[1]}}") << QString()
                                           << QStringList() << QString() << false;

        QTest::newRow("dataset")
            << fromUtf8(
                   "{\"title\":{\"text\":\"T\"},\"xAxis\":{\"data\":[\"unused\"]},"
                   "\"dataset\":{\"source\":[[\"product\",2015,2016],\"skip\",[\"A\",1,2],"
                   "[\"B\",\"3\",\"x\"]]}}")
            << QStringLiteral("T") << QStringList{QStringLiteral("A"), QStringLiteral("B")}
            << QStringLiteral("2015:bar:1,3;2016:bar:2") << true;
        QTest::newRow("dataset list takes its first, short rows skip cells")
            << fromUtf8("{\"dataset\":[{\"source\":[[\"k\",\"a\",\"b\"],[\"r1\",1],[\"r2\"]]}]}")
            << QString() << QStringList{QStringLiteral("r1"), QStringLiteral("r2")}
            << QStringLiteral("a:bar:1;b:bar:") << true;
        QTest::newRow("dataset only a header")
            << fromUtf8("{\"dataset\":{\"source\":[[\"k\",\"a\"]]}}") << QString() << QStringList()
            << QString() << false;
        QTest::newRow("dataset header of one cell")
            << fromUtf8("{\"dataset\":{\"source\":[[\"k\"],[\"A\",1]]}}") << QString()
            << QStringList() << QString() << false;
        QTest::newRow("dataset without numbers")
            << fromUtf8("{\"dataset\":{\"source\":[[\"k\",\"a\"],[\"A\",\"-\"]]}}") << QString()
            << QStringList{QStringLiteral("A")} << QStringLiteral("a:bar:") << false;
        QTest::newRow("series with values win over a dataset")
            << fromUtf8(
                   "{\"series\":[{\"data\":[2]}],\"dataset\":{\"source\":[[\"k\",\"a\"],"
                   "[\"A\",1]]}}")
            << QString() << QStringList() << QStringLiteral(":line:2") << true;

        QTest::newRow("pie labels without an x-axis")
            << fromUtf8(
                   "{\"series\":[{\"type\":\"line\",\"data\":[]},{\"type\":\"PIE\",\"data\":"
                   "[{\"name\":\"A\",\"value\":3},5,{\"value\":1},{\"name\":\"B\",\"value\":1}]},"
                   "{\"type\":\"pie\",\"data\":[{\"name\":\"C\"}]}]}")
            << QString() << QStringList{QStringLiteral("A"), QString(), QStringLiteral("B")}
            << QStringLiteral(":pie:3,5,1,1") << true;
        QTest::newRow("the x-axis wins over pie labels")
            << fromUtf8(
                   "{\"xAxis\":{\"data\":[\"X\"]},\"series\":[{\"type\":\"pie\",\"data\":"
                   "[{\"name\":\"A\",\"value\":3}]}]}")
            << QString() << QStringList{QStringLiteral("X")} << QStringLiteral(":pie:3") << true;
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(QStringList, categories);
        QFETCH(QString, series);
        QFETCH(bool, hasData);
        const ChatChartData d = ChatChartData::parse(text);
        QCOMPARE(d.title, title);
        QCOMPARE(d.categories, categories);
        QCOMPARE(seriesSummary(d), series);
        QCOMPARE(d.hasData(), hasData);
    }

    void parseFailure_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");  // "" for the JSON reader's own
        const QString invalid = QStringLiteral("图表数据格式无效");
        const QString bar = fromUtf8(kBar);
        QTest::newRow("wrapped three times") << wrapped(wrapped(wrapped(bar))) << invalid;
        QTest::newRow("a list") << QStringLiteral("[1,2]") << invalid;
        QTest::newRow("a number") << QStringLiteral("5") << invalid;
        QTest::newRow("null") << QStringLiteral("null") << invalid;
        QTest::newRow("a wrapped list") << wrapped(QStringLiteral("[1]")) << invalid;
        QTest::newRow("not JSON") << QStringLiteral("{title:") << QString();
        QTest::newRow("a wrapped text that is not JSON")
            << wrapped(QStringLiteral("hello")) << QString();
        QTest::newRow("series data not a list")
            << QStringLiteral("{\"series\":[{\"data\":[1]},{\"data\":{\"a\":1}}]}") << invalid;
        QTest::newRow("series data a text")
            << QStringLiteral("{\"series\":[{\"data\":\"1,2\"}]}") << invalid;
        QTest::newRow("an empty dataset row")
            << QStringLiteral("{\"dataset\":{\"source\":[[\"k\",\"a\"],[\"A\",1],[]]}}") << invalid;
        QString big = QStringLiteral("{\"title\":{\"text\":\"");
        big += QString(int(ChatChartData::kMaxTextBytes), u'x');
        big += QStringLiteral("\"},\"series\":[{\"data\":[1]}]}");
        QTest::newRow("over 1 MiB") << big << QStringLiteral("图表数据过大");
        // Three bytes of UTF-8 per character: under the limit in UTF-16 units, over it in bytes.
        QString wide = QStringLiteral("{\"title\":{\"text\":\"");
        wide += QString(int(ChatChartData::kMaxTextBytes / 3) + 8, QChar(0x56FE));
        wide += QStringLiteral("\"},\"series\":[{\"data\":[1]}]}");
        QTest::newRow("over 1 MiB in UTF-8") << wide << QStringLiteral("图表数据过大");
    }
    void parseFailure() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        try {
            (void)ChatChartData::parse(text);
            QFAIL("parsed");
        } catch (const FormatException& e) {
            if (message.isEmpty()) {
                QVERIFY(!e.message().isEmpty());
                QVERIFY(e.message() != QStringLiteral("图表数据格式无效"));
            } else {
                QCOMPARE(e.message(), message);
            }
        }
    }

    void justUnderTheLimitParses() {
        const QString head = QStringLiteral("{\"series\":[{\"data\":[1]}],\"t\":\"");
        const QString tail = QStringLiteral("\"}");
        const QString text =
            head + QString(int(ChatChartData::kMaxTextBytes - head.size() - tail.size()), u'x') +
            tail;
        QCOMPARE(text.toUtf8().size(), ChatChartData::kMaxTextBytes);
        QVERIFY(ChatChartData::parse(text).hasData());
    }

    void hasData() {
        ChatChartData d;
        QVERIFY(!d.hasData());
        d.series << ChatChartSeries{QStringLiteral("a"), QStringLiteral("bar"), {}};
        QVERIFY(!d.hasData());
        d.series << ChatChartSeries{QStringLiteral("b"), QStringLiteral("line"), {0}};
        QVERIFY(d.hasData());
    }

    void formatNumber_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 12.0 << QStringLiteral("12");
        QTest::newRow("three") << 3.0 << QStringLiteral("3");
        QTest::newRow("negative whole") << -3.0 << QStringLiteral("-3");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0");
        QTest::newRow("negative zero") << -0.0 << QStringLiteral("0");
        QTest::newRow("half") << 2.5 << QStringLiteral("2.5");
        QTest::newRow("quarter") << 0.25 << QStringLiteral("0.25");
        QTest::newRow("cut to two decimals") << 1.234 << QStringLiteral("1.23");
        QTest::newRow("rounded up") << 2.456 << QStringLiteral("2.46");
        QTest::newRow("rounds to a whole") << 0.999 << QStringLiteral("1");
        QTest::newRow("trailing zero") << 1.10 << QStringLiteral("1.1");
        QTest::newRow("negative fraction") << -1.005 << QStringLiteral("-1");
        QTest::newRow("tiny negative") << -0.001 << QStringLiteral("-0");
        QTest::newRow("large whole") << 1e15 << QStringLiteral("1000000000000000");
        QTest::newRow("huge") << 1e20 << QStringLiteral("100000000000000000000");
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << QStringLiteral("-");
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << QStringLiteral("-");
    }
    void formatNumber() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(chart::formatNumber(value), text);
    }
};

QTEST_GUILESS_MAIN(TestChatChartData)
#include "tst_chatchartdata.moc"
