/*
 * Paints a round avatar from held bytes, a downloaded image or a local picture, in that order, and
 * otherwise a fallback. Setters mostly store state and ask for a repaint; held bytes are decoded
 * while painting, while setUrl() starts an asynchronous load that repaints when it ends. Bytes and
 * downloads are drawn by paintFace() on each paint, but a local picture goes through
 * pictureFace(), which keeps the finished circle as an image. Any change that makes a cached
 * result stale has to clear it or be part of its key.
 */
#include "ui/kit/KitAvatar.h"

#include "core/async/Spawn.h"
#include "ui/assets/AppAssets.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/AssetPixmap.h"
#include "ui/widgets/PictureLoader.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace vorlane {

namespace {

// Rounds up so that the picture has no fewer pixels than the circle: 33 at ratio 1.25 is 41.25 and
// gives 42. The floor of 1 keeps the size valid for a zero diameter.
QSize deviceSquare(int side, qreal ratio) {
    const int pixels = std::max(1, int(std::ceil(side * ratio)));
    return {pixels, pixels};
}

// `image` (its own ratio) covering `box`, centred.
QRectF coverTarget(const QSizeF& logical, const QRectF& box) {
    // A 200x100 picture in a 40x40 box becomes 80x40 and starts 20 to the left of the box; the
    // caller's clip cuts the overhang.
    const QSizeF shown = logical.scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    return {box.center() - QPointF(shown.width(), shown.height()) / 2, shown};
}

}  // namespace

KitAvatar::KitAvatar(int diameter, QWidget* parent) : KitPressable(parent), m_diameter(diameter) {
    setFixedSize(diameter, diameter);
    setRadius(-1);
    setHitsShapeOnly(true);
    setPressable(false);
}

void KitAvatar::setName(const QString& name) {
    m_name = name;
    update();
}

void KitAvatar::setBytes(const std::optional<QByteArray>& bytes) {
    // Empty bytes are stored as none, so a set m_bytes always has content.
    const std::optional<QByteArray> held =
        bytes && !bytes->isEmpty() ? bytes : std::optional<QByteArray>();
    if (held == m_bytes) return;
    m_bytes = held;
    m_decoded = QImage();
    // Without this reset decodedBytes() would take the new bytes as already decoded for the
    // current size and leave the image null.
    m_decodedFor = QSize();
    m_bytesFailed = false;
    update();
}

void KitAvatar::setUrl(const QString& url) {
    const QString trimmed = url.trimmed();
    // The same address loads again only if it is neither loading, loaded nor failed. A failed one
    // is therefore not retried by setting it again; setting another or an empty address first
    // clears the failure.
    if (trimmed == m_url &&
        (trimmed.isEmpty() || m_loading || !m_remote.isNull() || m_remoteFailed))
        return;
    m_url = trimmed;
    m_remote = QImage();
    m_remoteFailed = false;
    m_loading = false;
    // Counted up for an empty address too, so that an answer still under way no longer matches. It
    // must come before load(), which hands the new number to its coroutine.
    ++m_generation;
    if (!m_url.isEmpty()) load();
    update();
}

void KitAvatar::load() {
    // Set before the coroutine is spawned, so that its own reset to false comes last even if the
    // loader answers at once.
    m_loading = true;
    // The lambda captures nothing: it is gone when load() returns, while its parameters are copied
    // into the coroutine and live as long as that does.
    auto run = [](QPointer<KitAvatar> self, quint64 generation, QString url,
                  QSize size) -> QCoro::Task<> {
        QImage image =
            co_await PictureLoader::shared().load(std::move(url), size, PictureFit::cover);
        // A late answer for an earlier address, or for an avatar that is gone, is dropped.
        if (!self || self->m_generation != generation) co_return;
        self->m_loading = false;
        // Read before the move below, which would leave nothing to test.
        self->m_remoteFailed = image.isNull();
        self->m_remote = std::move(image);
        self->update();
    };
    spawn(run(QPointer<KitAvatar>(this), m_generation, m_url,
              deviceSquare(m_diameter, devicePixelRatioF())));
}

void KitAvatar::setPicture(const QPixmap& picture) {
    m_picture = picture;
    // With the asset name left in place, a change of pixel ratio would make paintBackground()
    // replace this picture by the old asset.
    m_asset.clear();
    update();
}

void KitAvatar::setAsset(const QString& asset) {
    m_asset = asset;
    m_picture = asset.isEmpty() ? QPixmap() : assetPixmap(asset, devicePixelRatioF());
    update();
}

void KitAvatar::setFallbackGlyph(QChar glyph, int size, KitColor color) {
    m_fallbackGlyph = glyph;
    m_fallbackGlyphSize = size;
    m_fallbackGlyphColor = color;
    update();
}

void KitAvatar::setFallbackAsset(const QString& asset, int size) {
    m_fallbackAsset = asset;
    m_fallbackAssetSize = size;
    // paintFallback() renews this pixmap only when it is null or of another ratio, so a new name
    // or size has to drop it.
    m_fallbackPixmap = QPixmap();
    update();
}

void KitAvatar::setGround(KitColor ground) {
    m_ground = ground;
    update();
}

void KitAvatar::setRing(KitColor color, qreal width) {
    m_ring = color;
    m_ringWidth = width;
    update();
}

QString KitAvatar::initial() const {
    const QString trimmed = m_name.trimmed();
    if (trimmed.isEmpty()) return {};
    // Keep a surrogate pair whole.
    return trimmed.left(trimmed.at(0).isHighSurrogate() ? 2 : 1).toUpper();
}

// Gives the held bytes decoded for the present device size, decoding only when that size changed
// or setBytes() reset it. The size is noted before decoding, so bytes that fail are not tried
// again on each paint.
const QImage& KitAvatar::decodedBytes() {
    const qreal ratio = devicePixelRatioF();
    const QSize device = deviceSquare(m_diameter, ratio);
    if (m_bytes && device != m_decodedFor) {
        m_decodedFor = device;
        ++m_decodes;
        m_decoded = PictureLoader::decode(*m_bytes, device, PictureFit::cover);
        if (!m_decoded.isNull()) m_decoded.setDevicePixelRatio(ratio);
        m_bytesFailed = m_decoded.isNull();
    }
    return m_decoded;
}

// True also before the first paint, while it is not yet known whether the bytes decode.
bool KitAvatar::showsBytes() const { return m_bytes && !m_bytesFailed; }

bool KitAvatar::hasPicture() const {
    return showsBytes() || !m_remote.isNull() || !m_picture.isNull();
}

void KitAvatar::paintBackground(QPainter& painter, const KitControlState&) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = QRectF(rect());
    // Has to run first: it may set m_bytesFailed, which showsBytes() reads on the next line.
    if (m_bytes) decodedBytes();
    const bool fromPicture = !(showsBytes() && !m_decoded.isNull()) && m_remote.isNull();
    // After a move to a screen of another pixel ratio the asset is loaded again to stay sharp. A
    // picture given by setPicture() has no asset name and is kept.
    if (fromPicture && !m_asset.isEmpty() &&
        !qFuzzyCompare(m_picture.devicePixelRatio(), devicePixelRatioF()))
        m_picture = assetPixmap(m_asset, devicePixelRatioF());
    if (fromPicture && !m_picture.isNull()) {
        // One unclipped copy: a scaled or clipped draw on every paint wakes the raster engine's
        // worker threads.
        painter.drawImage(box.topLeft(), pictureFace(box));
        return;
    }
    paintFace(painter, box);
}

// Draws the ground, then the first source that has an image, clipped to the circle. It serves both
// the widget's painter and the cached image of pictureFace(), so it relies on `box` and not on the
// widget's rectangle.
void KitAvatar::paintFace(QPainter& painter, const QRectF& box) {
    QPainterPath circle;
    circle.addEllipse(box);
    if (!m_ground.isNone()) painter.fillPath(circle, m_ground.resolve(this));

    painter.save();
    painter.setClipPath(circle);
    if (showsBytes() && !m_decoded.isNull()) {
        painter.drawImage(coverTarget(QSizeF(m_decoded.size()) / m_decoded.devicePixelRatio(), box),
                          m_decoded);
    } else if (!m_remote.isNull()) {
        painter.drawImage(coverTarget(QSizeF(m_remote.size()) / devicePixelRatioF(), box),
                          m_remote);
    } else if (!m_picture.isNull()) {
        // Fill the circle, cropping the longer side.
        const QSizeF source = QSizeF(m_picture.size());
        // The crop is in the pixmap's own pixels: 300x200 gives a side of 200 starting at (50, 0).
        const qreal side = std::min(source.width(), source.height());
        const QRectF crop((source.width() - side) / 2, (source.height() - side) / 2, side, side);
        painter.drawPixmap(box, m_picture, crop);
    } else {
        paintFallback(painter, box);
    }
    painter.restore();
}

// Returns the cached circle while device size, picture, ground colour and pixel ratio are
// unchanged. The ground is compared as a resolved colour, so a theme change redraws it without a
// setter being called.
const QImage& KitAvatar::pictureFace(const QRectF& box) {
    const qreal ratio = devicePixelRatioF();
    const QSize device = (box.size() * ratio).toSize();
    const QRgb ground = m_ground.isNone() ? 0 : m_ground.resolve(this).rgba();
    if (m_face.size() == device && m_faceFrom == m_picture.cacheKey() && m_faceGround == ground &&
        qFuzzyCompare(m_face.devicePixelRatio(), ratio))
        return m_face;
    ++m_faceDraws;
    m_faceFrom = m_picture.cacheKey();
    m_faceGround = ground;
    m_face = QImage(device, QImage::Format_ARGB32_Premultiplied);
    m_face.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, which would show in the corners outside the circle.
    m_face.fill(Qt::transparent);
    QPainter face(&m_face);
    face.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    paintFace(face, QRectF(QPointF(0, 0), box.size()));
    return m_face;
}

// Tries the glyph, then the asset, then the initial. A glyph without its icon font draws nothing
// and does not go on to the others.
void KitAvatar::paintFallback(QPainter& painter, const QRectF& box) {
    if (!m_fallbackGlyph.isNull()) {
        const QString family = AppAssets::loadIconFont();
        if (family.isEmpty()) return;
        QFont font(family);
        font.setPixelSize(m_fallbackGlyphSize);
        painter.setFont(font);
        painter.setPen(m_fallbackGlyphColor.resolve(this));
        painter.drawText(box, Qt::AlignCenter, QString(m_fallbackGlyph));
        return;
    }
    if (!m_fallbackAsset.isEmpty()) {
        const qreal ratio = devicePixelRatioF();
        if (m_fallbackPixmap.isNull() || !qFuzzyCompare(m_fallbackPixmap.devicePixelRatio(), ratio))
            m_fallbackPixmap = AppAssets::pixmap(
                m_fallbackAsset, QSize(m_fallbackAssetSize, m_fallbackAssetSize), ratio);
        const QSizeF side(m_fallbackAssetSize, m_fallbackAssetSize);
        painter.drawPixmap(QRectF(box.center() - QPointF(side.width(), side.height()) / 2, side),
                           m_fallbackPixmap, QRectF(m_fallbackPixmap.rect()));
        return;
    }
    painter.setPen(AppPalette::of(this).textSecondary);
    // Two fifths of the diameter, at least 10: 40 gives 16, while 24 would give 9 and is raised to
    // 10.
    painter.setFont(tokens::font(std::max(10, m_diameter * 2 / 5), QFont::DemiBold));
    painter.drawText(box, Qt::AlignCenter, initial());
}

void KitAvatar::paintContent(QPainter& painter, const KitControlState&) {
    if (m_ring.isNone() || m_ringWidth <= 0) return;
    // The pen is centred on its path, so half the width inwards keeps the whole ring inside the
    // widget.
    const qreal inset = m_ringWidth / 2;
    painter.setPen(QPen(m_ring.resolve(this), m_ringWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
}

}  // namespace vorlane
