/*
 * Checks how a stream of server-sent events is cut into event texts. Bytes go into an SseFramer
 * with feed, which appends finished texts to a vector that the caller owns, and finish then brings
 * out what the end of the input leaves open. One table runs each input through several chunk
 * sizes, so the cuts must not show in the result. The rest covers UTF-8 validity and the size
 * limits, where a FormatException is the expected outcome.
 */
#include "core/errors/VorlaneError.h"
#include "core/network/SseFramer.h"

#include <QTest>

#include <algorithm>

using namespace vorlane;

namespace {
// Event texts joined by " | ".
QString frame(const QByteArray& input, int chunk) {
    // One framer takes the whole input, so a line, a CR LF pair or a multi-byte character split
    // between two chunks must be carried over from one feed to the next.
    SseFramer f;
    std::vector<std::string> out;
    for (qsizetype i = 0; i < input.size(); i += chunk) {
        const QByteArray part = input.mid(i, chunk);
        // The view points into part, which dies at the end of this pass; the texts in out are
        // strings of their own.
        f.feed(std::string_view(part.constData(), std::size_t(part.size())), out);
    }
    f.finish(out);
    QStringList texts;
    for (const auto& t : out) texts << QString::fromStdString(t);
    return texts.join(QStringLiteral(" | "));
}
}  // namespace

// Qt Test calls the private slots by itself. A slot named x_data fills a table, and x then runs
// once per row, fetching the columns by name and type.
class TestSseFramer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void framing_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("events");
        QTest::newRow("data then done")
            << QByteArray("data: {\"message\":\"a\"}\n\ndata: [DONE]\n\n")
            << R"({"message":"a"} | [DONE])";
        QTest::newRow("split object joined by LF")
            << QByteArray("data: {\"message\":\ndata: \"b\"}\n\n") << "{\"message\":\n\"b\"}";
        // A line whose very first byte opens an object or array counts as data without a prefix.
        // The indented row below shows that one leading space is enough to have it ignored.
        QTest::newRow("bare json line") << QByteArray("{\"a\":1}\n\n") << R"({"a":1})";
        QTest::newRow("two bare lines form one text")
            << QByteArray("{\"a\":1}\n{\"b\":2}\n\n") << "{\"a\":1}\n{\"b\":2}";
        QTest::newRow("array line") << QByteArray("[1,{\"a\":1}]\n\n") << R"([1,{"a":1}])";
        QTest::newRow("other fields and comments ignored")
            << QByteArray("event: msg\nid: 7\nretry: 10\n: ping\ndata:{\"a\":1}\n\n")
            << R"({"a":1})";
        // Three spaces are not an empty line, so the event stays open. They add no text line
        // either: the two parts are joined by a single LF.
        QTest::newRow("blank-only line does not end an event")
            << QByteArray("data: {\"a\":\n   \ndata: 1}\n\n") << "{\"a\":\n1}";
        QTest::newRow("wrong case prefix ignored") << QByteArray("DATA: {}\ndata :{}\n\n") << "";
        QTest::newRow("indented json ignored") << QByteArray(" {\"a\":1}\n\n") << "";
        // At chunk size 1 a CR and its LF arrive in separate feeds and must still count as one
        // line end.
        QTest::newRow("CR LF") << QByteArray("data: {\"a\":1}\r\n\r\ndata: 2\r\n\r\n")
                               << R"({"a":1} | 2)";
        QTest::newRow("lone CR") << QByteArray("data: 1\r\rdata: 2\r\r") << "1 | 2";
        // The blanks after the colon are U+3000, U+00A0 and a tab.
        QTest::newRow("unicode blanks trimmed, trailing kept")
            << QByteArray("data:\xe3\x80\x80\xc2\xa0\t{\"a\":1}  \n\n") << "{\"a\":1}  ";
        QTest::newRow("last event without blank line") << QByteArray("data: x\ndata: y") << "x\ny";
        QTest::newRow("empty data line keeps an empty text line") << QByteArray("data:\n\n") << "";
        QTest::newRow("empty lines only") << QByteArray("\n\n\r\n") << "";
    }
    void framing() {
        QFETCH(QByteArray, input);
        // Size 1 splits each CR LF and multi-byte character; 1 << 20 is larger than any input in
        // the table, so it goes in with one feed.
        QFETCH(QString, events);
        // The same result however the bytes are cut into chunks.
        for (int chunk : {1, 2, 3, 7, 1 << 20}) {
            QCOMPARE(frame(input, chunk), events);
        }
    }

    // The framing table joins its texts, so no event and one empty event both read as "" there.
    // Only the count tells them apart.
    void emptyDataLineIsAnEvent() {
        SseFramer f;
        std::vector<std::string> out;
        f.feed("data:\n\n", out);
        QCOMPARE(int(out.size()), 1);
        QVERIFY(out[0].empty());
    }

    void utf8_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ascii") << QByteArray("hello world, long enough for the fast path") << true;
        QTest::newRow("chinese") << QByteArray("\xe4\xb8\xad\xe6\x96\x87") << true;
        QTest::newRow("emoji") << QByteArray("\xf0\x9f\x98\x80") << true;
        QTest::newRow("lone continuation") << QByteArray("a\x80") << false;
        // C0 AF would decode to U+002F, which must be written as one byte; the next row spells the
        // same character in three.
        QTest::newRow("overlong") << QByteArray("\xc0\xaf") << false;
        QTest::newRow("overlong 3") << QByteArray("\xe0\x80\xaf") << false;
        // ED A0 80 would decode to U+D800, the first surrogate, and F4 90 80 80 in the next row to
        // U+110000, one past the last code point.
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << false;
        QTest::newRow("past 10FFFF") << QByteArray("\xf4\x90\x80\x80") << false;
        QTest::newRow("truncated") << QByteArray("abcdefgh\xe4\xb8") << false;
        QTest::newRow("ff") << QByteArray("\xff") << false;
    }
    void utf8() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QCOMPARE(
            SseFramer::isValidUtf8(std::string_view(bytes.constData(), std::size_t(bytes.size()))),
            valid);
    }

    void invalidBytesFail() {
        SseFramer f;
        std::vector<std::string> out;
        f.feed("data: {\"a\":1}\n\n", out);
        QVERIFY_THROWS_EXCEPTION(FormatException, f.feed("data: \xff\n\n", out));
        // The event finished before the bad bytes stays in the vector, and the failing feed adds
        // nothing to it.
        QCOMPARE(int(out.size()), 1);
        // Lines outside events are checked at once.
        SseFramer g;
        QVERIFY_THROWS_EXCEPTION(FormatException, g.feed(": \xc0\xaf\n", out));
    }

    // A line, or an event of many lines, past 8 MiB fails the stream instead of growing without
    // end; up to the limit it is an event like any other.
    void longLinesAreBounded_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<qsizetype>("bytes");
        QTest::addColumn<QString>("error");  // "" = one event
        constexpr qsizetype kLimit = qsizetype(8) << 20;
        QTest::newRow("line at the limit") << "line" << kLimit << "";
        QTest::newRow("line past the limit")
            << "line" << kLimit + 1 << "An event-stream line is longer than 8 MiB.";
        QTest::newRow("unended line past the limit")
            << "unended" << kLimit + 1 << "An event-stream line is longer than 8 MiB.";
        QTest::newRow("event past the limit")
            << "lines" << kLimit + 1 << "An event-stream event is longer than 8 MiB.";
    }
    void longLinesAreBounded() {
        QFETCH(QString, shape);
        QFETCH(qsizetype, bytes);
        QFETCH(QString, error);
        // One line of `bytes` bytes, or data lines of 1 MiB whose joined text has `bytes` bytes.
        QByteArray input;
        if (shape == u"lines") {
            const qsizetype line = qsizetype(1) << 20;
            // For 8 MiB + 1 this makes eight lines: seven of 1 MiB, seven joining LFs, and a last
            // one of 1 MiB - 6. No single line comes near the line limit, so only the event limit
            // can be hit.
            for (qsizetype joined = 0; joined < bytes;) {
                if (joined > 0) ++joined;  // the LF that joins two lines
                const qsizetype n = std::min(line, bytes - joined);
                input += "data:" + QByteArray(n, 'a') + '\n';
                joined += n;
            }
        } else {
            // The brace makes this a bare data line, so the event text is as long as the line: 1 +
            // (bytes - 1).
            input = QByteArray(bytes - 1, 'a').prepend('{');
            if (shape == u"line") input += '\n';
        }
        SseFramer f;
        std::vector<std::string> out;
        QString thrown;
        try {
            // A whole line in one piece, the others in chunks of 256 KiB as the reply stream
            // reads them.
            const qsizetype chunk = shape == u"line" ? input.size() : 256 * 1024;
            for (qsizetype i = 0; i < input.size(); i += chunk) {
                const QByteArray part = input.mid(i, chunk);
                f.feed(std::string_view(part.constData(), std::size_t(part.size())), out);
            }
            // After a line that has ended, this LF is the blank line that closes the event.
            f.feed("\n", out);
            f.finish(out);
        } catch (const FormatException& e) {
            thrown = e.message();
        }
        // With nothing thrown the string is null, which compares equal to the empty error of the
        // table.
        QCOMPARE(thrown, error);
        QCOMPARE(out.size(), error.isEmpty() ? std::size_t(1) : std::size_t(0));
        // front() needs a non-empty vector, so the length is checked only where one event is
        // expected.
        if (error.isEmpty()) QCOMPARE(qsizetype(out.front().size()), bytes);
    }
};

QTEST_GUILESS_MAIN(TestSseFramer)
#include "tst_sseframer.moc"
