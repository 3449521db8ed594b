/*
 * Checks the two screens shown before sign-in: their texts and fonts, their colours during a theme
 * change, and the spinner. Animations are stepped by a hand-driven frame clock, so a test can stop
 * at a chosen moment of a transition and compare rendered pixels with the palette of that moment.
 * The theme state is a single shared object that outlives a test, which is why the cleanup after
 * each test puts it back.
 */
#include "app/RootScreens.h"
#include "ui/kit/KitSpinner.h"
#include "ui/kit/KitText.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"

#include "support/ManualFrameClock.h"

#include <QAbstractButton>
#include <QTest>

#include <functional>
#include <memory>

using namespace vorlane;

using MakeScreen = std::function<QWidget*()>;
// Lets the factory travel through a data table, whose cells are stored as QVariant.
Q_DECLARE_METATYPE(MakeScreen)

// The screens the root shows before the sign-in page: the unavailable screen and the restore
// spinner.
class TestStartScreens : public QObject {
    Q_OBJECT

    test::ManualFrameClock m_clock;

private Q_SLOTS:
    // The frames run here carry a transition left by the test to its end, so the next test starts
    // from the settled light palette.
    void cleanup() {
        AppThemeState::instance().setMode(AppThemeMode::light);
        m_clock.run(300);
    }

    void unavailableTexts() {
        UnavailableScreen screen;
        auto* title = screen.findChild<KitText*>(QStringLiteral("unavailable-title"));
        auto* text = screen.findChild<KitText*>(QStringLiteral("unavailable-text"));
        QVERIFY(title && text);
        QCOMPARE(title->text(), QString::fromUtf8("VorlaneAI 暂不可用"));
        QCOMPARE(title->font().pixelSize(), 20);
        QCOMPARE(title->font().weight(), QFont::DemiBold);
        QCOMPARE(title->color(), AppPalette::light().textPrimary);
        QCOMPARE(text->text(), QString::fromUtf8("客户端服务配置不完整，请联系管理员。"));
        // The default body style.
        QCOMPARE(text->font().pixelSize(), 14);
        QCOMPARE(text->color(), AppPalette::light().textPrimary);
        QVERIFY(screen.findChildren<QAbstractButton*>().isEmpty());  // no controls
    }

    // On a theme change the background animates with the text: mid-way both show the colours
    // of the moment.
    void backgroundsAnimateWithTheText_data() {
        QTest::addColumn<MakeScreen>("make");
        QTest::addColumn<QString>("textKey");
        QTest::newRow("unavailable")
            << MakeScreen([] { return new UnavailableScreen; }) << "unavailable-text";
        // The empty key marks a screen without a text to compare.
        QTest::newRow("restoring") << MakeScreen([] { return new RestoringScreen; }) << "";
    }
    void backgroundsAnimateWithTheText() {
        QFETCH(MakeScreen, make);
        QFETCH(QString, textKey);
        std::unique_ptr<QWidget> screen(make());
        screen->resize(800, 600);
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
        AppThemeState::instance().setMode(AppThemeMode::dark);
        m_clock.run(96);
        const AppPalette& mid = AppThemeState::instance().palette();
        // Guards the comparisons below: before the start or after the end of the transition they
        // would not show that the background animates.
        QVERIFY(mid.background != AppPalette::light().background &&
                mid.background != AppPalette::dark().background);
        const QImage image = screen->grab().toImage();
        QCOMPARE(image.pixelColor(3, 3), mid.background);
        QCOMPARE(image.pixelColor(400, 20), mid.background);
        if (!textKey.isEmpty())
            QCOMPARE(screen->findChild<KitText*>(textKey)->color(), mid.textPrimary);
        // Together with the first 96 ms this makes 296 ms, by which time the transition must be
        // over.
        m_clock.run(200);
        QCOMPARE(screen->grab().toImage().pixelColor(3, 3), AppPalette::dark().background);
    }

    void restoreSpinnerRunsOnTheFrameClock() {
        RestoringScreen screen;
        screen.resize(400, 300);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        KitSpinner* spinner = screen.findChild<KitSpinner*>(QStringLiteral("busy-spinner"));
        QVERIFY(spinner);
        QCOMPARE(spinner->size(), QSize(36, 36));
        QCOMPARE(spinner->color(), AppPalette::light().accent);
        QVERIFY(spinner->isTurning());
        const double before = spinner->phase();
        m_clock.run(320);
        // The phase advances by one for each millisecond of the clock, so 320 ms add 320.
        QCOMPARE(spinner->phase(), before + 320);
        screen.hide();
        // A hidden spinner must let go of the clock, otherwise frames would go on for nothing.
        QCOMPARE(m_clock.users(), 0);
    }
};

QTEST_MAIN(TestStartScreens)
#include "tst_startscreens.moc"
