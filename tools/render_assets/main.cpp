// Renders SVG pictures to PNG at 1x ("name.png") and 2x ("name@2x.png").
//
//   render_assets <svg-root> <png-root> <name>...
//
// Each <name> is a path without extension relative to both roots: <svg-root>/<name>.svg becomes
// <png-root>/<name>.png and <png-root>/<name>@2x.png. The logical size is the SVG's own
// width/height. "currentColor" is drawn black, so line icons come out as one opaque colour.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>

#include <cstdio>

namespace {

bool fail(const QString& message) {
    std::fprintf(stderr, "render_assets: %s\n", qPrintable(message));
    return false;
}

bool writePng(const QImage& image, const QString& path) {
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return fail(QStringLiteral("cannot write ") + path);
    if (!image.save(&out, "PNG")) return fail(QStringLiteral("cannot encode ") + path);
    return out.commit() || fail(QStringLiteral("cannot write ") + path);
}

bool render(const QString& svgPath, const QString& pngBase) {
    QFile file(svgPath);
    if (!file.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read ") + svgPath);
    QByteArray svg = file.readAll();
    svg.replace("currentColor", "#000000");

    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) return fail(QStringLiteral("invalid SVG ") + svgPath);
    const QSize logical = renderer.defaultSize();
    if (logical.isEmpty()) return fail(QStringLiteral("no width/height in ") + svgPath);

    if (!QDir().mkpath(QFileInfo(pngBase).absolutePath()))
        return fail(QStringLiteral("cannot create the folder of ") + pngBase);

    for (const int scale : {1, 2}) {
        QImage image(logical * scale, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
        }
        const QString path =
            pngBase + (scale == 1 ? QStringLiteral(".png") : QStringLiteral("@2x.png"));
        if (!writePng(image, path)) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: render_assets <svg-root> <png-root> <name>...\n");
        return 2;
    }
    const QString svgRoot = QString::fromLocal8Bit(argv[1]);
    const QString pngRoot = QString::fromLocal8Bit(argv[2]);
    bool ok = true;
    for (int i = 3; i < argc; ++i) {
        const QString name = QString::fromLocal8Bit(argv[i]);
        ok = render(svgRoot + u'/' + name + QStringLiteral(".svg"), pngRoot + u'/' + name) && ok;
    }
    return ok ? 0 : 1;
}
