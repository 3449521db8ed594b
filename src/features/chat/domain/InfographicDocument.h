#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace vorlane {

// One entry of an infographic; every text is "" when absent.
struct InfographicItem {
    QString label;
    QString value;
    QString desc;
    QString icon;  // an emoji or symbol; a link ("://") is never shown
    QList<InfographicItem> children;

    // Written out: the type is not complete where a defaulted one would compare `children`.
    bool operator==(const InfographicItem& other) const;
    // True when every text and the children are the very same data as `other`'s (as the items
    // a streamed document keeps are with the last one's): equal without reading them.
    bool sharesTextsWith(const InfographicItem& other) const;
};

// An infographic read from the model's notation or YAML: a template name that picks the layout,
// a title, a description and a non-empty tree of items.
struct InfographicDocument {
    // Limits on the model's text, checked before and while it is read.
    static constexpr qsizetype maxTextBytes = 64 * 1024;
    static constexpr int maxNesting = 32;
    static constexpr int maxNodes = 2000;
    // Characters the reader may produce (keys and texts, each alias counted every time it is
    // used): a text within the byte limit stays within it unless aliases repeat long values.
    static constexpr qsizetype maxReadCharacters = 2 * maxTextBytes;

    QString templateName = QStringLiteral("list-grid-simple");
    QString title;
    QString desc;
    QList<InfographicItem> items;

    // Reads the notation (or plain YAML). Throws FormatException: "信息图 DSL 格式无效" when the
    // root is not a mapping, "信息图没有内容项" without items, the reader's message for bad YAML
    // and a message of its own when the text passes one of the limits above.
    static InfographicDocument parse(const QString& text);

    // The document as an SVG list of cards, UTF-8 text with one element per line.
    QString toSvg() const;

    // Layout tests on the template name (case-sensitive).
    bool isTimeline() const;
    bool isHierarchy() const;
    bool isCompare() const;
    bool isGrid() const;

    bool operator==(const InfographicDocument&) const = default;
};

// The reading of an answer's infographic text while it streams in, growing at its end: each text
// gives what InfographicDocument::parse gives, except that a text continuing one that is already
// too long to read (its bytes, or what the reader makes of its complete lines) is not read
// again: no continuation can make it readable, and its failure stands.
//
// A text that continues the one read before is read from where that one's complete part ends:
// the entries of its open collections that a later line can no longer change are kept as read,
// and only the rest is read again (the whole text when its shape does not allow it).
class InfographicStreamReading {
public:
    InfographicStreamReading();
    ~InfographicStreamReading();
    InfographicStreamReading(InfographicStreamReading&&) noexcept;
    InfographicStreamReading& operator=(InfographicStreamReading&&) noexcept;

    // False when `text` was not read again: the result of the text it continues stands.
    bool update(const QString& text);
    const std::optional<InfographicDocument>& document() const { return m_document; }
    const std::optional<QString>& error() const { return m_error; }
    // The length of the start of the last text read that the next one need not read again.
    qsizetype settledLength() const;

    struct State;

private:
    std::optional<InfographicDocument> m_document;
    std::optional<QString> m_error;
    QString m_unreadable;  // a start no continuation of which reads; empty when none is known
    std::unique_ptr<State> m_state;
};

// The notation turned into YAML: a code fence removed, "infographic <name>" and
// "template <name>" lines made template entries, "key text" lines of the known keys made
// quoted entries and "data", "items", "children" made mapping keys.
QString normalizeInfographicDsl(const QString& text);

// The name of exported files without extension: the trimmed title, or "信息图" without a
// document or title, made safe as a file name.
QString infographicFileStem(const InfographicDocument* document);

}  // namespace vorlane
