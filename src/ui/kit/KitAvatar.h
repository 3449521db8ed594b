#pragma once

#include "ui/kit/KitColor.h"
#include "ui/kit/KitPressable.h"

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QString>

#include <optional>

namespace vorlane {

// A round picture of a person (or an advisor) of any diameter. It shows the first source that
// has a picture, cropped to cover the circle:
//   1. held bytes (a picked file), decoded at the circle's size times the pixel ratio, once per
//      size;
//   2. the picture at a network address (through the shared picture loader), once loaded;
//   3. a local picture or asset;
//   4. else the fallback: a glyph of the icon font, or an asset drawn whole at its own size, or
//      the first character of the name in `textSecondary`.
// The fallback shows while the network picture loads and when it cannot be had. Under it all
// lies the ground (`surfaceMuted` unless set; none leaves it clear) and over it an optional ring
// inside the edge. It only paints unless made pressable (setPressable(true)): then it takes Tab
// focus, shows round overlays, takes presses inside the circle only and emits clicked().
class KitAvatar : public KitPressable {
    Q_OBJECT

public:
    explicit KitAvatar(int diameter, QWidget* parent = nullptr);

    int diameter() const { return m_diameter; }

    void setName(const QString& name);
    // Held bytes; std::nullopt (or empty bytes) drops them.
    void setBytes(const std::optional<QByteArray>& bytes);
    // A network address, trimmed; empty shows the next source. The same address again keeps
    // what is shown.
    void setUrl(const QString& url);
    void setPicture(const QPixmap& picture);
    // Loads the asset for the widget's pixel ratio ("assets/images/original/user_logo1.png").
    void setAsset(const QString& asset);
    void setFallbackGlyph(QChar glyph, int size, KitColor color = &AppPalette::textSecondary);
    void setFallbackAsset(const QString& asset, int size);
    void setGround(KitColor ground);
    void setRing(KitColor color, qreal width);

    QString initial() const;
    const QString& url() const { return m_url; }
    // A picture shows (not the fallback).
    bool hasPicture() const;
    bool showsBytes() const;
    bool showsRemote() const { return !showsBytes() && !m_remote.isNull(); }
    // The network picture as decoded for the circle (null until it has loaded).
    const QImage& remoteImage() const { return m_remote; }
    bool showsFallback() const { return !hasPicture(); }
    bool isLoading() const { return m_loading; }
    bool remoteFailed() const { return m_remoteFailed; }
    // How often held bytes were decoded (once per device size).
    int decodeCount() const { return m_decodes; }
    // The held bytes as last decoded, in device pixels; null without bytes, before the first
    // paint or when they do not decode.
    const QImage& decoded() const { return m_decoded; }
    // How often the picture was drawn into the avatar's circle (once per picture, ground and
    // device size).
    int faceDraws() const { return m_faceDraws; }

    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintBackground(QPainter& painter, const KitControlState& state) override;
    void paintContent(QPainter& painter, const KitControlState& state) override;

private:
    void load();
    const QImage& decodedBytes();
    void paintFallback(QPainter& painter, const QRectF& box);
    void paintFace(QPainter& painter, const QRectF& box);
    const QImage& pictureFace(const QRectF& box);

    int m_diameter;
    QString m_name;
    std::optional<QByteArray> m_bytes;
    QImage m_decoded;
    QSize m_decodedFor;
    bool m_bytesFailed = false;
    int m_decodes = 0;
    QString m_url;
    QImage m_remote;
    bool m_loading = false;
    bool m_remoteFailed = false;
    quint64 m_generation = 0;
    QPixmap m_picture;
    QImage m_face;  // the ground and m_picture in the circle, in device pixels
    qint64 m_faceFrom = 0;
    QRgb m_faceGround = 0;
    int m_faceDraws = 0;
    QString m_asset;
    QChar m_fallbackGlyph;
    int m_fallbackGlyphSize = 0;
    KitColor m_fallbackGlyphColor;
    QString m_fallbackAsset;
    int m_fallbackAssetSize = 0;
    QPixmap m_fallbackPixmap;
    KitColor m_ground = &AppPalette::surfaceMuted;
    KitColor m_ring;
    qreal m_ringWidth = 0;
};

}  // namespace vorlane
