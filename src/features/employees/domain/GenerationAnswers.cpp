/*
 * Finds media addresses, task ids and status words in JSON answers of varying layout, and packs
 * picture bytes into a data address. The searches go depth first and stop at the first hit. For
 * media, preferred keys go before the other members at each level; for ids, a whole pass over the
 * keys comes before a pass over bare texts. findStatus() lower-cases its answer, and the two
 * status tests rely on that because they compare case-sensitively.
 */
#include "features/employees/domain/GenerationAnswers.h"

#include "core/errors/VorlaneError.h"
#include "core/json/Json.h"
#include "core/text/Text.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <iterator>

namespace vorlane::generation {

namespace {

// The order is the preference: with both "localUrl" and "url" in one object, "localUrl" wins.
constexpr const char* kMediaKeys[] = {"localUrl", "url",         "videoUrl",
                                      "imageUrl", "originalUrl", "output"};
// "id" comes last, so {"id":"7","taskId":"t1"} gives "t1".
constexpr const char* kTaskKeys[] = {"taskId", "requestId", "id"};

bool looksLikeMediaUrl(const QString& text) {
    if (text.startsWith(u"http://") || text.startsWith(u"https://") || text.startsWith(u'/')) {
        return true;
    }
    static const QRegularExpression extension(
        QStringLiteral("\\.(png|jpe?g|webp|gif|mp4|mov|webm|m4v)$"));
    // The path leaves out a query, so "a.png?v=1" is tested as "a.png". Text that does not parse
    // strictly is tested whole.
    const QUrl url(text, QUrl::StrictMode);
    const QString path = url.isValid() ? url.path() : text;
    return extension.match(path.toLower()).hasMatch();
}

std::optional<QString> findMediaUrlAt(const boost::json::value* value, const MediaResolver& resolve,
                                      int depth) {
    // The outermost value has depth 0, so values at depth 8 are still read. Null is what
    // if_contains() gives for an absent key, which lets the loop below pass its result straight
    // in.
    if (depth > 8 || value == nullptr) return std::nullopt;
    if (const auto* s = value->if_string()) {
        const QString url = text::trim(json::toQString(*s));
        if (!looksLikeMediaUrl(url)) return std::nullopt;
        try {
            return resolve(url);
        } catch (const FormatException&) {
            return std::nullopt;  // not an address: the search goes on
        }
    }
    if (const auto* list = value->if_array()) {
        for (const auto& element : *list) {
            if (auto found = findMediaUrlAt(&element, resolve, depth + 1)) return found;
        }
        return std::nullopt;
    }
    if (const auto* object = value->if_object()) {
        for (const char* key : kMediaKeys) {
            // The value of a named key may be a container itself: {"output":{"url":"/a.png"}} is
            // found by the recursion.
            if (auto found = findMediaUrlAt(object->if_contains(key), resolve, depth + 1)) {
                return found;
            }
        }
        // The named keys were searched already; a second walk would find nothing new.
        for (const auto& entry : *object) {
            const bool named = std::any_of(std::begin(kMediaKeys), std::end(kMediaKeys),
                                           [&](const char* key) { return entry.key() == key; });
            if (named) continue;
            if (auto found = findMediaUrlAt(&entry.value(), resolve, depth + 1)) return found;
        }
    }
    return std::nullopt;
}

bool isAddress(boost::json::string_view text) {
    return text.starts_with("http://") || text.starts_with("https://");
}

// A "taskId", "requestId" or "id" anywhere, depth first in member order.
std::optional<QString> findKeyedTaskId(const boost::json::value& value) {
    if (const auto* object = value.if_object()) {
        for (const char* key : kTaskKeys) {
            // An empty text does not count, and the next key is tried. Members are entered only
            // when this object has none of the three.
            if (auto text = json::optText(*object, key); text && !text->isEmpty()) return text;
        }
        for (const auto& entry : *object) {
            if (auto found = findKeyedTaskId(entry.value())) return found;
        }
    } else if (const auto* list = value.if_array()) {
        for (const auto& element : *list) {
            if (auto found = findKeyedTaskId(element)) return found;
        }
    }
    return std::nullopt;
}

// The first text that is not an address, untrimmed.
std::optional<QString> findBareTaskId(const boost::json::value& value) {
    // Only texts qualify, so {"code":0,"data":"abc"} gives "abc": the number is passed over.
    if (const auto* s = value.if_string()) {
        if (s->empty() || isAddress(*s)) return std::nullopt;
        return json::toQString(*s);
    }
    if (const auto* object = value.if_object()) {
        for (const auto& entry : *object) {
            if (auto found = findBareTaskId(entry.value())) return found;
        }
    } else if (const auto* list = value.if_array()) {
        for (const auto& element : *list) {
            if (auto found = findBareTaskId(element)) return found;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> findMediaUrl(const boost::json::value* value, const MediaResolver& resolve) {
    return findMediaUrlAt(value, resolve, 0);
}

std::optional<QString> findTaskId(const boost::json::value& value) {
    // Covers the whole value before bare texts are considered, so a keyed id deep inside beats a
    // plain text that comes earlier.
    if (auto keyed = findKeyedTaskId(value)) return keyed;
    return findBareTaskId(value);
}

boost::json::string imageDataUrl(const QByteArray& bytes) {
    static constexpr char prefix[] = "data:image/png;base64,";
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // sizeof counts the closing zero, which must not get into the address.
    constexpr std::size_t prefixSize = sizeof(prefix) - 1;
    // Unsigned, because a signed byte of 0x80 or more would be extended with ones and spoil the
    // neighbouring bits in the shifts below.
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.constData());
    const std::size_t n = std::size_t(bytes.size());
    // Written in place: no Base64 copy besides the body's own text.
    boost::json::string out;
    // The exact final size, as the writes below go through a raw pointer: 5 bytes need (5 + 2) / 3
    // * 4 = 8 characters after the prefix.
    out.resize(prefixSize + (n + 2) / 3 * 4);
    char* o = out.data();
    std::copy_n(prefix, prefixSize, o);
    o += prefixSize;
    std::size_t i = 0;
    // Written as i + 3 <= n because n is unsigned: n - 3 would wrap round for fewer than 3 bytes.
    for (; i + 3 <= n; i += 3) {
        // Three bytes make 24 bits, read as four groups of 6: 77, 97, 110 become 19, 22, 5, 46,
        // that is "TWFu".
        const unsigned v = unsigned(in[i]) << 16 | unsigned(in[i + 1]) << 8 | in[i + 2];
        *o++ = alphabet[v >> 18 & 63];
        *o++ = alphabet[v >> 12 & 63];
        *o++ = alphabet[v >> 6 & 63];
        *o++ = alphabet[v & 63];
    }
    // The rest is filled up with zero bits and "=" to four characters: 77 alone gives "TQ==", and
    // 77, 97 give "TWE=". No bytes left over adds nothing.
    if (n - i == 1) {
        const unsigned v = unsigned(in[i]) << 16;
        *o++ = alphabet[v >> 18 & 63];
        *o++ = alphabet[v >> 12 & 63];
        *o++ = '=';
        *o++ = '=';
    } else if (n - i == 2) {
        const unsigned v = unsigned(in[i]) << 16 | unsigned(in[i + 1]) << 8;
        *o++ = alphabet[v >> 18 & 63];
        *o++ = alphabet[v >> 12 & 63];
        *o++ = alphabet[v >> 6 & 63];
        *o++ = '=';
    }
    return out;
}

QString findStatus(const boost::json::object& record) {
    for (const char* key : {"materialStatus", "status", "state", "taskStatus"}) {
        if (const auto value = json::optText(record, key)) return value->toLower();
    }
    return QString();
}

// Words may be part of a longer status, such as "completed", but the code "2" must be the whole
// text, so "12" does not match.
bool isDoneStatus(const QString& status) {
    return status.contains(u"success") || status.contains(u"complete") || status == u"2";
}

bool isFailedStatus(const QString& status) {
    return status.contains(u"fail") || status.contains(u"error") || status == u"3";
}

}  // namespace vorlane::generation
