/*
 * Stacks a graphic, a headline and a subline in one centred column, with the video flag choosing
 * the pictures and the headline text once, at construction. Only the subline recomputes its colour
 * on a theme change, since it is blended from two palette entries.
 */
#include "features/employees/presentation/GenerationHero.h"

#include "ui/kit/KitText.h"
#include "ui/theme/AppPalette.h"
#include "ui/widgets/EmployeeHeroGraphic.h"

#include <QVBoxLayout>

namespace vorlane {

namespace {

const QColor kHeroBlue = QColor::fromRgba(0xFF1877F2);

// Blends each channel linearly: 0.2 towards 0.6 at t = 0.65 gives 0.2 + 0.4 * 0.65 = 0.46. Alpha
// is not blended, so the result is opaque; t should stay within 0 to 1 to keep the channels in
// range.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t,
                            a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

// The hero's subline: 65 % of the way from the secondary to the muted text colour.
class Subline : public KitText {
public:
    Subline(QWidget* parent)
        : KitText(QStringLiteral("我们将为您创作出令人惊叹的视觉效果"), 17, QFont::Normal,
                  &AppPalette::textSecondary, parent) {
        // The base constructor received the plain secondary colour, so the blend is applied here
        // once rather than waiting for the first theme change.
        themeChanged();
    }
    void themeChanged() override {
        const AppPalette& p = AppPalette::of(this);
        setFixedColor(mix(p.textSecondary, p.textMuted, 0.65));
    }
};

}  // namespace

GenerationHero::GenerationHero(bool isVideo, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("generation-hero"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* graphic =
        new EmployeeHeroGraphic(isVideo ? QStringLiteral("assets/images/original/video_bg.png")
                                        : QStringLiteral("assets/images/original/image_bg.png"),
                                isVideo ? QStringLiteral("assets/images/original/g_video.png")
                                        : QStringLiteral("assets/images/original/g_image.png"),
                                kHeroBlue, 57, !isVideo, this);
    column->addWidget(graphic, 0, Qt::AlignHCenter);
    column->addSpacing(24);
    auto* headline =
        new KitText(isVideo ? QStringLiteral("AI视频创作") : QStringLiteral("AI图片创作"), 19,
                    QFont::Bold, &AppPalette::accent, this);
    headline->setFixedColor(kHeroBlue);
    headline->setAlignment(Qt::AlignCenter);
    column->addWidget(headline, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto* subline = new Subline(this);
    subline->setAlignment(Qt::AlignCenter);
    column->addWidget(subline, 0, Qt::AlignHCenter);
    // Runs after the last child is added, so the size taken from the layout covers the whole
    // column.
    adjustSize();
}

}  // namespace vorlane
