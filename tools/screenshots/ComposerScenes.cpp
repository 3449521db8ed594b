// The composer: empty, typed over several lines, with pending files and pictures, generating
// with the stop button; keyboard focus, hover and press on its controls and cards.
#include "Shots.h"

#include "core/async/Spawn.h"
#include "features/chat/presentation/composer/ChatComposer.h"
#include "features/chat/presentation/composer/ChatUploadStrip.h"
#include "features/chat/presentation/composer/ComposerFiles.h"
#include "features/chat/presentation/composer/ComposerIcon.h"
#include "media/VoiceInput.h"
#include "support/FakeVoiceRecorder.h"
#include "ui/widgets/InteractiveScale.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace vorlane;

namespace {

// Draws a gradient with a green hill and returns it encoded as JPEG, so that the composer gets
// real picture files to decode. The image starts uninitialised; the gradient fill covers all of
// it.
QByteArray picture(QSize size, QColor top, QColor bottom) {
    QImage image(size, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, top);
    sky.setColorAt(1, bottom);
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2E5E40));
    // The ellipse is larger than what shows of it: for 1600x1000 it spans x -320 to 1920 and y 600
    // to 1400, so just its upper arc is seen as a hill.
    p.drawEllipse(
        QRectF(-size.width() * 0.2, size.height() * 0.6, size.width() * 1.4, size.height() * 0.8));
    // Painting ends before the image is read for encoding.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// A window with a column of composers and a temporary folder for the files they attach. Each scene
// builds its own, so no text, file or focus carries over from the one before.
struct Scene {
    explicit Scene(QSize size) : window(size) {
        column = new QVBoxLayout(&window);
        column->setContentsMargins(24, 16, 24, 16);
        column->setSpacing(4);
    }
    ChatComposer* add(bool generating) {
        // Callbacks that do nothing: these scenes are about looks, and a send or stop has nowhere
        // to go. The window is the parent and deletes the composer.
        auto* c = new ChatComposer(generating, {[](QString, QList<ChatAttachment>) {}, [] {}, {}},
                                   &window);
        column->addWidget(c, 0, Qt::AlignHCenter);
        return c;
    }
    // One byte is enough where the name alone matters. The file is closed, and so fully written,
    // when `f` goes out of scope on return.
    QString file(const QString& name, const QByteArray& bytes = "x") {
        const QString path = QDir(folder.path()).filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // run() relies on this order: it takes the first three or four files, and expects a document
    // at index 0 and a picture at index 1. The pictures are one wide and one tall, and the .png
    // holds plain text, so it can't be decoded.
    QStringList pending() {
        return {file(QStringLiteral("季度经营计划（终稿）修订版本.docx")),
                file(QStringLiteral("风景.jpg"),
                     picture(QSize(1600, 1000), QColor(0x5B8DEF), QColor(0xF4C77B))),
                file(QStringLiteral("销售数据.xlsx")),
                file(QStringLiteral("晚霞.jpg"),
                     picture(QSize(900, 1400), QColor(0xE86A5B), QColor(0xF7D9A0))),
                file(QStringLiteral("损坏.png"), "not a picture"),
                file(QStringLiteral("汇报.pdf"))};
    }

    // Declared before the window, so destroyed after it: the files outlast the composers that
    // refer to them.
    QTemporaryDir folder;
    shots::HostWindow window;
    QVBoxLayout* column;
};

void run(const shots::SceneEnv& env) {
    const QString s = env.theme;
    {
        // The four looks, one under the other.
        Scene scene(QSize(840, 760));
        scene.add(false);
        ChatComposer* typed = scene.add(false);
        typed->input()->setPlainText(
            QStringLiteral("帮我整理一下下周的工作计划：\n1. 周一和市场部对齐发布节奏\n"
                           "2. 周三前交付报价单\n3. 周五复盘"));
        ChatComposer* files = scene.add(false);
        files->addFiles(scene.pending());
        files->input()->setPlainText(QStringLiteral("请对比这两张图片的配色"));
        ChatComposer* generating = scene.add(true);
        generating->input()->setPlainText(QStringLiteral("下一个问题先写着"));
        // The stretch takes the spare height, which keeps the composers together at the top.
        scene.column->addStretch(1);
        scene.window.show();
        shots::save(scene.window, QStringLiteral("composer-states-") + s, 500);
    }
    {
        // Pending files and a running recording, from a scripted microphone.
        const VoiceRecorderFactory saved = voiceRecorderFactory();
        // The factory below captures this control, so each recorder it makes shares it.
        auto control = std::make_shared<test::FakeVoiceRecorder::Control>();
        voiceRecorderFactory() = [control] {
            return std::make_unique<test::FakeVoiceRecorder>(control);
        };
        {
            // The inner block destroys the composer before the real factory is put back.
            Scene scene(QSize(840, 260));
            ChatComposer* c = scene.add(false);
            c->addFiles(scene.pending().mid(0, 4));
            c->input()->setPlainText(QStringLiteral("录音的同时也可以继续输入"));
            scene.column->addStretch(1);
            scene.window.show();
            // The recording starts in its own time, so the picture waits for it. On a timeout a
            // failure is counted and the picture is saved all the same.
            spawn(c->voice().startVoice());
            if (!shots::waitFor([c] { return c->voice().isRecording(); }, 3000))
                shots::fail("no recording");
            shots::save(scene.window, QStringLiteral("composer-recording-") + s, 400);
        }
        // The factory is global: left in place, the scripted one would serve the scenes that run
        // later.
        voiceRecorderFactory() = saved;
    }
    if (!env.full) return;
    {
        // Keyboard focus in the input, hover on the picture button and on a card, the send
        // button pressed.
        Scene scene(QSize(840, 560));
        ChatComposer* focused = scene.add(false);
        focused->input()->setPlainText(QStringLiteral("有焦点的输入框"));
        ChatComposer* other = scene.add(false);
        other->addFiles(scene.pending().mid(0, 3));
        other->input()->setPlainText(QStringLiteral("按下发送"));
        scene.column->addStretch(1);
        scene.window.show();
        // setFocus() gives a widget the keyboard focus only once its window is active, hence the
        // activation and the pause before it.
        scene.window.activateWindow();
        shots::settle(100);
        focused->input()->setFocus();
        shots::settle(300);
        shots::hover(shots::child<ComposerIcon>(*focused, "chat-pick-image"), true);
        const QList<ChatAttachment> list = other->attachments();
        if (UploadCard* card = other->uploadStrip()->card(list.at(1).id)) {
            shots::hover(card, true);
        } else {
            shots::fail("no picture card");
        }
        if (auto* send = shots::child<InteractiveScale>(*other, "chat-send")) {
            // Pressed and not yet released, so that the pressed look is still there when the
            // picture is taken.
            shots::sendMouse(send, QEvent::MouseButtonPress, QPointF(16, 16));
        }
        shots::save(scene.window, QStringLiteral("composer-interaction-") + s, 500);
        if (auto* send = shots::child<InteractiveScale>(*other, "chat-send")) {
            // Let go outside the button, so that the press does not end as a click and send the
            // message.
            shots::sendMouse(send, QEvent::MouseButtonRelease, QPointF(-40, -40));
        }
        // Hover on a file card and the stop button of a generating composer.
        ChatComposer* stop = scene.add(true);
        Q_UNUSED(stop);
        if (UploadCard* card = other->uploadStrip()->card(list.at(0).id)) {
            shots::hover(card, true);
        }
        // This composer was added after the column's stretch, so it sits at the bottom of the
        // window, apart from the other two.
        if (auto* button = shots::child<InteractiveScale>(*stop, "chat-stop")) {
            shots::hover(button, true);
        }
        shots::save(scene.window, QStringLiteral("composer-hover-") + s, 500);
    }
}

// Constructing this object at program start hands run() over under the group's name; nothing here
// calls run() itself.
const shots::SceneGroup group("composer", run);

}  // namespace
