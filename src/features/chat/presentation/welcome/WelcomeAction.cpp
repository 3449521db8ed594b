/*
 * Draws an action card and computes its size from two wrapped texts, the title and the prompt.
 * sizeHint(), heightForWidth() and paintEvent() subtract the same paddings and indents, so a
 * change to one must be made in the others or text will be clipped or misplaced. An empty prompt
 * drops out of all three together with its gap.
 */
#include "features/chat/presentation/welcome/WelcomeAction.h"

#include "ui/theme/AppPalette.h"
#include "ui/widgets/AssetIcon.h"

#include <QPainter>

#include <algorithm>

namespace vorlane {

namespace {
const QString kActionIcon = QStringLiteral("assets/images/original/input_icon.png");

// Linear blend of all four channels, alpha included: t = 0 gives a and t = 1 gives b. A channel
// going from 0.2 to 0.6 at t = 0.45 becomes 0.38.
QColor mixTowards(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}
}  // namespace

WelcomeAction::WelcomeAction(QWidget* parent) : KitCard(parent) {
    setObjectName(QStringLiteral("advisor-welcome-action"));
    setRadius(12);
    setClickable(true);
    m_title.setFont(fontAtPixels(titleSize, QFont::Medium, this), titleSize, titleLineHeight);
    m_prompt.setFont(fontAtPixels(promptSize, QFont::Normal, this), promptSize, promptLineHeight);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// An equal action returns early, which spares a relayout and repaint when the welcome is updated
// with the same advisor.
void WelcomeAction::setAction(const AdvisorAction& action) {
    if (action == m_action) return;
    m_action = action;
    m_title.setText(action.title);
    m_prompt.setText(action.prompt);
    setAccessibleName(action.title);
    setAccessibleDescription(action.prompt);
    updateGeometry();
    update();
}

QString WelcomeAction::message() const { return m_action.title + u' ' + m_action.prompt; }

// Looks the palette up on each call, so a repaint after a theme change uses the new colours.
QColor WelcomeAction::promptColor() const {
    const AppPalette& p = AppPalette::of(this);
    return mixTowards(p.textSecondary, p.textMuted, promptMix);
}

int WelcomeAction::contentWidth(int width) const { return std::max(1, width - 2 * paddingX); }

// The wider of the two rows decides. A title of 100 and a prompt of 300 give max(126, 326) + 20 =
// 346; heightForWidth(346) then leaves the prompt exactly its natural 300.
QSize WelcomeAction::sizeHint() const {
    int content = iconSize + iconGap + m_title.naturalWidth();
    if (!m_action.prompt.isEmpty())
        content = std::max(content, promptIndent + m_prompt.naturalWidth());
    const int width = content + 2 * paddingX;
    return {width, heightForWidth(width)};
}

QSize WelcomeAction::minimumSizeHint() const {
    // Leaves 40 pixels for text beside the indent: 20 + 26 + 40 = 86.
    const int width = 2 * paddingX + promptIndent + 40;
    return {width, heightForWidth(width)};
}

int WelcomeAction::heightForWidth(int width) const {
    const int content = contentWidth(width);
    int height = m_title.height(content - iconSize - iconGap);
    if (!m_action.prompt.isEmpty()) height += promptGap + m_prompt.height(content - promptIndent);
    return std::max(minHeight, height + 2 * paddingY);
}

void WelcomeAction::paintEvent(QPaintEvent* event) {
    KitCard::paintEvent(event);
    const AppPalette& p = AppPalette::of(this);
    const int content = contentWidth(width());
    const int titleWidth = content - iconSize - iconGap;
    // The content sits at the top; a card taller than its content (the 44 minimum) centres it.
    int contentHeight = m_title.height(titleWidth);
    if (!m_action.prompt.isEmpty())
        contentHeight += promptGap + m_prompt.height(content - promptIndent);
    // A card at its computed height gets top = 8. A lone title 23 high needs only 39, is raised to
    // 44, and starts at 10.5.
    const qreal top = std::max<qreal>(paddingY, (height() - contentHeight) / 2.0);

    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const qreal ratio = devicePixelRatioF();
    // The rendered icon is kept between paints and made again only when the pixel ratio changes,
    // as on a move to another screen. Its colour is a constant, so the theme plays no part.
    if (m_icon.isNull() || !qFuzzyCompare(m_icon.devicePixelRatio(), ratio))
        m_icon = AssetIcon::render(kActionIcon, QSizeF(iconSize, iconSize),
                                   QColor::fromRgba(iconColor), ratio);
    // The icon beside the title's first line.
    const qreal firstLine = m_title.lineStep();
    // Centred on the first line's step, not the whole title, so a wrapped title leaves the icon at
    // the top.
    painter.drawImage(QPointF(paddingX, top + (firstLine - iconSize) / 2.0), m_icon);
    painter.setPen(p.textPrimary);
    m_title.paint(painter, QPointF(titleTextLeft(), top), titleWidth);
    if (!m_action.prompt.isEmpty()) {
        painter.setPen(promptColor());
        m_prompt.paint(painter, QPointF(promptLeft(), top + m_title.height(titleWidth) + promptGap),
                       content - promptIndent);
    }
}

}  // namespace vorlane
