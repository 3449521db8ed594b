#include "features/chat/domain/InfographicDocument.h"

#include "core/errors/VorlaneError.h"
#include "core/json/Json.h"

#include <QRegularExpression>
#include <QStringList>

#include <yaml-cpp/yaml.h>

#include <array>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace vorlane {

namespace {

const QString kNotMapping = QStringLiteral("信息图 DSL 格式无效");
const QString kNoItems = QStringLiteral("信息图没有内容项");
const QString kDefaultTitle = QStringLiteral("信息图");

// ---- notation --------------------------------------------------------------------------------

QString jsonLiteral(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
            case u'"':
                out += QStringLiteral("\\\"");
                break;
            case u'\\':
                out += QStringLiteral("\\\\");
                break;
            case u'\n':
                out += QStringLiteral("\\n");
                break;
            case u'\r':
                out += QStringLiteral("\\r");
                break;
            case u'\t':
                out += QStringLiteral("\\t");
                break;
            case u'\b':
                out += QStringLiteral("\\b");
                break;
            case u'\f':
                out += QStringLiteral("\\f");
                break;
            default:
                // Controls, and the characters YAML would not take raw in a quoted scalar.
                if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029 ||
                    u == 0xfeff) {
                    out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
                } else {
                    out += c;
                }
        }
    }
    out += u'"';
    return out;
}

qsizetype leadingSpace(const QString& s) {
    qsizetype i = 0;
    while (i < s.size() && s.at(i).isSpace()) ++i;
    return i;
}

QString normalizeLine(const QString& line) {
    if (line.trimmed().isEmpty()) return line;
    const qsizetype indentLength = leadingSpace(line);
    const QString indent = line.left(indentLength);
    QString body = line.mid(indentLength);
    if (body.startsWith(u'#')) return line;
    QString marker;
    if (body.startsWith(QLatin1String("- "))) {
        marker = QStringLiteral("- ");
        body = body.mid(2);
        body = body.mid(leadingSpace(body));
    }
    if (body.startsWith(QLatin1String("infographic "))) {
        return indent + QStringLiteral("template: ") + jsonLiteral(body.mid(12).trimmed());
    }
    if (body.startsWith(QLatin1String("template ")) && !body.contains(u':')) {
        return indent + QStringLiteral("template: ") + jsonLiteral(body.mid(9).trimmed());
    }
    if (body == QLatin1String("data") || body == QLatin1String("items") ||
        body == QLatin1String("children")) {
        return indent + marker + body + u':';
    }
    if (!body.contains(u':')) {
        qsizetype space = -1;
        for (qsizetype i = 1; i < body.size(); ++i) {
            if (body.at(i).isSpace()) {
                space = i;
                break;
            }
        }
        if (space > 0) {
            // The key ends at the first white space, which may only come later than here
            // when the body starts with one; it never does after the indent was taken.
            const QString key = body.left(space);
            static const QStringList keys = {
                QStringLiteral("template"),    QStringLiteral("title"), QStringLiteral("desc"),
                QStringLiteral("description"), QStringLiteral("label"), QStringLiteral("value"),
                QStringLiteral("icon")};
            if (keys.contains(key)) {
                return indent + marker + key + QStringLiteral(": ") +
                       jsonLiteral(body.mid(space).trimmed());
            }
        }
    }
    return line;
}

// ---- limits ----------------------------------------------------------------------------------

[[noreturn]] void tooDeep() { throw FormatException(QStringLiteral("信息图 DSL 嵌套过深")); }

// An upper estimate of the nesting yaml-cpp will recurse through: block levels by indentation
// and leading sequence markers, plus open flow brackets outside quotes and comments.
void checkNesting(const QString& yaml) {
    std::vector<qsizetype> indents;
    int flow = 0;
    const QStringList lines = yaml.split(u'\n');
    for (const QString& line : lines) {
        const qsizetype indent = leadingSpace(line);
        if (indent == line.size() || line.at(indent) == u'#') continue;
        int block = 0;
        if (flow == 0) {
            while (!indents.empty() && indents.back() >= indent) indents.pop_back();
            indents.push_back(indent);
            block = int(indents.size());
            qsizetype i = indent;
            while (i + 1 < line.size() && (line.at(i) == u'-' || line.at(i) == u'?') &&
                   line.at(i + 1).isSpace()) {
                ++block;
                i += 2;
                while (i < line.size() && line.at(i).isSpace()) ++i;
            }
        }
        char16_t quote = 0;
        for (qsizetype i = indent; i < line.size(); ++i) {
            const char16_t c = line.at(i).unicode();
            if (quote) {
                if (quote == u'"' && c == u'\\') {
                    ++i;
                } else if (c == quote) {
                    quote = 0;
                }
                continue;
            }
            if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'#' && (i == 0 || line.at(i - 1).isSpace())) {
                break;
            } else if (c == u'[' || c == u'{') {
                ++flow;
                if (block + flow > InfographicDocument::maxNesting) tooDeep();
            } else if ((c == u']' || c == u'}') && flow > 0) {
                --flow;
            }
        }
        if (block + flow > InfographicDocument::maxNesting) tooDeep();
    }
}

// ---- reading ---------------------------------------------------------------------------------

// The YAML document as plain values: every scalar already in its text form.
struct Value {
    enum class Kind { null, text, map, list };
    Kind kind = Kind::null;
    QString text;
    std::vector<QString> keys;  // of a mapping, with its values in `list`
    std::vector<Value> list;

    // The entry of a mapping (the last of duplicate keys), or null when absent.
    const Value* at(const QString& key) const {
        for (std::size_t i = keys.size(); i-- > 0;) {
            if (keys[i] == key) return &list[i];
        }
        return nullptr;
    }
};

QString digitsOf(QString sign, QString digits) {
    qsizetype zeros = 0;
    while (zeros + 1 < digits.size() && digits.at(zeros) == u'0') ++zeros;
    digits = digits.mid(zeros);
    if (digits == QLatin1String("0")) return digits;
    return (sign == QLatin1String("-") ? sign : QString()) + digits;
}

// A plain scalar typed by the YAML 1.2 core schema, in its text form; none for null.
std::optional<QString> plainScalar(const QString& s) {
    static const QRegularExpression nullForm(QStringLiteral("^(?:null|Null|NULL|~|)$"));
    static const QRegularExpression trueForm(QStringLiteral("^(?:true|True|TRUE)$"));
    static const QRegularExpression falseForm(QStringLiteral("^(?:false|False|FALSE)$"));
    static const QRegularExpression intForm(QStringLiteral("^([-+]?)([0-9]+)$"));
    static const QRegularExpression octForm(QStringLiteral("^0o([0-7]+)$"));
    static const QRegularExpression hexForm(QStringLiteral("^0x([0-9a-fA-F]+)$"));
    static const QRegularExpression floatForm(
        QStringLiteral("^[-+]?(?:\\.[0-9]+|[0-9]+(?:\\.[0-9]*)?)(?:[eE][-+]?[0-9]+)?$"));
    static const QRegularExpression infForm(QStringLiteral("^([-+]?)\\.(?:inf|Inf|INF)$"));
    static const QRegularExpression nanForm(QStringLiteral("^\\.(?:nan|NaN|NAN)$"));

    if (nullForm.match(s).hasMatch()) return std::nullopt;
    if (trueForm.match(s).hasMatch()) return QStringLiteral("true");
    if (falseForm.match(s).hasMatch()) return QStringLiteral("false");
    if (const auto m = intForm.match(s); m.hasMatch())
        return digitsOf(m.captured(1), m.captured(2));
    for (const auto& [form, base] : {std::pair{&octForm, 8}, std::pair{&hexForm, 16}}) {
        if (const auto m = form->match(s); m.hasMatch()) {
            bool ok = false;
            const qulonglong v = m.captured(1).toULongLong(&ok, base);
            return ok ? QString::number(v) : s;
        }
    }
    if (floatForm.match(s).hasMatch()) {
        bool ok = false;
        const double d = s.toDouble(&ok);
        if (ok && std::isfinite(d)) return QString::fromStdString(json::numberText(d));
        return s;
    }
    if (const auto m = infForm.match(s); m.hasMatch()) {
        return m.captured(1) == QLatin1String("-") ? QStringLiteral("-Infinity")
                                                   : QStringLiteral("Infinity");
    }
    if (nanForm.match(s).hasMatch()) return QStringLiteral("NaN");
    return s;
}

const QString kTooLong = QStringLiteral("信息图 DSL 过长");

[[noreturn]] void tooLong() { throw FormatException(kTooLong); }

class Walker {
public:
    Value walk(const YAML::Node& node, int depth) {
        if (++m_visited > InfographicDocument::maxNodes) {
            throw FormatException(QStringLiteral("信息图 DSL 节点过多"));
        }
        Value v;
        switch (node.Type()) {
            case YAML::NodeType::Scalar: {
                // Counted before it is copied: an alias hands out the same long scalar each time.
                const std::string& scalar = node.Scalar();
                if (qsizetype(scalar.size()) > m_budget) tooLong();
                const QString raw = QString::fromStdString(scalar);
                m_budget -= raw.size();
                if (node.Tag() == "?") {
                    if (auto text = plainScalar(raw)) {
                        v.kind = Value::Kind::text;
                        v.text = *text;
                    }
                } else {
                    v.kind = Value::Kind::text;
                    v.text = raw;
                }
                return v;
            }
            case YAML::NodeType::Sequence:
                if (depth + 1 > InfographicDocument::maxNesting) tooDeep();
                v.kind = Value::Kind::list;
                for (const auto& element : node) v.list.push_back(walk(element, depth + 1));
                return v;
            case YAML::NodeType::Map:
                if (depth + 1 > InfographicDocument::maxNesting) tooDeep();
                v.kind = Value::Kind::map;
                for (const auto& entry : node) {
                    Value key = walk(entry.first, depth + 1);
                    Value value = walk(entry.second, depth + 1);
                    if (key.kind == Value::Kind::text) {
                        v.keys.push_back(std::move(key.text));
                        v.list.push_back(std::move(value));
                    } else if (key.kind == Value::Kind::null) {
                        v.keys.push_back(QStringLiteral("null"));
                        v.list.push_back(std::move(value));
                    }
                }
                return v;
            default:
                return v;
        }
    }

private:
    int m_visited = 0;
    qsizetype m_budget = InfographicDocument::maxReadCharacters;
};

bool present(const Value* v) { return v && v->kind != Value::Kind::null; }

// The first of the keys that is present and not null, as text ("" for a collection).
QString textOf(const Value& map, std::initializer_list<const char*> keys,
               const QString& fallback = {}) {
    for (const char* key : keys) {
        const Value* v = map.at(QString::fromLatin1(key));
        if (present(v)) return v->kind == Value::Kind::text ? v->text : QString();
    }
    return fallback;
}

QList<InfographicItem> itemsOf(const Value* list);

InfographicItem itemOf(const Value& map) {
    InfographicItem item;
    item.label = textOf(map, {"label", "title"});
    item.value = textOf(map, {"value"});
    item.desc = textOf(map, {"desc", "description"});
    item.icon = textOf(map, {"icon"});
    item.children = itemsOf(map.at(QStringLiteral("children")));
    return item;
}

QList<InfographicItem> itemsOf(const Value* list) {
    QList<InfographicItem> items;
    if (!list || list->kind != Value::Kind::list) return items;
    for (const Value& element : list->list) {
        if (element.kind == Value::Kind::map) items.append(itemOf(element));
    }
    return items;
}

// ---- SVG -------------------------------------------------------------------------------------

// Text safe in XML 1.0 content and attributes: forbidden characters left out, the five
// special characters escaped.
QString xmlText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        if (c.isSurrogate()) continue;
        if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') continue;
        if (u == 0xfffe || u == 0xffff) continue;
        switch (u) {
            case u'&':
                out += QStringLiteral("&amp;");
                break;
            case u'<':
                out += QStringLiteral("&lt;");
                break;
            case u'>':
                out += QStringLiteral("&gt;");
                break;
            case u'"':
                out += QStringLiteral("&quot;");
                break;
            case u'\'':
                out += QStringLiteral("&apos;");
                break;
            default:
                out += c;
        }
    }
    return out;
}

struct Row {
    const InfographicItem* item;
    int depth;
};

void flatten(const QList<InfographicItem>& items, int depth, std::vector<Row>& rows) {
    for (const InfographicItem& item : items) {
        rows.push_back({&item, depth});
        flatten(item.children, depth + 1, rows);
    }
}

class SvgWriter {
public:
    // <name a="v" ...> followed by the end given.
    void element(const char* name, std::initializer_list<std::pair<const char*, QString>> attrs,
                 const char* end, const QString& content = {}) {
        m_out += u'<';
        m_out += QLatin1String(name);
        for (const auto& [key, value] : attrs) {
            m_out += u' ';
            m_out += QLatin1String(key);
            m_out += QStringLiteral("=\"");
            m_out += value;
            m_out += u'"';
        }
        m_out += QLatin1String(end);
        if (std::string_view(end) == ">" && std::string_view(name) == "text") {
            m_out += xmlText(content);
            m_out += QStringLiteral("</text>");
        }
        m_out += u'\n';
    }
    void line(const QString& text) { m_out += text + u'\n'; }
    QString take() { return std::move(m_out); }

private:
    QString m_out;
};

QString num(int n) { return QString::number(n); }

}  // namespace

QString normalizeInfographicDsl(const QString& text) {
    static const QRegularExpression openFence(QStringLiteral("^```(?:infographic|yaml|yml)?\\s*"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\r|\\n"));
    QString rest = text.trimmed();
    if (const auto m = openFence.match(rest); m.hasMatch()) rest = rest.mid(m.capturedLength());
    // "\s*```$", decided from the end: searched for, the pattern reads a long run of white space
    // once from each of its characters.
    if (rest.endsWith(QLatin1String("```"))) {
        qsizetype start = rest.size() - 3;
        // `\s` with Unicode properties: the separators and the ASCII controls from tab to CR.
        while (start > 0 && rest.at(start - 1).isSpace() && rest.at(start - 1) != u'\u0085')
            --start;
        rest.truncate(start);
    }
    QStringList lines = rest.split(lineBreak);
    for (QString& line : lines) line = normalizeLine(line);
    return lines.join(u'\n');
}

InfographicDocument InfographicDocument::parse(const QString& text) {
    const QByteArray raw = text.toUtf8();
    if (raw.size() > maxTextBytes) tooLong();
    const QString yaml = normalizeInfographicDsl(text);
    checkNesting(yaml);

    YAML::Node node;
    try {
        node = YAML::Load(yaml.toStdString());
    } catch (const YAML::Exception& e) {
        throw FormatException(QString::fromStdString(e.what()));
    }
    Value root;
    try {
        root = Walker().walk(node, 0);
    } catch (const YAML::Exception& e) {
        throw FormatException(QString::fromStdString(e.what()));
    }
    if (root.kind != Value::Kind::map) throw FormatException(kNotMapping);

    const Value* data = root.at(QStringLiteral("data"));
    const Value& body = data && data->kind == Value::Kind::map ? *data : root;

    InfographicDocument doc;
    doc.items = itemsOf(body.at(QStringLiteral("items")));
    if (doc.items.isEmpty()) throw FormatException(kNoItems);
    doc.templateName =
        textOf(root, {"template", "infographic"}, QStringLiteral("list-grid-simple"));
    doc.title = textOf(body, {"title"});
    doc.desc = textOf(body, {"desc", "description"});
    return doc;
}

QString InfographicDocument::toSvg() const {
    std::vector<Row> rows;
    flatten(items, 0, rows);
    const int height = 92 * int(rows.size()) + 180;
    static const std::array<const char*, 5> stripes = {"#2d6cdf", "#e35d6a", "#269e83", "#f0a43a",
                                                       "#7b61a8"};
    const QString sans = QStringLiteral("sans-serif");
    const QString bold = QStringLiteral("600");

    SvgWriter w;
    w.element("svg",
              {{"xmlns", QStringLiteral("http://www.w3.org/2000/svg")},
               {"width", QStringLiteral("1000")},
               {"height", num(height)},
               {"viewBox", QStringLiteral("0 0 1000 ") + num(height)}},
              ">");
    w.element("rect",
              {{"width", QStringLiteral("1000")},
               {"height", num(height)},
               {"fill", QStringLiteral("#ffffff")}},
              "/>");
    w.element("text",
              {{"x", QStringLiteral("56")},
               {"y", QStringLiteral("64")},
               {"font-family", sans},
               {"font-size", QStringLiteral("30")},
               {"font-weight", bold},
               {"fill", QStringLiteral("#17191c")}},
              ">", title.isEmpty() ? kDefaultTitle : title);
    if (!desc.isEmpty()) {
        w.element("text",
                  {{"x", QStringLiteral("56")},
                   {"y", QStringLiteral("98")},
                   {"font-family", sans},
                   {"font-size", QStringLiteral("16")},
                   {"fill", QStringLiteral("#60666d")}},
                  ">", desc);
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const InfographicItem& item = *rows[r].item;
        const int d = rows[r].depth;
        const int x = 56 + 34 * d;
        const int y = 136 + 92 * int(r);
        const int wd = 888 - 34 * d;
        w.element("rect",
                  {{"x", num(x)},
                   {"y", num(y)},
                   {"width", num(wd)},
                   {"height", QStringLiteral("72")},
                   {"rx", QStringLiteral("6")},
                   {"fill", QStringLiteral("#f5f6f8")},
                   {"stroke", QStringLiteral("#e2e5e9")}},
                  "/>");
        w.element("rect",
                  {{"x", num(x)},
                   {"y", num(y)},
                   {"width", QStringLiteral("7")},
                   {"height", QStringLiteral("72")},
                   {"rx", QStringLiteral("3")},
                   {"fill", QLatin1String(stripes[r % stripes.size()])}},
                  "/>");
        w.element("text",
                  {{"x", num(x + 24)},
                   {"y", num(y + 30)},
                   {"font-family", sans},
                   {"font-size", QStringLiteral("18")},
                   {"font-weight", bold},
                   {"fill", QStringLiteral("#24272b")}},
                  ">", item.label);
        if (!item.value.isEmpty()) {
            w.element("text",
                      {{"x", num(x + wd - 24)},
                       {"y", num(y + 30)},
                       {"text-anchor", QStringLiteral("end")},
                       {"font-family", sans},
                       {"font-size", QStringLiteral("18")},
                       {"font-weight", bold},
                       {"fill", QStringLiteral("#2d6cdf")}},
                      ">", item.value);
        }
        if (!item.desc.isEmpty()) {
            w.element("text",
                      {{"x", num(x + 24)},
                       {"y", num(y + 55)},
                       {"font-family", sans},
                       {"font-size", QStringLiteral("14")},
                       {"fill", QStringLiteral("#676d75")}},
                      ">", item.desc);
        }
    }
    w.line(QStringLiteral("</svg>"));
    return w.take();
}

namespace {

// For a text that failed to read as too long: the length of a start of it that every text
// beginning with it fails to read too; 0 when none is found. The bytes only grow. For what the
// reader produces, the start ends before a line break on a character that is neither white space
// nor part of a closing fence, so the notation turns it into the same first lines in every
// continuation; YAML appended after complete lines only adds nodes after theirs or lengthens
// the last scalar (or fails), so what the walk of a continuation produces is no less.
qsizetype unreadableStart(const QString& text) {
    if (text.toUtf8().size() > InfographicDocument::maxTextBytes) return text.size();
    for (qsizetype end = text.size() - 1; end > 0; --end) {
        const QChar c = text.at(end);
        if (c != u'\n' && c != u'\r') continue;
        const QStringView start = QStringView(text).first(end);
        if (start.back().isSpace() || start.endsWith(u"```")) continue;
        try {
            (void)InfographicDocument::parse(start.toString());
        } catch (const FormatException& e) {
            if (e.message() == kTooLong) return end;
        }
        return 0;
    }
    return 0;
}

}  // namespace

bool InfographicStreamReading::update(const QString& text) {
    if (!m_unreadable.isEmpty() && text.startsWith(m_unreadable)) return false;
    m_unreadable.clear();
    try {
        m_document = InfographicDocument::parse(text);
        m_error.reset();
    } catch (const VorlaneError& e) {
        m_document.reset();
        m_error = e.message();
        if (*m_error == kTooLong) {
            if (const qsizetype n = unreadableStart(text); n > 0) m_unreadable = text.first(n);
        }
    }
    return true;
}

bool InfographicItem::operator==(const InfographicItem& other) const {
    return label == other.label && value == other.value && desc == other.desc &&
           icon == other.icon && children == other.children;
}

bool InfographicDocument::isTimeline() const {
    return templateName.contains(QLatin1String("timeline")) ||
           templateName.contains(QLatin1String("sequence"));
}
bool InfographicDocument::isHierarchy() const {
    return templateName.contains(QLatin1String("hierarchy"));
}
bool InfographicDocument::isCompare() const {
    return templateName.contains(QLatin1String("compare"));
}
bool InfographicDocument::isGrid() const { return templateName.contains(QLatin1String("grid")); }

}  // namespace vorlane
