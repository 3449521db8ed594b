// Feeds arbitrary JSON through every record's fromJson, and every text in it through the file-name
// and address helpers. Only the failures the functions document may be thrown; a broken promise
// of a helper's result aborts.
#include "core/config/BackendConfig.h"
#include "core/errors/VorlaneError.h"
#include "core/files/FileDownloadService.h"
#include "core/files/FileTransfer.h"
#include "core/json/Json.h"
#include "core/network/ApiClient.h"
#include "core/network/dto/AccountProfileDto.h"
#include "core/network/dto/AgentDto.h"
#include "core/network/dto/AiFunctionResultDto.h"
#include "core/network/dto/AppVersionDto.h"
#include "core/network/dto/ChatAttachmentDto.h"
#include "core/network/dto/ChatExportCreateDto.h"
#include "core/network/dto/ChatExportRecordDto.h"
#include "core/network/dto/CompletionEvent.h"
#include "core/network/dto/ConversationFolderDto.h"
#include "core/network/dto/DtoFields.h"
#include "core/network/dto/MemoryEntryDto.h"
#include "core/network/dto/MemorySettingsDto.h"
#include "core/network/dto/MusicHistoryDto.h"
#include "core/network/dto/MusicTrackDto.h"
#include "core/network/dto/PptGenerationDto.h"
#include "core/network/dto/PptOutlineDto.h"
#include "core/network/dto/PptTemplateUploadStatusDto.h"
#include "core/network/dto/SessionRecordDto.h"
#include "core/network/dto/SessionSummaryDto.h"
#include "core/network/dto/StorageFileDto.h"
#include "features/ppt/domain/PptTemplateItem.h"
#include "features/projects/domain/ProjectSessionItem.h"

#include <QString>
#include <QUrl>

#include <boost/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

using namespace vorlane;

// At most this many objects and texts of one input are tried, so that a large input stays quick.
constexpr int kMaxVisits = 256;

// Unlike assert, this check stays in builds that define NDEBUG, and the abort stops the process on
// the very input that broke the promise.
void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

// FormatException is the documented failure of the marked calls; anything else escapes and
// ends the run.
template <class F>
void formatMayFail(F&& f) {
    try {
        f();
    } catch (const FormatException&) {
    }
}

// Built at the first call and then shared by every later input, so results depend on the input
// alone and not on a base address that changed between runs.
const BackendConfig& config() {
    static const BackendConfig c = [] {
        BackendConfig b;
        b.apiBaseUrl = QStringLiteral("http://127.0.0.1:8080/api/admin");
        return b;
    }();
    return c;
}

// Hands one object to each parser whatever its shape, so they meet missing fields and wrong types.
// The results are dropped: what counts is that the call returns. An exception from an unwrapped
// call leaves the fuzz target and ends the run.
void records(const boost::json::object& o) {
    const dto::MediaResolver resolve = dto::mediaResolver(config());
    (void)AccountProfileDto::fromJson(o);
    (void)AgentDto::fromJson(o, resolve);
    (void)AiFunctionResultDto::fromJson(o);
    (void)AppVersionDto::fromJson(o);
    (void)ChatAttachmentDto::fromJson(o, resolve);
    (void)ChatExportCreateDto::fromJson(o);
    (void)ChatExportRecordDto::fromJson(o);
    (void)CompletionExportTask::fromJson(o);
    (void)CompletionLink::fromJson(o);
    // Wrapped on its own, so a refusal here skips this one call and the parsers below still get
    // the object.
    formatMayFail([&] { (void)CompletionEvent::fromJson(o); });
    (void)ConversationFolderDto::fromJson(o);
    (void)MemoryEntryDto::fromJson(o);
    (void)MemorySettingsDto::fromJson(o);
    formatMayFail([&] { (void)MusicHistoryDto::fromJson(o, resolve); });
    (void)MusicTrackDto::fromResourceJson(o, resolve, QStringLiteral("SUCCESS"), QString());
    (void)MusicTrackDto::fromTaskJson(o, resolve);
    (void)PptGenerationDto::fromJson(o, resolve);
    (void)PptOutlineDto::fromJson(o);
    (void)PptTemplateUploadStatusDto::fromJson(o);
    (void)SessionRecordDto::fromJson(o);
    (void)SessionSummaryDto::fromJson(o);
    (void)StorageFileDto::fromJson(o, resolve);
    (void)PptTemplateItem::fromJson(o, resolve);
    (void)PptTemplateItem::fromJson(o, {});
    (void)ProjectSessionItem::fromJson(o);
}

// Upper-case digits are refused on purpose: 'a' passes and 'A' does not.
bool isLowerHex(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); }

// Tests the sanitised name against its promises first, then passes it on as the tail of a path and
// as the name beside a link. The cache key and the header parsing start again from the raw text.
void names(const QString& s) {
    const QString name = FileDownloadService::sanitizeFileName(s);
    require(!name.isEmpty(), "a file name is never empty");
    require(name.size() <= 180, "a file name has at most 180 characters");
    // The limit of 180 does not imply this one: 180 Chinese characters take 3 bytes each in UTF-8,
    // 540 in all, so the byte length needs its own check.
    require(name.toUtf8().size() <= 255, "a file name fits a directory entry");
    // A cut through a surrogate pair leaves half a character, which toUtf8 replaces, so the round
    // trip would return a different string.
    require(QString::fromUtf8(name.toUtf8()) == name, "a file name is cut between characters");
    for (QChar c : name) {
        require(c.unicode() >= 0x20 && !QStringView(u"<>:\"/\\|?*").contains(c),
                "a file name has no character Windows refuses");
    }
    // Both names pass every check above, since a dot is not among the refused characters, so they
    // are compared whole.
    require(name != u"." && name != u"..", "a file name names no folder");
    // A path in a folder that does not exist: only the extension is looked at.
    (void)FileDownloadService::isExecutableKind(QStringLiteral("/nonexistent-vorlane-fuzz/") +
                                                name);
    (void)FileDownloadService::isDownloadableLink(s, name);

    const QString key = FileDownloadService::stableCacheKey(s);
    require(key.size() == 16, "a cache key has 16 digits");
    for (QChar c : key) require(isLowerHex(c), "a cache key is lower-case hexadecimal");
    // With the top bit clear the largest key is 7fffffffffffffff, which still fits a signed 64-bit
    // integer. The length check has to come first, because at(0) needs a non-empty string.
    require(key.at(0) <= u'7', "a cache key has its top bit cleared");

    (void)ApiClient::safeFileName(s);
    // No name at all is a valid answer; when there is one, reading its size touches the returned
    // string.
    if (const auto header = ApiClient::contentDispositionFileName(s)) (void)header->size();
    (void)ApiClient::decodeBody(s);
}

void addresses(const QString& s) {
    const dto::MediaResolver resolve = dto::mediaResolver(config());
    // The record rule never fails: an address that does not convert is absent.
    (void)dto::resolveMedia(s, resolve);
    formatMayFail([&] { (void)config().resolveMediaUrl(s); });
    (void)config().resolve(s, {{s, boost::json::string(s.toStdString())}});
    (void)files::lastPathSegment(QUrl(s, QUrl::TolerantMode));
    // The text as the base address: a missing one is a StateException, a malformed one a
    // FormatException.
    BackendConfig other;
    // A fresh configuration for each text, because the shared one is const and has to keep its
    // good base address.
    other.apiBaseUrl = s;
    // Both calls share one try block, so a base that resolve refuses never reaches
    // resolveMediaUrl.
    try {
        (void)other.resolve(QStringLiteral("/x"));
        (void)other.resolveMediaUrl(QStringLiteral("/x"));
    } catch (const StateException&) {
    } catch (const FormatException&) {
    }
}

// Walks the value depth first and tries an object before its members. The budget is passed by
// reference, so siblings and nested values draw on the same counter; a value of any kind costs
// one, a member's key costs nothing.
void visit(const boost::json::value& v, int& budget) {
    // With a budget of 1 this value is still handled and leaves 0; the next call returns here. The
    // loops of the callers go on, but each further value ends at this line.
    if (budget-- <= 0) return;
    switch (v.kind()) {
        case boost::json::kind::object: {
            const auto& o = v.get_object();
            records(o);
            for (const auto& member : o) {
                // A key is arbitrary text too, and it is checked even when the budget no longer
                // admits its value.
                const QString key = json::toQString(member.key());
                names(key);
                visit(member.value(), budget);
            }
            break;
        }
        case boost::json::kind::array:
            for (const auto& e : v.get_array()) visit(e, budget);
            break;
        case boost::json::kind::string: {
            const QString s = json::toQString(v.get_string());
            names(s);
            addresses(s);
            break;
        }
        // Numbers, booleans and null hold no text for the helpers.
        default:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Runs on the raw bytes of every input, JSON or not, because decoding has to cope with
    // malformed UTF-8.
    formatMayFail(
        [&] { (void)ApiClient::decodeUtf8(QByteArray(bytes.data(), qsizetype(bytes.size()))); });
    if (auto parsed = json::tryParse(bytes)) {
        // Starts afresh for each input, so replaying a single input takes the same path as in the
        // full run.
        int budget = kMaxVisits;
        visit(*parsed, budget);
    } else if (size <= 4096) {
        // Not JSON: the bytes as one text.
        const QString s = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        // fromUtf8 turns malformed sequences into replacement characters, so the helpers get
        // well-formed text here.
        names(s);
        addresses(s);
    }
    // Zero lets libFuzzer keep the input in its corpus.
    return 0;
}
