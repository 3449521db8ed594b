/*
 * Paints the sidebar's navigation rows and describes them to assistive technology. A SidebarTile
 * is the clickable, scaling frame; its child face does the drawing by calling back into paintFace,
 * so a change to the tile's content has to repaint the child. SelectionLook holds the selected
 * flag and an animated progress, and paintFace uses the progress for the background and the flag
 * for the label colour. The tile's constructor connects these pieces and registers the
 * accessibility factory.
 */
#include "app/shell/sidebar/SidebarTiles.h"

#include "ui/animation/AnimatedValue.h"
#include "ui/animation/MotionPreference.h"
#include "ui/animation/Simulation.h"
#include "ui/assets/AppAssets.h"
#include "ui/kit/KitInteraction.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"
#include "ui/theme/Themed.h"
#include "ui/widgets/AssetIcon.h"

#include <QAccessibleWidget>
#include <QCache>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <utility>

namespace vorlane {

namespace {

constexpr int kTileSelectMs = 170;
constexpr qreal kTileRadius = 14;

struct GlyphCode {
    const char* code;
    char16_t glyph;
};

// The order matters: advisorGlyph picks entries 1 and 3 by position as its fallbacks, so new codes
// belong at the end.
constexpr std::array<GlyphCode, 9> kAdvisorGlyphs{{
    {"ORVS_DESK", 0xE570},
    {"ORVS_DECISION", 0xE4AE},
    {"ORVS_FINANCE", 0xE36F},
    {"ORVS_PRODUCT", 0xE0AC},
    {"ORVS_BRAND", 0xE1F3},
    {"ORVS_IP", 0xE0D0},
    {"ORVS_COPYWRITING", 0xE320},
    {"ORVS_HR", 0xE46E},
    {"ORVS_COMPLIANCE", 0xE3BB},
}};

QColor mixColor(const QColor& a, const QColor& b, double t) {
    const auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())),
                            float(mix(a.blueF(), b.blueF())), float(mix(a.alphaF(), b.alphaF())));
}

class SidebarTileAccessible : public QAccessibleWidget {
public:
    explicit SidebarTileAccessible(SidebarTile* tile)
        : QAccessibleWidget(tile, QAccessible::Button) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.disabled = !tile()->isInteractive();
        s.selectable = true;
        s.selected = tile()->isSelected();
        return s;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return tile()->label();
        return QAccessibleWidget::text(t);
    }
    // A tile that is not interactive offers no actions, in line with the disabled state reported
    // above.
    QStringList actionNames() const override {
        return tile()->isInteractive() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& action) override {
        if (action == pressAction()) tile()->activate();
    }

private:
    SidebarTile* tile() const { return static_cast<SidebarTile*>(widget()); }
};

// Qt asks the factories with the class name from the meta-object, namespace included, so the
// string must follow a rename of the class. Returning null lets Qt continue its search for other
// widgets.
QAccessibleInterface* tileAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("vorlane::SidebarTile") && object && object->isWidgetType())
        return new SidebarTileAccessible(static_cast<SidebarTile*>(object));
    return nullptr;
}

int tileHeight(SidebarTile::Kind kind) {
    switch (kind) {
        case SidebarTile::Kind::advisor:
            return 44;
        case SidebarTile::Kind::employee:
            return 43;
        case SidebarTile::Kind::destination:
            return 42;
    }
    // Reached only by a value outside the enum. The switch has no default, so compilers can warn
    // when a new kind lacks a height.
    return 44;
}

}  // namespace

QChar advisorGlyph(const QString& code, int index) {
    for (const GlyphCode& entry : kAdvisorGlyphs) {
        if (code == QLatin1String(entry.code)) return QChar(entry.glyph);
    }
    // ORVS_PRODUCT for even positions, ORVS_DECISION for odd ones.
    return QChar(index % 2 == 0 ? kAdvisorGlyphs[3].glyph : kAdvisorGlyphs[1].glyph);
}

void paintTintedAsset(QPainter& painter, const QString& asset, const QRectF& rect,
                      const QColor& color, qreal devicePixelRatio) {
    // One cache serves every caller. Each picture costs 1, so it holds up to 256 and then drops
    // those used least recently.
    static QCache<QString, QImage> cache(256);
    // Everything that affects the pixels is part of the key, so a new theme colour or screen ratio
    // gets its own picture instead of a stale one.
    const QString key = asset + u'|' + QString::number(rect.width()) + u'x' +
                        QString::number(rect.height()) + u'|' + QString::number(color.rgba()) +
                        u'|' + QString::number(devicePixelRatio);
    QImage* image = cache.object(key);
    if (!image) {
        image = new QImage(AssetIcon::render(asset, rect.size(), color, devicePixelRatio));
        // The cache takes ownership. The cost of 1 is far below the limit, so the new picture is
        // kept and the pointer stays valid for the drawing below.
        cache.insert(key, image);
    }
    painter.drawImage(rect, *image);
}

SelectionLook::SelectionLook(QWidget* target)
    : QObject(target), m_target(target), m_progress(new AnimatedValue(0, this)) {
    connect(m_progress, &AnimatedValue::valueChanged, m_target, qOverload<>(&QWidget::update));
}

void SelectionLook::setSelected(bool selected) {
    // Clears the first-call mark whatever happens next. The first call passes the equality check
    // even when the state is unchanged, so that progress is settled once.
    const bool first = std::exchange(m_first, false);
    if (selected == m_selected && !first) return;
    m_selected = selected;
    if (!selected || first || MotionPreference::current().animationsDisabled()) {
        m_progress->setValue(selected ? 1.0 : 0.0);
        return;
    }
    m_progress->animateTo(1.0, kTileSelectMs, workspaceCurve());
}

double SelectionLook::progress() const { return m_progress->value(); }

// The painted content of a tile; the tile itself is the scaling, clickable frame around it.
class SidebarTileFace : public Themed<QWidget> {
public:
    std::function<void(QPainter&, const QRectF&)> paint;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!paint) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(painter, QRectF(rect()));
    }
};

SidebarTile::SidebarTile(Kind kind, QWidget* parent)
    : InteractiveScale(new SidebarTileFace, {}, std::nullopt, InteractiveScale::defaultHoverScale,
                       InteractiveScale::defaultPressedScale, parent),
      m_kind(kind),
      m_look(nullptr) {
    // The static local installs the factory once per process, however many tiles are created.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(tileAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    auto* face = static_cast<SidebarTileFace*>(child());
    face->paint = [this](QPainter& painter, const QRectF& bounds) { paintFace(painter, bounds); };
    m_look = new SelectionLook(face);
    // Uses up the first call, which applies at once, so the first real selection of the tile is
    // already animated.
    m_look->setSelected(false);
    setFixedHeight(tileHeight(kind));
}

void SidebarTile::setAsset(const QString& asset) {
    if (asset == m_asset) return;
    m_asset = asset;
    child()->update();
}

void SidebarTile::setGlyph(QChar glyph) {
    if (glyph == m_glyph) return;
    m_glyph = glyph;
    child()->update();
}

void SidebarTile::setLabel(const QString& label) {
    if (label == m_label) return;
    m_label = label;
    child()->update();
}

void SidebarTile::setSelected(bool selected) {
    // Repeated calls stop here, so assistive technology hears only of real changes.
    if (selected == m_look->selected()) return;
    m_look->setSelected(selected);
    // The label colour depends on the flag, not on the progress, so it switches at once and needs
    // its own repaint.
    child()->update();
    QAccessible::State changed;
    // This marks which state changed, not its new value. Listeners read the value from
    // SidebarTileAccessible::state(), so the look has to be updated before the event is sent.
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void SidebarTile::setAction(std::function<void()> onTap) { setOnTap(std::move(onTap)); }

QColor SidebarTile::labelColor() const {
    const AppPalette& p = AppPalette::of(this);
    if (isSelected() || m_kind == Kind::destination) return p.textPrimary;
    return mixColor(p.textSecondary, p.textMuted, 0.45);
}

QRectF SidebarTile::tileRect(const QRectF& bounds) const {
    // The employee tile is 39 px inside its 43 px row.
    return m_kind == Kind::employee ? bounds.adjusted(0, 2, 0, -2) : bounds;
}

QPainterPath SidebarTile::overlayShape() const {
    QPainterPath shape;
    // Takes the same rectangle and radius as paintFace; change them together or the ring will no
    // longer match the fill.
    shape.addRoundedRect(tileRect(QRectF(rect())), kTileRadius, kTileRadius);
    return shape;
}

void SidebarTile::paintFace(QPainter& painter, const QRectF& bounds) const {
    const AppPalette& p = AppPalette::of(this);
    const QRectF tile = tileRect(bounds);
    const double t = m_look->progress();
    if (t > 0) {
        QPainterPath shape;
        // The half-pixel inset keeps the 1 px outline inside the tile: on a 44 px row the path
        // runs from 0.5 to 43.5 and the stroke covers 0 to 44.
        const QRectF r = tile.adjusted(0.5, 0.5, -0.5, -0.5);
        shape.addRoundedRect(r, kTileRadius, kTileRadius);
        painter.fillPath(shape, faded(p.surfaceMuted, t));
        painter.strokePath(shape, QPen(faded(p.borderStrong, t), 1));
    }
    const qreal iconSize = m_kind == Kind::employee ? 19 : 20;
    const qreal left = m_kind == Kind::employee ? 26 : 14;
    // Centred on the tile, not the row: an employee tile spans 2 to 41, so its 19 px icon spans 12
    // to 31.
    const QRectF iconRect(tile.left() + left, tile.center().y() - iconSize / 2, iconSize, iconSize);
    const QColor iconColor = p.textSecondary;
    if (m_kind == Kind::advisor) {
        const QString family = AppAssets::loadIconFont();
        // Without the font or a glyph the icon is left out, but its space stays reserved and the
        // label does not shift.
        if (!family.isEmpty() && !m_glyph.isNull()) {
            QFont font(family);
            font.setPixelSize(int(iconSize));
            painter.setFont(font);
            painter.setPen(iconColor);
            painter.drawText(iconRect, Qt::AlignCenter, QString(m_glyph));
        }
    } else if (!m_asset.isEmpty()) {
        paintTintedAsset(painter, m_asset, iconRect, iconColor, devicePixelRatioF());
    }
    const QFont font = tokens::font(16);
    painter.setFont(font);
    painter.setPen(labelColor());
    // The 24 is the 10 px gap after the icon plus a 14 px margin at the right. On a 240 px advisor
    // tile the icon ends at 34 and the text runs from 44 to 226.
    const QRectF text(iconRect.right() + 10, tile.top(), tile.right() - iconRect.right() - 24,
                      tile.height());
    const QString shown = QFontMetrics(font).elidedText(m_label, Qt::ElideRight, int(text.width()));
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
}

}  // namespace vorlane
