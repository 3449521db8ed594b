#pragma once

#include <QList>
#include <QString>

namespace vorlane {

// One series of a chart definition.
struct ChatChartSeries {
    QString name;                           // "" when the definition gives none
    QString type = QStringLiteral("line");  // lower case: "bar", "line", "pie" or another word
    QList<double> values;                   // finite numbers, in definition order

    bool operator==(const ChatChartSeries&) const = default;
};

// A chart definition as the chart card reads it.
struct ChatChartData {
    QString title;
    QList<QString> categories;  // x-axis categories, dataset row labels or pie slice names
    QList<ChatChartSeries> series;

    // True when at least one series has at least one value.
    bool hasData() const;

    // Reads a chart-option document. Text that is not JSON raises the JSON reader's own error as
    // a FormatException; JSON that is not an object (also after two unwrappings of a JSON string
    // holding the document) raises "图表数据格式无效"; a definition over kMaxTextBytes fails too.
    static ChatChartData parse(const QString& text);

    static constexpr qsizetype kMaxTextBytes = 1024 * 1024;

    bool operator==(const ChatChartData&) const = default;
};

namespace chart {

// A value as the chart shows it: a whole number without decimals, any other with at most two
// decimals and no trailing zeros ("12", "-3", "2.5", "1.23", "1"). "-" for a value that is not
// finite.
QString formatNumber(double value);

}  // namespace chart

}  // namespace vorlane
