// Message attachments: file cards in each state, thumbnails, their hover, press and focus, and
// the full-window picture viewer.
#include "Shots.h"
#include "StandinRoutes.h"

#include "core/files/FileDownloadService.h"
#include "core/network/AccessTokenStore.h"
#include "core/network/ApiClient.h"
#include "features/chat/presentation/ChatImagePreview.h"
#include "features/chat/presentation/ChatMessageAttachments.h"
#include "support/MemoryTokenPersistence.h"
#include "ui/kit/KitIconButton.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/PictureLoader.h"

#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <chrono>
#include <memory>
#include <thread>

using namespace vorlane;

namespace {

// The desktop for the scenes: nothing is opened and no dialog shows.
class QuietPlatform : public FilePlatform {
public:
    // One folder serves as both the downloads and the temporary directory. Scene passes the path
    // of its QTemporaryDir, so whatever is written there is removed together with the scene.
    explicit QuietPlatform(QString folder) : m_folder(std::move(folder)) {}
    std::optional<QString> downloadsDirectory() override { return m_folder; }
    QString temporaryDirectory() override { return m_folder; }
    bool openWithSystem(const QString&) override { return true; }
    // Finishes at once with an empty optional, meaning no location was picked, so awaiting it does
    // not wait for a dialog.
    QCoro::Task<std::optional<QString>> pickSaveLocation(QString) override {
        co_return std::optional<QString>();
    }

private:
    QString m_folder;
};

// A landscape picture: sky, sun and hills.
QByteArray landscape(QSize size) {
    // A new QImage holds undefined pixels; the sky gradient below fills the whole rectangle, so
    // none of them reach the PNG.
    QImage image(size, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(0x5B8DEF));
    sky.setColorAt(1, QColor(0xF4C77B));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFFF3D6));
    // Positions are fractions of the size, so one routine serves landscape and portrait pictures.
    // Both radii come from the height, which keeps the sun a circle: at 1200 x 800 its centre is
    // (864, 256) and its radius 88.
    p.drawEllipse(QPointF(size.width() * 0.72, size.height() * 0.32), size.height() * 0.11,
                  size.height() * 0.11);
    p.setBrush(QColor(0x3C7A52));
    // The hills are ellipses larger than the part that shows, cut off by the image's edges. At
    // 1200 x 800 this one spans x from -240 to 840 and y from 496 to 1056, so only its upper part
    // is seen.
    p.drawEllipse(
        QRectF(-size.width() * 0.2, size.height() * 0.62, size.width() * 0.9, size.height() * 0.7));
    p.setBrush(QColor(0x2E5E40));
    p.drawEllipse(
        QRectF(size.width() * 0.35, size.height() * 0.7, size.width() * 0.9, size.height() * 0.6));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Sets only the id and the name; callers fill in the fields that make up a state. The id must be
// unique within a message here, because cards are looked up by it and the save buttons carry it in
// their object names.
ChatAttachment file(const QString& id, const QString& name) {
    ChatAttachment a;
    a.id = id;
    a.name = name;
    return a;
}

// Member order matters. The client takes a pointer to the store, and the downloads take the client
// and the folder's path, so each is declared after what it uses. The window comes last and is
// therefore destroyed first, while the service its attachment widgets were given still exists.
struct Scene {
    explicit Scene(const shots::SceneEnv& env)
        : store(std::make_unique<test::MemoryTokenPersistence>()),
          client(env.standin->server().config(std::chrono::seconds(20)), &store),
          downloads(&client, std::make_shared<QuietPlatform>(folder.path())),
          window(env.windowSize) {}

    QTemporaryDir folder;
    AccessTokenStore store;
    ApiClient client;
    FileDownloadService downloads;
    shots::HostWindow window;
};

// Needs env.standin to be set. The steps build on each other: the cards are shot while one
// transfer is under way, and the viewer opens only after the wait for that transfer.
void run(const shots::SceneEnv& env) {
    test::FakeBackend& server = env.standin->server();
    // The route is added once per process, so later runs, such as one for another theme, count on
    // getting the same server. The handler captures nothing from the scene and can outlive it.
    static bool routed = false;
    if (!routed) {
        routed = true;
        // A file that sends 40 % of itself, then waits, so the card shows its progress.
        server.on("GET", "/shots/slow.pdf", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(10000, "application/pdf",
                                     [](size_t offset, size_t, httplib::DataSink& sink) {
                                         // The provider is called again until all 10000 bytes are
                                         // sent. The first call, at offset 0, sends 4000 bytes at
                                         // once; the second, at offset 4000, sleeps 3 seconds and
                                         // sends the other 6000. The sleep holds up the server's
                                         // thread, not the event loop that paints the window.
                                         if (offset > 0)
                                             std::this_thread::sleep_for(std::chrono::seconds(3));
                                         const std::string chunk(offset == 0 ? 4000 : 6000, 'x');
                                         sink.write(chunk.data(), chunk.size());
                                         return true;
                                     });
        });
    }
    const QString s = env.theme;
    Scene scene(env);
    shots::HostWindow& window = scene.window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(24);

    // Under a user message: a picked document, pictures and a picture that does not decode.
    auto* user = new ChatMessageAttachments(&window);
    ChatAttachment picked = file("picked", QStringLiteral("季度经营计划（终稿）.docx"));
    picked.path = QStringLiteral("/home/user/文档/季度经营计划（终稿）.docx");
    ChatAttachment photo = file("photo", QStringLiteral("风景.png"));
    photo.kind = ChatAttachmentKind::image;
    photo.bytes = landscape(QSize(1200, 800));
    ChatAttachment tall = file("tall", QStringLiteral("竖图.png"));
    tall.kind = ChatAttachmentKind::image;
    tall.bytes = landscape(QSize(400, 900));
    ChatAttachment broken = file("broken", QStringLiteral("损坏.png"));
    broken.kind = ChatAttachmentKind::image;
    broken.bytes = "not a picture";
    user->setAttachments({picked, photo, tall, broken}, true, &scene.downloads, {});
    column->addWidget(user);

    // Under an answer: generated documents in every state.
    auto* answer = new ChatMessageAttachments(&window);
    const QString origin = server.origin();
    ChatAttachment ready = file("ready", QStringLiteral("销售数据汇总.xlsx"));
    ready.url = origin + QStringLiteral("/shots/ready.xlsx");
    ready.fileSize = 1536;
    // The ampersand and the tags belong to the name: a label that took it for rich text would drop
    // the tags and show bold text instead.
    ChatAttachment big = file("big", QStringLiteral("年度报告 R&D <b>草案</b>.pdf"));
    big.url = origin + QStringLiteral("/shots/big.pdf");
    // 3 * 1048576 + 262144 is 3407872 bytes, or 3.25 MiB, a size that is not a whole number of
    // units, like the 1536 bytes (1.5 KiB) above.
    big.fileSize = 3 * 1048576 + 262144;
    ChatAttachment generating = file("gen", QStringLiteral("市场分析.docx"));
    // Documents that are not ready have an export id and a status but no url.
    generating.exportId = QStringLiteral("exp-1");
    generating.status = QStringLiteral("GENERATING");
    ChatAttachment failed = file("failed", QStringLiteral("客户名单.csv"));
    failed.exportId = QStringLiteral("exp-2");
    failed.status = QStringLiteral("FAILED");
    ChatAttachment opening =
        file("opening", QStringLiteral("一个名字特别特别长的项目说明文档最终版本.pdf"));
    // Points at the slow route; the size matches the 10000 bytes it serves, so the first part
    // comes to 40 %.
    opening.url = origin + QStringLiteral("/shots/slow.pdf");
    opening.fileSize = 10000;
    ChatAttachment slides = file("slides", QStringLiteral("汇报.pptx"));
    slides.url = origin + QStringLiteral("/shots/slides.pptx");
    answer->setAttachments({ready, big, generating, failed, opening, slides}, false,
                           &scene.downloads, [](const QString&) {});
    column->addWidget(answer);
    column->addStretch(1);

    window.show();
    auto* openingCard = qobject_cast<MessageFileAttachment*>(answer->item("opening"));
    // Starts the transfer. Progress is expected soon after the first 4000 bytes, and the 3 second
    // pause leaves time to save the picture before the rest arrives.
    openingCard->open();
    if (!shots::waitFor([&] { return openingCard->progress().has_value(); }, 3000))
        shots::fail("no progress on the opening card");
    shots::save(window, QStringLiteral("attachments-cards-") + s, 400);

    if (env.full) {
        // Hover on one card, press on another, keyboard focus on a third.
        auto* readyCard = answer->item("ready");
        auto* bigCard = answer->item("big");
        auto* slidesCard = answer->item("slides");
        shots::hover(readyCard, true);
        shots::sendMouse(bigCard, QEvent::MouseButtonPress, QPointF(40, 20));
        shots::tabTo(window, slidesCard, 40);
        shots::save(window, QStringLiteral("attachments-card-states-") + s);
        shots::hover(readyCard, false);
        // Ending the press away from the card is no tap.
        shots::sendMouse(bigCard, QEvent::MouseButtonRelease, QPointF(-50, -50));

        // The same on the download buttons and a thumbnail.
        auto* readySave = readyCard->findChild<KitIconButton*>("chat-attachment-save-as-ready");
        // The object names end in the ids given to file() above, so changing an id there means
        // changing it here too.
        auto* bigSave = bigCard->findChild<KitIconButton*>("chat-attachment-save-as-big");
        auto* slidesSave = slidesCard->findChild<KitIconButton*>("chat-attachment-save-as-slides");
        if (readySave && bigSave && slidesSave) {
            shots::tabTo(window, slidesSave, 40);
            shots::hover(readySave, true);
            // The down state is set directly and taken back after the shot; no mouse events go to
            // the button.
            bigSave->setDown(true);
            shots::hover(user->item("photo"), true);
            shots::save(window, QStringLiteral("attachments-button-states-") + s);
            shots::hover(readySave, false);
            shots::hover(user->item("photo"), false);
            bigSave->setDown(false);
        } else {
            shots::fail("no download buttons");
        }
        // Takes the focus off the button reached last, so that its focus look does not carry over
        // into the later shots.
        window.setFocus();
    }

    // Let the slow transfer finish before the viewer opens.
    if (!shots::waitFor([&] { return !openingCard->opening(); }, 8000))
        shots::fail("the slow preview did not finish");
    // Clears any message left on the window by the transfer, which would otherwise show in the
    // viewer's pictures.
    MessageBar::hide(&window);

    // The viewer over the window, then zoomed in.

    auto viewing = showChatImagePreview(&window, photo, &scene.downloads);
    // The viewer is found as a child of the window, so the same search also tells below when it is
    // gone.
    auto* preview = window.findChild<ChatImagePreview*>();
    if (!preview || !shots::waitFor([&] { return preview->hasPicture(); }))
        shots::fail("the preview did not show its picture");
    shots::save(window, QStringLiteral("attachments-preview-") + s, 500);
    if (preview && env.full) {
        // Zooms about a point given in fractions of the window: in a 1000 x 800 window it would be
        // (700, 280).
        preview->zoomBy(1.8, QPointF(window.width() * 0.7, window.height() * 0.35));
        shots::hover(preview->closeButton(), true);
        shots::save(window, QStringLiteral("attachments-preview-zoomed-") + s, 500);
    }
    if (preview) preview->requestClose();
    // Closing counts as done once the window has no viewer left. The portrait part searches by the
    // same type, so a first viewer still there could be taken for the second.
    if (!shots::waitFor([&] { return !window.findChild<ChatImagePreview*>(); }))
        shots::fail("the preview did not close");

    // A portrait picture in the viewer.
    if (env.full) {
        auto portrait = showChatImagePreview(&window, tall, &scene.downloads);
        auto* p = window.findChild<ChatImagePreview*>();
        if (p && shots::waitFor([&] { return p->hasPicture(); }))
            shots::save(window, QStringLiteral("attachments-preview-portrait-") + s, 500);
        if (p) p->requestClose();
        // Waits for the viewer to go before the scene, with its window and download service, is
        // torn down.
        shots::waitFor([&] { return !window.findChild<ChatImagePreview*>(); });
    }
}

// Constructed during static initialisation, which hands the name and the function to SceneGroup;
// nothing in this file calls run itself.
const shots::SceneGroup group("attachments", run);

}  // namespace
