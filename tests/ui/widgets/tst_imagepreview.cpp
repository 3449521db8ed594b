/*
 * Exercises the picture viewer alone and inside the modal layer that showImagePreview puts over a
 * window. The first tests send wheel, mouse and key events straight to an ImagePreview and compare
 * zoom, pan and pictureRect with computed values. The layer tests run showImagePreview in a
 * coroutine whose done flag tells when the awaited call has returned. Animations are switched off
 * before each test; the fade test turns them on again and steps a manual clock.
 */
#include "ui/kit/KitSpinner.h"
#include "ui/widgets/ImagePreview.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/ModalBarrier.h"

#include "support/ManualFrameClock.h"
#include "support/PointerEvents.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

using namespace vorlane;
using namespace vorlane::test;

namespace {

// The size is in device pixels, so the logical size is smaller at a higher ratio: 600 by 200 at
// ratio 2 counts as 300 by 100.
QImage filled(QSize size, QColor color, qreal ratio = 1) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    image.setDevicePixelRatio(ratio);
    return image;
}

// The whole way is covered by one move, so the viewer gets a single large step. The button counts
// as held for the press and the move, and as up for the release.
void drag(QWidget* w, QPointF from, QPointF to) {
    sendMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
    sendMouse(w, QEvent::MouseMove, to, Qt::LeftButton);
    sendMouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// Centred, to the pixel.
bool centredIn(const QWidget* child, const QWidget* parent) {
    // The centres are taken from QRectF, since QRect::center() rounds to whole pixels. One pixel
    // of slack remains because an odd difference in size cannot be split evenly.
    const QPointF offset = QRectF(child->geometry()).center() - QRectF(parent->rect()).center();
    return std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1;
}

// The event goes directly to the widget, so neither focus nor an active window is needed.
void pressKey(QWidget* w, Qt::Key key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

}  // namespace

class TestImagePreview : public QObject {
    Q_OBJECT

    FakeMotionPreference m_motion;

private Q_SLOTS:
    // Runs before each test, so the fade test may switch motion on without restoring it.
    void init() { m_motion.disabled = true; }
    // Turns the event loop once, so that deferred deletions of one test are done before the next
    // begins.
    void cleanup() { QTest::qWait(0); }

    // The picture is fitted whole and centred, at its own logical size.
    void fits_data() {
        QTest::addColumn<QSize>("viewer");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QRectF>("shown");
        // The scale is the smaller of 900 / 300 and 600 / 100, so 3. That gives 900 by 300, and
        // the 300 left over in height puts the top at 150.
        QTest::newRow("wide") << QSize(900, 600) << QSize(300, 100) << 1.0
                              << QRectF(0, 150, 900, 300);
        // Here the height decides: 600 / 200 is 3, so the picture is 300 wide with 150 free on
        // either side.
        QTest::newRow("tall") << QSize(600, 600) << QSize(100, 200) << 1.0
                              << QRectF(150, 0, 300, 600);
        QTest::newRow("small grows")
            << QSize(400, 400) << QSize(10, 10) << 1.0 << QRectF(0, 0, 400, 400);
        // Twice the pixels at ratio 2 is the same logical size as in the first row, so the same
        // rectangle is expected.
        QTest::newRow("at 2x") << QSize(900, 600) << QSize(600, 200) << 2.0
                               << QRectF(0, 150, 900, 300);
    }
    void fits() {
        QFETCH(QSize, viewer);
        QFETCH(QSize, picture);
        QFETCH(qreal, ratio);
        QFETCH(QRectF, shown);
        ImagePreview preview;
        preview.resize(viewer);
        QVERIFY(!preview.hasPicture());
        QCOMPARE(preview.pictureRect(), QRectF());
        preview.setImage(filled(picture, Qt::red, ratio));
        QVERIFY(preview.hasPicture());
        QCOMPARE(preview.zoom(), 1.0);
        QCOMPARE(preview.pictureRect(), shown);
        // A black page around the picture.
        const QImage grabbed = preview.grab().toImage();
        const QPointF centre = shown.center();
        QCOMPARE(grabbed.pixelColor(centre.toPoint()), QColor(Qt::red));
        // The bars are probed just where the expected rectangle leaves room: above a wide picture
        // or left of a tall one. The square row fills the viewer and has none.
        if (shown.top() > 1) QCOMPARE(grabbed.pixelColor(int(centre.x()), 0), QColor(Qt::black));
        if (shown.left() > 1) QCOMPARE(grabbed.pixelColor(0, int(centre.y())), QColor(Qt::black));
    }

    void wheelZoomsAboutThePointerAndDragPans() {
        ImagePreview preview;
        preview.resize(900, 600);
        preview.setImage(filled(QSize(300, 100), Qt::red));

        // About the pointer: the point under it stays under it.
        const QPointF pointer(300, 200);
        const QRectF before = preview.pictureRect();
        sendWheel(&preview, pointer, 120);
        const double zoom = preview.zoom();
        QVERIFY(zoom > 1.2 && zoom < 1.25);
        const QRectF after = preview.pictureRect();
        // Gives a point's place in the picture as shares of its width and height. Before the wheel
        // step, (300, 200) in the rectangle (0, 150, 900, 300) is one third across and one sixth
        // down, and it must be so after it.
        const auto fraction = [](const QRectF& r, QPointF p) {
            return QPointF((p.x() - r.left()) / r.width(), (p.y() - r.top()) / r.height());
        };
        QCOMPARE(fraction(after, pointer), fraction(before, pointer));
        // A sideways wheel does nothing.
        QWheelEvent sideways(pointer, preview.mapToGlobal(pointer), QPoint(), QPoint(120, 0),
                             Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&preview, &sideways);
        QCOMPARE(preview.zoom(), zoom);

        // Within 2.5x at most.
        const QPointF centre(450, 300);
        // One notch is more than 1.2x, so six notches would already pass 2.5; thirty prove that
        // the zoom is held there.
        for (int i = 0; i < 30; ++i) sendWheel(&preview, centre, 120);
        QCOMPARE(preview.zoom(), ImagePreview::maxZoom);
        QCOMPARE(preview.pictureRect().width(), 900 * 2.5);

        // A drag pans by the pointer's way, never beyond the zoomed page's edges.
        const QPointF pan = preview.pan();
        drag(&preview, QPointF(400, 300), QPointF(450, 320));
        QCOMPARE(preview.pan(), pan + QPointF(50, 20));
        drag(&preview, QPointF(100, 100), QPointF(5000, 5000));
        // The pan lies between the viewer's size minus the zoomed size and 0. At 2.5x that is 900
        // - 2250 = -1350 to 0 across and 600 - 1500 = -900 to 0 down, so these two long drags end
        // at opposite corners.
        QCOMPARE(preview.pan(), QPointF(0, 0));
        drag(&preview, QPointF(800, 500), QPointF(-5000, -5000));
        QCOMPARE(preview.pan(), QPointF(900 - 900 * 2.5, 600 - 600 * 2.5));
        // The right button does not drag.
        sendMouse(&preview, QEvent::MouseButtonPress, QPointF(400, 300), Qt::RightButton,
                  Qt::RightButton);
        sendMouse(&preview, QEvent::MouseMove, QPointF(600, 400), Qt::RightButton);
        QCOMPARE(preview.pan(), QPointF(900 - 900 * 2.5, 600 - 600 * 2.5));

        // Down to 0.8x at least, and centred while smaller than the viewer.
        for (int i = 0; i < 30; ++i) sendWheel(&preview, QPointF(10, 10), -120);
        QCOMPARE(preview.zoom(), ImagePreview::minZoom);
        QCOMPARE(preview.pictureRect().center(), centre);
        // A page smaller than the viewer has no room to pan, so the drag must leave it centred.
        drag(&preview, QPointF(400, 300), QPointF(600, 100));
        QCOMPARE(preview.pictureRect().center(), centre);
        // A resize keeps the page inside.
        preview.zoomBy(10, QPointF(0, 0));
        preview.resize(600, 400);
        QCOMPARE(preview.zoom(), ImagePreview::maxZoom);
        QVERIFY(preview.pan().x() >= 600 - 600 * 2.5 && preview.pan().x() <= 0);
        QVERIFY(preview.pan().y() >= 400 - 400 * 2.5 && preview.pan().y() <= 0);
    }

    void closeButtonAndEscapeAskToClose() {
        int closes = 0;
        ImagePreview preview([&closes] { ++closes; });
        preview.resize(400, 300);
        preview.show();
        auto* close = preview.closeButton();
        QCOMPARE(close->geometry(), QRect(16, 16, 38, 38));
        QCOMPARE(close->toolTip(), QStringLiteral("关闭"));
        QCOMPARE(close->hoverScale(), 1.008);
        QCOMPARE(close->pressedScale(), 0.975);
        tapWidget(close);
        QCOMPARE(closes, 1);
        pressKey(&preview, Qt::Key_Escape);
        QCOMPARE(closes, 2);
        // Other keys and a click on the page do not.
        pressKey(&preview, Qt::Key_Space);
        pressKey(&preview, Qt::Key_Return);
        tapWidget(&preview);
        QCOMPARE(closes, 2);
        // Without a close nothing happens.
        preview.setOnClose({});
        pressKey(&preview, Qt::Key_Escape);
        QCOMPARE(closes, 2);
    }

    void loadingAndFailureShowOnceFullyIn() {
        ImagePreview preview;
        preview.resize(400, 300);
        auto* fallback = new QWidget;
        fallback->setFixedSize(40, 40);
        preview.setFallback(fallback);
        preview.show();
        // setFallback makes the viewer the parent of the widget, so the test never deletes it.
        QCOMPARE(fallback->parentWidget(), &preview);
        QVERIFY(centredIn(fallback, &preview));
        QVERIFY(centredIn(preview.spinner(), &preview));
        QVERIFY(!preview.spinner()->isVisible());
        QVERIFY(!fallback->isVisible());

        preview.setLoading(true);
        QVERIFY(preview.spinner()->isVisible());
        // While fading, neither shows.
        preview.setPresence(0.5);
        QVERIFY(!preview.spinner()->isVisible());
        preview.setPresence(1);
        QVERIFY(preview.spinner()->isVisible());

        // Failure ends the loading state by itself; the spinner and the fallback do not show
        // together.
        preview.setFailed(true);
        QVERIFY(!preview.isLoading());
        QVERIFY(!preview.spinner()->isVisible());
        QVERIFY(fallback->isVisible());
        preview.resize(600, 500);
        QVERIFY(centredIn(fallback, &preview));

        // A picture ends both.
        preview.setLoading(true);
        // Both states are set at this point, failed from before and loading just now, and the
        // picture must clear the two.
        preview.setImage(filled(QSize(20, 10), Qt::blue));
        QVERIFY(!preview.pictureFailed());
        QVERIFY(!preview.spinner()->isVisible());
        QVERIFY(!fallback->isVisible());
        // Another fallback replaces the first.
        QPointer<QWidget> first(fallback);
        preview.setFallback(new QWidget);
        // No event loop runs in between, so the old fallback has to be deleted inside setFallback.
        QVERIFY(!first);
    }

    void layerFillsTheWindowAndIgnoresClicks() {
        QWidget window;
        window.resize(900, 600);
        window.show();
        bool done = false;
        // The coroutine reads its captures through this lambda object, so the lambda is kept in a
        // named variable that lives as long as the task.
        auto run = [&]() -> QCoro::Task<> {
            auto* preview = new ImagePreview;
            preview->setObjectName(QStringLiteral("studio-preview"));
            preview->setImage(filled(QSize(300, 100), Qt::red));
            co_await showImagePreview(&window, preview, QStringLiteral("预览"));
            done = true;
        };
        auto task = run();
        // The layer's object name is the preview's own name with "-layer" added.
        auto* layer = window.findChild<ModalBarrier*>(QStringLiteral("studio-preview-layer"));
        QVERIFY(layer && layer->isVisible());
        QCOMPARE(layer->geometry(), window.rect());
        QCOMPARE(layer->options().label, QStringLiteral("预览"));
        QVERIFY(!layer->options().dismissOnTapOutside);
        QVERIFY(!layer->options().dismissOnEscape);
        auto* preview = window.findChild<ImagePreview*>();
        QTRY_COMPARE(preview->size(), window.size());
        const QImage shown = window.grab().toImage();
        // The picture is fitted to (0, 150, 900, 300), so y 20 is in the black bar and y 300 in
        // the picture.
        QCOMPARE(shown.pixelColor(450, 20), QColor(Qt::black));
        QCOMPARE(shown.pixelColor(450, 300), QColor(Qt::red));

        tapWidget(preview);
        sendMouse(layer, QEvent::MouseButtonPress, QPointF(5, 590), Qt::LeftButton);
        sendMouse(layer, QEvent::MouseButtonRelease, QPointF(5, 590), Qt::NoButton);
        // Gives a wrongly started close the chance to resume the coroutine before done is checked.
        QTest::qWait(10);
        QVERIFY(!done);
        QVERIFY(layer->isOpen());

        // Escape is sent where a real key press would go, to the focused widget, with the preview
        // as a stand-by.
        pressKey(QApplication::focusWidget() ? QApplication::focusWidget() : preview,
                 Qt::Key_Escape);
        QTRY_VERIFY(done);
        // The preview may be deleted a little after the call returns, so its absence is waited for
        // as well.
        QTRY_VERIFY(!window.findChild<ImagePreview*>());
    }

    void layerWithoutWindowDropsThePreview() {
        QPointer<ImagePreview> preview(new ImagePreview);
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            co_await showImagePreview(nullptr, preview);
            done = true;
        };
        auto task = run();
        // The event loop has not run yet, so with no window the call must finish at once and
        // delete the preview it was given.
        QVERIFY(done);
        QVERIFY(!preview);
    }

    void layerFadesInAndOut() {
        m_motion.disabled = false;
        ManualFrameClock clock;
        QWidget window;
        window.resize(800, 500);
        window.show();
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            auto* preview = new ImagePreview;
            preview->setImage(filled(QSize(10, 10), Qt::red));
            co_await showImagePreview(&window, preview);
            done = true;
        };
        auto task = run();
        auto* preview = window.findChild<ImagePreview*>();
        QCOMPARE(preview->presence(), 0.0);
        clock.advance(16);
        clock.advance(50);
        const double early = preview->presence();
        // The standard curve is well ahead of a linear fade after a quarter of its time.
        QVERIFY(early > 0.4 && early < 1.0);
        // The 10 by 10 picture is fitted to 500 by 500 with its left edge at 150, so x 20 is on
        // the black page. While fading, that black is mixed with the window behind, hence a grey.
        const QColor half = window.grab().toImage().pixelColor(20, 400);
        QVERIFY(half.lightness() > 0 && half.lightness() < 255);
        clock.run(200);
        QCOMPARE(preview->presence(), 1.0);
        QCOMPARE(window.grab().toImage().pixelColor(20, 400), QColor(Qt::black));

        // Closing from the close button under the pointer: it is still scaled while the viewer
        // fades, and nothing may nest graphics effects over it.
        QTest::failOnWarning(QRegularExpression("QPainter"));
        auto* close = preview->closeButton();
        QEnterEvent enter(QPointF(5, 5), close->mapToGlobal(QPointF(5, 5)),
                          close->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(close, &enter);
        clock.run(48);
        QVERIFY(close->scale() > 1.0);
        tapWidget(close);
        // A second close while fading changes nothing.
        preview->requestClose();
        clock.advance(16);
        clock.advance(50);
        QVERIFY(preview->presence() < 1.0 && preview->presence() > 0.0);
        // The fade must not rest on an effect set on the barrier. The grab that follows paints the
        // half-faded layer with the scaled button, so that a warning would be raised now.
        QVERIFY(!window.findChild<ModalBarrier*>()->graphicsEffect());
        window.grab();
        QVERIFY(!done);
        clock.run(200);
        QTRY_VERIFY(done);
    }
};

QTEST_MAIN(TestImagePreview)
#include "tst_imagepreview.moc"
