/*
 * Runs the slides controller's template catalogue against a fake HTTP backend, and once against
 * the demonstration repository, checking the lists, the error text, the change signals and the
 * requests sent. A backend test builds a Fixture, which signs in and scripts four routes, replaces
 * a route where it needs another answer, then awaits a load and compares the state. Route changes
 * must come before the load they are meant to affect. Cases on sign-out and disposal delay one
 * answer so that the state is cleared while the load is still waiting.
 */
#include "core/json/Json.h"
#include "core/network/PptApi.h"
#include "features/ppt/application/PptController.h"
#include "features/ppt/data/ApiPptRepository.h"
#include "features/ppt/data/DemoPptRepository.h"
#include "support/DisposeCheck.h"
#include "support/FakeEndpoints.h"
#include "support/ItemIds.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace vorlane;
using namespace vorlane::test;
using namespace std::chrono_literals;

namespace {

const char* kEmptyObject = R"({"code":0,"data":{}})";
// Four records of which two survive: the second has only empty ids and the 3 is not an object, so
// both are skipped. The last has no templateId and takes its id from "id", giving tpl-1 and rec-2.
const char* kTemplates = R"({"code":0,"data":{"records":[
  {"templateId":"tpl-1","name":"蓝色商务","coverUrl":"/covers/1.png"},
  {"templateId":"","id":"","name":"无编号"},
  3,
  {"id":"rec-2","title":"绿色"}]}})";
// The numeric id differs from templateId, so a test can tell which of the two became the item's id
// and which its recordId.
const char* kCustom =
    R"({"code":0,"data":{"list":[{"id":77,"templateId":"c-77","name":"我的模板"}]}})";
// A non-zero code marks a failure even under HTTP status 200, so this body serves for both kinds
// of refusal.
const char* kRefused = R"({"code":1,"msg":"no"})";
// Its id occurs in no other answer, so it would show up at once if a failed load still replaced
// the list.
const char* kNewPage = R"({"code":0,"data":{"records":[{"templateId":"new"}]}})";
const char* kAbsoluteCover = R"({"templateId":"t","cover":"https://img.example/c.png"})";
// The first cover is no address at all (a port that is not a number).
const char* kBadCover =
    "{\"code\":0,\"data\":{\"records\":["
    "{\"templateId\":\"a\",\"coverUrl\":\"https:\\/\\/h:,43\\/c.png\"},"
    "{\"templateId\":\"b\",\"coverUrl\":\"\\/covers\\/b.png\"}]}}";

// The repository keeps raw pointers into f.services, so f is declared before c: members are
// destroyed in reverse order and the controller goes first.
struct Fixture {
    Fixture() {
        f.signIn();
        f.server.onApi("GET", "/ppt/docmee/options", FakeBackend::json(200, kEmptyObject));
        f.server.onApi("GET", "/ppt/docmee/template/options", FakeBackend::json(200, kEmptyObject));
        f.server.onApi("POST", "/ppt/docmee/template/page", FakeBackend::json(200, kTemplates));
        f.server.onApi("GET", "/ppt/docmee/template/custom/page", FakeBackend::json(200, kCustom));
    }
    // Built on first use and then kept, so repeated calls in one test reach the same controller
    // and its state.
    PptController& controller() {
        if (!c)
            c = std::make_unique<PptController>(std::make_shared<ApiPptRepository>(
                &f.services.ppt(), &f.services.files(), &f.services.chat()));
        return *c;
    }
    ServicesFixture f;
    std::unique_ptr<PptController> c;
};

// Compared as a whole list, so the order counts as well as the ids.
const QStringList kDemoIds{"demo-1", "demo-2", "demo-3", "demo-4",
                           "demo-5", "demo-6", "demo-7", "demo-8"};

}  // namespace

class TestPptController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void demonstrationTemplates() {
        PptController c(std::make_shared<DemoPptRepository>());
        const auto templates = c.templates();
        QCOMPARE(ids(templates), kDemoIds);
        QCOMPARE(templates.at(0).name, QStringLiteral("办公简约灰色文职年度工作总结"));
        QCOMPARE(templates.at(7).name, QStringLiteral("企业品牌宣传方案"));
        QCOMPARE(templates.at(3).previewUrl,
                 QStringLiteral("assets/images/ppt_templates/template_4.png"));
        // The covers repeat after four: index 3 shows template_4.png and index 4 starts again at
        // template_1.png.
        QCOMPARE(templates.at(4).previewUrl,
                 QStringLiteral("assets/images/ppt_templates/template_1.png"));
        QVERIFY(templates.at(0).recordId.isEmpty());

        QSignalSpy spy(&c, &PptController::changed);
        awaitTask(c.load());
        c.clearRemoteState();
        // With the demonstration repository neither load nor clear emits a change, and the eight
        // templates outlast both.
        QCOMPARE(spy.count(), 0);
        QCOMPARE(c.templates().size(), 8);
        QVERIFY(!c.loading());
    }

    void templateRecord_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("recordId");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("previewUrl");
        // A blank templateId counts as missing, so the id falls back to "id", trimmed from " 12 "
        // to "12". Without a cover key the resolver is not called; otherwise the url would read
        // "<>".
        QTest::newRow("record id only")
            << QByteArray(R"({"templateId":" ","id":" 12 ","name":"a"})") << "12"
            << "12"
            << "a"
            << "";
        // A numeric templateId becomes text. It does not fill recordId, which comes from "id"
        // alone.
        QTest::newRow("template id only")
            << QByteArray(R"({"templateId":9,"title":"b","thumbnail":"t.png"})") << "9"
            << ""
            << "b"
            << "<t.png>";
        // A cover of two spaces is neither trimmed nor treated as missing: it reaches the resolver
        // unchanged.
        QTest::newRow("no name, blank cover")
            << QByteArray(R"({"templateId":"x","previewUrl":"  "})") << "x"
            << ""
            << "PPT模板"
            << "<  >";
        // "cover" wins over "previewUrl" although it stands later in the record.
        QTest::newRow("cover keys in order")
            << QByteArray(R"({"templateId":"x","previewUrl":"p","cover":"c"})") << "x"
            << ""
            << "PPT模板"
            << "<c>";
    }
    void templateRecord() {
        QFETCH(QByteArray, record);
        QFETCH(QString, id);
        QFETCH(QString, recordId);
        QFETCH(QString, name);
        QFETCH(QString, previewUrl);
        const auto parsed = json::tryParse(record.toStdString());
        QVERIFY(parsed && parsed->is_object());
        // The resolver wraps its argument in angle brackets, so the expected url shows both that
        // it was called and with what text.
        const PptTemplateItem item = PptTemplateItem::fromJson(
            parsed->get_object(),
            [](const QString& s) { return QStringLiteral("<") + s + QStringLiteral(">"); });
        QCOMPARE(item.id, id);
        QCOMPARE(item.recordId, recordId);
        QCOMPARE(item.name, name);
        QCOMPARE(item.previewUrl, previewUrl);
        // Without a resolver the cover stays as it is.
        const auto plain = json::tryParse(kAbsoluteCover);
        QCOMPARE(PptTemplateItem::fromJson(plain->get_object(), {}).previewUrl,
                 QStringLiteral("https://img.example/c.png"));
    }

    void loadAsksTogetherThenOwnTemplates() {
        Fixture x;
        PptController& c = x.controller();
        QVERIFY(c.templates().isEmpty());  // no demonstration with a backend
        QList<bool> loadingSeen;
        // Records the loading flag at each signal, which checks the number of signals and the
        // state that listeners see in them.
        connect(&c, &PptController::changed, this, [&] { loadingSeen << c.loading(); });
        // The load is started through the base class, so this also covers the controller's
        // firstLoad override.
        SessionController& session = c;
        awaitTask(session.firstLoad());
        QCOMPARE(loadingSeen, (QList<bool>{true, false}));

        const auto requests = x.f.server.requests();
        QCOMPARE(requests.size(), size_t(4));
        QStringList together;
        // The first three requests are sent together and may arrive in any order, so they are
        // sorted before comparing. The own templates are requested only afterwards, which fixes
        // their index at 3.
        for (size_t i = 0; i < 3; ++i) together << requestLine(requests.at(i));
        together.sort();
        QCOMPARE(together, (QStringList{"GET /api/admin/ppt/docmee/options",
                                        "GET /api/admin/ppt/docmee/template/options",
                                        "POST /api/admin/ppt/docmee/template/page"}));
        const auto page = std::find_if(requests.begin(), requests.end(),
                                       [](const RecordedRequest& r) { return r.method == "POST"; });
        QCOMPARE(bodyText(*page), QStringLiteral(R"({"page":1,"size":30,"filters":{}})"));
        QCOMPARE(requestLine(requests.at(3)),
                 QStringLiteral("GET /api/admin/ppt/docmee/template/custom/page?page=1&size=30"));

        QCOMPARE(ids(c.templates()), (QStringList{"tpl-1", "rec-2"}));
        // A cover path starting with a slash is completed with the server's origin.
        QCOMPARE(c.templates().at(0).previewUrl, x.f.server.origin() + "/covers/1.png");
        QCOMPARE(c.templates().at(1).recordId, QStringLiteral("rec-2"));
        QCOMPARE(c.templates().at(1).name, QStringLiteral("绿色"));
        QCOMPARE(ids(c.customTemplates()), QStringList{"c-77"});
        QCOMPARE(c.customTemplates().at(0).recordId, QStringLiteral("77"));
        QVERIFY(!c.errorMessage());
    }

    void templatePageShapes_data() {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("list") << QByteArray(R"({"code":0,"data":{"list":[{"templateId":"a"}]}})")
                              << QStringList{"a"};
        QTest::newRow("data holding a list")
            << QByteArray(R"({"code":0,"data":{"data":{"list":[{"templateId":"b"}]}}})")
            << QStringList{"b"};
        QTest::newRow("data holding records")
            << QByteArray(R"({"code":0,"data":{"data":{"records":[{"templateId":"c"}]}}})")
            << QStringList{"c"};
        QTest::newRow("records before list")
            << QByteArray(
                   R"({"code":0,"data":{"list":[{"templateId":"l"}],"records":[{"templateId":"r"}]}})")
            << QStringList{"r"};
        // An object under "records" is read as an empty page, not as an error, so the
        // demonstration templates stand in and no message is set.
        QTest::newRow("not an array: demonstration templates")
            << QByteArray(R"({"code":0,"data":{"records":{"total":0}}})") << kDemoIds;
        QTest::newRow("empty: demonstration templates")
            << QByteArray(R"({"code":0,"data":{"records":[]}})") << kDemoIds;
    }
    void templatePageShapes() {
        QFETCH(QByteArray, page);
        QFETCH(QStringList, ids);
        Fixture x;
        answerApi(x.f.server, "POST", "/ppt/docmee/template/page", 200, page);
        PptController& c = x.controller();
        awaitTask(c.load());
        // The fetched column named ids hides the helper function, hence the global qualifier.
        QCOMPARE(::ids(c.templates()), ids);
        QVERIFY(!c.errorMessage());
    }

    void coverThatDoesNotConvertKeepsTheList() {
        Fixture x;
        answerApi(x.f.server, "POST", "/ppt/docmee/template/page", 200, kBadCover);
        PptController& c = x.controller();
        awaitTask(c.load());
        QCOMPARE(::ids(c.templates()), (QStringList{"a", "b"}));
        // Only the cover is lost; the item keeps its place and the next one still gets its full
        // address.
        QCOMPARE(c.templates().at(0).previewUrl, QString());
        QCOMPARE(c.templates().at(1).previewUrl, x.f.server.origin() + "/covers/b.png");
        QVERIFY(!c.errorMessage());
    }

    void ownTemplatesFailureGivesAnEmptyList() {
        Fixture x;
        PptController& c = x.controller();
        awaitTask(c.load());
        // The list must hold something first, or the empty list after the failing load would prove
        // nothing.
        QCOMPARE(c.customTemplates().size(), 1);
        x.f.server.onApi("GET", "/ppt/docmee/template/custom/page",
                         FakeBackend::json(500, kRefused));
        awaitTask(c.load());
        QVERIFY(c.customTemplates().isEmpty());
        QCOMPARE(ids(c.templates()), (QStringList{"tpl-1", "rec-2"}));
        QVERIFY(!c.errorMessage());
    }

    void catalogueFailureKeepsTheLists_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("options") << "GET"
                                 << "/ppt/docmee/options" << 500 << QByteArray(kRefused);
        QTest::newRow("template options")
            << "GET"
            << "/ppt/docmee/template/options" << 200 << QByteArray(kRefused);
        // An array as the data fails the load, unlike an object with empty records, which gives
        // the demonstration templates.
        QTest::newRow("template page not an object")
            << "POST"
            << "/ppt/docmee/template/page" << 200 << QByteArray(R"({"code":0,"data":[]})");
    }
    void catalogueFailureKeepsTheLists() {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        Fixture x;
        PptController& c = x.controller();
        awaitTask(c.load());
        answerApi(x.f.server, method, path, status, answer);
        // The row that tests the page itself must keep its failing answer; the others get a good
        // page that has to be discarded.
        if (!path.endsWith(u"page")) {
            // A good page alongside a failed request does not replace the catalogue.
            x.f.server.onApi("POST", "/ppt/docmee/template/page", FakeBackend::json(200, kNewPage));
        }
        awaitTask(c.load());  // never throws
        QCOMPARE(c.errorMessage(), std::optional<QString>(QStringLiteral("PPT选项或模板加载失败")));
        QCOMPARE(ids(c.templates()), (QStringList{"tpl-1", "rec-2"}));
        QCOMPARE(ids(c.customTemplates()), QStringList{"c-77"});
        QVERIFY(!c.loading());
        // The first load makes four requests. The second stops after its three parallel ones,
        // which is why the own templates also keep their earlier content.
        QCOMPARE(x.f.server.requestCount(), 4 + 3);  // the own templates are not asked for
    }

    void signOutDropsALateCatalogue_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("late catalogue") << 200 << QByteArray(kTemplates);
        QTest::newRow("late failure") << 500 << QByteArray(kRefused);
    }
    void signOutDropsALateCatalogue() {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        Fixture x;
        // The delay keeps the page request open while the state is cleared below.
        x.f.server.onApi(
            "POST", "/ppt/docmee/template/page",
            x.f.server.delayed(200ms, FakeBackend::json(status, answer.toStdString())));
        PptController& c = x.controller();
        // The task runs up to its first wait as soon as it is called, so the signal for loading
        // has already gone out before the spy is attached. The spy therefore counts only the
        // clear.
        auto loading = c.load();
        QSignalSpy spy(&c, &PptController::changed);
        c.clearRemoteState();
        QCOMPARE(spy.count(), 1);
        QVERIFY(!c.loading());
        // Awaiting the old load lets the late answer arrive; the unchanged signal count then shows
        // that it was dropped silently.
        awaitTask(std::move(loading));
        QCOMPARE(spy.count(), 1);
        QVERIFY(c.templates().isEmpty());
        QVERIFY(c.customTemplates().isEmpty());
        QVERIFY(!c.errorMessage());  // nothing is written for the old session, not even a failure
        // The own templates would have been a fourth request, so the outdated load also stops
        // asking.
        QCOMPARE(x.f.server.requestCount(), 3);

        x.f.server.onApi("POST", "/ppt/docmee/template/page", FakeBackend::json(200, kTemplates));
        // Clearing does not block later loads: a new one fills the list again, and the next clear
        // then has real content to remove.
        awaitTask(c.load());
        QCOMPARE(c.templates().size(), 2);
        c.clearRemoteState();
        QVERIFY(c.templates().isEmpty());
        QVERIFY(c.customTemplates().isEmpty());
        QVERIFY(!c.uploadingTemplate());
        QCOMPARE(c.phase(), PptPhase::idle);
        QVERIFY(!c.errorMessage());
        QVERIFY(c.outline().isEmpty());
        QVERIFY(c.resultUrl().isEmpty());
    }

    void disposeReleasesListeners() {
        Fixture x;
        x.f.server.onApi("POST", "/ppt/docmee/template/page",
                         x.f.server.delayed(150ms, FakeBackend::json(200, kTemplates)));
        PptController& c = x.controller();
        // The delayed page leaves the load unfinished when it is handed over, so disposal happens
        // with a request still open. The late answer must not fill the list afterwards.
        checkDisposeReleasesListeners(
            c, c.load(), [&c] { c.showEditor(); }, &PptController::changed);
        QVERIFY(c.templates().isEmpty());
    }
};

// Provides an application object, and so an event loop for the network and coroutines, without
// needing a display.
QTEST_GUILESS_MAIN(TestPptController)
#include "tst_pptcontroller.moc"
