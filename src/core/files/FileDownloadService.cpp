/*
 * Saves remote files and in-memory bytes to disk and opens them on request. A download prepares
 * the folder, opens the response, derives a clean name, picks a target and then either reuses a
 * file of equal length or streams the body. Saving to a chosen place asks for the location before
 * it opens the response. The coroutines share one context by shared_ptr, so it outlives the
 * service while they run. Remote operations carry a ticket taken at their start and check it after
 * waits, which is how a cancel reaches them.
 */
#include "core/files/FileDownloadService.h"

#include "core/errors/VorlaneError.h"
#include "core/files/FileSystemException.h"
#include "core/files/FileTransfer.h"
#include "core/files/LocalFiles.h"
#include "core/network/ApiClient.h"
#include "core/text/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <QUrl>

#include <array>
#include <utility>

namespace vorlane {

using namespace files;
using Context = FileDownloadService::Context;

namespace {

const QString kNoDownloadsFolder = QStringLiteral("无法定位系统下载目录");
const QString kDownloadNeedsBackend = QStringLiteral("远程文件下载需要先配置后端");
const QString kSaveAsNeedsBackend = QStringLiteral("远程文件另存为需要先配置后端");
const QString kDownloadedNotOpened = QStringLiteral("文件已下载，但无法打开");
const QString kSavedNotOpened = QStringLiteral("文件已保存，但无法打开");

// Counted in UTF-16 units, as QString::size() does, so a character outside the basic plane counts
// as two.
constexpr qsizetype kMaxNameChars = 180;
// Room kept in a name's bytes for " (9999)" and ".part-" + the microseconds of a 64-bit time.
constexpr qsizetype kNumberBytes = 7;
constexpr qsizetype kPartialSuffixBytes = 6 + 19;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoding of a name as UTF-8; none when an escape is broken or the bytes are no UTF-8.
std::optional<QString> percentDecode(const QString& s) {
    if (!s.contains(u'%')) return s;
    const QByteArray utf8 = s.toUtf8();
    QByteArray bytes;
    bytes.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '%') {
            bytes.append(utf8[i]);
            continue;
        }
        // Both digits must be there: in "a%4" the "%" is at index 1 of 3, so decoding fails
        // instead of reading past the end.
        if (i + 2 >= utf8.size()) return std::nullopt;
        const int hi = hexValue(utf8[i + 1]);
        const int lo = hexValue(utf8[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // Bytes are collected first and decoded together, because one character may span several
        // escapes: "%E4%BD%A0" is three bytes but a single character.
        bytes.append(char(hi * 16 + lo));
        i += 2;
    }
    // Stateless, so a sequence cut off at the end counts as an error instead of being held back
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString out = decoder(bytes);
    if (decoder.hasError()) return std::nullopt;
    return out;
}

// Windows reserves these names whatever extension follows, so only the part before the first dot
// counts: "nul.tar.gz" is tested as "NUL". The comparison ignores case.
bool isReservedDeviceName(const QString& name) {
    const QString stem = name.section(u'.', 0, 0).toUpper();
    static const QSet<QString> kReserved = [] {
        QSet<QString> names{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                            QStringLiteral("NUL")};
        for (int i = 1; i <= 9; ++i) {
            names.insert(QStringLiteral("COM%1").arg(i));
            names.insert(QStringLiteral("LPT%1").arg(i));
        }
        return names;
    }();
    return kReserved.contains(stem);
}

// The extension of a name: from its last "." when that dot is at index 1 or later.
QString extensionOf(const QString& name) {
    // "a.tar.gz" gives ".gz", while ".profile" has its dot at index 0 and gives nothing, so the
    // whole of it counts as stem.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 1 ? name.mid(dot) : QString();
}

QString extensionForMimeType(const QString& contentType) {
    // Parameters and case don't matter: "Text/CSV; charset=utf-8" is looked up as "text/csv". An
    // unlisted type gives an empty extension and leaves the name as it was.
    const QString type = text::trim(contentType.section(u';', 0, 0)).toLower();
    static const std::array<std::pair<const char*, const char*>, 13> kTypes{{
        {"application/pdf", ".pdf"},
        {"application/msword", ".doc"},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", ".docx"},
        {"application/vnd.ms-powerpoint", ".ppt"},
        {"application/vnd.openxmlformats-officedocument.presentationml.presentation", ".pptx"},
        {"application/vnd.ms-excel", ".xls"},
        {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", ".xlsx"},
        {"text/csv", ".csv"},
        {"text/plain", ".txt"},
        {"audio/mpeg", ".mp3"},
        {"video/mp4", ".mp4"},
        {"image/png", ".png"},
        {"image/jpeg", ".jpg"},
    }};
    for (const auto& [mime, extension] : kTypes) {
        if (type == QLatin1String(mime)) return QString::fromLatin1(extension);
    }
    return QString();
}

// The name of a download: the caller's, the announced one or the address's last segment (the
// first that is not blank, else "download"), with the extension of its type when it has none.
QString nameFromResponse(const ApiBinaryResponse& response, const QString& preferredFileName) {
    QString name = QStringLiteral("download");
    const std::array<std::optional<QString>, 3> candidates{preferredFileName, response.fileName,
                                                           lastPathSegment(response.uri)};
    for (const auto& candidate : candidates) {
        if (!candidate) continue;
        const QString trimmed = text::trim(*candidate);
        if (!trimmed.isEmpty()) {
            name = trimmed;
            break;
        }
    }
    // Any dot in the last segment counts as an extension. "report" sent as application/pdf becomes
    // "report.pdf", but "v1.2" stays as it is.
    if (!name.section(u'/', -1).contains(u'.')) {
        name +=
            extensionForMimeType(QString::fromLatin1(response.response->rawHeader("content-type")));
    }
    // Cleaned last, so the rules and length limits cover the added extension as well, whichever
    // candidate supplied the name.
    return FileDownloadService::sanitizeFileName(name);
}

// The Downloads folder, created when missing.
QString prepareDownloadsFolder(const Context& context) {
    const auto folder = context.platform->downloadsDirectory();
    if (!folder || folder->isEmpty()) throw FileSystemException(kNoDownloadsFolder, QString());
    makeDirectories(*folder);
    return *folder;
}

// Where a file goes. With `reuse` set, `file` already exists and nothing is written to it.
struct DownloadTarget {
    QString file;
    bool reuse = false;
};

// The name itself when free, the existing file when it has the expected length, else the first
// free numbered name.
DownloadTarget chooseTarget(const QString& folder, const QString& name,
                            std::optional<qint64> expectedLength) {
    const QString path = QDir(folder).filePath(name);
    if (!pathExists(path)) return {path, false};
    // Length is the only test; contents are not compared. With a 500-byte "a.pdf" in the folder,
    // an expected length of 500 reuses it, while 501 or an unknown length leads to a numbered
    // name.
    if (expectedLength) {
        const QFileInfo existing(path);
        if (existing.isFile() && existing.size() == *expectedLength) return {path, true};
    }
    if (auto free = firstFreeNumbered(folder, name)) return {*free, false};
    // Has to throw: there is no target left to return at this point.
    throwNoUniqueName(folder, name);
}

// Takes its arguments by value, because the coroutine's frame must own them across suspensions.
// The ticket comes from the caller, so that downloadAndOpenImpl can go on checking the same one
// after the download.
QCoro::Task<DownloadedFile> downloadInto(std::shared_ptr<const Context> context, QString url,
                                         QString preferredFileName, DownloadProgress onProgress,
                                         TransferSession::Ticket ticket) {
    // Done before the request, so a missing Downloads folder fails without any network traffic.
    const QString folder = prepareDownloadsFolder(*context);
    ApiBinaryResponse response =
        co_await context->requireClient(kDownloadNeedsBackend).openBinary(url);
    // Cancelled while the head was on its way: the answer is dropped unread.
    ticket.check();
    const auto total = announcedLength(response.response.get());
    const QString name = nameFromResponse(response, preferredFileName);
    const DownloadTarget target = chooseTarget(folder, name, total);
    if (target.reuse) {
        // The response is already open, so its body is disposed of rather than saved. Progress
        // then gets a single report with the full length, so a listener still sees the download
        // complete.
        co_await discardBody(context, response.response.get(), ticket);
        const qint64 length = QFileInfo(target.file).size();
        if (onProgress) onProgress(length, total ? *total : length);
        co_return DownloadedFile{target.file, true};
    }
    // `onProgress` is passed by address; it lives in this coroutine's frame, which stays alive
    // while the streaming is awaited. The result carries the path that comes back from the
    // streaming, not target.file.
    const QString file = co_await streamToFile(context, response.response.get(),
                                               TransferTarget::inFolder(target.file, folder, name),
                                               total, &onProgress, ticket);
    co_return DownloadedFile{file, false};
}

QCoro::Task<DownloadedFile> downloadAndOpenImpl(std::shared_ptr<const Context> context, QString url,
                                                QString preferredFileName,
                                                DownloadProgress onProgress) {
    // Taken before the first wait, so one ticket covers both the download and the opening.
    const TransferSession::Ticket ticket = context->transfers->ticket();
    DownloadedFile result = co_await downloadInto(
        context, std::move(url), std::move(preferredFileName), std::move(onProgress), ticket);
    // Nothing opens for a session that has ended meanwhile.
    ticket.check();
    // The file is in its final place by now, so a failure to open it doesn't undo the download;
    // the message says as much.
    openOrFail(*context, result.file, kDownloadedNotOpened);
    co_return result;
}

QCoro::Task<std::optional<DownloadedFile>> saveAsImpl(std::shared_ptr<const Context> context,
                                                      QString url, QString suggestedName,
                                                      DownloadProgress onProgress) {
    const TransferSession::Ticket ticket = context->transfers->ticket();
    // The result is not used here. The call comes first so that a missing backend is reported
    // before the user is asked for a location.
    context->requireClient(kSaveAsNeedsBackend);
    const QString address = context->resolveUrl(url);
    QString name = suggestedName;
    if (text::isBlank(name)) {
        name =
            lastPathSegment(QUrl(address, QUrl::TolerantMode)).value_or(QStringLiteral("download"));
    }
    const std::optional<QString> chosen =
        co_await context->platform->pickSaveLocation(FileDownloadService::sanitizeFileName(name));
    // Dismissing the dialog is no error and gives an empty result. This comes before the ticket
    // check, so a dismissed dialog ends quietly even if the transfers were cancelled while it was
    // open.
    if (!chosen || text::isBlank(*chosen)) co_return std::nullopt;
    ticket.check();
    makeDirectories(QFileInfo(*chosen).absolutePath());
    ApiBinaryResponse response =
        co_await context->requireClient(kSaveAsNeedsBackend).openBinary(address);
    ticket.check();
    const auto total = announcedLength(response.response.get());
    // A file being replaced keeps its permissions; a new one gets the download default.
    const QFileInfo existing(*chosen);
    // Links are left out because QFileInfo reports the permissions of the file they point to, not
    // of the entry being replaced.
    const QFileDevice::Permissions permissions =
        existing.isFile() && !existing.isSymLink() ? existing.permissions() : kDownloadPermissions;
    // The chosen path is written even when a file of equal length is already there, so this
    // operation never reports a reuse.
    const QString file = co_await streamToFile(context, response.response.get(),
                                               TransferTarget::replacing(*chosen, permissions),
                                               total, &onProgress, ticket);
    co_return DownloadedFile{file, false};
}

// Needs neither client nor ticket, so it works without a backend and cancelTransfers() doesn't
// affect it. It contains no co_await: the whole write happens in one run on the calling thread.
QCoro::Task<DownloadedFile> saveBytesImpl(std::shared_ptr<const Context> context, QByteArray bytes,
                                          QString fileName, bool open) {
    const QString folder = prepareDownloadsFolder(*context);
    const QString name = FileDownloadService::sanitizeFileName(fileName);
    const DownloadTarget target = chooseTarget(folder, name, bytes.size());
    // Starts out as the answer for a reused file and is replaced below once something has been
    // written.
    DownloadedFile result{target.file, true};
    if (!target.reuse) {
        // The bytes go to a partial file first and reach their final name only through place(),
        // whose returned path goes into the result.
        PartialFile partial(target.file, context->nowMicros(), kDownloadPermissions);
        partial.write(bytes.constData(), bytes.size());
        result = {partial.place(TransferTarget::inFolder(target.file, folder, name), true), false};
    }
    if (open) openOrFail(*context, result.file, kSavedNotOpened);
    co_return result;
}

}  // namespace

FileDownloadService::FileDownloadService(ApiClient* client, std::shared_ptr<FilePlatform> platform,
                                         Clock clock) {
    auto context = std::make_shared<Context>();
    context->client = client;
    // Without a client the configuration keeps its defaults. Saving bytes still works then, as it
    // asks for no client.
    if (client) context->config = client->config();
    context->platform = std::move(platform);
    context->clock =
        clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); });
    m_context = std::move(context);
}

FileDownloadService::~FileDownloadService() = default;

// The public operations are plain functions that hand their arguments to coroutines: GCC 12
// destroys a lambda converted to a std::function in a coroutine call's arguments twice.
QCoro::Task<DownloadedFile> FileDownloadService::download(QString url, QString preferredFileName,
                                                          DownloadProgress onProgress) const {
    // The ticket is taken during the call itself, so a cancel that follows immediately already
    // applies to this download.
    return downloadInto(m_context, std::move(url), std::move(preferredFileName),
                        std::move(onProgress), m_context->transfers->ticket());
}

QCoro::Task<DownloadedFile> FileDownloadService::downloadAndOpen(
    QString url, QString preferredFileName, DownloadProgress onProgress) const {
    return downloadAndOpenImpl(m_context, std::move(url), std::move(preferredFileName),
                               std::move(onProgress));
}

QCoro::Task<std::optional<DownloadedFile>> FileDownloadService::saveAs(
    QString url, QString suggestedName, DownloadProgress onProgress) const {
    return saveAsImpl(m_context, std::move(url), std::move(suggestedName), std::move(onProgress));
}

QCoro::Task<DownloadedFile> FileDownloadService::saveBytes(QByteArray bytes,
                                                           QString fileName) const {
    return saveBytesImpl(m_context, std::move(bytes), std::move(fileName), false);
}

QCoro::Task<DownloadedFile> FileDownloadService::saveBytesAndOpen(QByteArray bytes,
                                                                  QString fileName) const {
    return saveBytesImpl(m_context, std::move(bytes), std::move(fileName), true);
}

// Nothing is interrupted at this point: the coroutines here notice the cancel at their next
// ticket.check().
void FileDownloadService::cancelTransfers() { m_context->transfers->cancel(); }

QString FileDownloadService::resolveUrl(const QString& url) const {
    return m_context->resolveUrl(url);
}

// The order of steps matters. The last segment is cut out before decoding, so an encoded slash
// can't split the name and is replaced later instead: "docs\a%2Fb?.pdf." becomes "a%2Fb?.pdf.",
// then "a/b?.pdf.", then "a_b_.pdf." and finally "a_b_.pdf".
QString FileDownloadService::sanitizeFileName(const QString& raw) {
    QString name = text::trim(raw);
    name.replace(u'\\', u'/');
    name = name.mid(name.lastIndexOf(u'/') + 1);
    // A name with a broken escape is kept literally, so "100%.txt" stays "100%.txt".
    name = percentDecode(name).value_or(name);
    for (QChar& c : name) {
        const char16_t u = c.unicode();
        // Control characters and those that Windows forbids in file names, replaced on every
        // platform. The slash is listed because decoding may have brought one back.
        if (u < 0x20 || u == u'<' || u == u'>' || u == u':' || u == u'"' || u == u'/' ||
            u == u'\\' || u == u'|' || u == u'?' || u == u'*') {
            c = u'_';
        }
    }
    // Windows drops trailing dots and spaces, which would make the stored name differ from this
    // one. A name of dots alone ends up empty here and becomes "download" below.
    qsizetype end = name.size();
    while (end > 0 && (name[end - 1] == u' ' || name[end - 1] == u'.')) --end;
    name = text::trim(name.left(end));
    if (name.isEmpty() || name == u"." || name == u"..") name = QStringLiteral("download");
    // Tested after the trimming, which can expose such a name: "con." is reduced to "con" first
    // and then becomes "_con".
    if (isReservedDeviceName(name)) name.prepend(u'_');

    QString extension = extensionOf(name);
    // The stem gives way and the extension stays: 200 units ending in ".pdf" keep at most 176 of
    // the stem, 180 in total. An extension that fills the limit by itself is cut along with the
    // rest.
    if (name.size() > kMaxNameChars) {
        name = extension.size() < kMaxNameChars
                   ? text::cutUtf16(name.left(name.size() - extension.size()),
                                    kMaxNameChars - extension.size()) +
                         extension
                   : text::cutUtf16(name, kMaxNameChars);
        // Read again because cutting the whole name may have shortened the extension or removed
        // it, and the byte limit below relies on its length.
        extension = extensionOf(name);
    }
    if (kMaxNameBytes > 0) {
        // A name of wide characters: cut its stem so that the name, a number in brackets and
        // the partial suffix fit into one directory entry.
        const qsizetype budget = kMaxNameBytes - kNumberBytes - kPartialSuffixBytes;
        // With a limit of 255 bytes, for example, the budget is 255 - 7 - 25 = 223. A ".pdf" name
        // then keeps 219 bytes of stem, enough for 73 characters of three bytes each, although it
        // may be far below 180 units.
        if (utf8Length(name) > budget) {
            const qsizetype extensionBytes = utf8Length(extension);
            name = extensionBytes < budget ? cutUtf8(name.left(name.size() - extension.size()),
                                                     budget - extensionBytes) +
                                                 extension
                                           : cutUtf8(name, budget);
        }
    }
    return name;
}

// Gives the extension in lower case without its dot, empty when there is none: "/a/Report.PDF?x=1"
// gives "pdf", since the query is not part of the parsed path. Unlike extensionOf, a dot at the
// start of the segment counts too. Text that doesn't parse as an address is searched as it stands.
QString FileDownloadService::addressExtension(const QString& url) {
    const QString trimmed = text::trim(url);
    const QUrl parsed(trimmed, QUrl::TolerantMode);
    QString path = parsed.isValid() ? parsed.path() : trimmed;
    path.replace(u'\\', u'/');
    const QString segment = path.section(u'/', -1);
    const qsizetype dot = segment.lastIndexOf(u'.');
    return dot < 0 ? QString() : segment.mid(dot + 1).toLower();
}

bool FileDownloadService::isDownloadableLink(const QString& url, const QString& linkText) {
    QString ext = addressExtension(url);
    // The link text is a fallback only. "/files/17" with the text "plan.docx" counts as
    // downloadable, but an address ending in ".php" does not, whatever its text says.
    if (ext.isEmpty()) ext = addressExtension(linkText);
    static const QSet<QString> kDownloadable{
        QStringLiteral("doc"),  QStringLiteral("docx"), QStringLiteral("ppt"),
        QStringLiteral("pptx"), QStringLiteral("pdf"),  QStringLiteral("xls"),
        QStringLiteral("xlsx"), QStringLiteral("csv"),  QStringLiteral("txt"),
        QStringLiteral("zip"),  QStringLiteral("rar"),  QStringLiteral("mp3"),
        QStringLiteral("wav"),  QStringLiteral("mp4"),  QStringLiteral("mov"),
        QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"),
        QStringLiteral("webp")};
    return kDownloadable.contains(ext);
}

bool FileDownloadService::isExecutableKind(const QString& path) {
    // Entries must be lower case and without a dot, because the lookup below compares them with a
    // lowered suffix.
    static const QSet<QString> kExecutable = [] {
        QSet<QString> set;
        for (const char* e :
             {// programs and libraries
              "exe", "com", "scr", "pif", "cpl", "dll", "sys", "drv", "ocx", "msc", "bin", "elf",
              "out", "run", "appimage", "app", "so", "dylib", "jar", "jnlp", "class",
              // installers and packages
              "msi", "msp", "mst", "msix", "msixbundle", "appx", "appxbundle", "appinstaller",
              "deb", "rpm", "snap", "flatpak", "flatpakref", "flatpakrepo", "pkg", "mpkg", "dmg",
              "apk", "xpi", "crx", "vsix",
              // scripts
              "bat", "cmd", "sh", "bash", "zsh", "ksh", "csh", "tcsh", "fish", "command", "ps1",
              "psm1", "psd1", "ps1xml", "psc1", "vbs", "vbe", "js", "jse", "mjs", "wsf", "wsh",
              "ws", "hta", "py", "pyc", "pyo", "pyw", "pyz", "pl", "pm", "rb", "php", "lua", "tcl",
              "applescript", "scpt", "workflow", "action", "reg", "inf", "chm", "gadget",
              "application", "settingcontent-ms",
              // desktop entries and shortcuts
              "desktop", "lnk", "url", "website", "webloc", "scf", "library-ms",
              "searchconnector-ms", "theme", "xbap"}) {
            set.insert(QString::fromLatin1(e));
        }
        return set;
    }();
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // The name decides first, so a listed extension needs no file access and the file need not
    // exist. "setup.EXE" matches here; "run.sh.txt" doesn't and goes on to the content check.
    if (dot >= 0 && kExecutable.contains(name.mid(dot + 1).toLower())) return true;

    // What its first bytes say: ELF, PE ("MZ"), Mach-O, a script's "#!" or a desktop entry.
    QFile file(path);
    // A file that can't be opened is judged by its name alone.
    if (!file.open(QIODevice::ReadOnly)) return false;
    // Enough for the longest marker below, "[Desktop Entry]" with 15 bytes. A shorter file just
    // yields fewer bytes and can still match a short marker.
    const QByteArray head = file.read(16);
    // The first literal is split because "E" is a hex digit and would otherwise be read as part of
    // the "\x7f" escape. The Mach-O markers cover 32 and 64 bits in both byte orders.
    static const std::array<QByteArray, 8> kMagic{QByteArray("\x7f"
                                                             "ELF"),
                                                  QByteArray("MZ"),
                                                  QByteArray("#!"),
                                                  QByteArray("\xfe\xed\xfa\xce"),
                                                  QByteArray("\xfe\xed\xfa\xcf"),
                                                  QByteArray("\xce\xfa\xed\xfe"),
                                                  QByteArray("\xcf\xfa\xed\xfe"),
                                                  QByteArray("[Desktop Entry]")};
    for (const QByteArray& magic : kMagic) {
        if (head.startsWith(magic)) return true;
    }
    return false;
}

}  // namespace vorlane
