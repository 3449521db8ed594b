/*
 * Shows a 50 px box for picking a reference file, with an icon or a preview and badges for adding
 * and removing. setContent() and setCallbacks() store what they are given and then call sync(),
 * which works out from the stored values and the picture's load state what is visible and
 * clickable. The picture's loaded and failed signals lead to sync() as well, so the icon gives way
 * once a picture has arrived and returns if loading fails. Clicks leave through the two stored
 * callbacks; the tile doesn't clear its own content.
 */
#include "features/employees/presentation/GenerationUploadTile.h"

#include "ui/kit/KitPressable.h"
#include "ui/kit/KitText.h"
#include "ui/theme/AppPalette.h"
#include "ui/widgets/AssetIcon.h"
#include "ui/widgets/PictureLoader.h"

#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

namespace vorlane {

namespace {

// A plain painted box of the tiles: clickable when it picks.
class TileBox : public KitPressable {
public:
    explicit TileBox(QWidget* parent) : KitPressable(parent) {
        setFixedSize(50, 50);
        setRadius(10);
    }
    QString iconAsset;
    bool showIcon = true;

protected:
    void paintBackground(QPainter& painter, const KitControlState&) override {
        const AppPalette& p = AppPalette::of(this);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(shape, p.surface);
        painter.strokePath(shape, QPen(p.border, 1));
    }
    void paintContent(QPainter& painter, const KitControlState&) override {
        if (!showIcon) return;
        // The division is between integers, so the icon starts at 13 and not at 13.5.
        painter.drawImage(QRectF((50 - 23) / 2, (50 - 23) / 2, 23, 23),
                          AssetIcon::render(iconAsset, QSizeF(23, 23),
                                            AppPalette::of(this).iconMuted, devicePixelRatioF()));
    }
};

// A round black badge with a white cross (remove, 18 px) or plus (add, 16 px).
class Badge : public KitPressable {
public:
    Badge(bool remove, QWidget* parent) : KitPressable(parent), m_remove(remove) {
        const int side = remove ? 18 : 16;
        setFixedSize(side, side);
        setRadius(-1);
        // The plus is a mere sign; picking is handled by the click on the box.
        if (!remove) setPressable(false);
    }

protected:
    void paintBackground(QPainter& painter, const KitControlState&) override {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(rect());
    }
    void paintContent(QPainter& painter, const KitControlState&) override {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = QRectF(rect()).center();
        // Half the length of a stroke along each axis: about 4 px for the 18 px badge and 3.5 px
        // for the 16 px one.
        const qreal r = width() * 0.22;
        if (m_remove) {
            painter.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
            painter.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
        } else {
            painter.drawLine(c + QPointF(-r, 0), c + QPointF(r, 0));
            painter.drawLine(c + QPointF(0, -r), c + QPointF(0, r));
        }
    }

private:
    bool m_remove;
};

}  // namespace

GenerationUploadTile::GenerationUploadTile(QString iconAsset, std::optional<QString> label,
                                           bool showsPreview, QWidget* parent)
    : Themed<QWidget>(parent), m_iconAsset(std::move(iconAsset)), m_showsPreview(showsPreview) {
    auto* box = new TileBox(this);
    box->iconAsset = m_iconAsset;
    // sync() casts m_box back to TileBox, so it must not be given another kind of widget.
    m_box = box;
    m_picture = new NetworkPicture(m_box);
    m_picture->setFit(PictureFit::cover);
    m_picture->setCornerRadius(10);
    m_picture->setFixedPictureSize(QSize(50, 50));
    m_picture->setGeometry(0, 0, 50, 50);
    // The picture lies on top of the box, and without this it would take the clicks meant for it.
    m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_picture->hide();
    // Either outcome changes what failed() and hasPicture() answer, and sync() chooses between
    // icon and picture from those.
    connect(m_picture, &NetworkPicture::failedToLoad, this, &GenerationUploadTile::sync);
    connect(m_picture, &NetworkPicture::loaded, this, &GenerationUploadTile::sync);
    m_remove = new Badge(true, this);
    m_remove->setObjectName(QStringLiteral("generation-reference-remove"));
    m_remove->setToolTip(QStringLiteral("移除"));
    m_addBadge = new Badge(false, this);
    connect(m_box, &QAbstractButton::clicked, this, [this] {
        if (m_onTap) m_onTap();
    });
    connect(m_remove, &QAbstractButton::clicked, this, [this] {
        if (m_onRemove) m_onRemove();
    });
    auto* layout = new QVBoxLayout(this);
    // Room for the badges that overlap the box's corners by 4 px.
    layout->setContentsMargins(0, 4, 4, 0);
    layout->setSpacing(4);
    layout->addWidget(m_box, 0, Qt::AlignLeft);
    if (label) {
        auto* caption = new KitText(*label, 10, QFont::Normal, &AppPalette::textMuted, this);
        caption->setObjectName(QStringLiteral("generation-tile-caption"));
        layout->addWidget(caption, 0, Qt::AlignLeft);
    }
    // Puts the empty tile in order before any setter runs: no badges, and a disabled box as there
    // is no callback yet.
    sync();
}

bool GenerationUploadTile::hasContent() const {
    // Bytes count as content even when the array is empty, whereas an empty URL doesn't.
    return m_bytes.has_value() || (m_url && !m_url->isEmpty());
}

bool GenerationUploadTile::showsPicture() const {
    // Already true while a picture is still loading, and false whenever the tile itself isn't on
    // screen, since isVisible() depends on the parents too.
    return m_picture->isVisible() && !m_picture->failed();
}

void GenerationUploadTile::setContent(std::optional<QByteArray> bytes,
                                      std::optional<QString> fileName, std::optional<QString> url) {
    // Compares the buffers' addresses, not their contents, which stays cheap for large files. A
    // shared copy of the same QByteArray counts as equal; the same bytes in another buffer count
    // as new and are loaded again. Checking has_value() on both sides first keeps m_bytes from
    // being dereferenced when empty.
    const bool sameBytes = bytes.has_value() == m_bytes.has_value() &&
                           (!bytes || bytes->constData() == m_bytes->constData());
    // Must be worked out before the moves below overwrite the old values. The file name is left
    // out, as it affects nothing but the accessible name.
    const bool changed = !sameBytes || url != m_url;
    m_bytes = std::move(bytes);
    m_fileName = std::move(fileName);
    m_url = std::move(url);
    if (changed && m_showsPreview) {
        // Bytes take precedence over a URL when both are given.
        if (m_bytes) {
            m_picture->setBytes(*m_bytes);
        } else if (m_url && !m_url->isEmpty()) {
            const QUrl parsed(*m_url, QUrl::TolerantMode);
            const QString scheme = parsed.scheme().toLower();
            // Only web addresses are fetched; anything else is a picture that cannot load.
            m_picture->setUrl((scheme == u"http" || scheme == u"https") && !parsed.host().isEmpty()
                                  ? *m_url
                                  : QString());
        } else {
            m_picture->setUrl(QString());
        }
    }
    m_picture->setAccessibleName(m_fileName.value_or(QString()));
    sync();
}

// Either function may be empty. Without onTap the box is disabled and the add badge hidden;
// without onRemove a click on the remove badge does nothing.
void GenerationUploadTile::setCallbacks(std::function<void()> onTap,
                                        std::function<void()> onRemove) {
    m_onTap = std::move(onTap);
    m_onRemove = std::move(onRemove);
    sync();
}

// Derives the whole appearance from the stored state, so it can be called at any time and
// repeatedly. A change to any of its inputs must be followed by a call.
void GenerationUploadTile::sync() {
    const bool content = hasContent();
    const bool picture = content && m_showsPreview && !m_picture->failed() &&
                         (m_bytes.has_value() || !m_picture->url().isEmpty());
    m_picture->setVisible(picture);
    // The icon stays while the picture is loading, so the box isn't blank until hasPicture() turns
    // true.
    static_cast<TileBox*>(m_box)->showIcon = !picture || !m_picture->hasPicture();
    m_box->setEnabled(bool(m_onTap));
    // The name is there only while the box can be tapped, so a lookup by name finds no inactive
    // tile.
    m_box->setObjectName(m_onTap ? QStringLiteral("generation-reference-upload-button")
                                 : QString());
    m_remove->setVisible(content);
    m_addBadge->setVisible(!content && m_onTap);
    // The remove badge overlaps the top right corner by 4 px, the add badge the bottom right.
    m_remove->move(50 + 4 - 18, 0);
    m_addBadge->move(50 + 4 - 16, 4 + 50 + 4 - 16);
    // Keeps both badges above the box they overlap and above the caption, which is created after
    // them.
    m_remove->raise();
    m_addBadge->raise();
    m_box->update();
}

// Draws nothing; the box, picture, badges and caption are child widgets that paint themselves.
void GenerationUploadTile::paintEvent(QPaintEvent*) {}

}  // namespace vorlane
