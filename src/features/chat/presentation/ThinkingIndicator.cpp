/*
 * Paints an icon and a short text in one colour, with an opacity that follows a single animated
 * value. Showing the widget starts a repeating curve on that value, each change of the value
 * schedules a repaint, and hiding the widget puts it back to 1.0. Colour and opacity are worked
 * out again at each paint.
 */
#include "features/chat/presentation/ThinkingIndicator.h"

#include "features/chat/presentation/RepeatingCurve.h"
#include "ui/animation/AnimatedValue.h"
#include "ui/animation/MotionPreference.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/AssetIcon.h"

#include <QPainter>

#include <memory>

namespace vorlane {

namespace {
const QString kThinkingIcon = QStringLiteral("assets/images/original/input_icon.png");
constexpr double kMinOpacity = 0.45;
}  // namespace

ThinkingIndicator::ThinkingIndicator(Role role, QWidget* parent)
    : Themed<QWidget>(parent), m_role(role), m_progress(new AnimatedValue(1.0, this)) {
    setObjectName(QStringLiteral("chat-thinking"));
    setFont(tokens::font(textSize));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text());
    // update() has several overloads, so qOverload<>() picks the one without arguments.
    connect(m_progress, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
}

QString ThinkingIndicator::text() const { return QStringLiteral("思考中"); }

// The role is a pointer to a palette member, so the colour is looked up at each call instead of
// being stored.
QColor ThinkingIndicator::color() const { return AppPalette::of(this).*m_role; }

double ThinkingIndicator::opacity() const {
    // Maps progress 0 to 0.45, 0.5 to 0.725 and 1 to 1.0.
    return kMinOpacity + (1.0 - kMinOpacity) * m_progress->value();
}

bool ThinkingIndicator::isAnimating() const { return m_progress->isAnimating(); }

QSize ThinkingIndicator::sizeHint() const {
    const QFontMetrics fm(font());
    return {iconSize + gap + fm.horizontalAdvance(text()), std::max(iconSize, fm.height())};
}

void ThinkingIndicator::showEvent(QShowEvent*) {
    // Without animation the progress stays at 1.0, its starting value, so the line is painted
    // fully opaque.
    if (MotionPreference::current().animationsDisabled()) return;
    m_progress->animateWith(std::make_unique<RepeatingCurve>(
        periodMs, RepeatingCurve::standardCurve(), /*reverse=*/true));
}

void ThinkingIndicator::hideEvent(QHideEvent*) { m_progress->setValue(1.0); }

void ThinkingIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());
    const QColor c = color();
    const QRectF icon(0, (height() - iconSize) / 2.0, iconSize, iconSize);
    painter.drawImage(icon, AssetIcon::render(kThinkingIcon, icon.size(), c, devicePixelRatioF()));
    painter.setPen(c);
    painter.setFont(font());
    painter.drawText(QRectF(iconSize + gap, 0, width() - iconSize - gap, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

}  // namespace vorlane
