/*
 * Turns a chart description in JSON text into a title, categories and number series, and formats
 * numbers for display. ChatChartData::parse limits the size, decodes the text, unwraps JSON that
 * was itself stored as a string, and reads the title, axis and series. If no series keeps a
 * number, it tries the table under "dataset"; if there are no categories, it takes the labels of a
 * pie series. Broken structure raises FormatException, while absent parts simply stay empty.
 */
#include "features/chat/domain/ChatChartData.h"

#include "core/errors/VorlaneError.h"
#include "core/json/Json.h"
#include "core/text/Text.h"

#include <QRegularExpression>

#include <boost/json.hpp>

#include <cmath>
#include <optional>
#include <vector>

namespace vorlane {

namespace bj = boost::json;

namespace {

QString invalidFormat() { return QStringLiteral("图表数据格式无效"); }

// The error-code form of the parser is used so that a syntax error reaches callers as
// FormatException, like the other failures here.
bj::value decode(std::string_view text) {
    bj::error_code ec;
    bj::value v = bj::parse(text, ec, {}, json::parseOptions());
    if (ec) throw FormatException(QString::fromStdString(ec.message()));
    return v;
}

// A missing key reads as a null value, so callers treat absent and null alike. The static null
// keeps the returned reference valid; otherwise it refers into `o`, which must outlive it.
const bj::value& at(const bj::object& o, std::string_view key) {
    static const bj::value null;
    const auto* v = o.if_contains(key);
    return v ? *v : null;
}

// A value's text, "" for null.
QString textOrEmpty(const bj::value& v) { return v.is_null() ? QString() : json::text(v); }

// The first element of a non-empty array, else the value itself.
const bj::value& firstIfList(const bj::value& v) {
    // An empty list comes back as itself; callers then find that it is not an object and give an
    // empty result.
    if (v.is_array() && !v.get_array().empty()) return v.get_array().front();
    return v;
}

std::optional<double> finite(double d) {
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

std::optional<double> parseDecimal(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    const QString t = text::trim(text);
    if (!pattern.match(t).hasMatch()) return std::nullopt;
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok) return std::nullopt;
    return finite(d);
}

// A point may be a bare number, a numeric string or an object holding either under "value", so 12,
// "12" and {"value": 12} all give 12. Null gives none.
std::optional<double> numberValue(const bj::value& element) {
    const bj::value& v = element.is_object() ? at(element.get_object(), "value") : element;
    switch (v.kind()) {
        case bj::kind::int64:
            return double(v.get_int64());
        case bj::kind::uint64:
            return double(v.get_uint64());
        case bj::kind::double_:
            return finite(v.get_double());
        default:
            return parseDecimal(textOrEmpty(v));
    }
}

QString chartTitle(const bj::value& value) {
    const bj::value& v = firstIfList(value);
    if (!v.is_object()) return {};
    return textOrEmpty(at(v.get_object(), "text"));
}

// With several axes only the first one supplies categories.
QList<QString> axisCategories(const bj::value& value) {
    const bj::value& v = firstIfList(value);
    if (!v.is_object()) return {};
    const bj::value& data = at(v.get_object(), "data");
    if (!data.is_array()) return {};
    QList<QString> out;
    out.reserve(qsizetype(data.get_array().size()));
    for (const bj::value& e : data.get_array()) out << json::text(e);
    return out;
}

QString lowerType(const bj::object& o) {
    const bj::value& type = at(o, "type");
    return type.is_null() ? QStringLiteral("line") : json::text(type).toLower();
}

// Reads the entries that are objects and skips the others; a missing type becomes "line".
QList<ChatChartSeries> chartSeries(const bj::value& value) {
    QList<ChatChartSeries> out;
    if (!value.is_array()) return out;
    for (const bj::value& e : value.get_array()) {
        if (!e.is_object()) continue;
        const bj::object& o = e.get_object();
        ChatChartSeries series;
        series.name = textOrEmpty(at(o, "name"));
        series.type = lowerType(o);
        const bj::value& data = at(o, "data");
        // Absent data is tolerated and leaves the series empty, but data of another kind fails the
        // whole chart.
        if (!data.is_null() && !data.is_array()) throw FormatException(invalidFormat());
        if (data.is_array()) {
            for (const bj::value& d : data.get_array()) {
                if (const auto n = numberValue(d)) series.values << *n;
            }
        }
        // Dropping series without numbers matters to parse, which turns to the dataset only when
        // this list is empty.
        if (!series.values.isEmpty()) out << std::move(series);
    }
    return out;
}

// Only the first series of type "pie" is consulted, and the search ends there even when its data
// is not a list.
QList<QString> pieLabels(const bj::value& value) {
    QList<QString> out;
    if (!value.is_array()) return out;
    for (const bj::value& e : value.get_array()) {
        if (!e.is_object()) continue;
        const bj::object& o = e.get_object();
        if (at(o, "type").is_null() || json::text(at(o, "type")).toLower() != u"pie") continue;
        const bj::value& data = at(o, "data");
        if (!data.is_array()) return out;
        for (const bj::value& d : data.get_array()) {
            if (d.is_object()) out << textOrEmpty(at(d.get_object(), "name"));
        }
        return out;
    }
    return out;
}

// Reads a table whose first row holds the series names and whose first column holds the
// categories. [["m","A"],["Jan",3],["Feb",5]] gives categories Jan and Feb and one series A with 3
// and 5. The corner cell is ignored.
std::optional<ChatChartData> datasetChart(const bj::value& value, const QString& title) {
    const bj::value& v = firstIfList(value);
    if (!v.is_object()) return std::nullopt;
    const bj::value& source = at(v.get_object(), "source");
    if (!source.is_array()) return std::nullopt;
    // The pointers refer into `value`, so it must stay unchanged while the rows are in use.
    // Entries that are not lists are left out and do not count as rows.
    std::vector<const bj::array*> rows;
    for (const bj::value& e : source.get_array()) {
        if (e.is_array()) rows.push_back(&e.get_array());
    }
    // At least a header with one series name and one further row are needed; anything smaller
    // gives none, so parse carries on without the dataset.
    if (rows.size() < 2 || rows.front()->size() < 2) return std::nullopt;

    ChatChartData chart;
    chart.title = title;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        // An empty row has no category cell, and calling front() on it would be invalid.
        if (rows[r]->empty()) throw FormatException(invalidFormat());
        chart.categories << json::text(rows[r]->front());
    }
    const bj::array& header = *rows.front();
    for (std::size_t c = 1; c < header.size(); ++c) {
        ChatChartSeries series;
        series.name = json::text(header[c]);
        series.type = QStringLiteral("bar");
        for (std::size_t r = 1; r < rows.size(); ++r) {
            if (c >= rows[r]->size()) continue;
            if (const auto n = numberValue((*rows[r])[c])) series.values << *n;
        }
        chart.series << std::move(series);
    }
    return chart;
}

}  // namespace

// The list of series is not proof enough, because a dataset column is kept even when none of its
// cells gave a number.
bool ChatChartData::hasData() const {
    for (const ChatChartSeries& s : series) {
        if (!s.values.isEmpty()) return true;
    }
    return false;
}

ChatChartData ChatChartData::parse(const QString& text) {
    // Each UTF-16 unit is at least one byte of UTF-8.
    const bool tooLong = text.size() > kMaxTextBytes;
    const QByteArray utf8 = tooLong ? QByteArray() : text.toUtf8();
    // The second test is still needed after conversion: a Chinese character is usually one UTF-16
    // unit but three bytes in UTF-8.
    if (tooLong || utf8.size() > kMaxTextBytes)
        throw FormatException(QStringLiteral("图表数据过大"));

    bj::value root = decode(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    // Up to two layers of quoting are removed, so an object encoded as a string inside a string is
    // still read. Text wrapped more deeply remains a string and is refused by the object check
    // below.
    for (int unwrapped = 0; unwrapped < 2 && root.is_string(); ++unwrapped) {
        const bj::string inner = root.get_string();
        root = decode(std::string_view(inner.data(), inner.size()));
    }
    if (!root.is_object()) throw FormatException(invalidFormat());
    const bj::object& o = root.get_object();

    ChatChartData chart;
    chart.title = chartTitle(at(o, "title"));
    chart.categories = axisCategories(at(o, "xAxis"));
    chart.series = chartSeries(at(o, "series"));
    // A dataset chart replaces the whole result, so its own categories are used instead of those
    // read from the axis.
    if (chart.series.isEmpty()) {
        if (auto dataset = datasetChart(at(o, "dataset"), chart.title)) return std::move(*dataset);
    }
    // Axis categories take precedence; pie labels only fill the gap.
    if (chart.categories.isEmpty()) chart.categories = pieLabels(at(o, "series"));
    return chart;
}

namespace chart {

// Whole numbers get no decimals and others at most two, so 2.5 gives "2.5" and 3.14159 gives
// "3.14". Infinity and NaN give "-".
QString formatNumber(double value) {
    if (!std::isfinite(value)) return QStringLiteral("-");
    if (value == std::round(value)) {
        // Negative zero also equals 0 and would otherwise print as "-0".
        if (value == 0) return QStringLiteral("0");
        return QString::number(value, 'f', 0);
    }
    // The decimal point stops the removal of zeros before it reaches the whole part: 99.999
    // becomes "100.00", then "100.", then "100".
    QString out = QString::number(value, 'f', 2);
    while (out.endsWith(u'0')) out.chop(1);
    if (out.endsWith(u'.')) out.chop(1);
    return out;
}

}  // namespace chart

}  // namespace vorlane
