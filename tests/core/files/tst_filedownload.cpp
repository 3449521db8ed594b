/*
 * Runs the download service against a local fake HTTP server and a fake platform, then compares
 * what is left on disk, the returned path and reuse flag, the progress calls and the errors. Most
 * slots build their own FileFixture, register a route on its server, run the service's coroutine
 * through awaitTask or failureOf, and inspect the folder afterwards. A route has to be registered
 * before the transfer starts; registering it again changes the answer to the next request. Slots
 * ending in _data fill the rows that the slot of the same name fetches. Name and link rules are
 * checked as static calls without a fixture, and the last slot uses the real SystemFilePlatform
 * under a redirected TMPDIR.
 */
#include "FileTestSupport.h"

#include "core/errors/VorlaneError.h"
#include "core/files/FileDownloadService.h"
#include "core/files/FileSystemException.h"
#include "support/RawHttpServer.h"
#include "ui/files/SystemFilePlatform.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace vorlane;
using namespace vorlane::test;
using namespace std::chrono_literals;

namespace {

using Progress = std::vector<std::pair<qint64, std::optional<qint64>>>;

// File name limits count bytes while QString::size() counts UTF-16 units: one Chinese character
// here is 1 unit but 3 bytes, an emoji 2 units and 4 bytes.
qsizetype utf8Bytes(const QString& s) { return s.toUtf8().size(); }

// Walks the UTF-16 units and reports a half pair, which is what a name cut in the middle of an
// emoji would leave behind.
bool hasLoneSurrogate(const QString& s) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate()) {
            // The bounds test comes first, so a high surrogate in the last position counts as lone
            // and s[i + 1] is not read past the end.
            if (i + 1 >= s.size() || !s[i + 1].isLowSurrogate()) return true;
            // Steps over the low half of a complete pair; otherwise the next turn would take it
            // for a lone one.
            ++i;
        } else if (s[i].isLowSurrogate()) {
            // The low half of a valid pair has been skipped above, so a low surrogate met here has
            // no high one before it.
            return true;
        }
    }
    return false;
}

// The encoded form is plain ASCII, so reading it as Latin-1 loses nothing.
QString percentEncoded(const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); }

// Runs two tasks at once and waits for both.
QCoro::Task<std::pair<DownloadedFile, DownloadedFile>> both(QCoro::Task<DownloadedFile> a,
                                                            QCoro::Task<DownloadedFile> b) {
    // QCoro tasks start running when they are created, so both transfers are already under way
    // here and awaiting them in turn only collects the results. If the first one throws, the
    // second result is never fetched.
    DownloadedFile first = co_await std::move(a);
    DownloadedFile second = co_await std::move(b);
    co_return std::pair{first, second};
}

}  // namespace

// Holds no members, so the slots share nothing through the object. A slot with a _data partner
// runs once per row, and a fixture built inside it is new for each row, which keeps files, routes
// and request counts of one row out of the next.
class TestFileDownload : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // ---- names -------------------------------------------------------------------------

    void sanitizeFileName_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // Both kinds of slash separate folders, whatever the system the test runs on, and only the
        // part after the last one is kept.
        QTest::newRow("folders, slash") << "a/b/report.pdf"
                                        << "report.pdf";
        QTest::newRow("folders, backslash") << "C:\\Users\\me\\report.pdf"
                                            << "report.pdf";
        // Nothing follows the last slash, so the fallback name is used instead of the folder's
        // name.
        QTest::newRow("trailing slash") << "reports/"
                                        << "download";
        QTest::newRow("blanks around")
            << QString::fromUtf16(u" \u3000 dir/ report.pdf  ") << "report.pdf";
        QTest::newRow("percent-encoded UTF-8")
            << "%E6%8A%A5%E5%91%8A.pdf" << QString::fromUtf16(u"报告.pdf");
        // An escape needs two hex digits. Here ".t" follows the percent sign, so the name is left
        // as it is rather than rejected.
        QTest::newRow("lone percent") << "100%.txt"
                                      << "100%.txt";
        QTest::newRow("broken escape") << "a%2.txt"
                                       << "a%2.txt";
        // The byte FF never occurs in UTF-8, so decoding would damage the name; the undecoded text
        // is kept.
        QTest::newRow("escape that is no UTF-8") << "a%FF.txt"
                                                 << "a%FF.txt";
        // Raw characters and escapes may be mixed: %20 becomes a blank while the characters that
        // were never escaped survive.
        QTest::newRow("raw non-ASCII with escapes")
            << QString::fromUtf16(u"报告%20v2.pdf") << QString::fromUtf16(u"报告 v2.pdf");
        // Folders are cut off before the escapes are decoded. In the other order the decoded slash
        // would act as a separator and the result would be "b.txt"; this way it is just a
        // forbidden character and turns into an underscore.
        QTest::newRow("escaped slash") << "a%2Fb.txt"
                                       << "a_b.txt";
        // A plus sign means a blank in form data but not in a path, so it is not translated.
        QTest::newRow("plus stays") << "a+b.txt"
                                    << "a+b.txt";
        // Each forbidden character is replaced by its own underscore; eight letters with seven
        // such characters between them give seven underscores.
        QTest::newRow("reserved characters") << "a<b>c:d\"e|f?g*h.txt"
                                             << "a_b_c_d_e_f_g_h.txt";
        QTest::newRow("control characters")
            << QString::fromUtf16(u"a\u0001b\tc\u001F.txt") << "a_b_c_.txt";
        // Decoding comes before the replacement of control characters, otherwise the escaped line
        // feed would slip into the name.
        QTest::newRow("escaped control") << "a%0Ab.txt"
                                         << "a_b.txt";
        // Windows reserves device names regardless of case and extension, so the name gets an
        // underscore in front. What counts is the part before the first dot, as the NUL.tar.gz row
        // shows.
        QTest::newRow("con.txt") << "con.txt"
                                 << "_con.txt";
        QTest::newRow("Lpt9") << "Lpt9"
                              << "_Lpt9";
        // The whole part before the dot has to match a device name; merely starting with "con" is
        // harmless.
        QTest::newRow("console.txt") << "console.txt"
                                     << "console.txt";
        QTest::newRow("NUL.tar.gz") << "NUL.tar.gz"
                                    << "_NUL.tar.gz";
        QTest::newRow("aux") << "aux"
                             << "_aux";
        QTest::newRow("COM1.log") << "COM1.log"
                                  << "_COM1.log";
        // The reserved numbers tested here run from 1 to 9, as a single digit: 0 and 10 leave the
        // name unchanged.
        QTest::newRow("COM0 is free") << "COM0"
                                      << "COM0";
        QTest::newRow("LPT10 is free") << "LPT10.txt"
                                       << "LPT10.txt";
        // Dots and blanks are stripped from the end as one mixed run. If that empties the name,
        // the fallback steps in, which also covers "." and "..".
        QTest::newRow("dots and blanks only") << " . . "
                                              << "download";
        QTest::newRow("dots only") << "..."
                                   << "download";
        QTest::newRow("empty") << ""
                               << "download";
        QTest::newRow("dot") << "."
                             << "download";
        QTest::newRow("dot dot") << ".."
                                 << "download";
        QTest::newRow("trailing dots and blanks") << "report. . ."
                                                  << "report";
        // Only the end is stripped: the last dot goes, while the blank before ".pdf" stays because
        // it is inside the name.
        QTest::newRow("trailing dot after extension") << "report .pdf."
                                                      << "report .pdf";
        // The limit is 180 UTF-16 units with the extension included, and the stem pays for it: 195
        // + 5 = 200 units become 175 + 5 = 180.
        QTest::newRow("200 characters ending in .docx")
            << QString(195, u'a') + ".docx" << QString(175, u'a') + ".docx";
        // The exact boundary: 176 + 4 = 180 units, so nothing is cut.
        QTest::newRow("180 characters stay")
            << QString(176, u'a') + ".pdf" << QString(176, u'a') + ".pdf";
        QTest::newRow("long without extension") << QString(200, u'b') << QString(180, u'b');
        // A dot in first place starts no extension. The name is cut at its end as a whole, 1 + 199
        // down to 1 + 179, instead of treating the 199 letters as an extension to be kept.
        QTest::newRow("long, dot at start only")
            << "." + QString(199, u'c') << "." + QString(179, u'c');
        // Wide characters: the stem is cut so that the name, " (9999)" and the partial suffix
        // fit in 255 bytes (223 bytes for the name).
        QTest::newRow("long Chinese name")
            << QString(100, QChar(0x62A5)) + ".pdf" << QString(73, QChar(0x62A5)) + ".pdf";
        // The row above ends exactly at the limit, 73 × 3 + 4 = 223 bytes. This name takes 60 × 3
        // + 4 = 184 bytes and is kept whole.
        QTest::newRow("Chinese name that fits")
            << QString(60, QChar(0x62A5)) + ".pdf" << QString(60, QChar(0x62A5)) + ".pdf";
    }
    void sanitizeFileName() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(FileDownloadService::sanitizeFileName(input), expected);
    }

    void sanitizeKeepsSurrogatePairs() {
        // One emoji is a surrogate pair: 2 units in the QString and 4 bytes in UTF-8, so unit and
        // byte limits cut at different places.
        const QString emoji = QString::fromUtf16(u"\U0001F600");
        // Even the smallest count is too long: 89 emoji are 356 bytes, while ".txt" leaves 219 of
        // the 223 bytes for the stem. As 219 is no multiple of 4, a cut taken by bytes alone would
        // land inside the 55th emoji.
        for (int n : {89, 90, 91, 100, 120}) {
            const QString name = FileDownloadService::sanitizeFileName(emoji.repeated(n) + ".txt");
            QVERIFY2(!hasLoneSurrogate(name), qPrintable(QString::number(n)));
            QVERIFY(name.endsWith(u".txt"));
            QVERIFY(name.size() <= 180);
            // The longest addition is " (9999)" with 7 bytes and ".part-" plus 19 digits with 25,
            // together 32, which leaves 255 - 32 = 223 bytes for the name.
            QVERIFY(utf8Bytes(name) + utf8Bytes(" (9999).part-1234567890123456789") <= 255);
        }
        // Odd cut points of the 180-character rule.
        const QString name = FileDownloadService::sanitizeFileName("a" + emoji.repeated(100));
        // The leading letter moves each pair to an odd index. Keeping units 0 to 179 would
        // therefore split the pair at 179 and 180.
        QVERIFY(!hasLoneSurrogate(name));
    }

    // Uses characters of 3, 2 and 1 bytes so that each limit gets its turn. The 150 accented
    // letters with ".xlsx" are only 155 units but 305 bytes, so the byte limit alone cuts them;
    // the 250 plain letters run into the 180-unit limit first.
    void longNamesFitWithNumberAndPartialSuffix() {
        for (const QString& stem :
             {QString(300, QChar(0x6587)), QString(150, QChar(0x00E9)), QString(250, u'z')}) {
            const QString name = FileDownloadService::sanitizeFileName(stem + ".xlsx");
            QVERIFY(name.endsWith(u".xlsx"));
            // This number is the largest qint64, 19 digits long, so no non-negative 64-bit value
            // can make the partial suffix longer.
            QVERIFY(utf8Bytes(name) + utf8Bytes(" (9999)") +
                        utf8Bytes(".part-9223372036854775807") <=
                    255);
        }
    }

    // The address is judged first, by the extension of its last segment without query and
    // fragment. The text counts only when the address has no extension, and upper or lower case
    // makes no difference.
    void isDownloadableLink_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("pdf address") << "https://x.test/files/a.PDF"
                                     << "" << true;
        QTest::newRow("query and fragment") << "https://x.test/a.docx?sig=1#top"
                                            << "" << true;
        QTest::newRow("text names the file")
            << "https://x.test/download?id=3" << QString::fromUtf16(u"报表.xlsx") << true;
        // The address has no extension here, so the text decides, and gif is not among the
        // accepted kinds.
        QTest::newRow("text of a gif") << "https://x.test/download?id=3"
                                       << "picture.gif" << false;
        // The address already has an extension, so the text is not consulted even though pdf alone
        // would be accepted.
        QTest::newRow("address extension wins") << "https://x.test/a.gif"
                                                << "a.pdf" << false;
        QTest::newRow("windows path in text") << ""
                                              << "C:\\docs\\plan.pptx" << true;
        // The dot belongs to the folder "v1.2". The last segment "file" has no extension, and the
        // text is empty as well.
        QTest::newRow("dot in a folder only") << "https://x.test/v1.2/file"
                                              << "" << false;
        QTest::newRow("archive") << "https://x.test/a.zip"
                                 << "" << true;
        QTest::newRow("rar") << "/files/a.rar"
                             << "" << true;
        // Only what follows the last dot is looked up, and "gz" is not accepted although zip and
        // rar are.
        QTest::newRow("tar.gz") << "https://x.test/a.tar.gz"
                                << "" << false;
        QTest::newRow("webp") << "https://x.test/p.webp"
                              << "" << true;
        QTest::newRow("jpeg") << "p.JPEG"
                              << "" << true;
        QTest::newRow("sound and video") << "a.wav"
                                         << "b.mov" << true;
        QTest::newRow("nothing") << "https://x.test/page"
                                 << "open" << false;
        QTest::newRow("html") << "https://x.test/index.html"
                              << "" << false;
    }
    void isDownloadableLink() {
        QFETCH(QString, url);
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(FileDownloadService::isDownloadableLink(url, text), expected);
    }

    // A relative address goes below the backend's base address, one that starts with a slash goes
    // below its origin, and a complete address stays as it is.
    void resolveUrl() {
        FileFixture f;
        QCOMPARE(f.service->resolveUrl("files/a.png"), f.server.baseUrl() + "/files/a.png");
        // Blanks around the address are removed before it is resolved; the leading slash would
        // otherwise not be recognised.
        QCOMPARE(f.service->resolveUrl(" /files/a.png "), f.server.origin() + "/files/a.png");
        QCOMPARE(f.service->resolveUrl("https://other.test/a.png"),
                 QStringLiteral("https://other.test/a.png"));
        // A blank address comes back unchanged, blanks included, instead of turning into the base
        // address.
        QCOMPARE(f.service->resolveUrl("   "), QStringLiteral("   "));
        // The false argument builds a fixture without a backend, so there is no base and the
        // relative address is returned as given.
        FileFixture offline(5s, false);
        QCOMPARE(offline.service->resolveUrl("files/a.png"), QStringLiteral("files/a.png"));
    }

    // ---- download ----------------------------------------------------------------------

    void downloadWritesIntoDownloadsFolder() {
        FileFixture f;
        f.server.on("GET", "/files/report.pdf", fileAnswer("%PDF-1.7 body", "application/pdf"));
        // The Downloads folder does not exist yet, so the download below also has to create it.
        QVERIFY(!QFileInfo::exists(f.downloads()));
        const DownloadedFile result = awaitTask(f.service->download(f.url("/files/report.pdf")));
        QCOMPARE(result.file, f.inDownloads("report.pdf"));
        QVERIFY(!result.reused);
        QCOMPARE(readAll(result.file), QByteArray("%PDF-1.7 body"));
        // Listing the whole folder, rather than testing for one name, also proves that no partial
        // file is left beside the result.
        QCOMPARE(filesUnder(f.downloads()), QStringList{"report.pdf"});
        QVERIFY(!hasExecuteBit(result.file));
        QVERIFY(f.platform->opened.isEmpty());
    }

    void downloadNameCandidates_data() {
        // The rows fix the order of name sources: the caller's name, then Content-Disposition,
        // then the last path segment, then "download". A blank source is passed over. The chosen
        // name is sanitized, and if it has no extension one is added from the content type.
        QTest::addColumn<QString>("preferred");
        QTest::addColumn<QString>("disposition");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("expected");
        QTest::newRow("preferred wins") << " mine.txt "
                                        << "attachment; filename=\"theirs.pdf\""
                                        << "/f/path.doc"
                                        << "text/plain"
                                        << "mine.txt";
        QTest::newRow("blank preferred skipped") << "  "
                                                 << "attachment; filename=\"theirs.pdf\""
                                                 << "/f/path.doc"
                                                 << "text/plain"
                                                 << "theirs.pdf";
        // The extended form carries percent-encoded UTF-8, which has to arrive decoded in the file
        // name.
        QTest::newRow("extended disposition")
            << ""
            << "attachment; filename*=UTF-8''%E6%8A%A5%E5%91%8A.pdf"
            << "/f/path.doc"
            << "text/plain" << QString::fromUtf16(u"报告.pdf");
        QTest::newRow("last path segment") << ""
                                           << ""
                                           << "/f/path.doc"
                                           << "text/plain"
                                           << "path.doc";
        QTest::newRow("encoded segment") << ""
                                         << ""
                                         << "/f/a%20b.doc"
                                         << "text/plain"
                                         << "a b.doc";
        // With no source left the fallback "download" is used, and it too gets the extension of
        // text/plain.
        QTest::newRow("no segment") << ""
                                    << ""
                                    << "/"
                                    << "text/plain"
                                    << "download.txt";
        QTest::newRow("preferred with folders") << "x/y/z.csv"
                                                << ""
                                                << "/f/q"
                                                << "text/plain"
                                                << "z.csv";
        QTest::newRow("extension added to preferred") << "notes"
                                                      << ""
                                                      << "/f/q"
                                                      << "text/plain"
                                                      << "notes.txt";
        // The folder is dropped before the extension is looked for. Otherwise the dot in "v1.2"
        // would pass for one and ".csv" would not be added.
        QTest::newRow("dot in a folder of the name") << "v1.2/notes"
                                                     << ""
                                                     << "/f/q"
                                                     << "text/csv"
                                                     << "notes.csv";
    }
    void downloadNameCandidates() {
        QFETCH(QString, preferred);
        QFETCH(QString, disposition);
        QFETCH(QString, path);
        QFETCH(QString, contentType);
        QFETCH(QString, expected);
        FileFixture f;
        // The route is registered under the decoded path while the request uses the encoded one:
        // "/f/a%20b.doc" is asked for and "/f/a b.doc" is answered.
        f.server.on("GET", QUrl::fromPercentEncoding(path.toUtf8()).toStdString(),
                    fileAnswer("body", contentType.toStdString(), disposition.toStdString()));
        const DownloadedFile result =
            awaitTask(f.service->download(f.url(path.toStdString()), preferred));
        QCOMPARE(QFileInfo(result.file).fileName(), expected);
        QCOMPARE(readAll(result.file), QByteArray("body"));
    }

    void extensionFromMimeType_data() {
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("expected");
        QTest::newRow("pdf") << "application/pdf"
                             << "report.pdf";
        QTest::newRow("doc") << "application/msword"
                             << "report.doc";
        QTest::newRow("docx")
            << "application/vnd.openxmlformats-officedocument.wordprocessingml.document"
            << "report.docx";
        QTest::newRow("ppt") << "application/vnd.ms-powerpoint"
                             << "report.ppt";
        QTest::newRow("pptx")
            << "application/vnd.openxmlformats-officedocument.presentationml.presentation"
            << "report.pptx";
        QTest::newRow("xls") << "application/vnd.ms-excel"
                             << "report.xls";
        QTest::newRow("xlsx") << "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"
                              << "report.xlsx";
        QTest::newRow("csv") << "text/csv"
                             << "report.csv";
        // Parameters after the semicolon do not take part in the lookup.
        QTest::newRow("txt with charset") << "text/plain; charset=utf-8"
                                          << "report.txt";
        QTest::newRow("mp3") << "audio/mpeg"
                             << "report.mp3";
        QTest::newRow("mp4") << "video/mp4"
                             << "report.mp4";
        QTest::newRow("png") << "image/png"
                             << "report.png";
        // Content types are compared without regard to case, and image/jpeg yields "jpg", not
        // "jpeg".
        QTest::newRow("jpeg, upper case") << "Image/JPEG"
                                          << "report.jpg";
        // A type that says nothing about the kind of file adds no extension, so the name stays
        // bare; text/html is treated the same way.
        QTest::newRow("unknown type") << "application/octet-stream"
                                      << "report";
        QTest::newRow("html") << "text/html"
                              << "report";
    }
    void extensionFromMimeType() {
        QFETCH(QString, contentType);
        QFETCH(QString, expected);
        FileFixture f;
        // The path has no extension and no name is offered, so any extension in the result can
        // only come from the content type.
        f.server.on("GET", "/files/report", fileAnswer("body", contentType.toStdString()));
        const DownloadedFile result = awaitTask(f.service->download(f.url("/files/report")));
        QCOMPARE(QFileInfo(result.file).fileName(), expected);
    }

    void extensionWithoutContentType() {
        // The reply is written out by hand so that it carries no Content-Type header at all.
        // Content-Length has to match the 4 bytes of "body".
        RawHttpServer raw("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbody");
        FileFixture f;
        const QString url = QStringLiteral("http://127.0.0.1:%1/files/report").arg(raw.port());
        const DownloadedFile result = awaitTask(f.service->download(url));
        QCOMPARE(QFileInfo(result.file).fileName(), QStringLiteral("report"));
        QCOMPARE(readAll(result.file), QByteArray("body"));
    }

    // Length alone decides about reuse: "XXXXX" and "hello" both have 5 bytes, so the existing
    // file is returned although its content differs.
    void reusesFileOfSameLength() {
        FileFixture f;
        writeFile(f.inDownloads("report.pdf"), "XXXXX");
        f.server.on("GET", "/files/report.pdf", fileAnswer("hello", "application/pdf"));
        Progress progress;
        const DownloadedFile result = awaitTask(
            f.service->download(f.url("/files/report.pdf"), {},
                                [&progress](qint64 received, std::optional<qint64> total) {
                                    progress.emplace_back(received, total);
                                }));
        QCOMPARE(result, (DownloadedFile{f.inDownloads("report.pdf"), true}));
        QCOMPARE(readAll(result.file), QByteArray("XXXXX"));  // nothing written
        // A reused file still reports progress, as one call that is complete from the start: 5 of
        // 5.
        QCOMPARE(progress, (Progress{{5, 5}}));
        QCOMPARE(filesUnder(f.downloads()), QStringList{"report.pdf"});
        // The length is taken from the answer to the one GET; no separate request is sent to ask
        // for it.
        QCOMPARE(f.server.requestCount(), 1);
    }

    void otherLengthGetsNumberedNames() {
        FileFixture f;
        // One byte on disk against the five of "first": the lengths differ, so the existing file
        // is kept and the new one is numbered.
        writeFile(f.inDownloads("report.pdf"), "X");
        f.server.on("GET", "/files/report.pdf", fileAnswer("first", "application/pdf"));
        const auto one = awaitTask(f.service->download(f.url("/files/report.pdf")));
        QCOMPARE(one, (DownloadedFile{f.inDownloads("report (1).pdf"), false}));
        // Replaces the route's answer with 7 bytes. "report.pdf" and "report (1).pdf" are both
        // taken and the length does not match the unnumbered file, so the number moves on to 2.
        f.server.on("GET", "/files/report.pdf", fileAnswer("second!", "application/pdf"));
        const auto two = awaitTask(f.service->download(f.url("/files/report.pdf")));
        QCOMPARE(two, (DownloadedFile{f.inDownloads("report (2).pdf"), false}));
        // The same length as the unnumbered file again: reused.
        f.server.on("GET", "/files/report.pdf", fileAnswer("Y", "application/pdf"));
        const auto again = awaitTask(f.service->download(f.url("/files/report.pdf")));
        QCOMPARE(again, (DownloadedFile{f.inDownloads("report.pdf"), true}));
        QCOMPARE(readAll(f.inDownloads("report.pdf")), QByteArray("X"));
        QCOMPARE(readAll(one.file), QByteArray("first"));
        QCOMPARE(readAll(two.file), QByteArray("second!"));
    }

    // The number goes before the last extension. A name without a dot, or with only a leading one,
    // has no extension and gets the number at its end; "a.tar.gz" is split at its last dot. Each
    // body differs in length from the 1-byte file on disk, so none is reused.
    void numberedNamesWithoutExtension() {
        FileFixture f;
        writeFile(f.inDownloads("README"), "X");
        writeFile(f.inDownloads(".env"), "X");
        writeFile(f.inDownloads("a.tar.gz"), "X");
        f.server.on("GET", "/f/README", fileAnswer("readme"));
        f.server.on("GET", "/f/.env", fileAnswer("env"));
        f.server.on("GET", "/f/a.tar.gz", fileAnswer("archive"));
        QCOMPARE(awaitTask(f.service->download(f.url("/f/README"))).file,
                 f.inDownloads("README (1)"));
        QCOMPARE(awaitTask(f.service->download(f.url("/f/.env"))).file, f.inDownloads(".env (1)"));
        QCOMPARE(awaitTask(f.service->download(f.url("/f/a.tar.gz"))).file,
                 f.inDownloads("a.tar (1).gz"));
    }

    void unknownLengthNeverReuses() {
        FileFixture f;
        // The file on disk equals the coming body in length and content. It still may not be
        // reused, because the streamed answer does not announce its length.
        writeFile(f.inDownloads("report.pdf"), "hello");
        f.server.on("GET", "/files/report.pdf",
                    f.server.streamed({{0ms, "hel"}, {0ms, "lo"}}, false, 200, "application/pdf"));
        Progress progress;
        const auto result = awaitTask(
            f.service->download(f.url("/files/report.pdf"), {},
                                [&progress](qint64 received, std::optional<qint64> total) {
                                    progress.emplace_back(received, total);
                                }));
        QCOMPARE(result, (DownloadedFile{f.inDownloads("report (1).pdf"), false}));
        QCOMPARE(readAll(result.file), QByteArray("hello"));
        QVERIFY(!progress.empty());
        // Without an announced length the total stays empty to the end, even once all 5 bytes are
        // in; it is not filled in afterwards.
        QCOMPARE(progress.back(), (std::pair<qint64, std::optional<qint64>>{5, std::nullopt}));
        for (const auto& p : progress) QVERIFY(!p.second.has_value());
    }

    void progressReportsEveryChunk() {
        FileFixture f;
        // Large enough that the body will normally arrive in several reads, so the loop below has
        // more than one value to compare.
        const std::string body = repeatBytes(300000, 'q');
        f.server.on("GET", "/files/big.bin", fileAnswer(body));
        Progress progress;
        const auto result = awaitTask(f.service->download(
            f.url("/files/big.bin"), {}, [&progress](qint64 received, std::optional<qint64> total) {
                progress.emplace_back(received, total);
            }));
        QCOMPARE(QFileInfo(result.file).size(), qint64(body.size()));
        QVERIFY(!progress.empty());
        qint64 last = 0;
        for (const auto& [received, total] : progress) {
            // Strictly greater, so the counts are running totals rather than chunk sizes, and no
            // call repeats the previous value.
            QVERIFY(received > last);
            last = received;
            QCOMPARE(total, std::optional<qint64>(qint64(body.size())));
        }
        QCOMPARE(last, qint64(body.size()));
    }

    // Fills the folder up to the last free number. "memo.txt" and the numbers 1 to 9998 are taken,
    // so saveBytes gets 9999, the highest number in use, and whatever follows has to fail.
    void numberedNamesUpToTheLimit() {
        FileFixture f;
        QDir().mkpath(f.downloads());
        writeFile(f.inDownloads("memo.txt"), "taken");
        for (int i = 1; i <= 9998; ++i) {
            // The file stays empty, and the local object closes it at the end of each turn;
            // otherwise thousands of handles would be open at once.
            QFile file(f.inDownloads(QStringLiteral("memo (%1).txt").arg(i)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Its 3 bytes do not match the 5 of "memo.txt", which rules out reuse and forces the
        // search for a number.
        const auto last = awaitTask(f.service->saveBytes("new", "memo.txt"));
        QCOMPARE(last, (DownloadedFile{f.inDownloads("memo (9999).txt"), false}));

        f.server.on("GET", "/f/memo.txt", fileAnswer("remote"));
        const auto error = failureOf(f.service->download(f.url("/f/memo.txt")));
        // The error names the unnumbered path, the one that was wanted, not the last number tried.
        QCOMPARE(fileError(error), (std::pair{QStringLiteral("无法为下载文件生成唯一名称"),
                                              f.inDownloads("memo.txt")}));
        const auto bytesError = failureOf(f.service->saveBytes("longer bytes", "memo.txt"));
        QCOMPARE(fileError(bytesError), (std::pair{QStringLiteral("无法为下载文件生成唯一名称"),
                                                   f.inDownloads("memo.txt")}));
        // 9999 files made here plus the one that succeeded. Neither failed call may add a partial
        // file.
        QCOMPARE(filesUnder(f.downloads()).size(), 10000);
    }

    void cutConnectionLeavesNothing_data() {
        QTest::addColumn<bool>("announced");
        QTest::newRow("announced length, cut early") << true;
        QTest::newRow("chunked, cut before the end") << false;
    }
    void cutConnectionLeavesNothing() {
        QFETCH(bool, announced);
        FileFixture f;
        // A neighbour in the same folder shows that cleaning up removes the transfer's own file
        // and nothing else.
        writeFile(f.inDownloads("other.txt"), "keep");
        // The two ways a body can break off: 100000 bytes sent of 500000 announced, or a chunked
        // answer whose connection is dropped before its end mark.
        f.server.on("GET", "/files/cut.bin",
                    announced ? FakeBackend::truncated(repeatBytes(100000), 500000)
                              : f.server.streamed({{0ms, repeatBytes(50000)}, {20ms, "more"}}, true,
                                                  200, "application/octet-stream"));
        const auto error = failureOf(f.service->download(f.url("/files/cut.bin")));
        // Either error type will do, since a dropped connection can surface as a network failure
        // or as a malformed answer. What matters is that a short body does not count as a success.
        QVERIFY2(errorAs<NetworkException>(error) || errorAs<HttpProtocolException>(error),
                 qPrintable(describe(error)));
        QCOMPARE(filesUnder(f.downloads()), QStringList{"other.txt"});
    }

    void stallFailsAndLeavesNothing() {
        // The argument is the stall limit, the longest time without data. The second chunk is due
        // after 5 s, far beyond these 300 ms.
        FileFixture f(300ms);
        f.server.on("GET", "/files/slow.bin",
                    f.server.streamed({{0ms, "abc"}, {5000ms, "def"}}, false, 200,
                                      "application/octet-stream"));
        QElapsedTimer timer;
        timer.start();
        const auto error = failureOf(f.service->download(f.url("/files/slow.bin")));
        QVERIFY2(errorAs<TimeoutException>(error), qPrintable(describe(error)));
        // Shows that the limit ended the transfer: waiting for the second chunk would have taken
        // at least 5 s.
        QVERIFY(timer.elapsed() < 4000);
        QCOMPARE(filesUnder(f.downloads()), QStringList{});
    }

    void stallBeforeFirstChunk() {
        FileFixture f(300ms);
        // Nothing of the body comes before the limit runs out, so the limit must also cover the
        // wait for the first chunk and not start with it.
        f.server.on("GET", "/files/slow.bin",
                    f.server.streamed({{5000ms, "abc"}}, false, 200, "application/octet-stream"));
        const auto error = failureOf(f.service->download(f.url("/files/slow.bin")));
        QVERIFY2(errorAs<TimeoutException>(error), qPrintable(describe(error)));
        QCOMPARE(filesUnder(f.downloads()), QStringList{});
    }

    void slowButSteadyTransferSucceeds() {
        FileFixture f(300ms);
        std::vector<std::pair<std::chrono::milliseconds, std::string>> chunks;
        // Six gaps of 150 ms make about 900 ms, three times the limit, yet no single gap reaches
        // 300 ms. The transfer succeeds only if each chunk restarts the clock.
        for (int i = 0; i < 6; ++i) chunks.emplace_back(150ms, "0123456789");
        f.server.on("GET", "/files/steady.bin",
                    f.server.streamed(chunks, false, 200, "application/octet-stream"));
        const auto result = awaitTask(f.service->download(f.url("/files/steady.bin")));
        QCOMPARE(readAll(result.file).size(), 60);
    }

    void backendErrorsPassThrough() {
        FileFixture f;
        f.server.on("GET", "/files/missing.pdf",
                    FakeBackend::json(404, R"({"msg":"没有这个文件"})"));
        // The status and the server's answer must reach the caller as an ApiException, not as a
        // file error, and the error body must not be stored as if it were the file.
        const auto error = failureOf(f.service->download(f.url("/files/missing.pdf")));
        const auto api = errorAs<ApiException>(error);
        QVERIFY2(api, qPrintable(describe(error)));
        QCOMPARE(api->statusCode(), std::optional<int>(404));
        QCOMPARE(filesUnder(f.downloads()), QStringList{});
        // An address without a host is refused as malformed, with an error type of its own.
        const auto invalid = failureOf(f.service->download(QStringLiteral("http://")));
        QVERIFY2(errorAs<FormatException>(invalid), qPrintable(describe(invalid)));
    }

    // Both transfers start while the folder is empty, so neither can see the other's name at that
    // point. The name is settled when a file is put in place: the first answer ends after about
    // 100 ms and gets "x.bin", the second after about 300 ms and gets "x (1).bin".
    void concurrentDownloadsOfOneNameNeverOverwrite() {
        FileFixture f;
        f.server.on("GET", "/a/x.bin",
                    f.server.streamed({{0ms, "first-"}, {100ms, "download"}}, false, 200,
                                      "application/octet-stream"));
        f.server.on("GET", "/b/x.bin",
                    f.server.streamed({{0ms, "second-"}, {300ms, "download"}}, false, 200,
                                      "application/octet-stream"));
        // The order in which the two arguments are evaluated does not matter, because the delays
        // on the server decide who finishes first.
        const auto [a, b] = awaitTask(
            both(f.service->download(f.url("/a/x.bin")), f.service->download(f.url("/b/x.bin"))));
        QCOMPARE(a.file, f.inDownloads("x.bin"));
        QCOMPARE(b.file, f.inDownloads("x (1).bin"));
        QCOMPARE(readAll(a.file), QByteArray("first-download"));
        QCOMPARE(readAll(b.file), QByteArray("second-download"));
        QCOMPARE(filesUnder(f.downloads()), (QStringList{"x (1).bin", "x.bin"}));
    }

    void nameTakenDuringTransferMovesOn() {
        FileFixture f;
        f.server.on("GET", "/files/x.bin",
                    f.server.streamed({{0ms, "ours-"}, {50ms, "done"}}, false, 200,
                                      "application/octet-stream"));
        const QString taken = f.inDownloads("x.bin");
        bool planted = false;
        // The progress callback serves as a hook into the running transfer: its first call puts a
        // foreign file at the target name, which was still free when the transfer began. The flag
        // keeps later calls from writing again.
        const auto result = awaitTask(f.service->download(
            f.url("/files/x.bin"), {}, [&planted, taken](qint64, std::optional<qint64>) {
                if (!planted) writeFile(taken, "someone else's");
                planted = true;
            }));
        QCOMPARE(result.file, f.inDownloads("x (1).bin"));
        QCOMPARE(readAll(result.file), QByteArray("ours-done"));
        QCOMPARE(readAll(taken), QByteArray("someone else's"));
    }

    void longChineseNamesSave() {
        FileFixture f;
        // 151 characters of 3 bytes plus ".pdf" make 457 bytes, well over the 255 a file name may
        // have, although the name is under 180 units.
        const QString longName = QString(150, QChar(0x62A5)) + QStringLiteral("告.pdf");
        const std::string disposition =
            "attachment; filename*=UTF-8''" + percentEncoded(longName).toStdString();
        f.server.on("GET", "/files/doc", fileAnswer("one", "application/pdf", disposition));
        const auto first = awaitTask(f.service->download(f.url("/files/doc")));
        QVERIFY(QFileInfo(first.file).fileName().endsWith(u".pdf"));
        QVERIFY(utf8Bytes(QFileInfo(first.file).fileName()) <= 255);
        QCOMPARE(readAll(first.file), QByteArray("one"));
        f.server.on("GET", "/files/doc", fileAnswer("second", "application/pdf", disposition));
        const auto second = awaitTask(f.service->download(f.url("/files/doc")));
        // 6 bytes against the 3 of the first file, so it is numbered. The name must still fit with
        // " (1)" added, which is why room is kept when the stem is cut.
        QVERIFY(QFileInfo(second.file).fileName().endsWith(u" (1).pdf"));
        QCOMPARE(readAll(second.file), QByteArray("second"));
        // "third!" is as long as "second" in the "(1)" file and still gets number 2: saveBytes
        // compares lengths only with the unnumbered file, not with the numbered ones.
        const auto bytes = awaitTask(f.service->saveBytes("third!", longName));
        QVERIFY(QFileInfo(bytes.file).fileName().endsWith(u" (2).pdf"));
    }

    void noDownloadsFolder() {
        FileFixture f;
        // Makes the platform report no Downloads folder.
        f.platform->downloads.reset();
        f.server.on("GET", "/files/a.pdf", fileAnswer("a"));
        // No path can be named here, so the path in the error is empty.
        const std::pair expected{QStringLiteral("无法定位系统下载目录"), QString()};
        QCOMPARE(fileError(failureOf(f.service->download(f.url("/files/a.pdf")))), expected);
        QCOMPARE(fileError(failureOf(f.service->saveBytes("a", "a.txt"))), expected);
        QCOMPARE(fileError(failureOf(f.service->downloadAndOpen(f.url("/files/a.pdf")))), expected);
        // The folder is looked up before the request is sent, so the failure costs no traffic.
        QCOMPARE(f.server.requestCount(), 0);
    }

    void withoutBackend() {
        // The fixture has no backend. Each remote operation reports this with its own message, and
        // it has to do so before any side effect.
        FileFixture f(5s, false);
        const auto download = failureOf(f.service->download(f.url("/files/a.pdf")));
        QCOMPARE(describe(download), QStringLiteral("StateException: 远程文件下载需要先配置后端"));
        const auto saveAs = failureOf(f.service->saveAs(f.url("/files/a.pdf"), "a.pdf", {}));
        QCOMPARE(describe(saveAs), QStringLiteral("StateException: 远程文件另存为需要先配置后端"));
        // The check comes before the save dialog, so the user is not asked for a place that could
        // not be filled.
        QVERIFY(f.platform->suggestions.isEmpty());
        const auto preview = failureOf(f.service->preview(f.url("/files/a.pdf"), "a.pdf", {}));
        QCOMPARE(describe(preview), QStringLiteral("StateException: 远程文件预览需要先配置后端"));
        // Likewise the preview fails before it creates its temporary folder.
        QVERIFY(!QFileInfo::exists(f.platform->temporary));
        QCOMPARE(f.server.requestCount(), 0);
        // Bytes need no backend.
        const auto saved = awaitTask(f.service->saveBytes("abc", "a.txt"));
        QCOMPARE(readAll(saved.file), QByteArray("abc"));
    }

    // ---- opening -----------------------------------------------------------------------

    void downloadAndOpen() {
        FileFixture f;
        f.server.on("GET", "/files/report.pdf", fileAnswer("%PDF", "application/pdf"));
        const auto result = awaitTask(f.service->downloadAndOpen(f.url("/files/report.pdf")));
        QCOMPARE(f.platform->opened, QStringList{result.file});
        // A reused file is opened too.
        const auto again = awaitTask(f.service->downloadAndOpen(f.url("/files/report.pdf")));
        QVERIFY(again.reused);
        // The same path twice: the reused file is handed to the platform again, not skipped.
        QCOMPARE(f.platform->opened, (QStringList{result.file, result.file}));

        // From here on the platform refuses to open anything. Opening comes after the file is in
        // place, so the error can name its path.
        f.platform->openSucceeds = false;
        f.server.on("GET", "/files/other.pdf", fileAnswer("%PDF2", "application/pdf"));
        const auto error = failureOf(f.service->downloadAndOpen(f.url("/files/other.pdf")));
        QCOMPARE(fileError(error),
                 (std::pair{QStringLiteral("文件已下载，但无法打开"), f.inDownloads("other.pdf")}));
        QCOMPARE(readAll(f.inDownloads("other.pdf")), QByteArray("%PDF2"));  // stays
    }

    // A file counts as executable by its extension, in any case, or by its first bytes. The rows
    // without an extension and the one named notes.txt can be recognised only by their content.
    void executableKindsShowTheirFolder_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("executable");
        // The length is passed explicitly because a zero byte would otherwise end the array early;
        // the shortcut row needs it for the same reason.
        QTest::newRow("windows program") << "/f/setup.exe" << QByteArray("MZ\x90\x00", 4) << true;
        QTest::newRow("installer") << "/f/setup.MSI" << QByteArray("msi") << true;
        QTest::newRow("shell script") << "/f/install.sh" << QByteArray("echo hi") << true;
        QTest::newRow("batch file") << "/f/run.bat" << QByteArray("echo hi") << true;
        QTest::newRow("python") << "/f/tool.py" << QByteArray("print(1)") << true;
        QTest::newRow("desktop entry")
            << "/f/app.desktop" << QByteArray("[Desktop Entry]\nExec=x") << true;
        QTest::newRow("shortcut") << "/f/link.lnk" << QByteArray("L\0\0\0", 4) << true;
        QTest::newRow("internet shortcut")
            << "/f/site.url" << QByteArray("[InternetShortcut]") << true;
        QTest::newRow("debian package") << "/f/pkg.deb" << QByteArray("!<arch>") << true;
        // The literal is split because a hex escape swallows all hex digits that follow, and the E
        // of "ELF" is one: written together it would be read as \x7fE.
        QTest::newRow("appimage") << "/f/App.AppImage"
                                  << QByteArray(
                                         "\x7f"
                                         "ELF")
                                  << true;
        QTest::newRow("ELF without extension") << "/f/tool"
                                               << QByteArray(
                                                      "\x7f"
                                                      "ELF\x02\x01")
                                               << true;
        QTest::newRow("script without extension")
            << "/f/script" << QByteArray("#!/bin/sh\nrm -rf ~") << true;
        // The harmless extension does not help here, since the content is examined as well.
        QTest::newRow("desktop entry in disguise")
            << "/f/notes.txt" << QByteArray("[Desktop Entry]\nExec=x") << true;
        QTest::newRow("pdf") << "/f/report.pdf" << QByteArray("%PDF-1.7") << false;
        QTest::newRow("picture") << "/f/photo.png" << QByteArray("\x89PNG") << false;
        QTest::newRow("text") << "/f/readme.txt" << QByteArray("hello") << false;
    }
    void executableKindsShowTheirFolder() {
        QFETCH(QString, path);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, executable);
        FileFixture f;
        f.server.on("GET", path.toStdString(), fileAnswer(bytes.toStdString()));
        const auto result = awaitTask(f.service->downloadAndOpen(f.url(path.toStdString())));
        // For an executable kind the platform is asked to open the Downloads folder instead of the
        // file, so nothing gets started.
        QCOMPARE(f.platform->opened, QStringList{executable ? f.downloads() : result.file});
        QVERIFY(!hasExecuteBit(result.file));
        QCOMPARE(FileDownloadService::isExecutableKind(result.file), executable);
        // The same rule for bytes. The "copy-" prefix gives the file a name of its own; under the
        // same name the equal length would lead to reuse of the downloaded file and saving would
        // go untested.
        const auto saved =
            awaitTask(f.service->saveBytesAndOpen(bytes, "copy-" + QFileInfo(path).fileName()));
        QCOMPARE(f.platform->opened.last(), executable ? f.downloads() : saved.file);
        QVERIFY(!hasExecuteBit(saved.file));
    }

    // ---- save as -----------------------------------------------------------------------

    void saveAsCancelledSendsNothing() {
        FileFixture f;
        f.server.on("GET", "/files/a.pdf", fileAnswer("a"));
        // An empty location stands for a cancelled dialog; the result is then empty and no error
        // is raised.
        f.platform->saveLocation.reset();
        const auto result = awaitTask(f.service->saveAs(f.url("/files/a.pdf"), "  ", {}));
        QVERIFY(!result);
        // The offered name is blank, so the suggestion comes from the address instead.
        QCOMPARE(f.platform->suggestions, QStringList{"a.pdf"});
        // A location of blanks only is treated like a cancelled dialog.
        f.platform->saveLocation = QStringLiteral("   ");
        QVERIFY(!awaitTask(f.service->saveAs(f.url("/files/a.pdf"), "a.pdf", {})));
        // The place is asked for before anything is requested, so neither cancelled call reached
        // the server.
        QCOMPARE(f.server.requestCount(), 0);
    }

    void saveAsSuggestions() {
        FileFixture f;
        // Each dialog is cancelled, so the calls below do nothing but record the name they would
        // suggest.
        f.platform->saveLocation.reset();
        awaitTask(f.service->saveAs(f.url("/files/x%20y.pdf?sig=1"), "", {}));
        awaitTask(f.service->saveAs("files/rel.docx", " ", {}));
        // There is no path segment to use, and with no answer yet there is no content type that
        // could add an extension: plain "download".
        awaitTask(f.service->saveAs(f.url("/"), "", {}));
        // The caller's name goes through the same rules as a download's: trimmed, then guarded
        // because it is a device name. The next call loses its folder and gets an underscore for
        // the colon.
        awaitTask(f.service->saveAs(f.url("/f/a.pdf"), " con.txt", {}));
        awaitTask(f.service->saveAs(f.url("/f/a.pdf"), "dir/a:b.pdf", {}));
        QCOMPARE(f.platform->suggestions,
                 (QStringList{"x y.pdf", "rel.docx", "download", "_con.txt", "a_b.pdf"}));
    }

    void saveAsWritesAndReplacesAtomically() {
        FileFixture f;
        // Neither "picked" nor "deeper" exists yet, so saving has to create both.
        const QString chosen = f.root.filePath("picked/deeper/out.pdf");
        f.platform->saveLocation = chosen;
        f.server.on(
            "GET", "/api/admin/files/a.pdf",
            f.server.streamed({{0ms, "new "}, {10ms, "content"}}, false, 200, "application/pdf"));
        Progress progress;
        auto onProgress = [&progress](qint64 received, std::optional<qint64> total) {
            progress.emplace_back(received, total);
        };
        // The relative address is resolved against the backend's base address, hence the route
        // under /api/admin.
        const auto result = awaitTask(f.service->saveAs("files/a.pdf", "a.pdf", onProgress));
        QCOMPARE(result, (std::optional<DownloadedFile>{{chosen, false}}));
        QCOMPARE(readAll(chosen), QByteArray("new content"));
        QVERIFY(progress.size() >= 1);
        // The running total after both chunks: 4 bytes of "new " plus 7 of "content".
        QCOMPARE(progress.back().first, qint64(11));
        QVERIFY(f.platform->opened.isEmpty());

        // An existing file is replaced in one step: its old data stays readable through an open
        // handle and the path never disappears.
        writeFile(chosen, "old");
        // Opened before the transfer on purpose: if the service wrote into the existing file, this
        // handle would see the new bytes. It still reads "old" at the end because a new file has
        // taken over the name.
        QFile old(chosen);
        QVERIFY(old.open(QIODevice::ReadOnly));
        f.server.on("GET", "/api/admin/files/a.pdf", fileAnswer("replacement", "application/pdf"));
        bool presentDuringTransfer = true;
        awaitTask(f.service->saveAs(
            "files/a.pdf", "a.pdf",
            [&presentDuringTransfer, chosen](qint64, std::optional<qint64>) {
                // Once false the flag stays false, so a single moment without the file is enough
                // to fail the test.
                presentDuringTransfer = presentDuringTransfer && QFileInfo::exists(chosen);
            }));
        QVERIFY(presentDuringTransfer);
        QCOMPARE(readAll(chosen), QByteArray("replacement"));
        QCOMPARE(old.readAll(), QByteArray("old"));
        // The folder holds the target alone, so the partial file has become the target or been
        // removed.
        QCOMPARE(filesUnder(QFileInfo(chosen).absolutePath()), QStringList{"out.pdf"});
        QVERIFY(!hasExecuteBit(chosen));
    }

    // Save-as over an existing file keeps that file's permissions.
    void saveAsKeepsTheReplacedFilesPermissions() {
        FileFixture f;
        const QString chosen = f.root.filePath("private.pdf");
        f.platform->saveLocation = chosen;
        writeFile(chosen, "old");
        // On Unix Qt reports the current user's rights in the User flags beside the Owner flags.
        // Both pairs are set so that the exact comparison at the end can match.
        const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                               QFileDevice::ReadUser | QFileDevice::WriteUser;
        QVERIFY(QFile::setPermissions(chosen, ownerOnly));
        f.server.on("GET", "/api/admin/files/a.pdf", fileAnswer("new", "application/pdf"));
        awaitTask(f.service->saveAs("files/a.pdf", "a.pdf", {}));
        QCOMPARE(readAll(chosen), QByteArray("new"));
        // The new content arrives in a new file, which would normally get default permissions;
        // those of the replaced file have to be carried over.
        QCOMPARE(QFileInfo(chosen).permissions(), ownerOnly);
    }

    void saveAsFailureKeepsExistingFile() {
        // The short stall limit is for the second address, whose next chunk comes only after 5 s.
        FileFixture f(300ms);
        const QString chosen = f.root.filePath("picked/out.pdf");
        writeFile(chosen, "precious");
        f.platform->saveLocation = chosen;
        f.server.on("GET", "/files/cut.pdf", FakeBackend::truncated(repeatBytes(1000), 5000));
        f.server.on("GET", "/files/stall.pdf",
                    f.server.streamed({{0ms, "a"}, {5000ms, "b"}}, false, 200, "application/pdf"));
        f.server.on("GET", "/files/gone.pdf", FakeBackend::json(500, R"({"msg":"boom"})"));
        // Three ways to fail: a body cut after 1000 of 5000 bytes, a stall and an error status.
        // After each one the old content must be intact and no partial file may lie beside it,
        // which also prepares the next turn.
        for (const char* path : {"/files/cut.pdf", "/files/stall.pdf", "/files/gone.pdf"}) {
            const auto error = failureOf(f.service->saveAs(f.url(path), "out.pdf", {}));
            QVERIFY2(error, path);
            QCOMPARE(readAll(chosen), QByteArray("precious"));
            QCOMPARE(filesUnder(QFileInfo(chosen).absolutePath()), QStringList{"out.pdf"});
        }
    }

    // ---- cancelling (a session's end) ---------------------------------------------------

    // Cancelled while the head is on its way or while the body streams in: the operation fails
    // at once, its partial file goes before the server answers any further, and nothing is
    // opened or placed when the answer comes. The next transfer runs as usual.
    void cancelTransfersEndsWhatRuns_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("inBody");
        // Four operations at two moments each, eight rows in all.
        for (const char* op : {"download", "downloadAndOpen", "preview", "saveAs"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, before the head").arg(op)))
                << QString::fromLatin1(op) << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, in the body").arg(op)))
                << QString::fromLatin1(op) << true;
        }
    }
    void cancelTransfersEndsWhatRuns() {
        QFETCH(QString, operation);
        QFETCH(bool, inBody);
        FileFixture f;
        const std::string bytes = repeatBytes(4000, 'b');
        // The gate holds the server back until release() is called: either the rest of the body
        // after a first part, or the entire answer. This pins the transfer to a known state while
        // it is cancelled.
        f.server.on("GET", "/files/big.bin",
                    inBody ? f.server.inTwoParts("gate", bytes, 1000, true)
                           : f.server.held("gate", fileAnswer(bytes)));
        f.server.on("GET", "/files/next.bin", fileAnswer("next"));
        const QString chosen = f.root.filePath(QStringLiteral("picked/big.bin"));
        f.platform->saveLocation = chosen;
        // Where the operation's file would be.
        const QString folder = operation == u"preview"  ? f.cacheRoot()
                               : operation == u"saveAs" ? QFileInfo(chosen).absolutePath()
                                                        : f.downloads();
        bool reported = false;
        const DownloadProgress onProgress = [&reported](qint64, std::optional<qint64>) {
            reported = true;
        };
        const auto start = [&](const QString& url) -> QCoro::Task<> {
            // The inner lambda captures nothing and takes everything as parameters, because a
            // coroutine copies its parameters into its own frame while captures live in the lambda
            // object, which is gone after this statement. Only the service is passed by reference;
            // the fixture outlives the task.
            return [](FileDownloadService& s, QString op, QString url,
                      DownloadProgress progress) -> QCoro::Task<> {
                if (op == u"download") co_await s.download(url, {}, progress);
                if (op == u"downloadAndOpen") co_await s.downloadAndOpen(url, {}, progress);
                if (op == u"preview") co_await s.preview(url, QStringLiteral("big.bin"), progress);
                if (op == u"saveAs") co_await s.saveAs(url, QStringLiteral("big.bin"), progress);
            }(*f.service, operation, url, onProgress);
        };
        QCoro::Task<> running = start(f.url("/files/big.bin"));
        // Runs the event loop until the request has reached the server. Cancelling earlier could
        // hit an operation that has not sent anything yet.
        QTRY_COMPARE(f.server.requestCount(), 1);
        if (inBody) {
            // The first progress call proves that body data has arrived, so the partial file must
            // exist by now.
            QTRY_VERIFY(reported);
            QCOMPARE(filesUnder(folder).size(), 1);  // the partial file
            QVERIFY(filesUnder(folder).constFirst().contains(QStringLiteral(".part-")));
        }
        f.service->cancelTransfers();
        if (inBody) {
            // At once, well before the 5 s stall limit.
            QTRY_VERIFY_WITH_TIMEOUT(running.isReady(), 1000);
            // The gate is still closed, so the file was removed by the cancelling itself and not
            // by the end of the connection.
            QCOMPARE(filesUnder(folder), QStringList());
        }
        // Lets the late answer go out, to show that it no longer has any effect. For the rows
        // before the head, this is followed by the first check of the outcome.
        f.server.release("gate");
        const std::exception_ptr error = failureOf(std::move(running));
        const auto closed = errorAs<NetworkException>(error);
        QVERIFY2(closed, qPrintable(describe(error)));
        QCOMPARE(closed->message(), QStringLiteral("The transfer was cancelled."));
        // Gives late data and pending events time to be handled; a file or an opening caused by
        // them would show in the checks below.
        QTest::qWait(50);
        QCOMPARE(filesUnder(folder), QStringList());
        QVERIFY(f.platform->opened.isEmpty());

        // Only save-as uses this location. It is in the same folder as before, so the count below
        // holds for all four operations.
        f.platform->saveLocation = QFileInfo(chosen).absolutePath() + QStringLiteral("/next.bin");
        awaitTask(start(f.url("/files/next.bin")));
        QCOMPARE(filesUnder(folder).size(), 1);
        QCOMPARE(f.platform->opened.size(),
                 operation == u"downloadAndOpen" || operation == u"preview" ? 1 : 0);
    }

    // ---- bytes -------------------------------------------------------------------------

    void saveBytes() {
        FileFixture f;
        // The given name is sanitized here too: the colon becomes an underscore.
        const auto first = awaitTask(f.service->saveBytes("chart-svg", "图表:1.svg"));
        QCOMPARE(first, (DownloadedFile{f.inDownloads(QString::fromUtf16(u"图表_1.svg")), false}));
        QCOMPARE(readAll(first.file), QByteArray("chart-svg"));
        QVERIFY(!hasExecuteBit(first.file));
        // The same size again: reused, nothing written.
        const auto same = awaitTask(f.service->saveBytes("CHART-SVG", "图表:1.svg"));
        QCOMPARE(same, (DownloadedFile{first.file, true}));
        QCOMPARE(readAll(first.file), QByteArray("chart-svg"));
        // 12 bytes against 9, so the existing file stays and this one is numbered.
        const auto other = awaitTask(f.service->saveBytes("longer chart", "图表:1.svg"));
        QCOMPARE(other,
                 (DownloadedFile{f.inDownloads(QString::fromUtf16(u"图表_1 (1).svg")), false}));
        QCOMPARE(filesUnder(f.downloads()).size(), 2);
        QVERIFY(f.platform->opened.isEmpty());
    }

    void saveBytesAndOpen() {
        FileFixture f;
        const auto result = awaitTask(f.service->saveBytesAndOpen("png", "a.png"));
        QCOMPARE(f.platform->opened, QStringList{result.file});
        // The bytes are stored before opening is tried, so a refusal leaves the file in place; the
        // message speaks of saving, not of downloading.
        f.platform->openSucceeds = false;
        const auto error = failureOf(f.service->saveBytesAndOpen("png2", "b.png"));
        QCOMPARE(fileError(error),
                 (std::pair{QStringLiteral("文件已保存，但无法打开"), f.inDownloads("b.png")}));
        QCOMPARE(readAll(f.inDownloads("b.png")), QByteArray("png2"));
    }

    void saveBytesIntoUnwritableFolderFails() {
        FileFixture f;
        // A file where the Downloads folder should be.
        writeFile(f.downloads(), "not a folder");
        const auto error = failureOf(f.service->saveBytes("x", "x.txt"));
        QVERIFY2(errorAs<FileSystemException>(error), qPrintable(describe(error)));
    }

    // ---- the platform's own forms ------------------------------------------------------

    // The preview cache is under the temporary folder, inside a folder private to the user: one
    // that another user made first, or a link, is refused.
    void systemPlatformKeepsCachePrivateUnderTemp_data() {
        QTest::addColumn<QString>("before");  // what is at the user's name beforehand
        QTest::addColumn<bool>("accepted");
        QTest::newRow("nothing yet") << "" << true;
        QTest::newRow("own open folder is narrowed") << "folder 0755" << true;
        QTest::newRow("a link to another folder") << "link" << false;
        QTest::newRow("a file") << "file" << false;
        QTest::newRow("another user's folder") << "foreign" << false;
    }
    void systemPlatformKeepsCachePrivateUnderTemp() {
        QFETCH(QString, before);
        QFETCH(bool, accepted);
        // Only root may give a folder away, so this one row is skipped for other users while the
        // remaining rows still run.
        if (before == u"foreign" && ::geteuid() != 0)
            QSKIP("giving a folder to another user needs root");
        QTemporaryDir shared;
        // A null result means the variable was not set, which is different from set but empty; the
        // restore step below depends on that.
        const QByteArray oldTemp = qgetenv("TMPDIR");
        // Qt takes the temporary folder from TMPDIR on Unix, so the platform now works inside this
        // private directory instead of the real one.
        qputenv("TMPDIR", QFile::encodeName(shared.path()));
        // The folder name contains the effective user id, so each user has one of their own. This
        // is the path the platform is expected to use, and the branches below occupy it
        // beforehand.
        const QString own =
            QDir(shared.path()).filePath(QStringLiteral("vorlane-%1").arg(::geteuid()));
        const QString elsewhere = QDir(shared.path()).filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        if (before == u"folder 0755") {
            QVERIFY(QDir().mkpath(own));
            QVERIFY(QFile::setPermissions(
                own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                         QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        } else if (before == u"link") {
            // The link is at the user's name and points to a folder that exists, so a check that
            // follows links would find a usable folder.
            QVERIFY(QFile::link(elsewhere, own));
        } else if (before == u"file") {
            writeFile(own, "x");
        } else if (before == u"foreign") {
            // Made first by someone else, open to all.
            QVERIFY(QDir().mkpath(own));
            QCOMPARE(::chmod(QFile::encodeName(own).constData(), 0777), 0);
            // Any id other than that of root, who runs this row, makes the folder someone else's;
            // mode 0777 means it could be written to, so the owner has to be the reason for
            // refusing it.
            QCOMPARE(::chown(QFile::encodeName(own).constData(), 65534, 65534), 0);
        }
        SystemFilePlatform platform;
        QString temporary;
        bool refused = false;
        // The outcome is only recorded here. QCOMPARE and QVERIFY leave the slot when they fail,
        // so TMPDIR is put back first and the checks come after it.
        try {
            temporary = platform.temporaryDirectory();
        } catch (const FileSystemException&) {
            refused = true;
        }
        if (oldTemp.isNull()) {
            qunsetenv("TMPDIR");
        } else {
            qputenv("TMPDIR", oldTemp);
        }
        QCOMPARE(!refused, accepted);
        // The Downloads folder does not depend on the temporary one and is available even when
        // that was refused.
        QVERIFY(platform.downloadsDirectory().has_value());
        if (!accepted) {
            // Nothing may have been written through the link before it was refused.
            QVERIFY(filesUnder(elsewhere).isEmpty());
            if (before == u"foreign") {
                // Left as it was: neither taken over nor narrowed.
                const QFileInfo info(own);
                QCOMPARE(info.ownerId(), 65534u);
                // The 0777 set above is still there, so the folder's permissions were not changed
                // on the way to the refusal.
                QVERIFY(info.permissions() & QFile::WriteOther);
            }
            return;
        }
        QCOMPARE(temporary, own);
        const QFileInfo info(temporary);
        // isDir() follows links, so a link to a folder would pass it; the second test rules that
        // out.
        QVERIFY(info.isDir() && !info.isSymLink());
        QCOMPARE(info.ownerId(), uint(::geteuid()));
        // All group and other bits must be clear. For the row that starts at 0755 this proves that
        // the existing folder was narrowed, not just accepted.
        QCOMPARE(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                       QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                 QFile::Permissions());
    }
};

// Runs the slots under a QCoreApplication: the transfers get their event loop and no display is
// needed. The include that follows is required because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestFileDownload)
#include "tst_filedownload.moc"
