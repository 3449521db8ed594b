#include "features/chat/presentation/ReasoningHeader.h"

#include "ui/assets/AppAssets.h"
#include "ui/kit/KitInteraction.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/GlyphIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace vorlane {

namespace {
constexpr int kIconSize = 20;
constexpr int kGap = 6;
constexpr int kChevronSize = 14;
constexpr int kHeight = 32;
}  // namespace

ReasoningHeader::ReasoningHeader(QWidget* parent)
    : QAbstractButton(parent), m_interaction(new KitInteraction(this)) {
    setObjectName(QStringLiteral("chat-reasoning-header"));
    setText(title());
    setFont(tokens::font(12));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&AppThemeState::instance(), &AppThemeState::changed, this,
            qOverload<>(&QWidget::update));
}

QString ReasoningHeader::title() const { return QStringLiteral("思考过程"); }

void ReasoningHeader::setExpanded(bool expanded) {
    if (expanded == m_expanded) return;
    m_expanded = expanded;
    update();
}

QSize ReasoningHeader::sizeHint() const {
    const int text = QFontMetrics(font()).horizontalAdvance(title());
    return {kIconSize + kGap + text + kGap + kChevronSize + 4, kHeight};
}

void ReasoningHeader::paintEvent(QPaintEvent*) {
    const AppPalette& p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    m_interaction->paint(painter, shape);

    const QString family = AppAssets::loadIconFont();
    const int text = QFontMetrics(font()).horizontalAdvance(title());
    if (!family.isEmpty()) {
        QFont icons(family);
        icons.setPixelSize(kIconSize);
        painter.setFont(icons);
        painter.setPen(p.textMuted);
        painter.drawText(QRectF(0, (height() - kIconSize) / 2.0, kIconSize, kIconSize),
                         Qt::AlignCenter, QString(GlyphIcon::brain));
        icons.setPixelSize(kChevronSize);
        painter.setFont(icons);
        painter.drawText(QRectF(kIconSize + kGap + text + kGap, (height() - kChevronSize) / 2.0,
                                kChevronSize, kChevronSize),
                         Qt::AlignCenter,
                         QString(m_expanded ? GlyphIcon::chevronDown : GlyphIcon::chevronRight));
    }
    painter.setFont(font());
    painter.setPen(p.textSecondary);
    painter.drawText(QRectF(kIconSize + kGap, 0, text + 1, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title());
}

}  // namespace vorlane
