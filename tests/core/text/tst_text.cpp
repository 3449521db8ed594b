/*
 * Checks the text helpers: trimming of Unicode blanks, strict parsing of decimal integers, cutting
 * by UTF-16 length and escaping for tool tips. The helpers are free functions called with fixed
 * input, so the tests share no state and can run in any order.
 */
#include "core/text/Text.h"

#include <QTest>

using namespace vorlane;

class TestText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void trim() {
        // Besides the ASCII blanks, the byte order mark and U+0085 count as blanks too. The space
        // inside "a b" must survive the trim.
        const QString blanks = QString::fromUtf16(u" \t\n\u3000\u00A0\uFEFF\u2028\u0085");
        QCOMPARE(text::trim(blanks + QStringLiteral("a b") + blanks), QStringLiteral("a b"));
        QCOMPARE(text::trimLeft(blanks + QStringLiteral("x ")), QStringLiteral("x "));
        QVERIFY(text::isBlank(blanks));
        QVERIFY(!text::isBlank(QString::fromUtf16(u"\u200B")));  // zero-width space is no blank
    }

    void parseDecimalInt_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("value");
        QTest::newRow("plain") << "42" << true << qint64(42);
        QTest::newRow("signs") << "-42" << true << qint64(-42);
        QTest::newRow("plus") << "+7" << true << qint64(7);
        QTest::newRow("blanks") << " 8 " << true << qint64(8);
        // The smallest value has no positive counterpart in 64 bits, so reading the digits first
        // and negating afterwards would overflow.
        QTest::newRow("min") << "-9223372036854775808" << true
                             << std::numeric_limits<qint64>::min();
        QTest::newRow("max") << "9223372036854775807" << true << std::numeric_limits<qint64>::max();
        // One past the maximum gives no value; it neither wraps nor stops at the limit.
        QTest::newRow("overflow") << "9223372036854775808" << false << qint64(0);
        QTest::newRow("fraction") << "45.0" << false << qint64(0);
        QTest::newRow("hex") << "0x1F" << false << qint64(0);
        // U+FF11 is a digit to Unicode, but only ASCII digits are accepted.
        QTest::newRow("full-width digits") << QString::fromUtf16(u"\uFF11") << false << qint64(0);
        QTest::newRow("empty") << "" << false << qint64(0);
        QTest::newRow("sign only") << "-" << false << qint64(0);
    }
    void parseDecimalInt() {
        QFETCH(QString, input);
        QFETCH(bool, ok);
        QFETCH(qint64, value);
        const auto got = text::parseDecimalInt(input);
        QCOMPARE(got.has_value(), ok);
        // Failing rows carry 0 as a filler, and an empty optional must not be dereferenced.
        if (ok) QCOMPARE(*got, value);
    }

    void cutKeepsSurrogatePairs() {
        // Five UTF-16 units: a, b, the two surrogates of the emoji, c. A cut at 3 would split the
        // pair, so it falls back to 2; a cut at 4 ends right after the pair.
        const QString s =
            QStringLiteral("ab") + QString::fromUtf16(u"\U0001F600") + QStringLiteral("c");
        QCOMPARE(text::cutUtf16(s, 3), QStringLiteral("ab"));
        QCOMPARE(text::cutUtf16(s, 4), s.left(4));
        QCOMPARE(text::cutUtf16(s, 10), s);
    }

    // Text without markup characters stays as it is; other text is escaped into a paragraph
    // that keeps its white space, so Qt shows it as written.
    void toolTip_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tip");
        // A lone > does not count as markup.
        QTest::newRow("plain") << QStringLiteral("联网搜索 > 结果")
                               << QStringLiteral("联网搜索 > 结果");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("markup")
            << QStringLiteral("<h1>大</h1><img src=\"x\">")
            << QStringLiteral(
                   "<p style='white-space:pre-wrap'>&lt;h1&gt;大&lt;/h1&gt;&lt;img "
                   "src=&quot;x&quot;&gt;</p>");
        // The & is escaped again, so the tip shows the entity's letters rather than the character
        // it stands for.
        QTest::newRow("an entity")
            << QStringLiteral("R&amp;D")
            << QStringLiteral("<p style='white-space:pre-wrap'>R&amp;amp;D</p>");
    }
    void toolTip() {
        QFETCH(QString, text);
        QFETCH(QString, tip);
        QCOMPARE(text::toolTip(text), tip);
    }
};

QTEST_GUILESS_MAIN(TestText)
#include "tst_text.moc"
