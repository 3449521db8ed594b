/*
 * Checks the bundled pictures and the icon font as the program would load them, by asking
 * AppAssets for resource paths, pixmaps and a font family. Most checks are table-driven: a
 * function ending in _data fills rows, and its partner runs once per row. Picture rows go through
 * loadPair(), which demands both the 1x file and its @2x twin, and the caller then looks at sizes
 * and pixels. The pixmap tests compare the result of AppAssets::pixmap() with the size asked for,
 * or with the source pictures pixel by pixel.
 */
#include "features/advisors/AdvisorCatalogue.h"
#include "ui/assets/AppAssets.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QTest>

using vorlane::AppAssets;

namespace {

// Every picture the views name, and whether it is a one-colour shape meant to be tinted.
struct NamedAsset {
    // Relative to the resource root: loadPair() turns it into a ":/" path. It also serves as the
    // row name, so a failure report names the picture.
    const char* path;
    // True adds the black-only check in namedAssets(). With false the picture may have colours of
    // its own, but the twin, size and visibility checks still hold for it.
    bool tinted;
};

// A picture is checked here only if it is listed, so a new one needs its own row, together with an
// @2x file beside it.
const NamedAsset kNamedAssets[] = {
    {"assets/images/original/agent_avatar.png", false},
    {"assets/images/original/agent_bg.png", false},
    {"assets/images/original/agent_head.png", true},
    {"assets/images/original/agent_icon.png", true},
    {"assets/images/original/agent_n.png", true},
    {"assets/images/original/close.png", true},
    {"assets/images/original/copy.png", true},
    {"assets/images/original/del.png", true},
    {"assets/images/original/del_history.png", true},
    {"assets/images/original/digital.png", true},
    {"assets/images/original/download.png", true},
    {"assets/images/original/excel.png", true},
    {"assets/images/original/file.png", true},
    {"assets/images/original/g_image.png", true},
    {"assets/images/original/g_music.png", true},
    {"assets/images/original/g_ppt.png", true},
    {"assets/images/original/g_video.png", true},
    {"assets/images/original/generated_coffee.png", false},
    {"assets/images/original/ic_create_folder.png", true},
    {"assets/images/original/ic_folder.png", true},
    {"assets/images/original/ic_folder2.png", true},
    {"assets/images/original/image_bg.png", false},
    {"assets/images/original/input_icon.png", true},
    {"assets/images/original/left.png", true},
    {"assets/images/original/logo.png", false},
    {"assets/images/original/modify_history.png", true},
    {"assets/images/original/more.png", true},
    {"assets/images/original/music_bg.png", false},
    {"assets/images/original/music_style.png", true},
    {"assets/images/original/ok.png", true},
    {"assets/images/original/open_folder.png", true},
    {"assets/images/original/pdf.png", true},
    {"assets/images/original/pin.png", true},
    {"assets/images/original/ppt.png", true},
    {"assets/images/original/ppt_bg.png", false},
    {"assets/images/original/read.png", true},
    {"assets/images/original/refresh.png", true},
    {"assets/images/original/right.png", true},
    {"assets/images/original/search.png", true},
    {"assets/images/original/send.png", true},
    {"assets/images/original/send_disable.png", false},
    {"assets/images/original/stop.png", true},
    {"assets/images/original/take_photo.png", true},
    {"assets/images/original/top.png", true},
    {"assets/images/original/un_file.png", true},
    {"assets/images/original/user_logo1.png", false},
    {"assets/images/original/video_bg.png", false},
    {"assets/images/original/voice.png", true},
    {"assets/images/original/word.png", true},
    {"assets/images/ppt_templates/template_1.png", false},
    {"assets/images/ppt_templates/template_2.png", false},
    {"assets/images/ppt_templates/template_3.png", false},
    {"assets/images/ppt_templates/template_4.png", false},
};

QString doubleResolution(const QString& path) {
    return path.chopped(4) + QStringLiteral("@2x.png");
}

// Stops at the first pixel with any alpha at all, so even a faint one counts. A null or empty
// image has no rows to scan and gives false.
bool hasVisiblePixel(const QImage& image) {
    // ARGB32 stores one QRgb per pixel, which is what makes the cast of the scan line below valid.
    // A palette or greyscale PNG would be misread without the conversion.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) > 0) return true;
    }
    return false;
}

// The first visible pixel that is not black, as "x,y #rrggbb", or "" when there is none.
QString firstColouredPixel(const QImage& image) {
    // Format_ARGB32 is not premultiplied, so a half-transparent pixel keeps its full colour values
    // and can be judged by them.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb p = line[x];
            // The colour of a fully transparent pixel is never seen and is skipped. The channels
            // are OR-ed, so one non-zero channel is enough: #000001 already counts as coloured.
            if (qAlpha(p) > 0 && (qRed(p) | qGreen(p) | qBlue(p)) != 0)
                return QStringLiteral("%1,%2 %3").arg(x).arg(y).arg(QColor(p).name());
        }
    }
    return {};
}

// Both resolutions of a picture, checked to exist and load.
void loadPair(const QString& asset, QImage& single, QImage& twin) {
    // A failing QVERIFY2 returns from this helper only, not from the test that called it. Callers
    // must look at QTest::currentTestFailed() before they use the images, which may still be null.
    const QString path = AppAssets::resourcePath(asset);
    QVERIFY2(QFile::exists(path), qPrintable(path));
    QVERIFY2(QFile::exists(doubleResolution(path)), qPrintable(doubleResolution(path)));
    QVERIFY2(single.load(path), qPrintable(path));
    QVERIFY2(twin.load(doubleResolution(path)), qPrintable(doubleResolution(path)));
}

}  // namespace

class TestAppAssets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void paths_data();
    void paths();
    void namedAssets_data();
    void namedAssets();
    // The pictures come from the catalogue rather than from a list kept here, so an advisor added
    // there is tested without a change to this file.
    void advisorPictures_data();
    void advisorPictures();
    void pixmapAtRatio_data();
    void pixmapAtRatio();
    void pixmapUsesDoubleResolutionSource();
    void pixmapOfMissingAssetIsNull();
    void pixmapKeepsOwnSizeWhenNoneGiven();
    void iconFont_data();
    void iconFont();
};

void TestAppAssets::paths_data() {
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    QTest::newRow("advisor 1") << AppAssets::advisor(1) << "assets/images/advisors/advisor_1.png";
    QTest::newRow("advisor 12") << AppAssets::advisor(12)
                                << "assets/images/advisors/advisor_12.png";
    // The catalogue has its own helper for the path, and it must agree with the form
    // AppAssets::advisor() gives.
    QTest::newRow("catalogue helper")
        << vorlane::advisorAsset(7) << "assets/images/advisors/advisor_7.png";
    QTest::newRow("resource path")
        << AppAssets::resourcePath(QStringLiteral("assets/images/original/left.png"))
        << ":/assets/images/original/left.png";
}

void TestAppAssets::paths() {
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

void TestAppAssets::namedAssets_data() {
    QTest::addColumn<QString>("asset");
    QTest::addColumn<bool>("tinted");
    for (const NamedAsset& a : kNamedAssets)
        QTest::newRow(a.path) << QString::fromLatin1(a.path) << a.tinted;
}

void TestAppAssets::namedAssets() {
    QFETCH(QString, asset);
    QFETCH(bool, tinted);

    QImage single;
    QImage twin;
    loadPair(asset, single, twin);
    // Without this the checks below would go on with images that failed to load and bury the real
    // cause under further failures.
    if (QTest::currentTestFailed()) return;

    QVERIFY(!single.isNull());
    // Exactly twice in both directions: a 24x24 picture needs a 48x48 twin, and 47x48 fails.
    QCOMPARE(twin.size(), single.size() * 2);
    QVERIFY2(hasVisiblePixel(single), "1x picture is fully transparent");
    QVERIFY2(hasVisiblePixel(twin), "2x picture is fully transparent");
    if (tinted) {
        // A tint replaces the colours and keeps the alpha: a tinted icon must be one colour.
        QCOMPARE(firstColouredPixel(single), QString());
        QCOMPARE(firstColouredPixel(twin), QString());
    }
}

void TestAppAssets::advisorPictures_data() {
    QTest::addColumn<QString>("asset");
    // The advisor's code names the row, so a failure points to the catalogue entry and not just to
    // a file.
    for (const vorlane::Advisor& advisor : vorlane::vorlaneAdvisors())
        QTest::newRow(qPrintable(advisor.code)) << advisor.avatarAsset;
}

void TestAppAssets::advisorPictures() {
    QFETCH(QString, asset);
    QImage single;
    QImage twin;
    loadPair(asset, single, twin);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(twin.size(), single.size() * 2);
    // Shown cropped to fill a circle: the picture must be opaque up to its corners.
    QCOMPARE(qAlpha(single.pixel(0, 0)), 255);
    // The opposite corner of the other resolution, so the two checks together sample both files
    // and both ends of the diagonal. They are samples: the other corners are not read.
    QCOMPARE(qAlpha(twin.pixel(twin.width() - 1, twin.height() - 1)), 255);
}

void TestAppAssets::pixmapAtRatio_data() {
    QTest::addColumn<QString>("asset");
    QTest::addColumn<QSize>("logical");
    QTest::addColumn<qreal>("dpr");
    QTest::newRow("icon 23 @2") << "assets/images/original/ic_folder2.png" << QSize(23, 23) << 2.0;
    QTest::newRow("icon 31 @2") << "assets/images/original/pdf.png" << QSize(31, 31) << 2.0;
    QTest::newRow("logo 64 @1") << "assets/images/original/logo.png" << QSize(64, 64) << 1.0;
    // A fractional ratio: 54 * 1.5 gives 81 physical pixels a side, which divided by 1.5 is 54
    // logical pixels again.
    QTest::newRow("advisor 54 @1.5") << AppAssets::advisor(3) << QSize(54, 54) << 1.5;
    QTest::newRow("stage 430x308 @2")
        << "assets/images/original/agent_bg.png" << QSize(430, 308) << 2.0;
}

void TestAppAssets::pixmapAtRatio() {
    QFETCH(QString, asset);
    QFETCH(QSize, logical);
    QFETCH(qreal, dpr);
    const QPixmap pixmap = AppAssets::pixmap(asset, logical, dpr);
    QVERIFY(!pixmap.isNull());
    QCOMPARE(pixmap.devicePixelRatio(), dpr);
    // Physical size is logical size times ratio, rounded per side: 430x308 at 2 must come back as
    // 860x616 pixels.
    QCOMPARE(pixmap.size(), QSize(qRound(logical.width() * dpr), qRound(logical.height() * dpr)));
    QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(logical));
}

void TestAppAssets::pixmapUsesDoubleResolutionSource() {
    // At its own logical size and ratio 2 the pixmap is the @2x picture pixel for pixel,
    // not the 1x picture enlarged.
    const QString asset = QStringLiteral("assets/images/original/search.png");
    QImage twin(doubleResolution(AppAssets::resourcePath(asset)));
    QVERIFY(!twin.isNull());
    // Half the twin's size at ratio 2 asks for exactly as many physical pixels as the twin has, so
    // no scaling is needed and the pixels can be compared one to one.
    const QPixmap pixmap = AppAssets::pixmap(asset, twin.size() / 2, 2.0);
    // Both sides are brought to the same format first, so that a difference in storage alone does
    // not count as a difference in the picture.
    QCOMPARE(pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
             twin.convertToFormat(QImage::Format_ARGB32_Premultiplied));

    // The counterpart at ratio 1: the 1x file has to come through unchanged, not the twin scaled
    // down.
    QImage single(AppAssets::resourcePath(asset));
    const QPixmap plain = AppAssets::pixmap(asset, single.size(), 1.0);
    QCOMPARE(plain.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
             single.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

void TestAppAssets::pixmapOfMissingAssetIsNull() {
    QVERIFY(
        AppAssets::pixmap(QStringLiteral("assets/images/original/nothing.png"), QSize(20, 20), 2.0)
            .isNull());
    // paths() expects a path for advisor 12, yet no pixmap may come of it here. A well-formed path
    // does not promise a picture, so callers have to allow for a null pixmap.
    QVERIFY(AppAssets::pixmap(AppAssets::advisor(12), QSize(54, 54), 1.0).isNull());
}

void TestAppAssets::pixmapKeepsOwnSizeWhenNoneGiven() {
    // A default QSize is invalid and stands for "no size given". The logical size is then the
    // picture's own, 124x124, and ratio 2 makes that 248x248 physical pixels.
    const QPixmap pixmap =
        AppAssets::pixmap(QStringLiteral("assets/images/original/agent_avatar.png"), QSize(), 2.0);
    QVERIFY(!pixmap.isNull());
    QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(124, 124));
    QCOMPARE(pixmap.size(), QSize(248, 248));
}

void TestAppAssets::iconFont_data() {
    // The advisor glyphs of the sidebar.
    QTest::addColumn<uint>("codePoint");
    // These values lie in Unicode's Private Use Area, where a glyph means something only in the
    // font that defines it. An ordinary text font cannot stand in for the icon font.
    QTest::newRow("desk") << 0xE570u;
    QTest::newRow("decision") << 0xE4AEu;
    QTest::newRow("finance") << 0xE36Fu;
    QTest::newRow("product") << 0xE0ACu;
    QTest::newRow("brand") << 0xE1F3u;
    QTest::newRow("ip") << 0xE0D0u;
    QTest::newRow("copywriting") << 0xE320u;
    QTest::newRow("hr") << 0xE46Eu;
    QTest::newRow("compliance") << 0xE3BBu;
}

void TestAppAssets::iconFont() {
    QFETCH(uint, codePoint);
    const QString family = AppAssets::loadIconFont();
    QVERIFY(!family.isEmpty());
    // Loading again must give the same family, so a view may call this whenever it needs the font.
    QCOMPARE(AppAssets::loadIconFont(), family);
    QVERIFY(QFontDatabase::families().contains(family));
    QFont font(family);
    font.setPixelSize(20);
    // QFont accepts any family name and falls back silently. QFontInfo reports the font really
    // chosen, so this rules out that the glyph check below runs on a substitute.
    QCOMPARE(QFontInfo(font).family(), family);
    QVERIFY(QFontMetrics(font).inFontUcs4(codePoint));
}

QTEST_MAIN(TestAppAssets)
#include "tst_appassets.moc"
