/*
 * Pins down how the json helpers print values, encode objects, turn ids into JSON and read members
 * leniently. Tables pair an input with its expected output for the printed forms and the ids, and
 * direct checks cover key order, escaping and member access. The slots share no state, so they can
 * run in any order or alone.
 */
#include "core/json/Json.h"

#include <QTest>

#include <limits>

using namespace vorlane;

class TestJson : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textForm_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("text");
        QTest::newRow("string") << R"("a b")"
                                << "a b";
        QTest::newRow("int") << "42"
                             << "42";
        QTest::newRow("negative") << "-7"
                                  << "-7";
        // This is 2^64 - 1, beyond the signed 64-bit range. Passing it through a double would
        // round it and change the digits.
        QTest::newRow("big unsigned") << "18446744073709551615"
                                      << "18446744073709551615";
        QTest::newRow("fraction") << "0.65"
                                  << "0.65";
        // A double without a fractional part keeps its .0, so it stays distinct from an integer
        // such as the 42 above.
        QTest::newRow("integral double") << "5.0"
                                         << "5.0";
        QTest::newRow("1e15") << "1E15"
                              << "1000000000000000.0";
        // Somewhere between 1e15 and 1e21 the output changes from plain digits to an exponent, and
        // a positive exponent carries a plus sign.
        QTest::newRow("1e21") << "1e21"
                              << "1e+21";
        QTest::newRow("1.5e21") << "1.5e21"
                                << "1.5e+21";
        QTest::newRow("small fixed") << "0.000001"
                                     << "0.000001";
        // Ten times smaller than the row above, which is enough to switch from fixed digits to an
        // exponent.
        QTest::newRow("1e-7") << "1e-7"
                              << "1e-7";
        QTest::newRow("1.25e-8") << "1.25e-8"
                                 << "1.25e-8";
        QTest::newRow("negative fraction") << "-45.5"
                                           << "-45.5";
        QTest::newRow("zero double") << "0.0"
                                     << "0.0";
        QTest::newRow("true") << "true"
                              << "true";
        QTest::newRow("null") << "null"
                              << "null";
        QTest::newRow("object") << R"({"b":1,"a":[0.5,"x"]})"
                                << R"({"b":1,"a":[0.5,"x"]})";
    }
    void textForm() {
        QFETCH(QString, json);
        QFETCH(QString, text);
        QCOMPARE(json::text(boost::json::parse(json.toStdString())), text);
    }

    void encodeKeepsOrderAndEscapes() {
        boost::json::object o;
        o["z"] = "引号\"\n";
        // The literal is a double, so it must come out with .0 inside an encoded object just as it
        // does from text().
        o["a"] = 1e15;
        o["m"] = boost::json::array{nullptr, false};
        QCOMPARE(
            QString::fromStdString(json::encode(o)),
            QStringLiteral("{\"z\":\"引号\\\"\\n\",\"a\":1000000000000000.0,\"m\":[null,false]}"));
    }

    void idValue_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("json");
        QTest::newRow("integer") << "123"
                                 << "123";
        QTest::newRow("negative") << "-5"
                                  << "-5";
        QTest::newRow("64-bit max") << "9223372036854775807"
                                    << "9223372036854775807";
        // One more than the signed 64-bit maximum: the id no longer fits, so it becomes text with
        // its digits intact.
        QTest::newRow("past 64 bits") << "9223372036854775808"
                                      << R"("9223372036854775808")";
        QTest::newRow("uuid") << "a1-b2"
                              << R"("a1-b2")";
        // The leading blank makes this a text rather than the number 12; trimming it would change
        // the id.
        QTest::newRow("blank around") << " 12"
                                      << R"(" 12")";
        QTest::newRow("empty") << ""
                               << R"("")";
    }
    void idValue() {
        QFETCH(QString, id);
        QFETCH(QString, json);
        QCOMPARE(QString::fromStdString(json::encode(json::idValue(id))), json);
    }

    void members() {
        const auto v =
            boost::json::parse(R"({"a":null,"b":"","c":5,"d":"7","e":4.5,"f":true,"g":"true"})");
        const auto& o = v.as_object();
        // A null member counts as no value, while the empty text checked next is a value that is
        // present.
        QVERIFY(!json::optText(o, "a"));
        QCOMPARE(*json::optText(o, "b"), QString());
        QCOMPARE(json::textOr(o, "missing", QStringLiteral("x")), QStringLiteral("x"));
        QCOMPARE(*json::optInt(json::member(o, "c")), 5);
        QCOMPARE(*json::optInt(json::member(o, "d")), 7);
        // The text 7 above is accepted as an integer, but 4.5 is neither rounded nor cut: it gives
        // no value.
        QVERIFY(!json::optInt(json::member(o, "e")));
        QVERIFY(json::isTrue(json::member(o, "f")));
        QVERIFY(!json::isTrue(json::member(o, "g")));
    }
};

QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
