#include "features/chat/domain/InfographicDocument.h"

#include "core/errors/VorlaneError.h"
#include "core/json/Json.h"

#include <QRegularExpression>
#include <QStringList>

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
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

qsizetype leadingSpace(QStringView s) {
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
// and leading sequence markers, plus open flow brackets outside quotes and comments. Read line by
// line, so that a text read before can be continued.
struct NestingScan {
    std::vector<qsizetype> indents;
    int flow = 0;

    void line(QStringView line) {
        const qsizetype indent = leadingSpace(line);
        if (indent == line.size() || line.at(indent) == u'#') return;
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
};

void checkNesting(const QString& yaml) {
    NestingScan scan;
    for (const QStringView line : QStringView(yaml).split(u'\n')) scan.line(line);
}

// ---- reading ---------------------------------------------------------------------------------

// The YAML document as plain values: every scalar already in its text form.
struct Value {
    enum class Kind { null, text, map, list };
    Kind kind = Kind::null;
    QString text;
    std::vector<QString> keys;  // of a mapping, with its values in `list`
    std::vector<Value> list;
    // Of a list: the items of its first `itemsRead` elements, kept by the streamed reading.
    QList<InfographicItem> itemsCache;
    std::size_t itemsRead = 0;
    std::uint64_t cacheId = 0;  // which cache: one only grows at its end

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

// The reader's tree as the walk sees it: yaml-cpp's nodes, or the tree the streamed reading builds
// from the same parser's events.
enum class NodeKind { null, scalar, list, map };

struct YamlNodes {
    using Ref = YAML::Node;
    static NodeKind kind(const YAML::Node& node) {
        switch (node.Type()) {
            case YAML::NodeType::Scalar:
                return NodeKind::scalar;
            case YAML::NodeType::Sequence:
                return NodeKind::list;
            case YAML::NodeType::Map:
                return NodeKind::map;
            default:
                return NodeKind::null;
        }
    }
    static const std::string& scalar(const YAML::Node& node) { return node.Scalar(); }
    static bool plain(const YAML::Node& node) { return node.Tag() == "?"; }
    template <class F>
    static void elements(const YAML::Node& node, F&& f) {
        for (const auto& element : node) f(element, false);
    }
    template <class F>
    static void entries(const YAML::Node& node, F&& f) {
        for (const auto& entry : node) f(entry.first, entry.second, false);
    }
    static void beforeLast(const YAML::Node&, int, qsizetype) {}
};

void addEntry(Value& map, Value key, Value value) {
    if (key.kind == Value::Kind::text) {
        map.keys.push_back(std::move(key.text));
        map.list.push_back(std::move(value));
    } else if (key.kind == Value::Kind::null) {
        map.keys.push_back(QStringLiteral("null"));
        map.list.push_back(std::move(value));
    }
}

template <class Nodes>
class Walker {
public:
    explicit Walker(const Nodes& nodes, int visited = 0,
                    qsizetype budget = InfographicDocument::maxReadCharacters)
        : m_nodes(nodes), m_visited(visited), m_budget(budget) {}

    Value walk(const typename Nodes::Ref& node, int depth) {
        if (++m_visited > InfographicDocument::maxNodes) {
            throw FormatException(QStringLiteral("信息图 DSL 节点过多"));
        }
        Value v;
        switch (m_nodes.kind(node)) {
            case NodeKind::scalar: {
                // Counted before it is copied: an alias hands out the same long scalar each time.
                const std::string& scalar = m_nodes.scalar(node);
                if (qsizetype(scalar.size()) > m_budget) tooLong();
                const QString raw = QString::fromStdString(scalar);
                m_budget -= raw.size();
                if (m_nodes.plain(node)) {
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
            case NodeKind::list:
                if (depth + 1 > InfographicDocument::maxNesting) tooDeep();
                v.kind = Value::Kind::list;
                m_nodes.elements(node, [&](const typename Nodes::Ref& element, bool last) {
                    if (last) m_nodes.beforeLast(node, m_visited, m_budget);
                    v.list.push_back(walk(element, depth + 1));
                });
                return v;
            case NodeKind::map:
                if (depth + 1 > InfographicDocument::maxNesting) tooDeep();
                v.kind = Value::Kind::map;
                m_nodes.entries(node, [&](const typename Nodes::Ref& key,
                                          const typename Nodes::Ref& value, bool last) {
                    if (last) m_nodes.beforeLast(node, m_visited, m_budget);
                    Value k = walk(key, depth + 1);
                    addEntry(v, std::move(k), walk(value, depth + 1));
                });
                return v;
            default:
                return v;
        }
    }

    int visited() const { return m_visited; }
    qsizetype budget() const { return m_budget; }

private:
    const Nodes& m_nodes;
    int m_visited;
    qsizetype m_budget;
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

// A list of items built from a list's kept items: `built` of them, the kept ones of `cacheId`.
struct RecycledItems {
    QList<InfographicItem> items;
    std::uint64_t cacheId = 0;
    qsizetype built = 0;
};

QList<InfographicItem> itemsOf(const Value* list, RecycledItems* recycled);

InfographicItem itemOf(const Value& map) {
    InfographicItem item;
    item.label = textOf(map, {"label", "title"});
    item.value = textOf(map, {"value"});
    item.desc = textOf(map, {"desc", "description"});
    item.icon = textOf(map, {"icon"});
    item.children = itemsOf(map.at(QStringLiteral("children")), nullptr);
    return item;
}

// `recycled`, when given and no one else holds its items, is the last list built from the same
// kept items: its start is kept rather than copied again.
QList<InfographicItem> itemsOf(const Value* list, RecycledItems* recycled) {
    if (!list || list->kind != Value::Kind::list) return {};
    const QList<InfographicItem>& kept = list->itemsCache;
    QList<InfographicItem> items;
    if (recycled && recycled->items.isDetached() && list->cacheId != 0 &&
        recycled->cacheId == list->cacheId) {
        items = std::move(recycled->items);
        const qsizetype same = std::min({items.size(), recycled->built, kept.size()});
        items.resize(same);
        for (qsizetype i = same; i < kept.size(); ++i) items.append(kept[i]);
    } else {
        items = kept;
    }
    if (recycled) {
        recycled->cacheId = list->cacheId;
        recycled->built = kept.size();
    }
    for (std::size_t i = list->itemsRead; i < list->list.size(); ++i) {
        if (list->list[i].kind == Value::Kind::map) items.append(itemOf(list->list[i]));
    }
    return items;
}

// The document of a walked root.
InfographicDocument documentOf(const Value& root, RecycledItems* recycled = nullptr) {
    if (root.kind != Value::Kind::map) throw FormatException(kNotMapping);

    const Value* data = root.at(QStringLiteral("data"));
    const Value& body = data && data->kind == Value::Kind::map ? *data : root;

    InfographicDocument doc;
    doc.items = itemsOf(body.at(QStringLiteral("items")), recycled);
    if (doc.items.isEmpty()) throw FormatException(kNoItems);
    doc.templateName =
        textOf(root, {"template", "infographic"}, QStringLiteral("list-grid-simple"));
    doc.title = textOf(body, {"title"});
    doc.desc = textOf(body, {"desc", "description"});
    return doc;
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

namespace {

// The notation of a text whose start (white space and the opening fence) is already taken off:
// white space and a closing fence taken off its end, each line made YAML.
QString normalizeRest(QStringView rest) {
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\r|\\n"));
    qsizetype end = rest.size();
    while (end > 0 && rest.at(end - 1).isSpace()) --end;
    rest.truncate(end);
    // "\s*```$", decided from the end: searched for, the pattern reads a long run of white space
    // once from each of its characters.
    if (rest.endsWith(QLatin1String("```"))) {
        qsizetype start = rest.size() - 3;
        // `\s` with Unicode properties: the separators and the ASCII controls from tab to CR.
        while (start > 0 && rest.at(start - 1).isSpace() && rest.at(start - 1) != u'\u0085')
            --start;
        rest.truncate(start);
    }
    QString out;
    out.reserve(rest.size() + 16);
    bool first = true;
    for (const QStringView line : rest.split(lineBreak)) {
        if (!first) out += u'\n';
        first = false;
        out += normalizeLine(line.toString());
    }
    return out;
}

// Where the notation of `text` starts: after leading white space and an opening fence.
qsizetype restStart(const QString& text) {
    static const QRegularExpression openFence(QStringLiteral("^```(?:infographic|yaml|yml)?\\s*"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace()) ++start;
    if (start == text.size()) return start;
    // Matched on the trimmed text, as the end's white space can be part of the match.
    qsizetype end = text.size();
    while (end > start && text.at(end - 1).isSpace()) --end;
    const QString trimmed = text.sliced(start, end - start);
    if (const auto m = openFence.match(trimmed); m.hasMatch()) start += m.capturedLength();
    return start;
}

}  // namespace

QString normalizeInfographicDsl(const QString& text) {
    return normalizeRest(QStringView(text).sliced(restStart(text)));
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
        root = Walker<YamlNodes>(YamlNodes()).walk(node, 0);
    } catch (const YAML::Exception& e) {
        throw FormatException(QString::fromStdString(e.what()));
    }
    return documentOf(root);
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

// ---- streamed reading ------------------------------------------------------------------------

namespace {

// The reader's tree built from yaml-cpp's events as its own node builder builds it, in one list
// of nodes that the streamed reading keeps for the part of the text it will not read again.
struct RawChild {
    int node = 0;
    int line = 0;  // where the child's event is, in the text read
    int column = 0;
    int start = 0;  // the number of nodes before it
    bool alias = false;
};

struct RawNode {
    NodeKind kind = NodeKind::null;
    bool plain = false;  // a scalar without a tag; an untagged block collection
    int line = 0;
    int column = 0;
    std::string scalar;
    std::vector<RawChild> children;  // a mapping's keys and values in turn
};

// The walk's count and the characters left before the last entry of a collection.
struct LastEntry {
    int node = 0;
    int visited = 0;
    qsizetype budget = 0;
};

struct RawNodes {
    using Ref = int;
    const std::vector<RawNode>& nodes;
    std::vector<LastEntry>* lastEntries = nullptr;
    NodeKind kind(int node) const { return nodes[std::size_t(node)].kind; }
    const std::string& scalar(int node) const { return nodes[std::size_t(node)].scalar; }
    bool plain(int node) const { return nodes[std::size_t(node)].plain; }
    template <class F>
    void elements(int node, F&& f) const {
        const std::vector<RawChild>& children = nodes[std::size_t(node)].children;
        for (std::size_t i = 0; i < children.size(); ++i) {
            f(children[i].node, i + 1 == children.size());
        }
    }
    template <class F>
    void entries(int node, F&& f) const {
        const std::vector<RawChild>& children = nodes[std::size_t(node)].children;
        for (std::size_t i = 0; i + 1 < children.size(); i += 2) {
            f(children[i].node, children[i + 1].node, i + 2 >= children.size());
        }
    }
    void beforeLast(int node, int visited, qsizetype budget) const {
        if (lastEntries) lastEntries->push_back({node, visited, budget});
    }
};

struct DefinedAnchor {
    std::string name;
    int node = 0;
};

class TreeBuilder final : public YAML::EventHandler {
public:
    // The anchors of `known` stand for nodes kept from before: a placeholder defining one of them
    // on a line before `headerLines` is read as that node.
    TreeBuilder(std::vector<RawNode>& nodes, const std::map<std::string, int>& known,
                int headerLines)
        : m_nodes(nodes), m_known(known), m_headerLines(headerLines) {}

    int root() const { return m_root; }
    const std::vector<DefinedAnchor>& defined() const { return m_defined; }

    void OnDocumentStart(const YAML::Mark&) override {}
    void OnDocumentEnd() override {}
    void OnAnchor(const YAML::Mark&, const std::string& name) override { m_name = name; }
    void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
        const int start = int(m_nodes.size());
        const int node = add(NodeKind::null, false, mark);
        if (anchor && mark.line < m_headerLines && m_known.count(m_name)) {
            define(anchor, m_known.at(m_name), false);
        } else {
            define(anchor, node, true);
        }
        attach(node, mark, start, false);
    }
    void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
        const int start = int(m_nodes.size());
        attach(m_anchors.at(anchor), mark, start, true);
    }
    void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                  const std::string& value) override {
        const int start = int(m_nodes.size());
        const int node = add(NodeKind::scalar, tag == "?", mark);
        m_nodes.back().scalar = value;
        define(anchor, node, true);
        attach(node, mark, start, false);
    }
    void OnSequenceStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                         YAML::EmitterStyle::value style) override {
        open(NodeKind::list, tag == "?" && style == YAML::EmitterStyle::Block, mark, anchor);
    }
    void OnSequenceEnd() override { m_open.pop_back(); }
    void OnMapStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value style) override {
        open(NodeKind::map, tag == "?" && style == YAML::EmitterStyle::Block, mark, anchor);
    }
    void OnMapEnd() override { m_open.pop_back(); }

private:
    int add(NodeKind kind, bool plain, const YAML::Mark& mark) {
        RawNode& n = m_nodes.emplace_back();
        n.kind = kind;
        n.plain = plain;
        n.line = mark.line;
        n.column = mark.column;
        return int(m_nodes.size()) - 1;
    }
    void define(YAML::anchor_t anchor, int node, bool own) {
        if (!anchor) return;
        m_anchors[anchor] = node;
        if (own) m_defined.push_back({m_name, node});
    }
    void attach(int node, const YAML::Mark& mark, int start, bool alias) {
        if (m_open.empty()) {
            if (m_root < 0) m_root = node;
            return;
        }
        m_nodes[std::size_t(m_open.back())].children.push_back(
            {node, mark.line, mark.column, start, alias});
    }
    void open(NodeKind kind, bool plain, const YAML::Mark& mark, YAML::anchor_t anchor) {
        const int start = int(m_nodes.size());
        const int node = add(kind, plain, mark);
        define(anchor, node, true);
        attach(node, mark, start, false);
        m_open.push_back(node);
    }

    std::vector<RawNode>& m_nodes;
    const std::map<std::string, int>& m_known;
    int m_headerLines;
    std::map<YAML::anchor_t, int> m_anchors;  // by the parser's number
    std::vector<DefinedAnchor> m_defined;
    std::vector<int> m_open;
    std::string m_name;
    int m_root = -1;
};

std::string yamlMessage(const YAML::Mark& mark, const std::string& message) {
    // As yaml-cpp words its exceptions.
    return "yaml-cpp: error at line " + std::to_string(mark.line + 1) + ", column " +
           std::to_string(mark.column + 1) + ": " + message;
}

// The names after "*" in `yaml`, as yaml-cpp reads an alias: up to white space, a line break or
// a flow indicator. More than the aliases (a "*" inside a text counts too), never fewer.
std::set<std::string> aliasNames(const QString& yaml) {
    std::set<std::string> names;
    for (qsizetype i = yaml.indexOf(u'*'); i >= 0; i = yaml.indexOf(u'*', i + 1)) {
        qsizetype end = i + 1;
        while (end < yaml.size()) {
            const char16_t c = yaml.at(end).unicode();
            if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u',' || c == u'[' ||
                c == u']' || c == u'{' || c == u'}')
                break;
            ++end;
        }
        if (end > i + 1) names.insert(yaml.sliced(i + 1, end - i - 1).toStdString());
    }
    return names;
}

// The start of the line after `lines` line breaks from `from`.
qsizetype lineStart(QStringView text, qsizetype from, int lines) {
    qsizetype i = from;
    for (int n = 0; n < lines && i < text.size(); ++i) {
        if (text.at(i) == u'\r') {
            if (i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
            ++n;
        } else if (text.at(i) == u'\n') {
            ++n;
        }
    }
    return i;
}

// A flow collection that opens at from and closes on the same line, with nothing after it:
// no quotes, no comment inside.
bool isClosedFlow(QStringView line, qsizetype from) {
    int depth = 0;
    qsizetype j = from;
    for (; j < line.size(); ++j) {
        const QChar c = line.at(j);
        if (c == u'"' || c == u'\'' || c == u'#' || c == u'&' || c == u'*' || c == u'!' ||
            c == u'?')
            return false;
        if (c == u'[' || c == u'{') ++depth;
        if (c == u']' || c == u'}') {
            if (--depth < 0) return false;
            if (depth == 0) break;
        }
    }
    return j < line.size() && line.sliced(j + 1).trimmed().isEmpty();
}

// A line that leaves yaml-cpp's reader in the same state for the next line whatever came before
// in its entry: blank, a comment, list markers alone or before a flow collection closed on the
// line, or (after them) a plain key with its ":" and a value on the same line. A key without
// ":", a text going on over lines or a block text's lines are not.
bool isSettledLine(QStringView line) {
    qsizetype i = leadingSpace(line);
    while (i < line.size() && line.at(i) == u'-' &&
           (i + 1 == line.size() || line.at(i + 1) == u' ')) {
        i += 1;
        while (i < line.size() && line.at(i) == u' ') ++i;
    }
    if (i == line.size() || line.at(i) == u'#') return true;
    if (line.at(i) == u'[' || line.at(i) == u'{') return isClosedFlow(line, i);
    static const QString indicators = QStringLiteral("\"'[]{},&*!|>%@`?#-:");
    if (indicators.contains(line.at(i))) return false;
    for (qsizetype j = i; j < line.size(); ++j) {
        const QChar c = line.at(j);
        if (c == u':' && (j + 1 == line.size() || line.at(j + 1) == u' ')) {
            // The value on this line must not open a text that goes on: no quote, no block text.
            QStringView value = line.sliced(j + 1).trimmed();
            if (value.startsWith(u'|') || value.startsWith(u'>')) return false;
            if (value.startsWith(u'"')) {
                qsizetype k = 1;
                while (k < value.size() && value.at(k) != u'"') k += value.at(k) == u'\\' ? 2 : 1;
                return k < value.size() && value.sliced(k + 1).trimmed().isEmpty();
            }
            if (value.startsWith(u'\'')) {
                const qsizetype close = value.indexOf(u'\'', 1);
                return close > 0 && close + 1 == value.size();
            }
            if (value.startsWith(u'[') || value.startsWith(u'{'))
                return isClosedFlow(line, j + 1 + leadingSpace(line.sliced(j + 1)));
            return true;
        }
        if (c == u'"' || c == u'\'' || c == u'#' || c == u'[' || c == u'{') return false;
    }
    return false;
}

bool isKeyLine(QStringView line, int column, const std::string& key) {
    if (key.empty() || leadingSpace(line) != column) return false;
    QStringView rest = line.sliced(column);
    const QString text = QString::fromStdString(key);
    if (!rest.startsWith(text)) return false;
    rest = rest.sliced(text.size());
    if (!rest.startsWith(u':')) return false;
    for (const QChar c : rest.sliced(1)) {
        if (c != u' ') return false;
    }
    return true;
}

}  // namespace

// What the streamed reading keeps of the text read: its complete start `raw`, read once, and the
// collections open at its end, from the root down, with their complete entries as walked. The
// next text is read as the YAML of a header (placeholders for the anchors it uses and the key
// lines of the open collections) followed by the rest of that text, which yaml-cpp reads in the
// state it reads it in within the whole text.
struct InfographicStreamReading::State {
    struct Level {
        QString key;  // the key of the entry holding it; none for the root
        Value value;  // its complete entries or elements
    };

    QString raw;
    qsizetype bytes = 0;
    NestingScan nesting;
    int lines = 0;  // of the notation of `raw`
    int rootColumn = 0;
    QString header;  // the key lines of the open levels below the root, each with its line break
    int headerLines = 0;
    std::vector<Level> levels;  // empty while no start is kept
    int visited = 0;            // the walk's count after `raw`, and the characters left
    qsizetype budget = InfographicDocument::maxReadCharacters;
    std::map<std::string, int> anchors;  // defined in `raw`
    std::vector<RawNode> nodes;
    std::size_t kept = 0;  // the nodes of `raw`

    void reset() { *this = State(); }
    // `recycled`: the items of the last document, when no one else holds them.
    InfographicDocument read(const QString& text, QList<InfographicItem> recycled);
    RecycledItems recycled;

private:
    struct Read;
    InfographicDocument readOn(const QString& text);
    bool settle(const Read& r);
};

struct InfographicStreamReading::State::Read {
    QStringView tail;
    qsizetype tailStart = 0;  // where the notation starts in `tail`
    QStringList yaml;         // the notation's lines of the tail
    int placeholders = 0;
    int headLines = 0;
    TreeBuilder* builder = nullptr;
    std::vector<int> path;  // the open collections of the text read, from its root down
    std::vector<LastEntry> lastEntries;
    Value* root = nullptr;
};

InfographicDocument InfographicStreamReading::State::read(const QString& text,
                                                          QList<InfographicItem> items) {
    // Equal code units are equal bytes: memcmp checks the kept start several times faster than
    // an ordering compare.
    if (!levels.empty() &&
        (text.size() < raw.size() ||
         std::memcmp(text.constData(), raw.constData(), std::size_t(raw.size()) * sizeof(QChar))))
        reset();
    recycled.items = std::move(items);
    try {
        return readOn(text);
    } catch (const FormatException&) {
        nodes.resize(kept);
        throw;
    }
}

InfographicDocument InfographicStreamReading::State::readOn(const QString& text) {
    Read r;
    r.tail = QStringView(text).sliced(levels.empty() ? 0 : raw.size());
    const bool fresh = levels.empty();
    // The end's white space is the whole text's only when the tail holds more.
    if (!fresh && r.tail.trimmed().isEmpty()) {
        reset();
        return InfographicDocument::parse(text);
    }
    // Lines are split by a regular expression, which finds nothing in a text with a lone
    // surrogate (a pair cut at the end): the whole text is one line then.
    if (!fresh && !r.tail.isValidUtf16()) return InfographicDocument::parse(text);
    if (bytes + r.tail.toUtf8().size() > InfographicDocument::maxTextBytes) tooLong();
    r.tailStart = fresh ? restStart(text) : 0;
    const QString yaml = normalizeRest(r.tail.sliced(r.tailStart));
    r.yaml = yaml.split(u'\n');
    {
        NestingScan scan = nesting;
        for (const QString& line : std::as_const(r.yaml)) scan.line(line);
    }

    QString head;
    if (!anchors.empty()) {
        for (const std::string& name : aliasNames(yaml)) {
            if (!anchors.count(name)) continue;
            head += QString(rootColumn, u' ') + QStringLiteral("_: &") +
                    QString::fromStdString(name) + QStringLiteral(" ~\n");
            ++r.placeholders;
        }
    }
    head += header;
    r.headLines = r.placeholders + headerLines;

    nodes.resize(kept);
    TreeBuilder builder(nodes, anchors, r.headLines);
    r.builder = &builder;
    try {
        std::stringstream stream((head + yaml).toStdString());
        YAML::Parser parser(stream);
        parser.HandleNextDocument(builder);
    } catch (const YAML::Exception& e) {
        if (fresh) throw FormatException(QString::fromStdString(e.what()));
        if (e.mark.is_null() || e.mark.line < r.headLines) {
            reset();
            return InfographicDocument::parse(text);
        }
        YAML::Mark mark = e.mark;
        mark.line += lines - r.headLines;
        // Read as what() is: up to a NUL the message may hold.
        throw FormatException(QString::fromUtf8(yamlMessage(mark, e.msg).c_str()));
    }

    // The open collections as this text has them: the root, then each first entry after the
    // placeholders.
    if (builder.root() < 0) {
        if (fresh) throw FormatException(kNotMapping);
        reset();
        return InfographicDocument::parse(text);
    }
    if (!fresh) {
        int node = builder.root();
        for (std::size_t i = 0; i < levels.size(); ++i) {
            const RawNode& n = nodes[std::size_t(node)];
            const NodeKind kind =
                levels[i].value.kind == Value::Kind::map ? NodeKind::map : NodeKind::list;
            if (n.kind != kind) {
                reset();
                return InfographicDocument::parse(text);
            }
            r.path.push_back(node);
            if (i + 1 == levels.size()) break;
            const std::size_t open = 2 * std::size_t(i == 0 ? r.placeholders : 0) + 1;
            if (n.children.size() <= open) {
                reset();
                return InfographicDocument::parse(text);
            }
            node = n.children[open].node;
        }
    }

    // The walk, continued from the kept start: each open collection's entries after the open
    // one, the deepest first, as the whole text's walk reaches them.
    const RawNodes tree{nodes, &r.lastEntries};
    Walker<RawNodes> walker(tree, visited, budget);
    Value freshRoot;
    std::vector<std::pair<std::size_t, std::size_t>> sizes;  // of each level before
    for (const Level& level : levels) {
        sizes.push_back({level.value.keys.size(), level.value.list.size()});
    }
    bool linked = false;
    const auto restore = [&] {
        if (linked) {
            for (std::size_t i = 0; i + 1 < levels.size(); ++i) {
                levels[i + 1].value = std::move(levels[i].value.list[sizes[i].second]);
            }
            linked = false;
        }
        for (std::size_t i = 0; i < levels.size(); ++i) {
            levels[i].value.keys.resize(sizes[i].first);
            levels[i].value.list.resize(sizes[i].second);
        }
    };
    const auto walkChildren = [&](int node, std::size_t from, int depth, Value& into) {
        const std::vector<RawChild>& children = nodes[std::size_t(node)].children;
        if (into.kind == Value::Kind::list) {
            for (std::size_t i = from; i < children.size(); ++i) {
                if (i + 1 == children.size())
                    tree.beforeLast(node, walker.visited(), walker.budget());
                into.list.push_back(walker.walk(children[i].node, depth));
            }
        } else {
            for (std::size_t i = 2 * from; i + 1 < children.size(); i += 2) {
                if (i + 2 >= children.size())
                    tree.beforeLast(node, walker.visited(), walker.budget());
                Value key = walker.walk(children[i].node, depth);
                addEntry(into, std::move(key), walker.walk(children[i + 1].node, depth));
            }
        }
    };
    InfographicDocument doc;
    try {
        if (fresh) {
            freshRoot = walker.walk(builder.root(), 0);
            r.root = &freshRoot;
        } else {
            for (std::size_t i = levels.size(); i-- > 0;) {
                Value& into = levels[i].value;
                std::size_t from = i == 0 ? std::size_t(r.placeholders) : 0;
                if (i + 1 < levels.size()) {
                    into.keys.push_back(levels[i + 1].key);
                    into.list.emplace_back();
                    ++from;
                }
                walkChildren(r.path[i], from, int(i) + 1, into);
            }
            for (std::size_t i = levels.size() - 1; i-- > 0;) {
                levels[i].value.list[sizes[i].second] = std::move(levels[i + 1].value);
            }
            linked = true;
            r.root = &levels[0].value;
        }
        doc = documentOf(*r.root, &recycled);
        recycled.items = {};
    } catch (...) {
        restore();
        throw;
    }
    if (!settle(r) && linked) restore();
    nodes.resize(kept);
    return doc;
}

// Keeps the start of the text just read that no continuation reads differently: up to the line
// of the last entry of its deepest open collection reached through plain key lines.
bool InfographicStreamReading::State::settle(const Read& r) {
    const auto lineText = [&](int line) -> QString {
        if (line < r.placeholders) return {};
        if (line < r.headLines) return header.split(u'\n').at(line - r.placeholders);
        return r.yaml.value(line - r.headLines);
    };
    const int root = r.builder->root();
    const RawNode& rootNode = nodes[std::size_t(root)];
    if (rootNode.kind != NodeKind::map || !rootNode.plain || r.root->kind != Value::Kind::map)
        return false;
    const std::set<int> anchored = [&] {
        std::set<int> out;
        for (const DefinedAnchor& a : r.builder->defined()) out.insert(a.node);
        return out;
    }();
    if (anchored.count(root)) return false;

    // Down the last entries while each is a plain key line holding an untagged block collection.
    std::vector<int> path{root};
    std::vector<QString> keyLines;
    const int firstChild = r.placeholders;  // entries of the root before are placeholders
    for (;;) {
        const RawNode& n = nodes[std::size_t(path.back())];
        if (n.kind != NodeKind::map || n.children.size() < 2) break;
        if (path.size() == 1 && n.children.size() < 2 * std::size_t(firstChild) + 2) break;
        const RawChild& key = n.children[n.children.size() - 2];
        const RawChild& value = n.children.back();
        const RawNode& k = nodes[std::size_t(key.node)];
        const RawNode& v = nodes[std::size_t(value.node)];
        if (key.alias || value.alias || k.kind != NodeKind::scalar || !k.plain ||
            (v.kind != NodeKind::map && v.kind != NodeKind::list) || !v.plain ||
            anchored.count(value.node) || v.line <= key.line || path.size() > 8)
            break;
        const QString line = lineText(key.line);
        if (!isKeyLine(line, key.column, k.scalar) || key.column != n.column) break;
        keyLines.push_back(line);
        path.push_back(value.node);
    }
    // The last entry of the deepest: where the kept start ends.
    for (; !path.empty(); path.pop_back(), keyLines.resize(path.empty() ? 0 : path.size() - 1)) {
        const RawNode& n = nodes[std::size_t(path.back())];
        const std::size_t first = path.size() == 1 ? 2 * std::size_t(firstChild) : 0;
        if (n.children.size() <= first) continue;
        const bool map = n.kind == NodeKind::map;
        const RawChild& last = map ? n.children[n.children.size() - 2] : n.children.back();
        if (last.line <= r.headLines) continue;
        const QString line = lineText(last.line);
        const qsizetype indent = leadingSpace(line);
        if (indent != n.column || indent >= line.size()) continue;
        if (map) {
            // The line starts with the plain key and its ":", so that the tail read alone starts
            // the mapping there as the whole text continues it (a key without ":" reads as a
            // text running over the next lines at the start of a document).
            const RawNode& k = nodes[std::size_t(last.node)];
            if (last.column != n.column || last.alias || k.kind != NodeKind::scalar || !k.plain)
                continue;
            const QString key = QString::fromStdString(k.scalar);
            const QStringView rest = QStringView(line).sliced(indent);
            if (key.isEmpty() || !rest.startsWith(key) || rest.size() <= key.size() ||
                rest.at(key.size()) != u':' ||
                (rest.size() > key.size() + 1 && rest.at(key.size() + 1) != u' '))
                continue;
        } else if (line.at(indent) != u'-' ||
                   (indent + 1 < line.size() && line.at(indent + 1) != u' ') ||
                   last.column <= indent) {
            continue;
        }
        break;
    }
    if (path.empty()) return false;
    const RawNode& deepest = nodes[std::size_t(path.back())];
    const bool deepestMap = deepest.kind == NodeKind::map;
    const RawChild& last =
        deepestMap ? deepest.children[deepest.children.size() - 2] : deepest.children.back();
    const int settledLines = last.line - r.headLines;  // of the tail's notation
    // The lines of the entry before the last must each leave the reader as it finds them (the
    // line of an entry can't be inside a text that an earlier line opened, so lines before it
    // don't matter); without an entry before it in the tail, all the lines kept.
    const std::size_t step = deepestMap ? 2 : 1;
    const std::size_t lastIndex = deepest.children.size() - step;
    const std::size_t firstIndex = path.size() == 1 ? 2 * std::size_t(firstChild) : 0;
    int checkFrom = 0;
    if (lastIndex >= firstIndex + step)
        checkFrom = std::max(0, deepest.children[lastIndex - step].line - r.headLines);
    for (int i = 0; i < settledLines; ++i) {
        const QString& line = r.yaml.at(i);
        if (line.startsWith(u'%') || line.startsWith(QLatin1String("---")) ||
            line.startsWith(QLatin1String("...")) || (i >= checkFrom && !isSettledLine(line)))
            return false;
    }
    for (const DefinedAnchor& a : r.builder->defined()) {
        if (a.node >= last.start) continue;
        for (const int open : path) {
            if (a.node == open) return false;
        }
    }
    const auto found = std::find_if(r.lastEntries.rbegin(), r.lastEntries.rend(),
                                    [&](const LastEntry& e) { return e.node == path.back(); });
    if (found == r.lastEntries.rend()) return false;

    // The new start: the text up to that line, and the walked collections split along the path.
    const qsizetype settledTail = lineStart(r.tail, r.tailStart, settledLines);
    for (int i = 0; i < settledLines; ++i) nesting.line(r.yaml.at(i));
    bytes += r.tail.first(settledTail).toUtf8().size();
    raw += r.tail.first(settledTail);
    lines += settledLines;
    if (levels.empty()) rootColumn = rootNode.children.empty() ? 0 : rootNode.children[0].column;
    header.clear();
    for (const QString& line : keyLines) header += line + u'\n';
    headerLines = int(keyLines.size());
    visited = found->visited;
    budget = found->budget;
    for (const DefinedAnchor& a : r.builder->defined()) {
        if (a.node < last.start) anchors[a.name] = a.node;
    }
    kept = std::size_t(last.start);

    std::vector<Level> next(path.size());
    Value current = std::move(*r.root);
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i + 1 < path.size()) {
            next[i + 1].key = current.keys.back();
            Value inner = std::move(current.list.back());
            current.keys.pop_back();
            current.list.pop_back();
            next[i].value = std::move(current);
            current = std::move(inner);
        } else {
            if (deepestMap) current.keys.pop_back();
            current.list.pop_back();
            if (current.kind == Value::Kind::list) {
                for (std::size_t e = current.itemsRead; e < current.list.size(); ++e) {
                    if (current.list[e].kind == Value::Kind::map)
                        current.itemsCache.append(itemOf(current.list[e]));
                }
                current.itemsRead = current.list.size();
                static std::uint64_t caches = 0;
                if (current.cacheId == 0) current.cacheId = ++caches;
            }
            next[i].value = std::move(current);
        }
    }
    levels = std::move(next);
    return true;
}

InfographicStreamReading::InfographicStreamReading() : m_state(std::make_unique<State>()) {}
InfographicStreamReading::~InfographicStreamReading() = default;
InfographicStreamReading::InfographicStreamReading(InfographicStreamReading&&) noexcept = default;
InfographicStreamReading& InfographicStreamReading::operator=(InfographicStreamReading&&) noexcept =
    default;

qsizetype InfographicStreamReading::settledLength() const { return m_state->raw.size(); }

bool InfographicStreamReading::update(const QString& text) {
    if (!m_unreadable.isEmpty() && text.startsWith(m_unreadable)) return false;
    m_unreadable.clear();
    try {
        QList<InfographicItem> recycled;
        if (m_document && m_document->items.isDetached()) recycled = std::move(m_document->items);
        m_document = m_state->read(text, std::move(recycled));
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

bool InfographicItem::sharesTextsWith(const InfographicItem& other) const {
    // Empty ones count too: they share no data, and there is nothing to read.
    const auto same = [](const auto& a, const auto& b) {
        return a.size() == b.size() && a.constData() == b.constData();
    };
    return same(label, other.label) && same(value, other.value) && same(desc, other.desc) &&
           same(icon, other.icon) && same(children, other.children);
}

bool InfographicItem::operator==(const InfographicItem& other) const {
    if (sharesTextsWith(other)) return true;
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
