/*
 * Draws one template as a pressable tile and loads its cover. setItem() clears the old cover when
 * the address changes and calls loadCover(), which takes a bundled asset at once or starts an
 * asynchronous load for a web address. resizeEvent() calls it again when a load had to wait for a
 * size or the tile outgrew the decoded picture. Loads are numbered, so a late result can't replace
 * a newer one, and painting falls back to a plain fill while there is no picture.
 */
#include "features/ppt/presentation/PptTemplateTile.h"

#include "core/async/Spawn.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitMenu.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/AssetPixmap.h"
#include "ui/widgets/PictureLoader.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QUrl>

namespace vorlane {

namespace {

constexpr qreal kTileRadius = 7;
constexpr QChar kMoreGlyph{0xE0B7};
constexpr QChar kCheckGlyph{0xE06C};

QColor studioBlue() { return QColor::fromRgba(0xFF1877F2); }

bool isWebAddress(const QString& url) {
    const QString scheme = QUrl(url).scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

}  // namespace

PptTemplateTile::PptTemplateTile(QWidget* parent) : KitPressable(parent) {
    setRadius(kTileRadius);
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PptTemplateTile::setItem(const PptTemplateItem& item) {
    const bool newCover = item.previewUrl != m_item.previewUrl;
    m_item = item;
    setObjectName(QStringLiteral("ppt-template-tile-") + item.id);
    setAccessibleName(item.name);
    if (m_menuButton) m_menuButton->setObjectName(QStringLiteral("ppt-template-menu-") + item.id);
    // All four fields are reset before loading: a leftover failure flag or loaded size would keep
    // resizeEvent() from starting a load that had to be put off.
    if (newCover) {
        m_cover = QImage();
        m_asset = QPixmap();
        m_coverFailed = false;
        m_loadedSize = QSize();
        loadCover();
    }
    update();
}

void PptTemplateTile::setSelected(bool selected) {
    if (m_selected == selected) return;
    m_selected = selected;
    update();
}

void PptTemplateTile::setActions(std::optional<Actions> actions) {
    m_actions = std::move(actions);
    // The button is made the first time there are actions and afterwards only shown or hidden. It
    // is placed here as well as in resizeEvent(), because a tile that already has its size may get
    // no further resize.
    if (m_actions && !m_menuButton) {
        m_menuButton = KitIconButton::glyph(kMoreGlyph, 20, 28, this);
        m_menuButton->setToolTip(QStringLiteral("模板操作"));
        m_menuButton->setObjectName(QStringLiteral("ppt-template-menu-") + m_item.id);
        m_menuButton->setColor(QColor::fromRgba(0xFF333333));
        connect(m_menuButton, &QAbstractButton::clicked, this, &PptTemplateTile::openMenu);
        m_menuButton->move(width() - m_menuButton->sizeHint().width() - 2, 2);
        m_menuButton->show();
    }
    if (m_menuButton) m_menuButton->setVisible(m_actions.has_value());
}

KitMenu* PptTemplateTile::menu() const { return m_menu; }

void PptTemplateTile::openMenu() {
    if (!m_actions || !m_menuButton) return;
    // A closed menu deletes itself through WA_DeleteOnClose, and the QPointer m_menu then turns
    // null by itself, so no stale menu is reached here.
    if (m_menu) m_menu->close();
    KitMenu::Options options;
    options.itemHeight = 48;
    auto* menu = new KitMenu(options, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const Actions actions = *m_actions;
    const QString id = m_item.id;
    menu->addItem(QStringLiteral("下载"), actions.download)
        ->setObjectName(QStringLiteral("ppt-template-download-") + id);
    menu->addItem(QStringLiteral("重命名"), actions.rename)
        ->setObjectName(QStringLiteral("ppt-template-rename-") + id);
    menu->addItem(QStringLiteral("删除"), actions.remove)
        ->setObjectName(QStringLiteral("ppt-template-delete-") + id);
    m_menu = menu;
    menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height() + 4)));
}

// The ratio covers the whole tile, caption included: a tile 90 wide is 64 high, which leaves 36
// for the cover.
int PptTemplateTile::heightForWidth(int width) const { return qRound(width / 1.4); }

QRect PptTemplateTile::coverRect() const {
    return QRect(0, 0, width(), std::max(0, height() - captionHeight));
}

void PptTemplateTile::resizeEvent(QResizeEvent* event) {
    KitPressable::resizeEvent(event);
    if (m_menuButton) m_menuButton->move(width() - m_menuButton->sizeHint().width() - 2, 2);
    // A network cover is decoded again only when the tile grew past what was loaded.
    const QSize wanted = coverRect().size();
    if (!m_cover.isNull() && m_loadedSize.isValid() &&
        (wanted.width() > m_loadedSize.width() || wanted.height() > m_loadedSize.height()))
        loadCover();
    // Starts the load that loadCover() put off because the cover box was empty. Asset covers also
    // pass here on a resize, since they leave m_cover null and m_loadedSize invalid, and are
    // fetched again for the current pixel ratio.
    if (m_cover.isNull() && !m_coverFailed && !m_loadedSize.isValid()) loadCover();
}

void PptTemplateTile::loadCover() {
    const QString url = m_item.previewUrl;
    if (url.isEmpty()) {
        m_coverFailed = true;
        return;
    }
    if (url.startsWith(u"assets/")) {
        m_asset = assetPixmap(url, devicePixelRatioF());
        m_coverFailed = m_asset.isNull();
        return;
    }
    if (!isWebAddress(url)) {
        m_coverFailed = true;
        return;
    }
    const QSize logical = coverRect().size();
    // Returns before m_loadedSize is set, and that invalid size is what tells resizeEvent() to try
    // again.
    if (logical.isEmpty()) return;
    // The picture is decoded in device pixels, so a 90 x 36 box at ratio 2 asks for 180 x 72.
    // m_loadedSize stays in logical pixels because resizeEvent() compares it with the logical box.
    const QSize pixels = logical * devicePixelRatioF();
    m_loadedSize = logical;
    const quint64 load = ++m_loads;
    QPointer<PptTemplateTile> self(this);
    // The values are passed as parameters, not captured: a coroutine copies its parameters into
    // its own frame, while captures would die with this temporary lambda at the first suspension.
    spawn([](QPointer<PptTemplateTile> tile, QString address, QSize size,
             quint64 number) -> QCoro::Task<> {
        const QImage image =
            co_await PictureLoader::shared().load(address, size, PictureFit::cover);
        // The tile may have been deleted during the wait, so the pointer is tested first. The
        // number drops results overtaken by a newer load. The address is needed too, because a
        // change to an empty address or an asset returns before the counter is raised.
        if (!tile || tile->m_loads != number || tile->m_item.previewUrl != address) co_return;
        tile->m_cover = image;
        tile->m_coverFailed = image.isNull();
        tile->update();
    }(self, url, pixels, load));
}

void PptTemplateTile::paintBackground(QPainter& painter, const KitControlState&) {
    const AppPalette& p = AppPalette::of(this);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kTileRadius, kTileRadius);
    painter.fillPath(shape, p.surfaceMuted);
    painter.save();
    painter.setClipPath(shape);
    const QRect box = coverRect();
    // A covering picture overflows its area: keep it off the caption row.
    painter.setClipRect(box, Qt::IntersectClip);
    const QPixmap asset = m_asset;
    const QImage& cover = m_cover;
    auto drawCovering = [&](QSizeF source, auto draw) {
        if (source.isEmpty()) return;
        // The larger of the two scales fills the box in both directions. A 160 x 90 picture in a
        // 90 x 36 box gives 0.5625 and 0.4, so it is drawn about 90 x 50.6 and the extra height is
        // cut equally above and below.
        const qreal scale = std::max(box.width() / source.width(), box.height() / source.height());
        const QSizeF shown = source * scale;
        const QRectF target(box.x() + (box.width() - shown.width()) / 2.0,
                            box.y() + (box.height() - shown.height()) / 2.0, shown.width(),
                            shown.height());
        draw(target);
    };
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!asset.isNull()) {
        drawCovering(asset.deviceIndependentSize(), [&](const QRectF& target) {
            painter.drawPixmap(target, asset, asset.rect());
        });
    } else if (!cover.isNull()) {
        drawCovering(cover.deviceIndependentSize(),
                     [&](const QRectF& target) { painter.drawImage(target, cover, cover.rect()); });
    } else {
        painter.fillRect(box, fallbackColor());
    }
    painter.restore();
}

void PptTemplateTile::paintContent(QPainter& painter, const KitControlState& state) {
    const AppPalette& p = AppPalette::of(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor blue = studioBlue();
    const qreal border = m_selected ? 2 : 1;
    QPen pen(m_selected ? blue : (state.focused ? p.borderStrong : p.border), border);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the outline moves in by half its width (1 px for the 2 px
    // border, 0.5 px for the thin one) to stay inside the widget.
    const qreal inset = border / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kTileRadius,
                            kTileRadius);

    const QRect caption(7, height() - captionHeight, width() - 14, captionHeight);
    int left = caption.left();
    if (m_selected) {
        const QRectF check(left, caption.center().y() - 7 + 0.5, 14, 14);
        KitGlyph::paint(painter, check, kCheckGlyph, blue);
        // The name starts at 7 without the check and at 7 + 14 + 3 = 24 with it, and is shortened
        // to the width that remains.
        left += 14 + 3;
    }
    QFont font = tokens::font(13);
    painter.setFont(font);
    painter.setPen(m_selected ? blue : p.textSecondary);
    const QRect textRect(left, caption.top(), caption.right() - left, caption.height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     QFontMetrics(font).elidedText(m_item.name, Qt::ElideRight, textRect.width()));
}

}  // namespace vorlane
