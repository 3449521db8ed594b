/*
 * Checks StorageApi's list, create and delete calls against a fake server, comparing the request
 * sent and the text form of the result or exception. Table rows supply the answer and the
 * expectations, call() maps the row's op to one API call, and line() flattens a file record for
 * comparison. Much of the table deals with tolerance: listing and creating accept answers of
 * unexpected shape, and deleting goes by the HTTP status alone.
 */
#include "LibraryFixture.h"
#include "core/network/StorageApi.h"

#include <QTest>

using namespace vorlane;
using namespace vorlane::test;

namespace {

// The kind comes from the DTO's own predicates, so a row checks them along with the raw type. "-"
// stays when neither holds.
QString line(const StorageFileDto& f) {
    QString kind = QStringLiteral("-");
    if (f.isImage()) kind = QStringLiteral("image");
    if (f.isVideo()) kind = QStringLiteral("video");
    return QStringList{f.id, f.fileName, f.fileType, f.fileUrl, f.thumbnailUrl, kind}.join(u'|');
}

// Listing branches collect into out and share the return at the end, while the others return
// directly.
QCoro::Task<QString> call(StorageApi* api, QString op) {
    QStringList out;
    if (op == u"files") {
        for (const auto& f : co_await api->files()) out << line(f);
    } else if (op == u"files image") {
        for (const auto& f : co_await api->files(QStringLiteral(" image "))) out << line(f);
    } else if (op == u"files blank") {
        for (const auto& f : co_await api->files(QStringLiteral("   "))) out << line(f);
    } else if (op == u"create") {
        // All three texts are padded on purpose: the expected body has them trimmed but keeps
        // "IMAGE" in capitals.
        co_return line(co_await api->create(QStringLiteral(" a.png "), 2048,
                                            QStringLiteral(" IMAGE "),
                                            QStringLiteral(" /files/a.png ")));
    } else if (op == u"delete") {
        co_await api->remove(QStringLiteral("f/1"));
        co_return QStringLiteral("done");
    } else if (op == u"delete dot") {
        co_await api->remove(QStringLiteral("."));
        co_return QStringLiteral("done");
    }
    co_return joined(out);
}

// Seven entries of which four are objects: the number, the string and the null have to be skipped
// without ending the list. The objects cover padded values, the fallback from fileName to name,
// and values of other types.
const char* kFiles = R"([
    {"id":1,"fileName":" cat.png ","fileType":" IMAGE ","fileUrl":" /files/cat.png ",
     "thumbnailUrl":"https:\/\/cdn.example.test/t.png"},
    3, "x", null,
    {"id":"v","name":" a.mp4 ","fileType":"Video ","thumbnailUrl":"   "},
    {"fileName":"","name":"ignored","fileType":12},
    {"fileName":null,"name":null,"fileUrl":7}])";
// The third line has no name because an empty fileName counts as present and blocks "ignored". The
// fourth had null in both places and gets the placeholder. Its fileUrl 7 becomes the text "7", and
// lacking a leading slash it resolves below /api/admin/, unlike "/files/cat.png", which resolves
// at the origin.
const QString kFilesLines = QString::fromUtf8(
    "1|cat.png|image|{origin}/files/cat.png|https://cdn.example.test/t.png|image; "
    "v|a.mp4|video|||video; "
    "||12|||-; "
    "|未命名素材||{origin}/api/admin/7||-");
const QString kFilesTarget = QStringLiteral("GET /api/admin/storage/files?current=1&size=50");
const QString kCreateBody = QStringLiteral(
    R"({"fileName":"a.png","fileType":"IMAGE","fileUrl":"/files/a.png","fileSize":2048})");

}  // namespace

class TestStorageApi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void operations_data() {
        addExchangeColumns();
        const QString files = QStringLiteral("/storage/files");
        QTest::newRow("files from a list")
            << "files"
            << "GET" << files << 200 << (QByteArray(R"({"code":0,"data":)") + kFiles + "}")
            << kFilesTarget << "" << kFilesLines;
        // data may also be a page object. Its records array has to give the same lines as the bare
        // list, and total is not used to check the count.
        QTest::newRow("files from a page's records")
            << "files"
            << "GET" << files << 200
            << (QByteArray(R"({"code":0,"data":{"total":5,"records":)") + kFiles + "}}")
            << kFilesTarget << "" << kFilesLines;
        // " image " is trimmed before it enters the query.
        QTest::newRow("files of a trimmed type")
            << "files image"
            << "GET" << files << 200 << QByteArray(R"({"code":0,"data":[]})")
            << "GET /api/admin/storage/files?current=1&size=50&fileType=image"
            << ""
            << "";
        // A blank filter leaves the parameter out altogether, so the request line equals the one
        // without a filter.
        QTest::newRow("files of a blank type send none")
            << "files blank"
            << "GET" << files << 200 << QByteArray(R"({"code":0,"data":[]})") << kFilesTarget << ""
            << "";
        // From here to the null row, data without a usable list counts as no files and raises no
        // exception.
        QTest::newRow("files page without records")
            << "files"
            << "GET" << files << 200 << QByteArray(R"({"code":0,"data":{"total":0}})")
            << kFilesTarget << ""
            << "";
        QTest::newRow("files records object")
            << "files"
            << "GET" << files << 200 << QByteArray(R"({"code":0,"data":{"records":{"id":1}}})")
            << kFilesTarget << ""
            << "";
        QTest::newRow("files data text")
            << "files"
            << "GET" << files << 200 << QByteArray(R"({"code":0,"data":"none"})") << kFilesTarget
            << ""
            << "";
        QTest::newRow("files data null")
            << "files"
            << "GET" << files << 200 << QByteArray(R"({"code":0,"data":null})") << kFilesTarget
            << ""
            << "";
        // The tolerance ends at the envelope: a failing code still throws and is not taken for an
        // empty list.
        QTest::newRow("files envelope failure")
            << "files"
            << "GET" << files << 200 << QByteArray(R"({"code":500,"msg":"boom"})") << kFilesTarget
            << ""
            << "ApiException: boom";
        QTest::newRow("files http 502")
            << "files"
            << "GET" << files << 502 << QByteArray("") << kFilesTarget << ""
            << "ApiException (HTTP 502): Backend request failed (HTTP 502)";

        const QString file = QStringLiteral("/storage/file");
        // The answer says b.png where a.png was sent, which proves that the returned record is
        // built from the answer.
        QTest::newRow("create from the answer")
            << "create"
            << "POST" << file << 200
            << QByteArray(
                   R"({"code":0,"data":{"id":31,"fileName":"a.png","fileType":"image","fileUrl":"/files/b.png"}})")
            << "POST /api/admin/storage/file" << kCreateBody
            << "31|a.png|image|{origin}/files/b.png||image";
        // Without an object in the answer the record is rebuilt from the trimmed input. It has no
        // id, and its type reads "image" although "IMAGE" was sent, since the record lowercases
        // it.
        QTest::newRow("create from the sent fields when the answer is text")
            << "create"
            << "POST" << file << 200 << QByteArray(R"({"code":0,"data":"ok"})")
            << "POST /api/admin/storage/file" << kCreateBody
            << "|a.png|image|{origin}/files/a.png||image";
        // An empty body under HTTP 200 is no error here and takes the same fallback.
        QTest::newRow("create from the sent fields when the answer is empty")
            << "create"
            << "POST" << file << 200 << QByteArray("") << "POST /api/admin/storage/file"
            << kCreateBody << "|a.png|image|{origin}/files/a.png||image";
        // A refusal is checked before the fallback, so a file that was turned down never looks
        // created.
        QTest::newRow("create refused")
            << "create"
            << "POST" << file << 200 << QByteArray(R"({"code":1,"msg":"full"})")
            << "POST /api/admin/storage/file" << kCreateBody << "ApiException: full";

        QTest::newRow("delete") << "delete"
                                << "DELETE"
                                << "/storage/file/f/1" << 200 << QByteArray(R"({"code":0})")
                                << "DELETE /api/admin/storage/file/f%2F1"
                                << ""
                                << "done";
        // remove() does not judge the envelope: code 403 under HTTP 200 still ends as "done",
        // whereas create() throws on a failing code.
        QTest::newRow("delete looks past a refusal in the envelope")
            << "delete"
            << "DELETE"
            << "/storage/file/f/1" << 200 << QByteArray(R"({"code":403,"msg":"not yours"})")
            << "DELETE /api/admin/storage/file/f%2F1"
            << ""
            << "done";
        // A 204 carries no body, so remove() must not insist on parsing one.
        QTest::newRow("delete of an answer that is no envelope")
            << "delete"
            << "DELETE"
            << "/storage/file/f/1" << 204 << QByteArray("")
            << "DELETE /api/admin/storage/file/f%2F1"
            << ""
            << "done";
        // Once the HTTP status fails, the envelope does matter, as its msg supplies the
        // exception's text.
        QTest::newRow("delete http 500 with a refusal")
            << "delete"
            << "DELETE"
            << "/storage/file/f/1" << 500 << QByteArray(R"({"code":500,"msg":"busy"})")
            << "DELETE /api/admin/storage/file/f%2F1"
            << ""
            << "ApiException (HTTP 500): busy";
        QTest::newRow("delete http 404")
            << "delete"
            << "DELETE"
            << "/storage/file/f/1" << 404 << QByteArray("")
            << "DELETE /api/admin/storage/file/f%2F1"
            << ""
            << "ApiException (HTTP 404): Backend request failed (HTTP 404)";
        // "." is a relative path segment that URL normalization removes, which would aim the
        // DELETE at the parent path. It is refused before anything is sent, hence the blank
        // request line.
        QTest::newRow("delete dot refused")
            << "delete dot"
            << "DELETE"
            << "/storage/file/." << 200 << QByteArray("{}") << ""
            << ""
            << "FormatException: Invalid identifier in request path: .";
    }
    void operations() {
        QFETCH(QString, op);
        LibraryFixture f;
        // The answer must be in place before call() starts its request.
        answerRow(f.server);
        StorageApi api(f.client);
        checkExchange(f.server, outcomeOf(call(&api, op), [](QString s) { return s; }));
    }
};

QTEST_GUILESS_MAIN(TestStorageApi)
#include "tst_storageapi.moc"
