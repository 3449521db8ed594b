/*
 * Builds an action row in two layers: an inner widget that holds the tinted icon and paints the
 * label, and an outer tile that hands this widget and the tap callback to its scaling base. Both
 * layers take their height from the tile's constants, and the label's colour is worked out from
 * the palette at each paint.
 */
#include "app/shell/sidebar/ProjectActionTile.h"

#include "ui/kit/KitGlyph.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/Themed.h"

#include <QPainter>

namespace vorlane {

namespace {

constexpr int kActionIconSize = 19;
constexpr int kActionGap = 8;
constexpr int kActionLabelSize = 16;
// The focus ring's corners, as the folder rows' around it.
constexpr qreal kActionRadius = 18;

// The row's content: icon and label, painted on a clear ground.
class ActionContent : public Themed<QWidget> {
public:
    ActionContent(const QString& icon, const QString& label) : m_label(label) {
        setFixedHeight(ProjectActionTile::rowHeight);
        auto* glyph = KitGlyph::asset(icon, kActionIconSize, &AppPalette::accent, this);
        // Centres the 19 px icon in the 44 px row: (44 - 19) / 2 truncates to 12.
        glyph->move(ProjectActionTile::indent,
                    (ProjectActionTile::rowHeight - kActionIconSize) / 2);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppPalette& p = AppPalette::of(this);
        QColor color;
        // Folder names at rest use the same 0.65 mix, so change both together.
        const qreal t = 0.65;
        color.setRgbF(
            p.textSecondary.redF() + (p.textMuted.redF() - p.textSecondary.redF()) * t,
            p.textSecondary.greenF() + (p.textMuted.greenF() - p.textSecondary.greenF()) * t,
            p.textSecondary.blueF() + (p.textMuted.blueF() - p.textSecondary.blueF()) * t);
        QPainter painter(this);
        QFont font = this->font();
        font.setPixelSize(kActionLabelSize);
        painter.setFont(font);
        painter.setPen(color);
        // The text starts at 33 + 19 + 8 = 60.
        const int left = ProjectActionTile::indent + kActionIconSize + kActionGap;
        painter.drawText(QRect(left, 0, std::max(0, width() - left), height()),
                         Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_label);
    }

private:
    QString m_label;
};

}  // namespace

// The base is initialised before the members, so the content reads icon and label before m_icon
// and m_label move them away. The body uses m_label for the same reason.
ProjectActionTile::ProjectActionTile(QString icon, QString label, std::function<void()> onTap,
                                     QWidget* parent)
    : InteractiveScale(new ActionContent(icon, label), std::move(onTap), std::nullopt,
                       defaultHoverScale, defaultPressedScale, parent),
      m_icon(std::move(icon)),
      m_label(std::move(label)) {
    setFixedHeight(rowHeight);
    setRadius(kActionRadius);
    setAccessibleName(m_label);
}

}  // namespace vorlane
