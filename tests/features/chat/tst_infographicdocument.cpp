/*
 * Checks the infographic notation from raw text to finished SVG, through data-driven QtTest slots.
 * Text is first normalised to YAML, then parsed into an InfographicDocument or rejected with a
 * message, and the document is drawn and compared with golden files. Most parse tests go through
 * one helper that turns the parser's exception into a value, so success and failure can be
 * compared alike. That helper is also the yardstick for the incremental reader: after a growing
 * start of a text, the reader must hold what a fresh parse of the same start gives.
 */
#include "core/errors/VorlaneError.h"
#include "core/files/FileDownloadService.h"
#include "features/chat/domain/InfographicDocument.h"

#include <QFile>
#include <QTest>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>

// The svgMatchesGolden rows carry whole documents in a test-data column, and a column's type must
// be known to Qt's meta-type system.
Q_DECLARE_METATYPE(vorlane::InfographicDocument)

using namespace vorlane;

namespace {

// The document, or the message it fails with.
struct Outcome {
    // Set only when parsing succeeded; the tests check it before they dereference it.
    std::optional<InfographicDocument> document;
    QString error;
};

// Only FormatException becomes an error text. Another exception type would pass through to the
// test, so a parser that leaks a library's own exception does not look like an ordinary rejection.
Outcome read(const QString& text) {
    try {
        return {InfographicDocument::parse(text), {}};
    } catch (const FormatException& e) {
        return {std::nullopt, e.message()};
    }
}

// Fills InfographicItem by position, leaving the field between desc and children empty, so
// reordering the fields of that struct would silently put texts in the wrong place here.
InfographicItem item(QString label, QString value = {}, QString desc = {},
                     QList<InfographicItem> children = {}) {
    return {std::move(label), std::move(value), std::move(desc), {}, std::move(children)};
}

// Collects one level only; children are not visited, so nested lists have to be passed in on their
// own.
QStringList labels(const QList<InfographicItem>& items) {
    QStringList out;
    for (const auto& i : items) out << i.label;
    return out;
}

// Joins with a line feed between the lines and none after the last, so a caller that needs a final
// line break must add it. The literals are decoded as UTF-8 because they hold Chinese text and
// emoji.
QString lines(std::initializer_list<const char*> ls) {
    QStringList out;
    for (const char* l : ls) out << QString::fromUtf8(l);
    return out.join(u'\n');
}

// A small document in the colon-free notation. Several tests wrap it in fences or use it as the
// known readable text, so a change here reaches their expected titles and labels too.
const QString kDsl = lines({"infographic list-grid-simple", "data", "  title 季度", "  items",
                            "    - label 甲", "    - label 乙"});

// Syntax errors show up only as the reader passes them, so the whole text is consumed first. The
// loop also ends on malformed input, because atEnd() turns true once an error is raised.
bool wellFormed(const QString& xml) {
    QXmlStreamReader r(xml);
    while (!r.atEnd()) r.readNext();
    return !r.hasError();
}

// A file that cannot be opened yields a marker such as "<missing infographic-tree.svg>", so the
// comparison fails with the file's name in its output instead of an empty array. The directory
// macro must expand to a string literal, since it is joined to "/" at compile time.
QByteArray golden(const char* name) {
    QFile f(QStringLiteral(VORLANE_INFOGRAPHIC_GOLDEN "/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly)) return "<missing " + QByteArray(name) + ">";
    return f.readAll();
}

}  // namespace

// QtTest finds the private slots through the meta-object and runs a slot once for each row of the
// slot with the same name plus _data. Slots without such a partner run once.
class TestInfographicDocument : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs an input with the exact YAML text expected, so indentation, quoting and
    // untouched lines all count.
    void normalizesLines_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("yaml");
        QTest::newRow("template line") << "infographic list-grid-simple"
                                       << "template: \"list-grid-simple\"";
        // The list marker goes but the two spaces before it stay, and the spaces around the name
        // are trimmed: "  - infographic  timeline " gives a template key at indent two.
        QTest::newRow("template line in a list drops the marker")
            << "a: 1\n  - infographic  timeline "
            << "a: 1\n  template: \"timeline\"";
        QTest::newRow("template word without colon") << "template my-list"
                                                     << "template: \"my-list\"";
        // A colon marks the line as YAML already, so it is left alone and the value gets no
        // quotes, unlike in the row before.
        QTest::newRow("template word with colon stays") << "template: a"
                                                        << "template: a";
        // Words that open a section take a colon and no value; behind a list marker, as in "-
        // children", the marker is kept.
        QTest::newRow("structure words") << "data\n  items\n    - children"
                                         << "data:\n  items:\n    - children:";
        // Everything after the key and its space is one value, inner spaces included. The added
        // quotes make YAML read it as text.
        QTest::newRow("known key") << "a:\n    - label 第一 步"
                                   << "a:\n    - label: \"第一 步\"";
        QTest::newRow("all known keys")
            << "title T\ndesc D\ndescription E\nvalue 1.50\nicon 🚀"
            << "title: \"T\"\ndesc: \"D\"\ndescription: \"E\"\nvalue: \"1.50\"\nicon: \"🚀\"";
        QTest::newRow("quotes and backslashes") << "label say \"hi\" \\ ok"
                                                << "label: \"say \\\"hi\\\" \\\\ ok\"";
        // Only known keys are rewritten. The line stays a plain scalar, which the parser later
        // skips inside an item list or rejects inside a mapping.
        QTest::newRow("unknown key stays") << "a:\n  name Alice"
                                           << "a:\n  name Alice";
        // The colon may stand anywhere in the line, even inside what looks like the value.
        QTest::newRow("line with colon stays") << "label a: b"
                                               << "label a: b";
        QTest::newRow("comment stays") << "a:\n  # label x"
                                       << "a:\n  # label x";
        QTest::newRow("blank line stays") << "a: 1\n   \nb: 2"
                                          << "a: 1\n   \nb: 2";
        QTest::newRow("key alone stays") << "label"
                                         << "label";
        // Both CR LF and a lone CR end a line and come out as a single LF; otherwise "label B" and
        // "value C" would run together as one value.
        QTest::newRow("CR LF and CR") << "title A\r\nlabel B\rvalue C"
                                      << "title: \"A\"\nlabel: \"B\"\nvalue: \"C\"";
        QTest::newRow("fence infographic") << "```infographic\ntitle A\n```"
                                           << "title: \"A\"";
        QTest::newRow("fence yaml") << "  ```yaml\ntitle: A\n  ```  "
                                    << "title: A";
        // The fence need not stand on its own line: opening marks, language word, content and
        // closing marks may share one.
        QTest::newRow("fence yml") << "```yml title A```"
                                   << "title: \"A\"";
        QTest::newRow("bare fence") << "```\ntitle A\n```"
                                    << "title: \"A\"";
        // The spaces are followed by "x" and not by the closing fence, so they belong to the title
        // and must survive. A matcher that tried the run again from each of its spaces would need
        // about 60000 * 60000 / 2 = 1.8 billion steps.
        const QString gap(60000, u' ');
        QTest::newRow("fence after a long run of spaces") << "```\ntitle A" + gap + "x\n```"
                                                          << "title: \"A" + gap + "x\"";
        // The fence marks are removed but an unknown language word is kept as a content line,
        // which makes the text fail to parse later on; failures_data has the matching row.
        QTest::newRow("other fence word stays") << "```json\ntitle A\n```"
                                                << "json\ntitle: \"A\"";
        // YAML does not allow U+0001 to stand raw in a text, so it becomes a backslash escape
        // inside the quotes.
        QTest::newRow("control characters escaped")
            << QStringLiteral("label a\u0001b") << "label: \"a\\u0001b\"";
    }
    void normalizesLines() {
        QFETCH(QString, input);
        QFETCH(QString, yaml);
        QCOMPARE(normalizeInfographicDsl(input), yaml);
    }

    // The labels and values columns run in parallel, one entry for each item that was kept. An
    // empty value stands for a missing one, and list-grid-simple is the expected template where
    // the text names none.
    void reads_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("templateName");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("desc");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("values");

        QTest::newRow("notation") << kDsl << "list-grid-simple"
                                  << "季度"
                                  << "" << QStringList{"甲", "乙"} << QStringList{"", ""};
        for (const char* word : {"infographic", "yaml", "yml"}) {
            QTest::newRow(qPrintable(QStringLiteral("fenced %1").arg(QLatin1String(word))))
                << QStringLiteral("```%1\n%2\n```").arg(QLatin1String(word), kDsl)
                << "list-grid-simple"
                << "季度"
                << "" << QStringList{"甲", "乙"} << QStringList{"", ""};
        }
        QTest::newRow("template word") << "template my-timeline\nitems\n  - label A"
                                       << "my-timeline"
                                       << ""
                                       << "" << QStringList{"A"} << QStringList{""};
        QTest::newRow("template as YAML") << "template: my-compare\nitems:\n  - label: A"
                                          << "my-compare"
                                          << ""
                                          << "" << QStringList{"A"} << QStringList{""};
        // "name Bob" is no known key, so it normalises to a bare scalar in the list. Entries that
        // are not mappings are dropped without failing the document, leaving A and C.
        QTest::newRow("plain entry in items is skipped")
            << "items\n  - label A\n  - name Bob\n  - label C"
            << "list-grid-simple"
            << ""
            << "" << QStringList{"A", "C"} << QStringList{"", ""};
        // A round trip: the normaliser escapes the quotes and the backslash, and the YAML parser
        // undoes it.
        QTest::newRow("quotes survive") << "items\n  - label say \"hi\" \\ ok"
                                        << "list-grid-simple"
                                        << ""
                                        << "" << QStringList{"say \"hi\" \\ ok"} << QStringList{""};
        // With a data mapping present, title, desc and items come from it, while the template
        // comes from the root: t1 wins and t2 is ignored.
        QTest::newRow("data section; template there ignored")
            << "template: t1\ndata:\n  template: t2\n  title: T\n  desc: D\n  items:\n    - "
               "label: A"
            << "t1"
            << "T"
            << "D" << QStringList{"A"} << QStringList{""};
        QTest::newRow("template under data only")
            << "data:\n  template: t2\n  items:\n    - label: A"
            << "list-grid-simple"
            << ""
            << "" << QStringList{"A"} << QStringList{""};
        QTest::newRow("infographic key and description")
            << "infographic: tiles\ndescription: E\nitems:\n  - title: A"
            << "tiles"
            << ""
            << "E" << QStringList{"A"} << QStringList{""};
        // The tilde is YAML's null and counts as absent, so the lookup goes on to the infographic
        // key.
        QTest::newRow("null template falls through")
            << "template: ~\ninfographic: x\nitems:\n  - label: A"
            << "x"
            << ""
            << "" << QStringList{"A"} << QStringList{""};
        // A label beats a title, and a null label counts as missing: the three items give T, then
        // U because the label is null, then L although a title is present.
        QTest::newRow("item title when no label")
            << "items:\n  - title: T\n  - label: ~\n    title: U\n  - label: L\n    title: X"
            << "list-grid-simple"
            << ""
            << "" << QStringList{"T", "U", "L"} << QStringList{"", "", ""};
        // Unquoted in YAML, 1.50 is a number and is printed back as 1.5. The next row gives the
        // same digits in the notation, where normalising quotes them and both decimals survive.
        QTest::newRow("decimal in YAML") << "items:\n  - label: A\n    value: 1.50"
                                         << "list-grid-simple"
                                         << ""
                                         << "" << QStringList{"A"} << QStringList{"1.5"};
        QTest::newRow("decimal in notation") << "items\n  - label A\n    value 1.50"
                                             << "list-grid-simple"
                                             << ""
                                             << "" << QStringList{"A"} << QStringList{"1.50"};
        // Scalars follow the YAML 1.2 core schema: yes and on stay text, true and FALSE become
        // lower-case booleans, 007 is decimal 7, 0x1F is 31, 0o17 is 15, and -0 prints as 0.
        // Floats keep a decimal point, so 1e3 gives 1000.0 and 2.0 stays 2.0. Quoted scalars are
        // not converted, which keeps '1.50' whole.
        QTest::newRow("core schema scalars")
            << "title: 2024\nitems:\n  - {label: yes, value: on}\n  - {label: true, value: "
               "FALSE}\n  - {label: 007, value: -0}\n  - {label: 0x1F, value: 0o17}\n  - "
               "{label: '1.50', value: \"true\"}\n  - {label: 1e3, value: .5}\n  - {label: "
               "+12, value: 2.0}"
            << "list-grid-simple"
            << "2024"
            << "" << QStringList{"yes", "true", "7", "31", "1.50", "1000.0", "12"}
            << QStringList{"on", "false", "0", "15", "true", "0.5", "2.0"};
        // A numeric key elsewhere in the mapping must not upset the lookup of label.
        QTest::newRow("key typed as text") << "items:\n  - 1: x\n    label: A"
                                           << "list-grid-simple"
                                           << ""
                                           << "" << QStringList{"A"} << QStringList{""};
    }
    void reads() {
        QFETCH(QString, text);
        const Outcome o = read(text);
        // Returns from the test on failure and prints the parser's message, so the lines below can
        // dereference the document.
        QVERIFY2(o.document, qPrintable(o.error));
        QTEST(o.document->templateName, "templateName");
        QTEST(o.document->title, "title");
        QTEST(o.document->desc, "desc");
        QTEST(labels(o.document->items), "labels");
        QStringList values;
        for (const auto& i : o.document->items) values << i.value;
        QTEST(values, "values");
    }

    // Follows one branch three levels down. The scalar "plain" among the innermost children is
    // dropped just as it would be at the top level, and an item without a children key ends up
    // with an empty list.
    void readsTreeAndFields() {
        const Outcome o = read(lines(
            {"items:", "  - label: A", "    desc: d", "    icon: 🚀",
             "    children:", "      - description: e", "        label: A1",
             "        children:", "          - label: A11", "          - plain", "  - label: B"}));
        QVERIFY2(o.document, qPrintable(o.error));
        const auto& items = o.document->items;
        // A mismatch leaves the test here, before the list is indexed.
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].desc, QStringLiteral("d"));
        QCOMPARE(items[0].icon, QStringLiteral("🚀"));
        QCOMPARE(items[0].children.size(), 1);
        QCOMPARE(items[0].children[0].desc, QStringLiteral("e"));
        QCOMPARE(labels(items[0].children[0].children), QStringList{"A11"});
        QVERIFY(items[1].children.isEmpty());
    }

    // An empty error column means that some message is required but its wording is left open, as
    // for texts that fail in the YAML parser itself.
    void failures_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        const QString notMap = QStringLiteral("信息图 DSL 格式无效");
        const QString noItems = QStringLiteral("信息图没有内容项");
        QTest::newRow("other fence word") << "```json\n" + kDsl + "\n```"
                                          << "";
        QTest::newRow("unknown word in a mapping") << "title: A\nname Bob\nitems:\n  - label: A"
                                                   << "";
        QTest::newRow("scalar root") << "just text" << notMap;
        // Normalises to a list holding one mapping, which is valid YAML, but the root has to be a
        // mapping.
        QTest::newRow("list root") << "- label A" << notMap;
        QTest::newRow("empty") << "" << notMap;
        QTest::newRow("no items") << "title: A" << noItems;
        QTest::newRow("items not a list") << "items:\n  label: A" << noItems;
        // Both entries are scalars and get skipped. A list left with no usable entry is reported
        // like a missing one.
        QTest::newRow("items without mappings") << "items: [a, b]" << noItems;
        // Once data is present the root's items are no fallback: the outer item is ignored and the
        // document counts as empty.
        QTest::newRow("empty data items")
            << "data:\n  title: T\nitems:\n  - label: outer" << noItems;
        QTest::newRow("bad YAML") << "items: [a"
                                  << "";
    }
    void failures() {
        QFETCH(QString, text);
        QFETCH(QString, error);
        const Outcome o = read(text);
        QVERIFY(!o.document);
        QVERIFY(!o.error.isEmpty());
        if (!error.isEmpty()) QCOMPARE(o.error, error);
    }

    // Inputs that go past one of three limits: nesting, node count and text length. Each row names
    // the limit that has to answer, so reordering the checks in the parser can change which
    // message a row gets.
    void limits_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        const QString deep = QStringLiteral("信息图 DSL 嵌套过深");
        const QString many = QStringLiteral("信息图 DSL 节点过多");
        const QString big = QStringLiteral("信息图 DSL 过长");

        // Far more brackets than yaml-cpp should ever recurse through.
        QTest::newRow("flow brackets") << "items: " + QString(30000, u'[') << deep;
        QTest::newRow("flow maps") << "items: " + QString(40, u'{') << deep;
        QString nested = QStringLiteral("items:\n");
        QString indent = QStringLiteral("  ");
        // Every level adds a list and a mapping. After 16 of them the leaf mapping lies inside 34
        // collections: the root, 17 lists and 16 mappings. The indent grows by four because the
        // next list must sit deeper than the children key, which is itself two columns in.
        for (int level = 0; level < 16; ++level) {
            nested +=
                indent + QStringLiteral("- label: L\n") + indent + QStringLiteral("  children:\n");
            indent += QStringLiteral("    ");
        }
        nested += indent + QStringLiteral("- label: leaf\n");
        QTest::newRow("deep children") << nested << deep;
        // Forty nested lists on a single line, so depth cannot be judged by indentation or
        // brackets alone.
        QTest::newRow("sequence markers")
            << "items:\n  " + QStringLiteral("- ").repeated(40) + "x" << deep;

        // Each list refers ten times to the one before it: a holds 10 scalars, b stands for 100,
        // and f for 1,000,000, all from a few short lines.
        QString laughs = QStringLiteral("a: &a [x, x, x, x, x, x, x, x, x, x]\n");
        for (char c = 'b'; c <= 'f'; ++c) {
            laughs += QStringLiteral("%1: &%1 [").arg(QLatin1Char(c));
            for (int i = 0; i < 10; ++i) {
                // The alias name is the letter before the current one, so the line for b is filled
                // with *a.
                laughs += (i ? QStringLiteral(", *") : QStringLiteral("*")) + QChar(c - 1);
            }
            laughs += QStringLiteral("]\n");
        }
        // A usable item list is added so that the text cannot fail for want of items. The node
        // count therefore covers the whole document and not just the part that is read.
        laughs += QStringLiteral("items:\n  - label: A\n");
        QTest::newRow("billion laughs") << laughs << many;
        QString wide = QStringLiteral("items:\n");
        for (int i = 0; i < 700; ++i) wide += QStringLiteral("  - {label: a, value: b}\n");
        QTest::newRow("many nodes") << wide << many;
        // The mapping is written once and used 251 times. With keys counted it has nine nodes, so
        // the uses come to 251 * 9 = 2259 while the text itself defines only a few.
        QString aliasItems =
            QStringLiteral("x: &x {label: a, value: b, desc: c, icon: d}\nitems: [");
        for (int i = 0; i < 250; ++i) aliasItems += QStringLiteral("*x, ");
        aliasItems += QStringLiteral("*x]\n");
        QTest::newRow("aliases counted each time") << aliasItems << many;
        // 64 KB that expands to 35 million characters.
        QString reused = "s: &x " + QString(55000, u'x') + "\nitems:\n";
        for (int i = 0; i < 640; ++i) reused += QStringLiteral("  - label: *x\n");
        QTest::newRow("one long value reused through aliases") << reused << big;

        // Ends inside a YAML comment, so whatever is appended adds length but neither nodes nor
        // content.
        const QString valid = QStringLiteral("items:\n  - label: A\n# ");
        QTest::newRow("too long") << valid + QString(InfographicDocument::maxTextBytes, u'x')
                                  << big;
        // The limit is in bytes. This character takes three in UTF-8, so the text is only about a
        // third of the limit in characters, yet it passes the limit thanks to the 22 characters in
        // front.
        QTest::newRow("too long in UTF-8")
            << valid + QString(InfographicDocument::maxTextBytes / 3, u'图') << big;
    }
    void limits() {
        QFETCH(QString, text);
        const Outcome o = read(text);
        QVERIFY(!o.document);
        QTEST(o.error, "error");
    }

    // Streamed, each start gives what reading it whole gives; a start that no continuation can
    // make readable is not read again.
    void streamedReading_data() {
        // True when update() has to return false for at least one start, meaning that it kept its
        // failure without reading the text again.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("stopsReading");
        QString reused = "s: &x " + QString(55000, u'x') + "\nitems:\n";
        for (int i = 0; i < 40; ++i) reused += QStringLiteral("  - label: *x\n");
        QTest::newRow("one long value reused through aliases") << reused << true;
        // "*x" at the end of a start refers to the long value; the line goes on to "*xy".
        QString shortAfter = "s: &x " + QString(45000, u'x') + "\nt: &xy y\nitems:\n";
        shortAfter += QStringLiteral("  - label: *x\n  - label: *xy\n  - label: *xy\n");
        QTest::newRow("an alias that goes on to a short value") << shortAfter << false;
        // Bytes are only ever added to a streamed text, so once it is over the size limit no
        // continuation can help.
        QTest::newRow("too long in bytes") << QStringLiteral("items:\n  - label: A\n# ") +
                                                  QString(InfographicDocument::maxTextBytes, u'x')
                                           << true;
        QString spaced = "s: &x " + QString(55000, u'x') + "\nitems:\n";
        for (int i = 0; i < 6; ++i) spaced += QStringLiteral("  - label: *x   \n\n");
        QTest::newRow("lines that end in white space") << spaced << false;
        QString laughs = QStringLiteral("a: &a [x, x, x, x, x, x, x, x, x, x]\n");
        for (char c = 'b'; c <= 'f'; ++c) {
            laughs += QStringLiteral("%1: &%1 [").arg(QLatin1Char(c));
            for (int i = 0; i < 10; ++i) {
                laughs += (i ? QStringLiteral(", *") : QStringLiteral("*")) + QChar(c - 1);
            }
            laughs += QStringLiteral("]\n");
        }
        laughs += QStringLiteral("items:\n  - label: A\n");
        // The same expansion as in limits_data, but here the failure is not remembered: update()
        // must return true for every start.
        QTest::newRow("too many nodes is read every time") << laughs << false;
        QTest::newRow("a valid document") << kDsl << false;
    }
    void streamedReading() {
        QFETCH(QString, text);
        QFETCH(bool, stopsReading);
        // Starts at every line end and one character either side, every 4096 characters and
        // the last two.
        QList<qsizetype> ends;
        // Line ends are where a half-written line turns into a finished one, so the starts crowd
        // around them. Some values fall outside the usable range, such as -1 for a line break at
        // index 0, and are skipped in the loop below.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i) == u'\n') ends << i - 1 << i << i + 1;
            if (i % 4096 == 0) ends << i;
        }
        ends << text.size() - 1 << text.size();
        // Sorting comes first because std::unique drops only neighbouring duplicates, and because
        // the reader must see starts that grow, as they do in a stream.
        std::sort(ends.begin(), ends.end());
        ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
        InfographicStreamReading reading;
        bool stopped = false;
        for (const qsizetype end : ends) {
            if (end <= 0 || end > text.size()) continue;
            const QString start = text.first(end);
            // One reader takes all the starts in turn, while read() below parses the same start
            // afresh and serves as the reference.
            const bool readAgain = reading.update(start);
            stopped = stopped || !readAgain;
            const Outcome whole = read(start);
            QCOMPARE(reading.document(), whole.document);
            QCOMPARE(reading.error().has_value(), !whole.document.has_value());
            // Messages are compared only if the start was really read. For a skipped one it is
            // enough that both sides fail.
            if (readAgain && reading.error()) QCOMPARE(*reading.error(), whole.error);
        }
        QCOMPARE(stopped, stopsReading);
    }
    // A remembered failure holds only while the text goes on from the one that failed.
    void streamedReadingStartsOver() {
        QString reused = "s: &x " + QString(55000, u'x') + "\nitems:\n";
        for (int i = 0; i < 3; ++i) reused += QStringLiteral("  - label: *x\n");
        InfographicStreamReading reading;
        QVERIFY(reading.update(reused));
        // Adds to the failed text, so the reader answers from memory and keeps its error.
        QVERIFY(!reading.update(reused + QStringLiteral("  - label: a\n")));
        QCOMPARE(reading.error(), QStringLiteral("信息图 DSL 过长"));
        // A text that does not continue it (an answer replaced whole) is read.
        QVERIFY(reading.update(kDsl));
        QVERIFY(reading.document());
        QVERIFY(!reading.error());
    }

    // Fed in chunks of several sizes (cutting lines, line breaks and surrogate pairs), the
    // reading gives what a whole read gives after every chunk; where the text's shape allows it,
    // it keeps a start it does not read again.
    void readingInChunks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("keepsStart");
        // The aliases reach back to anchors in earlier entries, one of them a whole entry. A
        // reader that sets finished entries aside must still know their anchors.
        QTest::newRow("anchors and aliases across entries")
            << QStringLiteral(
                   "s: &x shared\nitems:\n  - label: *x\n    desc: &d first\n"
                   "  - label: b\n    desc: *d\n  - &it {label: c, value: '3'}\n"
                   "  - *it\n  - label: *x\n")
            << true;
        // An alias means the latest anchor of that name before it, so the labels are one, one,
        // two, two. Anchors kept from settled entries must follow that order.
        QTest::newRow("an anchor defined again")
            << QStringLiteral(
                   "items:\n  - label: &a one\n  - label: *a\n  - label: &a two\n"
                   "  - label: *a\n")
            << true;
        QTest::newRow("an alias as a key")
            << QStringLiteral("k: &k label\nitems:\n  - *k : aliased\n  - label: x\n") << true;
        // The alias names the list it sits in, whose content is still growing, and none of the
        // start may be kept.
        QTest::newRow("an alias of the open list")
            << QStringLiteral("items: &all\n  - label: a\n  - label: b\n  - children: *all\n")
            << false;
        // Keys that count can still follow the items: desc and template arrive after both entries.
        // Settling the entries must not settle the other fields.
        QTest::newRow("data, then entries after its items")
            << QStringLiteral(
                   "data:\n  title: T\n  items:\n    - label: a\n    - label: b\n"
                   "  desc: after\ntemplate: list-row\ntitle: root\n")
            << true;
        // A cut line can mean something else than the whole one: "label" alone stays a plain
        // scalar, while "label 一" becomes a key with a value.
        QTest::newRow("notation")
            << QStringLiteral(
                   "infographic list-row-simple\ndata\n  title 标题\n  items\n"
                   "    - label 一\n      desc 描述\n    - label 二\n"
                   "      value 2\n    - label 三\n")
            << true;
        QTest::newRow("notation with surrogate pairs")
            << QStringLiteral(
                   "infographic list-row-simple\ndata\n  items\n    - label 😀一\n"
                   "      icon 🚀\n    - label 二😀\n    - label 😀\n")
            << true;
        // A chunk may end between CR and LF. The CR already ends the line there, and the LF that
        // follows must not count as another break.
        QTest::newRow("CR LF and CR line breaks")
            << QStringLiteral("items:\r\n  - label: a\r\n  - label: b\r  - label: c\r\n") << true;
        QTest::newRow("surrogate pairs")
            << QStringLiteral(
                   "items:\n  - label: 😀😀\n    icon: 🚀\n  - label: 中文😀\n"
                   "  - label: \"😀\"\n")
            << true;
        // The continuation lines look like list entries, one of them at the entries' own indent,
        // but they lie inside quotes. The shape of a line is not enough to tell where an entry
        // ends.
        QTest::newRow("quoted texts over lines")
            << QStringLiteral(
                   "items:\n  - label: \"a\n    - b\"\n  - label: 'c\n  - d'\n"
                   "  - label: e\n  - label: f\n")
            << true;
        // In a block text, "- two" is content because it is indented deeper than its key. The plus
        // sign keeps trailing blank lines, so the text is not finished until the next key appears.
        QTest::newRow("block texts")
            << QStringLiteral(
                   "items:\n  - label: |\n      one\n      - two\n  - desc: >+\n"
                   "      folded\n\n    label: x\n  - label: y\n")
            << true;
        QTest::newRow("an error that stays")
            << QStringLiteral(
                   "items:\n  - label: a\n  - label: b\n  - label: [open\n"
                   "  - label: c\n  - label: d\n")
            << true;
        // The entries stand in the same column as their key, so the list ends at the title key and
        // not at a smaller indent.
        QTest::newRow("an indentless list, then a key")
            << QStringLiteral("items:\n- label: a\n- label: b\ntitle: t\n- label: c\n") << true;
        QTest::newRow("comments and blank lines")
            << QStringLiteral("# c\nitems:\n\n  # c\n  - label: a # c\n\n  - label: b\n\n") << true;
        QTest::newRow("fenced") << QStringLiteral(
                                       "```infographic\nitems:\n  - label: a\n  - label: b\n```\n")
                                << true;
        QTest::newRow("document markers")
            << QStringLiteral("---\nitems:\n  - label: a\n  - label: b\n...\n  - label: c\n")
            << false;
        QTest::newRow("children")
            << QStringLiteral(
                   "template: hierarchy\nitems:\n  - label: r\n    children:\n"
                   "      - label: c1\n      - label: c2\n  - label: r2\n")
            << true;
        // A real NUL character follows the backslash. That is no YAML escape, since the escape for
        // it is written with the digit zero.
        QTest::newRow("a NUL in an error message")
            << QStringLiteral("items:\n  - label: a\n  - label: b\n  - label: \"x\\") + QChar(0) +
                   QStringLiteral("\"\n  - label: c\n")
            << true;
        QTest::newRow("a root line without a colon")
            << QStringLiteral(
                   "template: t\ndata:\n  items:\n    - label: A\nl- abel B\n"
                   "``x\nitems:\n  - label: c\n")
            << true;
        QTest::newRow("a key without a colon before an item")
            << QStringLiteral(
                   "data:\n  items:\n    - label: a\n      value: b\n      icems\n"
                   "    - label: \"c x\"\n abel d\n    el e\n")
            << true;
        // The root opens with a brace that closes in the very last character, so no entry can be
        // set aside before that.
        QTest::newRow("a flow root")
            << QStringLiteral("{items: [\n{label: a},\n{label: b}\n]}") << false;
        QString many = QStringLiteral("items:\n");
        for (int i = 0; i < 700; ++i) many += QStringLiteral("  - {label: a}\n");
        QTest::newRow("too many nodes at the end") << many << true;
        // Written out, 140 uses of 1000 characters come to 140000, while withinLimits accepts 50
        // uses. The total is passed late in the text, after many entries have been read.
        QString reused = "s: &x " + QString(1000, u'x') + "\nitems:\n";
        for (int i = 0; i < 140; ++i) reused += QStringLiteral("  - label: *x\n");
        QTest::newRow("too long by aliases at the end") << reused << true;
    }
    // Feeds growing starts to one reader for each chunk size. With chunks of one, every possible
    // cut of a short text is tried.
    void readingInChunks() {
        QFETCH(QString, text);
        QFETCH(bool, keepsStart);
        for (const qsizetype chunk : {1, 3, 8, 13}) {
            // The long texts in their larger chunks only.
            if (text.size() > 2000 && chunk < 8) continue;
            InfographicStreamReading reading;
            qsizetype kept = 0;
            // The loop has no condition because the last round must be the whole text even if its
            // length is no multiple of the chunk: 20 characters in chunks of 8 give 8, 16 and 20.
            for (qsizetype end = chunk;; end += chunk) {
                const QString start = text.first(std::min(end, text.size()));
                const bool readAgain = reading.update(start);
                const Outcome whole = read(start);
                // Skipping is allowed only for a start that a fresh parse rejects as well.
                if (!readAgain) QVERIFY(!whole.document);
                QCOMPARE(reading.document(), whole.document);
                QCOMPARE(reading.error().has_value(), !whole.document.has_value());
                if (readAgain && reading.error()) QCOMPARE(*reading.error(), whole.error);
                QVERIFY(reading.settledLength() <= start.size());
                // The largest value is kept because the settled length may also fall back, for
                // example when the reader starts over.
                kept = std::max(kept, reading.settledLength());
                if (end >= text.size()) break;
            }
            QCOMPARE(kept > 0, keepsStart);
        }
    }

    // The accepted side of the limits. The count covers top-level items only, so the nested row
    // expects 1.
    void withinLimits_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        const QString valid = QStringLiteral("items:\n  - label: A\n# ");
        // Comes to exactly maxTextBytes bytes, as all characters are ASCII: 22 in front plus
        // maxTextBytes - 22 of padding. The limit itself is therefore still allowed.
        QTest::newRow("just under the size")
            << valid + QString(InfographicDocument::maxTextBytes - valid.size(), u'x') << 1;
        QString nested = QStringLiteral("items:\n");
        QString indent = QStringLiteral("  ");
        // Ten levels place the leaf mapping inside 22 collections: the root, 11 lists and 10
        // mappings.
        for (int level = 0; level < 10; ++level) {
            nested +=
                indent + QStringLiteral("- label: L\n") + indent + QStringLiteral("  children:\n");
            indent += QStringLiteral("    ");
        }
        nested += indent + QStringLiteral("- label: leaf\n");
        QTest::newRow("ten levels of children") << nested << 1;
        QString wide = QStringLiteral("items:\n");
        for (int i = 0; i < 200; ++i) wide += QStringLiteral("  - {label: a, value: b}\n");
        QTest::newRow("two hundred items") << wide << 200;
        QString reused = "s: &x " + QString(1000, u'x') + "\nitems:\n";
        for (int i = 0; i < 50; ++i) reused += QStringLiteral("  - label: *x\n");
        QTest::newRow("a value reused fifty times") << reused << 50;
        // Depth must count real collections only; the 60 brackets here are text inside quotes. In
        // the next row the braces become quoted text only through normalising.
        QTest::newRow("brackets inside quotes")
            << "items:\n  - label: \"" + QString(60, u'[') + "\"" << 1;
        QTest::newRow("brackets inside a notation label")
            << "items\n  - label " + QString(60, u'{') << 1;
    }
    void withinLimits() {
        QFETCH(QString, text);
        QFETCH(int, count);
        const Outcome o = read(text);
        QVERIFY2(o.document, qPrintable(o.error));
        QCOMPARE(o.document->items.size(), count);
    }

    // The four tests are independent of one another, so a name may pass several or none. Matching
    // is case-sensitive, which is why the capitalised name fails all four, and sequence names
    // count as timelines.
    void layoutTests_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("timeline");
        QTest::addColumn<bool>("hierarchy");
        QTest::addColumn<bool>("compare");
        QTest::addColumn<bool>("grid");
        QTest::newRow("default") << "list-grid-simple" << false << false << false << true;
        QTest::newRow("sequence") << "sequence-steps" << true << false << false << false;
        QTest::newRow("both") << "timeline-grid" << true << false << false << true;
        QTest::newRow("capital") << "Timeline-list" << false << false << false << false;
        QTest::newRow("hierarchy compare") << "hierarchy-compare" << false << true << true << false;
    }
    void layoutTests() {
        QFETCH(QString, name);
        InfographicDocument d;
        d.templateName = name;
        QTEST(d.isTimeline(), "timeline");
        QTEST(d.isHierarchy(), "hierarchy");
        QTEST(d.isCompare(), "compare");
        QTEST(d.isGrid(), "grid");
    }

    // The golden files are compared byte for byte, so any change to the drawing, even to white
    // space, needs new files.
    void svgMatchesGolden_data() {
        QTest::addColumn<InfographicDocument>("document");
        QTest::addColumn<QString>("file");
        InfographicDocument tree;
        tree.title = QStringLiteral("年度计划");
        tree.desc = QStringLiteral("四个阶段");
        tree.items = {
            item(QStringLiteral("准备"), QStringLiteral("30%"), QStringLiteral("收集需求"),
                 {item(QStringLiteral("调研")),
                  item(QStringLiteral("评审"), {}, QStringLiteral("两轮"))}),
            item(QStringLiteral("上线"), QStringLiteral("Q4"))};
        QTest::newRow("tree") << tree << "infographic-tree.svg";
        // Covers the characters that need care in XML: markup characters and both kinds of quotes,
        // plus U+0001 and U+001F, which XML 1.0 does not allow at all, not even as references. A
        // tab is allowed.
        InfographicDocument escaped;
        escaped.title = QStringLiteral("R&D <2024>");
        escaped.items = {item(QStringLiteral("\"quoted\" & 'single'"),
                              QStringLiteral("a\u0001b\u001fc"), QStringLiteral("tab\there"))};
        QTest::newRow("escaped") << escaped << "infographic-escaped.svg";
        InfographicDocument untitled;
        untitled.items = {item(QStringLiteral("A"))};
        QTest::newRow("untitled") << untitled << "infographic-untitled.svg";
    }
    void svgMatchesGolden() {
        QFETCH(InfographicDocument, document);
        QFETCH(QString, file);
        const QByteArray svg = document.toSvg().toUtf8();
        QCOMPARE(svg, golden(qPrintable(file)));
        // Checked apart from the golden file, so a malformed drawing fails even if the stored file
        // has the same error.
        QVERIFY(wellFormed(QString::fromUtf8(svg)));
    }

    // Checks sizes and colours without a golden file. The two child boxes lie 320 - 228 = 92
    // apart, and both end at 90 + 854 = 944 on a canvas 1000 wide.
    void svgTreeGeometry() {
        // Two top-level items, the first with two children: four rows.
        InfographicDocument d;
        d.items = {item(QStringLiteral("A"), {}, {},
                        {item(QStringLiteral("A1")), item(QStringLiteral("A2"))}),
                   item(QStringLiteral("B"))};
        const QString svg = d.toSvg();
        QVERIFY(
            svg.startsWith(QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                          "width=\"1000\" height=\"548\" "
                                          "viewBox=\"0 0 1000 548\">\n")));
        QVERIFY(svg.endsWith(QStringLiteral("</svg>\n")));
        QVERIFY(svg.contains(QStringLiteral("<rect x=\"90\" y=\"228\" width=\"854\" ")));
        QVERIFY(svg.contains(QStringLiteral("<rect x=\"90\" y=\"320\" width=\"854\" ")));
        QStringList stripes;
        // Finds the coloured stripes by their width of 7 and cuts the colour out after the fill
        // attribute opens: seven characters, such as "#2d6cdf". The list then proves both the
        // number of rows and the order of their colours.
        for (const QString& line : svg.split(u'\n')) {
            if (line.contains(QStringLiteral("width=\"7\""))) {
                stripes << line.section(QStringLiteral("fill=\""), 1).left(7);
            }
        }
        QCOMPARE(stripes, (QStringList{"#2d6cdf", "#e35d6a", "#269e83", "#f0a43a"}));
    }

    void fileStems_data() {
        QTest::addColumn<bool>("hasDocument");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("stem");
        QTest::newRow("none") << false << ""
                              << "信息图";
        QTest::newRow("empty title") << true << "  "
                                     << "信息图";
        QTest::newRow("title") << true << " 路线图 "
                               << "路线图";
        // The expected stem comes from the shared sanitiser itself, so this row follows its rules
        // without repeating them.
        QTest::newRow("unsafe title")
            << true << "a/b:c" << FileDownloadService::sanitizeFileName("a/b:c");
    }
    void fileStems() {
        QFETCH(bool, hasDocument);
        QFETCH(QString, title);
        InfographicDocument d;
        d.title = title;
        d.items = {item(QStringLiteral("A"))};
        // A null pointer stands for having no document and must give the default stem, the same
        // one a blank title gives.
        QTEST(infographicFileStem(hasDocument ? &d : nullptr), "stem");
    }
};

// Needs no display, since this main creates a core application only. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestInfographicDocument)
#include "tst_infographicdocument.moc"
