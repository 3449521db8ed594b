/*
 * Tests how pictures are decoded, fetched, cached and shown. A load passes from the loader through
 * an ApiClient to a FakeBackend, whose handlers can hold, split, cut or redirect the answer; its
 * request count then tells whether a picture came over the network or from memory. The loader
 * keeps two bounded stores, one of decoded pictures by address, size and fit, and one of fetched
 * bytes by address. Loader cases use the loader inside Fixture, while the widget uses the shared
 * one, so widget cases that fetch lend it the fixture's client and take it back before the fixture
 * is destroyed.
 */
#include "core/network/AccessTokenStore.h"
#include "core/network/ApiClient.h"
#include "support/FakeBackend.h"
#include "support/MemoryTokenPersistence.h"
#include "support/TestUtil.h"
#include "ui/widgets/PictureLoader.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace vorlane;
using namespace vorlane::test;
using namespace std::chrono_literals;

namespace {

// A picture whose left half is red and right half blue, so a crop shows in the pixels.
QImage twoColours(QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::red);
    for (int y = 0; y < size.height(); ++y) {
        // Overwrites the right half of the red fill: in a 400 px wide picture, x 200 to 399 turn
        // blue.
        for (int x = size.width() / 2; x < size.width(); ++x) image.setPixelColor(x, y, Qt::blue);
    }
    return image;
}

// PNG keeps the colours exactly, so tests may compare pixels for equality; JPEG does not. The
// string carries its length, so zero bytes inside the data are kept.
std::string encoded(const QImage& image, const char* format = "PNG") {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

std::string pngOf(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return encoded(image);
}

FakeBackend::Handler picture(std::string bytes) {
    return FakeBackend::text(200, bytes, "image/png");
}

// A fake backend, the pipeline against it and a loader over it.
struct Fixture {
    // Without a client the loader has no way to the network until a case calls setClient.
    explicit Fixture(bool withClient = true)
        : store(std::make_unique<MemoryTokenPersistence>()), client(server.config(5s), &store) {
        if (withClient) loader.setClient(&client);
    }
    QString url(const std::string& path) const { return server.origin() + qs(path); }
    // Waits until the load has ended. A case that must act while a fetch is under way calls
    // loader.load itself. An empty size asks for the picture's own size.
    QImage load(const std::string& path, QSize size = {}, PictureFit fit = PictureFit::cover) {
        return awaitTask(loader.load(url(path), size, fit));
    }

    // The order of these members matters: the client is built from the server's config and the
    // store's address, and the loader, which points to the client, is destroyed before it.
    FakeBackend server;
    AccessTokenStore store;
    ApiClient client;
    PictureLoader loader;
};

// Runs two loads at once and waits for both.
QCoro::Task<std::pair<QImage, QImage>> both(QCoro::Task<QImage> a, QCoro::Task<QImage> b) {
    // QCoro tasks start running when they are created, so both loads are already under way and
    // awaiting them in turn does not put one after the other.
    QImage first = co_await std::move(a);
    QImage second = co_await std::move(b);
    co_return std::pair{first, second};
}

}  // namespace

// Makes the enum known to Qt's meta-type system for the "fit" test column; the macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(vorlane::PictureFit)

class TestPictureLoader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before each test function and each data row. A failed check leaves its
    // case early, before the closing setClient(nullptr), and the shared loader would then keep the
    // client of a destroyed fixture. Dropping the client empties the picture cache as well.
    void init() {
        PictureLoader::shared().setClient(nullptr);
        PictureLoader::shared().setCacheBudget(PictureLoader::kDefaultCacheBytes);
        PictureLoader::shared().setSourceBudget(PictureLoader::kDefaultSourceBytes);
    }

    // ---- decoding ---------------------------------------------------------------------------

    void decodesAtShownSize_data() {
        // The source is 400x200. For a 100x100 box, cover takes the larger of the scales 1/4 and
        // 1/2 and gives 200x100, while contain takes the smaller and gives 100x50. An 800x800 box
        // would need a scale of 4 for cover, which is held at 1.
        QTest::addColumn<QSize>("box");
        QTest::addColumn<PictureFit>("fit");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("cover: the short side fills")
            << QSize(100, 100) << PictureFit::cover << QSize(200, 100);
        QTest::newRow("contain: the long side fits")
            << QSize(100, 100) << PictureFit::contain << QSize(100, 50);
        QTest::newRow("never enlarged") << QSize(800, 800) << PictureFit::cover << QSize(400, 200);
        QTest::newRow("no size: its own") << QSize() << PictureFit::contain << QSize(400, 200);
    }
    void decodesAtShownSize() {
        QFETCH(QSize, box);
        QFETCH(PictureFit, fit);
        QFETCH(QSize, expected);
        const QImage source = twoColours(QSize(400, 200));
        // JPEG blurs and shifts colours a little, so the colour checks use a threshold of 200
        // instead of an exact match.
        for (const char* format : {"PNG", "JPEG"}) {
            const QImage image =
                PictureLoader::decode(QByteArray::fromStdString(encoded(source, format)), box, fit);
            QCOMPARE(image.size(), expected);
            // Scaled, not cropped: red on the left, blue on the right.
            QVERIFY(qRed(image.pixel(0, image.height() / 2)) > 200);
            QVERIFY(qBlue(image.pixel(image.width() - 1, image.height() / 2)) > 200);
        }
    }

    void decodeRejectsBrokenBytes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("<html>not a picture</html>");
        // A PNG starts with 8 bytes of signature and a 25 byte header chunk, so the first 40 bytes
        // still tell the picture's size but hold no pixels. Reading the size alone is not enough
        // to accept it.
        QTest::newRow("cut PNG") << QByteArray::fromStdString(
            pngOf(QSize(64, 64), Qt::green).substr(0, 40));
    }
    void decodeRejectsBrokenBytes() {
        QFETCH(QByteArray, bytes);
        // A null image is the one sign of failure.
        QVERIFY(PictureLoader::decode(bytes, QSize(50, 50), PictureFit::cover).isNull());
    }

    // ---- fetching ---------------------------------------------------------------------------

    void loadsAServedPicture() {
        Fixture f;
        f.server.on("GET", "/pics/a.png", picture(encoded(twoColours(QSize(400, 200)))));
        const QImage image = f.load("/pics/a.png", QSize(100, 100), PictureFit::contain);
        QCOMPARE(image.size(), QSize(100, 50));
        QCOMPARE(f.server.requestCount(), 1);
        QCOMPARE(f.server.lastRequest().header("accept"), std::string("*/*"));
        // Address, size and fit together make the key, so all three must match those of the load.
        QVERIFY(f.loader.isCached(f.url("/pics/a.png"), QSize(100, 100), PictureFit::contain));
        // The same key again comes from the cache; another size is decoded from the bytes
        // already fetched.
        QCOMPARE(f.load("/pics/a.png", QSize(100, 100), PictureFit::contain).size(),
                 QSize(100, 50));
        QCOMPARE(f.server.requestCount(), 1);
        // Contained in 40x40 the scale is 1/10, giving 40x20. The size is new to the cache, yet
        // the request count stays at 1.
        QCOMPARE(f.load("/pics/a.png", QSize(40, 40), PictureFit::contain).size(), QSize(40, 20));
        QCOMPARE(f.server.requestCount(), 1);
    }

    // A generated picture shown in the result view (its own size), the viewer (contained in a
    // large box) and a 50 px tile: one request, at once or one after the other.
    void sizesOfOneAddressShareOneFetch_data() {
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("one after the other") << false;
        QTest::newRow("at once") << true;
    }
    void sizesOfOneAddressShareOneFetch() {
        QFETCH(bool, atOnce);
        Fixture f;
        // The held answer waits for release("gate"), so several loads can pile up on one
        // unfinished fetch.
        f.server.on("GET", "/gen/a.png",
                    f.server.held("gate", picture(encoded(twoColours(QSize(400, 200))))));
        const QString url = f.url("/gen/a.png");
        std::vector<QCoro::Task<QImage>> loads;
        // Starts a load and keeps its task, without waiting for it.
        const auto start = [&](QSize size, PictureFit fit) {
            loads.push_back(f.loader.load(url, size, fit));
        };
        std::vector<QImage> images;
        if (atOnce) {
            start({}, PictureFit::cover);
            // Larger than the 400x200 source in both directions, so the picture comes back in its
            // own size.
            start(QSize(4320, 2700), PictureFit::contain);
            start(QSize(50, 50), PictureFit::cover);
            // The gate is still shut here, so all three loads are waiting at the same time when
            // the one request is seen.
            QTRY_COMPARE(f.server.requestCount(), 1);
            f.server.release("gate");
            for (auto& task : loads) images.push_back(awaitTask(std::move(task)));
        } else {
            // Opened beforehand, so each load can finish before the next one starts.
            f.server.release("gate");
            start({}, PictureFit::cover);
            images.push_back(awaitTask(std::move(loads.back())));
            start(QSize(4320, 2700), PictureFit::contain);
            images.push_back(awaitTask(std::move(loads.back())));
            start(QSize(50, 50), PictureFit::cover);
            images.push_back(awaitTask(std::move(loads.back())));
        }
        QCOMPARE(images.at(0).size(), QSize(400, 200));
        QCOMPARE(images.at(1).size(), QSize(400, 200));
        // Cover for 50x50 takes the larger of 1/8 and 1/4, so 400x200 becomes 100x50.
        QCOMPARE(images.at(2).size(), QSize(100, 50));
        QCOMPARE(f.server.requestCount(), 1);
        QVERIFY(f.loader.sourceBytes() > 0);
        // The bytes are bounded too: without room for them, another size fetches again.
        f.loader.setSourceBudget(0);
        // A smaller budget takes effect at once, not at the next load.
        QCOMPARE(f.loader.sourceBytes(), 0);
        // Decoded pictures of other sizes may still be cached, but a new size is not made from
        // them: without the bytes it takes a second request.
        QCOMPARE(awaitTask(f.loader.load(url, QSize(20, 20), PictureFit::cover)).size(),
                 QSize(40, 20));
        QCOMPARE(f.server.requestCount(), 2);
    }

    void backendRelativeAddress() {
        Fixture f;
        f.server.on("GET", "/api/admin/profile/me.png", picture(pngOf(QSize(8, 8), Qt::green)));
        const QImage image =
            awaitTask(f.loader.load(QStringLiteral("profile/me.png"), {}, PictureFit::cover));
        QCOMPARE(image.size(), QSize(8, 8));
        // An address without a scheme is resolved below the backend's API path, here /api/admin/.
        QCOMPARE(f.server.lastRequest().path, std::string("/api/admin/profile/me.png"));
    }

    void followsARedirect() {
        Fixture f;
        f.server.on("GET", "/short/a", FakeBackend::redirect(302, "/pics/real.png"));
        f.server.on("GET", "/pics/real.png", picture(pngOf(QSize(10, 6), Qt::green)));
        const QImage image = f.load("/short/a");
        QCOMPARE(image.size(), QSize(10, 6));
        QCOMPARE(QColor(image.pixel(3, 3)), QColor(Qt::green));
        // The redirect costs a request of its own: first the short address, then the target.
        const auto requests = f.server.requests();
        QCOMPARE(requests.size(), std::size_t(2));
        QCOMPARE(requests[0].path, std::string("/short/a"));
        QCOMPARE(requests[1].path, std::string("/pics/real.png"));
    }

    void bearerOnlyWhereThePipelineSendsIt() {
        Fixture f;
        // Another loopback address, so it counts as a different host from the fixture's backend.
        FakeBackend other("127.0.0.2");
        // Must be stored before the first load, as the check on the own host expects the token in
        // its header.
        awaitTask(f.store.replace(QStringLiteral("tok-7")));
        const std::string png = pngOf(QSize(4, 4), Qt::green);
        f.server.on("GET", "/pics/own.png", picture(png));
        other.on("GET", "/pics/foreign.png", picture(png));
        f.server.on(
            "GET", "/pics/away",
            FakeBackend::redirect(302, (other.origin() + "/pics/foreign.png").toStdString()));

        QVERIFY(!f.load("/pics/own.png").isNull());
        QCOMPARE(f.server.lastRequest().header("authorization"), std::string("Bearer tok-7"));

        QVERIFY(
            !awaitTask(f.loader.load(other.origin() + "/pics/foreign.png", {}, PictureFit::cover))
                 .isNull());
        // Counts the header rather than reading it, so an empty authorization header would be
        // noticed as well.
        QCOMPARE(other.lastRequest().headerCount("authorization"), 0);

        // A backend address that redirects to a foreign host: the bearer stays home.
        QVERIFY(!f.load("/pics/away", QSize(2, 2)).isNull());
        QCOMPARE(f.server.lastRequest().header("authorization"), std::string("Bearer tok-7"));
        // One request from the direct load and one through the redirect. Fetched bytes are kept
        // under the address that was asked for, so /pics/away does not find those of
        // /pics/foreign.png.
        QCOMPARE(other.requestCount(), 2);
        QCOMPARE(other.lastRequest().headerCount("authorization"), 0);
    }

    void failures_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("404") << "404";
        QTest::newRow("broken bytes") << "broken";
        QTest::newRow("announced length over the cap") << "announced";
        QTest::newRow("chunked body over the cap") << "chunked";
        QTest::newRow("cut connection") << "cut";
    }
    void failures() {
        QFETCH(QString, kind);
        Fixture f;
        f.loader.setMaxBytes(4096);
        // Starts with a complete small PNG, so the bytes could be decoded if they were let
        // through. At more than 8000 bytes against a cap of 4096, it is the length that has to
        // cause the failure.
        const std::string big = pngOf(QSize(8, 8), Qt::green) + std::string(8000, '\0');
        if (kind == u"404") {
            f.server.on("GET", "/p", FakeBackend::json(404, R"({"msg":"gone"})"));
        } else if (kind == u"broken") {
            // Begins like a PNG signature and is served as image/png, so neither the type nor the
            // first bytes may be taken as proof of a picture.
            f.server.on("GET", "/p", FakeBackend::text(200, "\x89PNG garbage", "image/png"));
        } else if (kind == u"announced") {
            f.server.on("GET", "/p", picture(big));
        } else if (kind == u"chunked") {
            // The first 3000 bytes are below the cap of 4096 and the rest goes past it, so the
            // loader has to count while the body arrives.
            f.server.on("GET", "/p",
                        f.server.streamed({{0ms, big.substr(0, 3000)}, {10ms, big.substr(3000)}},
                                          false, 200, "image/png"));
        } else {
            f.server.on("GET", "/p", FakeBackend::truncated(pngOf(QSize(8, 8), Qt::green), 2000));
        }
        QVERIFY(f.load("/p", QSize(8, 8)).isNull());
        // A failed load is not tried again by itself.
        QCOMPARE(f.server.requestCount(), 1);
        QVERIFY(!f.loader.isCached(f.url("/p"), QSize(8, 8), PictureFit::cover));
        // Nothing of a failure stays in the picture cache, not even an empty entry.
        QCOMPARE(f.loader.cachedBytes(), 0);
    }

    void withinTheCapLoads() {
        Fixture f;
        const std::string png = pngOf(QSize(8, 8), Qt::green);
        // The cap equals the exact length, so a body that just reaches it is still accepted. It
        // comes in two parts, which must be added up correctly.
        f.loader.setMaxBytes(qint64(png.size()));
        f.server.on("GET", "/p",
                    f.server.streamed({{0ms, png.substr(0, 10)}, {5ms, png.substr(10)}}, false, 200,
                                      "image/png"));
        QCOMPARE(f.load("/p").size(), QSize(8, 8));
    }

    void refusesOtherSchemes_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("file") << "file:///etc/hostname";
        QTest::newRow("data") << "data:image/png;base64,iVBORw0KGgo=";
        QTest::newRow("qrc") << "qrc:/assets/images/original/logo.png";
        QTest::newRow("ftp") << "ftp://127.0.0.1/a.png";
        QTest::newRow("blank") << "  ";
    }
    void refusesOtherSchemes() {
        QFETCH(QString, url);
        Fixture f;
        QVERIFY(awaitTask(f.loader.load(url, QSize(10, 10), PictureFit::cover)).isNull());
        // The null image could also come from a failed fetch; the zero count adds that the backend
        // was not asked at all.
        QCOMPARE(f.server.requestCount(), 0);
    }

    void noClientNoNetwork() {
        Fixture f(false);
        f.server.on("GET", "/p", picture(pngOf(QSize(4, 4), Qt::green)));
        QVERIFY(f.load("/p").isNull());
        f.loader.setClient(&f.client);
        // The earlier failure is not remembered for the address: once there is a client, the same
        // load succeeds.
        QVERIFY(!f.load("/p").isNull());
        QVERIFY(f.loader.isCached(f.url("/p"), {}, PictureFit::cover));
        // Signing out drops the cache and the network.
        f.loader.setClient(nullptr);
        QVERIFY(!f.loader.isCached(f.url("/p"), {}, PictureFit::cover));
        QVERIFY(f.load("/p").isNull());
        // Just the load made with a client reached the server; those before and after it sent
        // nothing.
        QCOMPARE(f.server.requestCount(), 1);
    }

    void aFetchOfThePreviousSessionDeliversNothing() {
        Fixture f;
        f.server.on("GET", "/p", f.server.held("gate", picture(pngOf(QSize(4, 4), Qt::green))));
        bool done = false;
        // Starts as a real 1x1 image, so a null result at the end must have come from the load.
        QImage result(1, 1, QImage::Format_ARGB32);
        // A named closure: the coroutine refers to its captures.
        auto runningBody = [&]() -> QCoro::Task<> {
            result = co_await f.loader.load(f.url("/p"), {}, PictureFit::cover);
            done = true;
        };
        auto running = runningBody();
        // The request has to be at the server before the client changes, or there would be no
        // fetch of the old session to end.
        QTRY_COMPARE(f.server.requestCount(), 1);
        f.loader.setClient(nullptr);
        // The same client is set again, so the loader cannot tell the sessions apart by comparing
        // client pointers; the change itself must cut off the running fetch.
        f.loader.setClient(&f.client);
        f.server.release("gate");
        QTRY_VERIFY(done);
        QVERIFY(result.isNull());
        // The late picture must not enter the new session's cache either.
        QVERIFY(!f.loader.isCached(f.url("/p"), {}, PictureFit::cover));
    }

    void concurrentLoadsShareOneFetch() {
        Fixture f;
        f.server.on("GET", "/p", f.server.held("gate", picture(pngOf(QSize(6, 6), Qt::green))));
        // Both loads have the same address, size and fit, so the second has to join the first
        // while the gate is shut.
        auto pair = both(f.loader.load(f.url("/p"), QSize(6, 6), PictureFit::cover),
                         f.loader.load(f.url("/p"), QSize(6, 6), PictureFit::cover));
        QTRY_COMPARE(f.server.requestCount(), 1);
        f.server.release("gate");
        const auto [a, b] = awaitTask(std::move(pair));
        QCOMPARE(a.size(), QSize(6, 6));
        QCOMPARE(b.size(), QSize(6, 6));
        QCOMPARE(f.server.requestCount(), 1);
    }

    void cacheEvictsTheLeastRecentlyUsed() {
        Fixture f;
        for (const char* path : {"/a", "/b", "/c"})
            f.server.on("GET", path, picture(pngOf(QSize(32, 32), Qt::green)));
        // Four bytes a pixel make 32 x 32 x 4 = 4096 bytes. The cache counts decoded pixels, not
        // the much smaller PNG.
        const qint64 one = QImage(32, 32, QImage::Format_ARGB32).sizeInBytes();
        // Room for exactly two pictures, so the third forces one out.
        f.loader.setCacheBudget(2 * one);
        // Only the decoded pictures: no fetched bytes kept to decode from again.
        f.loader.setSourceBudget(0);
        QVERIFY(!f.load("/a").isNull());
        QVERIFY(!f.load("/b").isNull());
        QCOMPARE(f.loader.cachedBytes(), 2 * one);
        QVERIFY(!f.load("/a").isNull());  // from the cache: "/b" is now the oldest use
        // Still 2 after three loads, since the second load of "/a" sent no request.
        QCOMPARE(f.server.requestCount(), 2);
        QVERIFY(!f.load("/c").isNull());
        QVERIFY(f.loader.isCached(f.url("/a"), {}, PictureFit::cover));
        QVERIFY(!f.loader.isCached(f.url("/b"), {}, PictureFit::cover));
        QVERIFY(f.loader.isCached(f.url("/c"), {}, PictureFit::cover));
        QCOMPARE(f.loader.cachedBytes(), 2 * one);
        QVERIFY(!f.load("/b").isNull());
        // The requests were for "/a", "/b", "/c" and "/b" again, which had been dropped.
        QCOMPARE(f.server.requestCount(), 4);
        // A picture larger than the whole budget is shown but not kept.
        f.loader.setCacheBudget(one / 2);
        // Lowering the budget to 2048 bytes drops pictures at once, and as each takes 4096 none
        // can stay.
        QCOMPARE(f.loader.cachedBytes(), 0);
        QVERIFY(!f.load("/a").isNull());
        QCOMPARE(f.loader.cachedBytes(), 0);
    }

    // ---- the widget ---------------------------------------------------------------------------

    void widgetShowsThePicture() {
        Fixture f;
        // The widget has no loader of its own to configure; it loads through the shared one.
        PictureLoader::shared().setClient(&f.client);
        f.server.on("GET", "/p.png", picture(encoded(twoColours(QSize(400, 200)))));
        NetworkPicture view;
        // Spies are attached before the address is set, so no signal can be missed.
        QSignalSpy loaded(&view, &NetworkPicture::loaded);
        view.setFit(PictureFit::cover);
        view.setCornerRadius(12);
        view.setFixedPictureSize(QSize(60, 60));
        // Set after the fit and the size, so the first decode already aims at the right box.
        view.setUrl(f.url("/p.png"));
        QVERIFY(view.isLoading());
        QVERIFY(loaded.wait(5000));
        QVERIFY(view.hasPicture());
        // Cover for a 60x60 box takes the larger of 60/400 and 60/200, which is 0.3, so 400x200
        // becomes 120x60.
        QCOMPARE(view.image().size(), QSize(120, 60));  // decoded at the shown size
        QCOMPARE(view.sizeHint(), QSize(60, 60));

        const QImage shot = view.grab().toImage();
        // Cover crops the sides: the middle column splits red and blue; the corner is rounded off.
        QVERIFY(qRed(shot.pixel(20, 30)) > 200);
        // The 120 px wide picture is centred in 60 px, so its columns 30 to 89 show and the change
        // of colour at 60 falls on x 30 of the widget: 20 is red, 40 is blue.
        QVERIFY(qBlue(shot.pixel(40, 30)) > 200);
        // With a radius of 12 the pixel at (0, 0) lies outside the arc and shows what is behind
        // the picture.
        QVERIFY(QColor(shot.pixel(0, 0)) != QColor(Qt::red));
        // Contain leaves bands above and below.
        view.setFit(PictureFit::contain);
        // A changed fit needs a picture of another size, so it loads anew and signals again.
        QVERIFY(loaded.wait(5000));
        QCOMPARE(view.image().size(), QSize(60, 30));
        const QImage contained = view.grab().toImage();
        // The 60x30 picture sits in rows 15 to 44, so row 5 is in the upper band and row 30 inside
        // the picture.
        QVERIFY(QColor(contained.pixel(10, 5)) != QColor(Qt::red));
        QVERIFY(qRed(contained.pixel(10, 30)) > 200);
        // The other fit is decoded from the bytes fetched for the first.
        QCOMPARE(f.server.requestCount(), 1);
        // The shared loader outlives the fixture, so it must let go of the client before that is
        // destroyed.
        PictureLoader::shared().setClient(nullptr);
    }

    void widgetShowsPickedBytes() {
        NetworkPicture view;
        QSignalSpy loaded(&view, &NetworkPicture::loaded);
        view.setFixedPictureSize(QSize(20, 20));
        view.setBytes(QByteArray::fromStdString(pngOf(QSize(200, 100), Qt::green)));
        // Bytes handed over directly are also answered by a later signal, not within setBytes. No
        // client is needed for them.
        QVERIFY(loaded.wait(2000));
        // Cover for 20x20 takes the larger of 20/200 and 20/100, which is 0.2, so 200x100 becomes
        // 40x20.
        QCOMPARE(view.image().size(), QSize(40, 20));
        QSignalSpy failed(&view, &NetworkPicture::failedToLoad);
        view.setBytes("not a picture");
        QVERIFY(failed.wait(2000));
        QVERIFY(view.failed());
    }

    // The picture is scaled and rounded once per size: a new size, fit or radius shows anew.
    void widgetFollowsItsSizeFitAndRadius() {
        NetworkPicture view;
        QSignalSpy loaded(&view, &NetworkPicture::loaded);
        view.setFit(PictureFit::contain);
        view.setBytes(QByteArray::fromStdString(encoded(twoColours(QSize(200, 100)))));
        QVERIFY(loaded.wait(2000));
        // The 200x100 picture fits 100x50 exactly, with the change of colour at x 50.
        view.resize(100, 50);
        // Grabs the widget afresh on each call, so it shows the state after the latest change.
        const auto at = [&](int x, int y) { return QColor(view.grab().toImage().pixel(x, y)); };
        QCOMPARE(at(20, 25), QColor(Qt::red));
        QCOMPARE(at(80, 25), QColor(Qt::blue));
        // Wider: contained in the middle, bands at the sides.
        view.resize(200, 50);
        QVERIFY(at(20, 25) != QColor(Qt::red));
        // In 200x50 the picture keeps its 100x50 and sits at x 50 to 149, with the colours meeting
        // at 100. So 20 is in the left band, 70 is red and 130 is blue.
        QCOMPARE(at(70, 25), QColor(Qt::red));
        QCOMPARE(at(130, 25), QColor(Qt::blue));
        QCOMPARE(at(50, 0), QColor(Qt::red));
        view.setCornerRadius(20);
        // The point (50, 0) is the corner of the picture, not of the widget, so the rounding must
        // follow the area the picture fills. There is no wait, as a new radius needs a repaint but
        // no new load.
        QVERIFY(at(50, 0) != QColor(Qt::red));
        // Cover fills the width and crops above and below.
        view.setFit(PictureFit::cover);
        QVERIFY(loaded.wait(2000));
        // Cover gives 200x100 in a widget 50 px high: 25 rows are cut off above and below, and the
        // colours meet at x 100.
        QCOMPARE(at(20, 25), QColor(Qt::red));
        QCOMPARE(at(180, 25), QColor(Qt::blue));
    }

    void failedWidgetTakesNoSpace() {
        Fixture f;
        PictureLoader::shared().setClient(&f.client);
        f.server.on("GET", "/missing", FakeBackend::json(404, "{}"));
        f.server.on("GET", "/good", picture(pngOf(QSize(10, 10), Qt::green)));
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* view = new NetworkPicture;
        view->setFixedPictureSize(QSize(50, 50));
        // The layout makes the window the owner of the view, so it is not deleted here.
        column->addWidget(view);
        window.show();
        QSignalSpy failed(view, &NetworkPicture::failedToLoad);
        QSignalSpy loaded(view, &NetworkPicture::loaded);
        view->setUrl(f.url("/missing"));
        QCOMPARE(view->sizeHint(), QSize(50, 50));  // the space is kept while it loads
        QVERIFY(failed.wait(5000));
        QVERIFY(view->failed());
        QVERIFY(!view->hasPicture());
        // An empty size hint together with hiding itself lets the layout close the gap.
        QCOMPARE(view->sizeHint(), QSize(0, 0));
        QVERIFY(view->isHidden());
        QCOMPARE(loaded.count(), 0);
        // The same address again does not refetch; another one shows it again.
        view->setUrl(f.url("/missing"));
        // Leaves time for a second request to reach the server before they are counted.
        QTest::qWait(20);
        QCOMPARE(f.server.requestCount(), 1);
        view->setUrl(f.url("/good"));
        // Setting another address shows the widget again at once, before the new picture has
        // arrived.
        QVERIFY(!view->isHidden());
        QVERIFY(loaded.wait(5000));
        QVERIFY(view->isVisible());
        QCOMPARE(failed.count(), 1);
        PictureLoader::shared().setClient(nullptr);
    }

    void widgetWithoutClientFails() {
        NetworkPicture view;
        QSignalSpy failed(&view, &NetworkPicture::failedToLoad);
        view.setUrl(QStringLiteral("https://127.0.0.1:1/a.png"));
        // The spy waits for a signal that comes after this call, so the failure has to be reported
        // from the event loop and not from within setUrl.
        QVERIFY(failed.wait(2000));
        QVERIFY(view.failed());
    }

    void widgetsShareOneFetch() {
        Fixture f;
        PictureLoader::shared().setClient(&f.client);
        f.server.on("GET", "/p", f.server.held("gate", picture(pngOf(QSize(30, 30), Qt::green))));
        NetworkPicture first;
        NetworkPicture second;
        QSignalSpy firstLoaded(&first, &NetworkPicture::loaded);
        QSignalSpy secondLoaded(&second, &NetworkPicture::loaded);
        for (NetworkPicture* view : {&first, &second}) {
            view->setFixedPictureSize(QSize(30, 30));
            view->setUrl(f.url("/p"));
        }
        // Both widgets have their address by now and the gate is still shut, so the second one
        // must have joined the running fetch.
        QTRY_COMPARE(f.server.requestCount(), 1);
        f.server.release("gate");
        QTRY_COMPARE(firstLoaded.count(), 1);
        QTRY_COMPARE(secondLoaded.count(), 1);
        QCOMPARE(f.server.requestCount(), 1);
        QVERIFY(first.hasPicture() && second.hasPicture());
        PictureLoader::shared().setClient(nullptr);
    }

    void lateAnswerAfterTheWidgetIsGone() {
        Fixture f;
        PictureLoader::shared().setClient(&f.client);
        f.server.on("GET", "/p", f.server.held("gate", picture(pngOf(QSize(12, 12), Qt::green))));
        auto view = std::make_unique<NetworkPicture>();
        // No size was set, so the picture is loaded under the empty size, which the cache check
        // below has to use too.
        view->setUrl(f.url("/p"));
        // Ensures that the fetch is really under way before the widget is deleted.
        QTRY_COMPARE(f.server.requestCount(), 1);
        // Deletes the widget while its load is still waiting for the answer.
        view.reset();
        f.server.release("gate");
        // The fetch still ends (and fills the cache); nothing touches the deleted widget.
        QTRY_VERIFY(PictureLoader::shared().isCached(f.url("/p"), {}, PictureFit::cover));
        PictureLoader::shared().setClient(nullptr);
    }

    void lateAnswerAfterTheAddressChanged() {
        Fixture f;
        PictureLoader::shared().setClient(&f.client);
        f.server.on("GET", "/old", f.server.held("gate", picture(pngOf(QSize(12, 12), Qt::red))));
        f.server.on("GET", "/new", picture(pngOf(QSize(12, 12), Qt::blue)));
        NetworkPicture view;
        QSignalSpy loaded(&view, &NetworkPicture::loaded);
        view.setUrl(f.url("/old"));
        // The old request must have reached the server, so that its answer can come after the new
        // one.
        QTRY_COMPARE(f.server.requestCount(), 1);
        view.setUrl(f.url("/new"));
        // The old answer is still held at this point, so this signal can just belong to the new
        // address.
        QVERIFY(loaded.wait(5000));
        f.server.release("gate");
        QTRY_VERIFY(PictureLoader::shared().isCached(f.url("/old"), {}, PictureFit::cover));
        // Delivers whatever the late answer may have queued for the widget, so that a wrong second
        // signal would be counted next.
        QCoreApplication::processEvents();
        QCOMPARE(loaded.count(), 1);
        // The old picture is red and the new one blue, so the colour shows which of the two the
        // widget kept.
        QCOMPARE(QColor(view.image().pixel(5, 5)), QColor(Qt::blue));
        PictureLoader::shared().setClient(nullptr);
    }
};

QTEST_MAIN(TestPictureLoader)
#include "tst_pictureloader.moc"
