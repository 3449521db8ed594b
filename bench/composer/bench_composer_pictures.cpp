// Ten 24-megapixel JPEG pictures (6000 x 4000) picked into one composer, each shown as its 50 x 50
// card. Measured: the heap in use (malloc's own count, so freed decoding buffers do not count)
// once every card shows its picture and the window has painted, less the heap before the pick
// and less the pictures' bytes, which the pending attachments hold by design. Baseline in the
// same run: what the ten pictures would take decoded at their own size. Gate: at most 8 MiB
// beyond the bytes.
#include "features/chat/presentation/composer/ChatComposer.h"
#include "features/chat/presentation/composer/ChatUploadStrip.h"
#include "ui/widgets/PictureLoader.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <malloc.h>

#include <cstdio>

using namespace vorlane;

namespace {

constexpr int kPictures = 10;
constexpr QSize kSize(6000, 4000);
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kGoalMiB = 8.0;

qint64 heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// A picture of its own for each index, so that no two files are alike.
QByteArray bigJpeg(int index) {
    QImage image(kSize, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, kSize.width(), kSize.height());
    g.setColorAt(0, QColor::fromHsv((index * 36) % 360, 160, 230));
    g.setColorAt(1, QColor::fromHsv((index * 36 + 120) % 360, 200, 120));
    p.fillRect(image.rect(), g);
    p.setPen(QPen(Qt::white, 40));
    for (int i = 0; i <= index; ++i) p.drawLine(0, 300 * i, kSize.width(), 4000 - 300 * i);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QTemporaryDir folder;
    QStringList paths;
    qint64 fileBytes = 0;
    for (int i = 0; i < kPictures; ++i) {
        const QByteArray bytes = bigJpeg(i);
        const QString path = QDir(folder.path()).filePath(QStringLiteral("big-%1.jpg").arg(i));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        fileBytes += bytes.size();
        paths << path;
    }

    QWidget window;
    window.resize(900, 320);
    auto* column = new QVBoxLayout(&window);
    auto* composer = new ChatComposer(false, {}, &window);
    column->addStretch(1);
    column->addWidget(composer);
    window.show();
    QApplication::processEvents();
    window.repaint();
    PictureLoader::shared().clearCache();

    const qint64 before = heapInUse();
    QElapsedTimer timer;
    timer.start();
    composer->addFiles(paths);
    qint64 attachmentBytes = 0;
    for (const ChatAttachment& a : composer->attachments()) attachmentBytes += a.bytes.size();
    const auto allShown = [&] {
        for (const ChatAttachment& a : composer->attachments()) {
            UploadCard* card = composer->uploadStrip()->card(a.id);
            if (!card || !card->picture() || !card->picture()->hasPicture()) return false;
        }
        return true;
    };
    while (!allShown() && timer.elapsed() < 120000) QApplication::processEvents();
    const bool shown = allShown();
    window.repaint();
    QApplication::processEvents();
    const double elapsedMs = double(timer.elapsed());
    const qint64 after = heapInUse();

    const double heldMiB = double(after - before - attachmentBytes) / kMiB;
    const double fullMiB = double(kPictures) * kSize.width() * kSize.height() * 4 / kMiB;
    std::printf(
        "ten %dx%d JPEG pictures pending (%.1f MiB of bytes, %.1f MiB read into the "
        "attachments)\n",
        kSize.width(), kSize.height(), double(fileBytes) / kMiB, double(attachmentBytes) / kMiB);
    std::printf("  cards shown:                 %s, after %.0f ms\n", shown ? "all" : "NOT ALL",
                elapsedMs);
    std::printf("  held beyond the bytes:       %.2f MiB (goal at most %.0f MiB)\n", heldMiB,
                kGoalMiB);
    std::printf("  decoded at their own size:   %.0f MiB (held / full decode = %.4f)\n", fullMiB,
                heldMiB / fullMiB);
    const bool ok = shown && heldMiB <= kGoalMiB;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
