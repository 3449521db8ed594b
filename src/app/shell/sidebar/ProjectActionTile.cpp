#include "app/shell/sidebar/ProjectActionTile.h"

#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/widgets/AssetIcon.h"

#include <QPainter>

namespace vorlane {

namespace {

constexpr int kIconSize = 19;
constexpr int kGap = 8;
constexpr int kLabelSize = 16;

// The row's content: icon and label, painted on a clear ground.
class ActionContent : public QWidget {
public:
    ActionContent(const QString& icon, const QString& label) : m_label(label) {
        setFixedHeight(ProjectActionTile::rowHeight);
        auto* glyph = new AssetIcon(icon, kIconSize, std::nullopt, this);
        glyph->move(ProjectActionTile::indent, (ProjectActionTile::rowHeight - kIconSize) / 2);
        connect(&AppThemeState::instance(), &AppThemeState::changed, this,
                qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppPalette& p = AppPalette::of(this);
        QColor color;
        const qreal t = 0.65;
        color.setRgbF(
            p.textSecondary.redF() + (p.textMuted.redF() - p.textSecondary.redF()) * t,
            p.textSecondary.greenF() + (p.textMuted.greenF() - p.textSecondary.greenF()) * t,
            p.textSecondary.blueF() + (p.textMuted.blueF() - p.textSecondary.blueF()) * t);
        QPainter painter(this);
        QFont font = this->font();
        font.setPixelSize(kLabelSize);
        painter.setFont(font);
        painter.setPen(color);
        const int left = ProjectActionTile::indent + kIconSize + kGap;
        painter.drawText(QRect(left, 0, std::max(0, width() - left), height()),
                         Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_label);
    }

private:
    QString m_label;
};

}  // namespace

ProjectActionTile::ProjectActionTile(QString icon, QString label, std::function<void()> onTap,
                                     QWidget* parent)
    : InteractiveScale(new ActionContent(icon, label), std::move(onTap), std::nullopt,
                       defaultHoverScale, defaultPressedScale, parent),
      m_icon(std::move(icon)),
      m_label(std::move(label)) {
    setFixedHeight(rowHeight);
    setAccessibleName(m_label);
}

}  // namespace vorlane
