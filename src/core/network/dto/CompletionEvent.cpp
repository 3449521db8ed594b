/*
 * Reads reply events into CompletionEvent records by two routes that share their last step.
 * fromJson walks a finished JSON object, while CompletionEventReader takes the parser's callbacks
 * and builds only the nested values a record needs. Both collect what they find in a Members
 * table, and fill turns that table into the record, so a rule placed in fill holds for both. In
 * the streaming route the Handler tracks nesting with depth counters to tell an event's own
 * members from deeper or ignored content. A call to read restarts that state; outcomes then holds
 * the results until the next read.
 */
#include "core/network/dto/CompletionEvent.h"

#include "core/errors/VorlaneError.h"
#include "core/json/Json.h"
#include "core/text/Text.h"

#include <boost/json/basic_parser_impl.hpp>

#include <array>
#include <bit>
#include <cstdint>
#include <string>

namespace vorlane {

namespace {

// Has static storage because objectOrEmpty hands out a reference to it when a member is missing or
// isn't an object.
const boost::json::object kEmpty;
const boost::json::value kTrueValue(true);
const boost::json::value kFalseValue(false);

// The first of `a` in `first`, `b` in `second`... that is present and not null.
const boost::json::value* firstOf(
    std::initializer_list<std::pair<const boost::json::object*, std::string_view>> keys) {
    for (const auto& [object, key] : keys) {
        if (const auto* v = json::member(*object, key)) return v;
    }
    return nullptr;
}

QString textOf(const boost::json::value* v) { return v ? json::text(*v) : QString(); }

// The members an event record reads, each found by one pass over the event.
enum Key : int {
    kMessage,
    kReasoningContent,
    kMessageKey,
    kFinish,
    kReplaceAll,
    kAnswerImages,
    kImages,
    kSimilarQuestions,
    kExtLinks,
    kMemoryUpdated,
    kRoutedAdvisorCode,
    kStatusEvent,
    kToolInfo,
    kClaudeInfo,
    kConfirmForm,
    kFunctionName,
    kPath,
    kChartId,
    kChartType,
    kInfographicSyntax,
    kInfographicStatus,
    kExportTask,
    kKeyCount,
    kOther = kKeyCount
};

// Ordered exactly as Key, since keyOf returns the index as the key. An entry inserted in only one
// of the two lists shifts the meaning of those after it.
constexpr std::array<std::string_view, kKeyCount> kKeyNames = {"message",
                                                               "reasoningContent",
                                                               "messageKey",
                                                               "finish",
                                                               "replaceAll",
                                                               "answerImages",
                                                               "images",
                                                               "similarQuestions",
                                                               "extLinks",
                                                               "memoryUpdated",
                                                               "routedAdvisorCode",
                                                               "statusEvent",
                                                               "toolInfo",
                                                               "claudeInfo",
                                                               "confirmForm",
                                                               "functionName",
                                                               "path",
                                                               "chartId",
                                                               "chartType",
                                                               "infographicSyntax",
                                                               "infographicStatus",
                                                               "exportTask"};

int keyOf(std::string_view key) {
    for (int k = 0; k < kKeyCount; ++k) {
        if (kKeyNames[std::size_t(k)] == key) return k;
    }
    return kOther;
}

// Members of which the record keeps only the text form.
constexpr bool isTextKey(int k) {
    // A key belongs here only if fill reads it with takeText or optText: the streaming reader
    // stores these as text, and at() then gives null.
    switch (k) {
        case kMessage:
        case kReasoningContent:
        case kMessageKey:
        case kMemoryUpdated:
        case kRoutedAdvisorCode:
        case kConfirmForm:
        case kFunctionName:
        case kPath:
        case kChartId:
        case kChartType:
        case kInfographicSyntax:
        case kInfographicStatus:
            return true;
        default:
            return false;
    }
}

// The event's members that are present and not null: a value, or for a text member its text
// form when it was read as text already.
struct Members {
    std::array<const boost::json::value*, kKeyCount> value{};
    std::array<std::optional<QString>, kKeyCount> text;
    // There are 22 keys, so a 32-bit mask has room; the shifts need k below 32.
    std::uint32_t present = 0;  // bit k: member k is present and not null

    bool has(int k) const { return (present >> k & 1u) != 0; }
    void clear() {
        // Visits the set bits only, on a copy because unset changes present: 0b1010 unsets 1, then
        // p &= p - 1 leaves 0b1000 and 3 is unset.
        for (std::uint32_t p = present; p != 0; p &= p - 1) unset(std::countr_zero(p));
    }
    void unset(int k) {
        value[std::size_t(k)] = nullptr;
        text[std::size_t(k)].reset();
        present &= ~(1u << k);
    }
    void setValue(int k, const boost::json::value* v) {
        value[std::size_t(k)] = v;
        text[std::size_t(k)].reset();
        present |= 1u << k;
    }
    void setText(int k, QString t) {
        value[std::size_t(k)] = nullptr;
        text[std::size_t(k)] = std::move(t);
        present |= 1u << k;
    }
    std::optional<QString> optText(int k) const {
        if (!has(k)) return std::nullopt;
        if (text[std::size_t(k)]) return text[std::size_t(k)];
        return json::text(*value[std::size_t(k)]);
    }
    std::optional<QString> takeText(int k) {
        if (!has(k)) return std::nullopt;
        // Moves the text out but leaves the bit and the optional set, so a second read of the same
        // key would see a moved-from string. Take a text once, and after any optText of it.
        if (auto& t = text[std::size_t(k)]) return std::move(t);
        return json::text(*value[std::size_t(k)]);
    }
    // Null for an absent member and also for one held as text, so it suits only the keys outside
    // isTextKey.
    const boost::json::value* at(int k) const { return value[std::size_t(k)]; }
    const boost::json::object& objectOrEmpty(int k) const {
        const auto* v = at(k);
        return v && v->is_object() ? v->get_object() : kEmpty;
    }
};

// A list member that must be an array when present and not null.
const boost::json::array* listMember(const Members& m, int k) {
    const auto* v = m.at(k);
    if (v == nullptr) return nullptr;
    // Stricter than the image list: a wrong type here throws and so costs the whole event.
    if (!v->is_array()) {
        const std::string_view key = kKeyNames[std::size_t(k)];
        throw FormatException(QStringLiteral("Expected %1 to be a JSON array.")
                                  .arg(QString::fromLatin1(key.data(), qsizetype(key.size()))));
    }
    return &v->get_array();
}

QList<QString> readAnswerImages(const Members& m) {
    const boost::json::value* v = m.at(kAnswerImages);
    // images is a fallback for an absent or null answerImages only; an answerImages of another
    // type gives an empty list without trying images.
    if (v == nullptr) v = m.at(kImages);
    QList<QString> out;
    if (v == nullptr || !v->is_array()) return out;
    for (const auto& e : v->get_array()) {
        QString address;
        if (const auto* obj = e.if_object()) {
            address = textOf(firstOf({{obj, "url"}, {obj, "originalUrl"}, {obj, "imageUrl"}}));
        } else {
            address = json::text(e);
        }
        address = text::trim(address);
        // Compared after trimming, so "a" and " a " count once, and the first occurrence fixes the
        // order.
        if (!address.isEmpty() && !out.contains(address)) out.append(address);
    }
    return out;
}

std::optional<CompletionToolActivity> readToolActivity(const Members& m) {
    const auto& s = m.objectOrEmpty(kStatusEvent);
    const auto& t = m.objectOrEmpty(kToolInfo);
    const auto& c = m.objectOrEmpty(kClaudeInfo);
    // A member that isn't an object reads as empty, so "statusEvent": "x" alone yields no
    // activity.
    if (s.empty() && t.empty() && c.empty()) return std::nullopt;
    CompletionToolActivity a;
    if (const auto* tool = firstOf({{&s, "tool"}, {&t, "name"}})) {
        a.tool = json::text(*tool);
    } else {
        // Uses optText, which copies, because fill still has to take functionName for the record
        // itself.
        a.tool = m.optText(kFunctionName).value_or(QString());
    }
    a.label = textOf(firstOf({{&s, "label"}}));
    a.phase = textOf(firstOf({{&s, "phase"}, {&c, "phase"}, {&c, "status"}}));
    if (const auto* p = firstOf({{&s, "percent"}, {&c, "percent"}})) {
        // Goes through the text form, so a number and a numeric string read alike: "40" gives 40,
        // and text that doesn't parse gives 0.
        a.percent = text::parseDecimalInt(json::text(*p)).value_or(0);
    }
    a.error = textOf(firstOf({{&c, "error"}}));
    return a;
}

// Fills `e`, a record as constructed, from the event's members.
void fill(Members& m, CompletionEvent& e) {
    e.message = m.takeText(kMessage).value_or(QString());
    e.reasoningContent = m.takeText(kReasoningContent);
    e.messageKey = m.takeText(kMessageKey);
    e.finish = json::isTrue(m.at(kFinish));
    e.replaceAll = json::isTrue(m.at(kReplaceAll));
    if (m.has(kAnswerImages) || m.has(kImages)) e.answerImages = readAnswerImages(m);
    if (const auto* list = listMember(m, kSimilarQuestions)) {
        for (const auto& q : *list) {
            const QString textValue =
                q.is_object() ? json::textOr(q.get_object(), "text") : json::text(q);
            // An element with no text is dropped, so the list can be shorter than the array.
            if (!textValue.isEmpty()) e.similarQuestions.append(textValue);
        }
    }
    if (const auto* list = listMember(m, kExtLinks)) {
        for (const auto& l : *list) {
            if (l.is_object()) e.extLinks.append(CompletionLink::fromJson(l.get_object()));
        }
    }
    e.memoryUpdated = m.takeText(kMemoryUpdated);
    e.routedAdvisorCode = m.takeText(kRoutedAdvisorCode);
    if (m.has(kStatusEvent) || m.has(kToolInfo) || m.has(kClaudeInfo)) {
        // Must run before functionName is taken below, since the tool name can fall back to that
        // text.
        e.toolActivity = readToolActivity(m);
    }
    e.confirmForm = m.takeText(kConfirmForm);
    e.functionName = m.takeText(kFunctionName);
    e.path = m.takeText(kPath);
    e.chartId = m.takeText(kChartId);
    e.chartType = m.takeText(kChartType);
    e.infographicSyntax = m.takeText(kInfographicSyntax);
    e.infographicStatus = m.takeText(kInfographicStatus);
    if (const auto* task = m.at(kExportTask); task && task->is_object()) {
        e.exportTask = CompletionExportTask::fromJson(task->get_object());
    }
}

}  // namespace

CompletionExportTask CompletionExportTask::fromJson(const boost::json::object& o) {
    CompletionExportTask t;
    t.exportId = json::textOr(o, "exportId");
    t.name = textOf(firstOf({{&o, "name"}, {&o, "fileName"}}));
    t.url = textOf(firstOf({{&o, "url"}, {&o, "fileUrl"}}));
    t.status = json::textOr(o, "status").toUpper();
    t.fileSize = json::optInt(json::member(o, "fileSize")).value_or(0);
    t.errorMessage = json::textOr(o, "errorMessage");
    return t;
}

CompletionLink CompletionLink::fromJson(const boost::json::object& o) {
    return CompletionLink{json::textOr(o, "name"), json::textOr(o, "url")};
}

CompletionEvent CompletionEvent::fromJson(const boost::json::object& o) {
    // Points into o without copying, which is enough as fill runs before this call returns.
    Members m;
    for (const auto& member : o) {
        const int k = keyOf(member.key());
        // kOther equals kKeyCount, one past the arrays' end, so it must not reach setValue.
        if (k != kOther && !member.value().is_null()) m.setValue(k, &member.value());
    }
    CompletionEvent e;
    fill(m, e);
    return e;
}

// The parser's events turned into records. Members the record reads are taken as they arrive:
// a scalar at once (a text member straight into its text form), an object or array built as a
// value; every other member is passed over without being built.
struct CompletionEventReader::Parser {
    struct Handler {
        static constexpr std::size_t max_object_size = boost::json::object::max_size();
        static constexpr std::size_t max_array_size = boost::json::array::max_size();
        static constexpr std::size_t max_key_size = boost::json::string::max_size();
        static constexpr std::size_t max_string_size = boost::json::string::max_size();
        using string_view = boost::json::string_view;
        using error_code = boost::json::error_code;

        std::vector<Outcome> outcomes;
        Members members;
        // A fixed array, so its slots don't move and pointers into them stay valid until the slot
        // is assigned again. Old values may linger here; members decides what counts.
        std::array<boost::json::value, kKeyCount> held;  // the values `members` points at
        boost::json::value_stack stack;
        std::string key;    // a key that arrives in parts
        std::string chars;  // a string that arrives in parts
        std::size_t depth = 0;
        std::size_t eventDepth = 0;  // the depth of the open event's members, 0 when none
        // 0 can mean none for both marks because a member value or an array element opens at depth
        // 1 or deeper.
        std::size_t captureAt = 0;   // a member value being built ends back at this depth
        std::size_t skipAt = 0;      // a value passed over ends back at this depth
        bool topArray = false;
        int member = kOther;  // the key of the member whose value comes next

        // The handler is reused, and a text that failed halfway leaves depths, marks and partial
        // strings behind; without this they would leak into the next text. members is not reset
        // here but when an event opens.
        void start() {
            outcomes.clear();
            key.clear();
            chars.clear();
            depth = eventDepth = captureAt = skipAt = 0;
            topArray = false;
            member = kOther;
        }
        bool atMember() const { return eventDepth != 0 && depth == eventDepth; }
        bool passive() const { return captureAt != 0 || skipAt != 0; }

        void setValue(boost::json::value v) {
            if (v.is_null()) {
                // With duplicate keys the last one wins as in a built object, so a later null
                // removes an earlier value.
                members.unset(member);
            } else if (isTextKey(member)) {
                // Numbers, booleans and containers of a text member take the same text form that
                // fromJson would give them.
                members.setText(member, json::text(v));
            } else if (v.is_bool() && (member == kFinish || member == kReplaceAll)) {
                members.setValue(member, v.get_bool() ? &kTrueValue : &kFalseValue);
            } else {
                held[std::size_t(member)] = std::move(v);
                members.setValue(member, &held[std::size_t(member)]);
            }
        }
        void setString(std::string_view s) {
            if (member == kOther) return;
            if (isTextKey(member)) {
                members.setText(member, QString::fromUtf8(s.data(), qsizetype(s.size())));
            } else {
                setValue(boost::json::string(s));
            }
        }
        void setScalar(boost::json::value v) {
            if (member != kOther) setValue(std::move(v));
        }
        // An object or array opens at the current depth.
        void openContainer() {
            if (atMember()) {
                if (member == kOther) {
                    // The mark is the depth before the opening; the matching end comes back to it.
                    skipAt = depth;
                } else {
                    // The stack must be reset before a new value is built, and release later
                    // expects exactly one finished value on it.
                    stack.reset();
                    captureAt = depth;
                }
            }
            ++depth;
        }
        void closeCaptured() {
            if (depth != captureAt) return;
            captureAt = 0;
            setValue(stack.release());
        }

        bool on_document_begin(error_code&) { return true; }
        bool on_document_end(error_code&) { return true; }
        bool on_object_begin(error_code&) {
            // An object opens an event at the top or as a direct element of a top array. In
            // [{"message":"a"}] the array makes depth 1 and the object sets both depth and
            // eventDepth to 2.
            if (!passive() && (depth == 0 || (depth == 1 && topArray))) {
                members.clear();
                member = kOther;
                eventDepth = ++depth;
                return true;
            }
            if (!passive()) {
                openContainer();
            } else {
                ++depth;
            }
            return true;
        }
        bool on_object_end(std::size_t n, error_code&) {
            // Lowered first, so the tests below compare with the depth at which the object opened.
            // For {"toolInfo":{"name":"x"}} the inner object sets captureAt to 1, raises depth to
            // 2 and is released when depth is 1 again.
            --depth;
            if (captureAt != 0) {
                stack.push_object(n);
                closeCaptured();
            } else if (skipAt != 0) {
                if (depth == skipAt) skipAt = 0;
            } else if (eventDepth != 0 && depth + 1 == eventDepth) {
                // Closed before fill, so later elements of a top array aren't taken for members of
                // this event.
                eventDepth = 0;
                Outcome& o = outcomes.emplace_back();
                try {
                    fill(members, o.event.emplace());
                } catch (const FormatException&) {
                    // The record may be partly filled, so it is dropped and the failure stored in
                    // its place; one bad element keeps its position and the rest of the array is
                    // still read.
                    o.event.reset();
                    o.failure = std::current_exception();
                }
            }
            return true;
        }
        bool on_array_begin(error_code&) {
            if (passive()) {
                ++depth;
            } else if (depth == 0) {
                topArray = true;
                ++depth;
            } else if (depth == 1 && topArray) {
                // An array directly inside the top array is passed over whole, so objects within
                // it are not events.
                skipAt = depth++;
            } else {
                openContainer();
            }
            return true;
        }
        bool on_array_end(std::size_t n, error_code&) {
            --depth;
            if (captureAt != 0) {
                stack.push_array(n);
                closeCaptured();
            } else if (skipAt != 0 && depth == skipAt) {
                skipAt = 0;
            }
            return true;
        }
        bool on_key_part(string_view s, std::size_t, error_code&) {
            if (captureAt != 0) {
                stack.push_chars(s);
            } else if (skipAt == 0 && atMember()) {
                key.append(s.data(), s.size());
            }
            return true;
        }
        bool on_key(string_view s, std::size_t, error_code&) {
            if (captureAt != 0) {
                stack.push_key(s);
            } else if (skipAt == 0 && atMember()) {
                if (key.empty()) {
                    member = keyOf(std::string_view(s.data(), s.size()));
                } else {
                    key.append(s.data(), s.size());
                    member = keyOf(key);
                    key.clear();
                }
            }
            return true;
        }
        bool on_string_part(string_view s, std::size_t, error_code&) {
            if (captureAt != 0) {
                stack.push_chars(s);
            } else if (skipAt == 0 && atMember() && member != kOther) {
                // Text of ignored members isn't gathered, so chars stays empty for them and
                // setString returns at once.
                chars.append(s.data(), s.size());
            }
            return true;
        }
        bool on_string(string_view s, std::size_t, error_code&) {
            if (captureAt != 0) {
                stack.push_string(s);
            } else if (skipAt == 0 && atMember()) {
                if (chars.empty()) {
                    setString(std::string_view(s.data(), s.size()));
                } else {
                    chars.append(s.data(), s.size());
                    setString(chars);
                    // Emptied at once, since a non-empty chars marks the next string as one begun
                    // in parts.
                    chars.clear();
                }
            }
            return true;
        }
        // Ignored because the finished number arrives whole in on_int64, on_uint64 or on_double.
        bool on_number_part(string_view, error_code&) { return true; }
        bool on_int64(std::int64_t i, string_view, error_code&) {
            if (captureAt != 0) {
                stack.push_int64(i);
            } else if (skipAt == 0 && atMember()) {
                setScalar(i);
            }
            return true;
        }
        bool on_uint64(std::uint64_t u, string_view, error_code&) {
            if (captureAt != 0) {
                stack.push_uint64(u);
            } else if (skipAt == 0 && atMember()) {
                setScalar(u);
            }
            return true;
        }
        bool on_double(double d, string_view, error_code&) {
            if (captureAt != 0) {
                stack.push_double(d);
            } else if (skipAt == 0 && atMember()) {
                setScalar(d);
            }
            return true;
        }
        bool on_bool(bool b, error_code&) {
            if (captureAt != 0) {
                stack.push_bool(b);
            } else if (skipAt == 0 && atMember()) {
                setScalar(b);
            }
            return true;
        }
        bool on_null(error_code&) {
            if (captureAt != 0) {
                stack.push_null();
            } else if (skipAt == 0 && atMember()) {
                setScalar(nullptr);
            }
            return true;
        }
        bool on_comment_part(string_view, error_code&) { return true; }
        bool on_comment(string_view, error_code&) { return true; }
    };

    boost::json::basic_parser<Handler> parser{json::parseOptions()};
};

// Defined here, like the destructor, because unique_ptr needs the complete Parser to destroy it
// and the header only declares it.
CompletionEventReader::CompletionEventReader() : m_parser(std::make_unique<Parser>()) {}

CompletionEventReader::~CompletionEventReader() = default;

bool CompletionEventReader::read(std::string_view text) {
    auto& p = m_parser->parser;
    // Parser and handler keep separate state, so both are restarted; reset alone would leave the
    // handler's depths and outcomes.
    p.reset();
    p.handler().start();
    boost::json::error_code ec;
    // false says no more input follows, so an unfinished value is an error. Parsing stops after
    // one value: {}x consumes 2 of 3 characters and fails the length test.
    const std::size_t n = p.write_some(false, text.data(), text.size(), ec);
    if (!ec && n == text.size()) return true;
    // Events completed before the error are dropped too, so a text counts either whole or not at
    // all.
    p.handler().outcomes.clear();
    return false;
}

std::vector<CompletionEventReader::Outcome>& CompletionEventReader::outcomes() {
    // A reference into the handler: the next read clears it, and callers may move records out
    // until then.
    return m_parser->parser.handler().outcomes;
}
}  // namespace vorlane
