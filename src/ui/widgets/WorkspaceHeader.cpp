#include "ui/widgets/WorkspaceHeader.h"

#include "ui/animation/AnimatedValue.h"
#include "ui/animation/MotionPreference.h"
#include "ui/kit/KitStyle.h"
#include "ui/theme/AppThemeState.h"
#include "ui/widgets/AssetIcon.h"

#include <QPainter>

#include <utility>

namespace vorlane {

HeaderButton::HeaderButton(const QString& asset, const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent), m_asset(asset) {
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setFixedSize(sizeHint());
}

void HeaderButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette& palette = AppThemeState::instance().palette();
    if (underMouse() || hasFocus() || isDown()) {
        QColor fill = palette.accent;
        fill.setAlphaF(isDown() ? 0.16 : 0.08);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    const qreal size = 22;
    const QImage icon =
        AssetIcon::render(m_asset, QSizeF(size, size), palette.accent, devicePixelRatioF());
    p.drawImage(QRectF((width() - size) / 2, (height() - size) / 2, size, size), icon);
}

WorkspaceHeader::WorkspaceHeader(std::function<void()> onToggleSidebar, QWidget* parent)
    : QWidget(parent),
      m_button(new HeaderButton(QStringLiteral("assets/images/original/left.png"),
                                QStringLiteral("展开侧栏"), this)),
      m_fade(new AnimatedValue(1, this)) {
    setObjectName(QStringLiteral("workspace-header"));
    setFixedHeight(headerHeight);
    m_button->setObjectName(QStringLiteral("expand-sidebar"));
    connect(m_button, &QAbstractButton::clicked, this, [onToggleSidebar] {
        if (onToggleSidebar) onToggleSidebar();
    });
    connect(m_fade, &AnimatedValue::valueChanged, this, [this] { QWidget::update(); });
    connect(&AppThemeState::instance(), &AppThemeState::changed, this,
            [this] { QWidget::update(); });
}

void WorkspaceHeader::setTitle(const QString& title) {
    if (m_titled && title == m_title) return;
    m_previous = m_titled ? m_title : QString();
    m_title = title;
    if (!m_titled || MotionPreference::current().animationsDisabled()) {
        m_titled = true;
        m_previous.clear();
        m_fade->setValue(1);
    } else {
        m_fade->setValue(0);
        m_fade->animateTo(1, fadeMs);
    }
    setAccessibleName(title);
    QWidget::update();
}

void WorkspaceHeader::setButtonShown(bool shown) { m_button->setVisible(shown); }

double WorkspaceHeader::fade() const { return m_fade->value(); }

void WorkspaceHeader::resizeEvent(QResizeEvent*) {
    m_button->move(16, (height() - m_button->height()) / 2);
}

void WorkspaceHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font = this->font();
    font.setPixelSize(16);
    font.setWeight(QFont::Normal);
    p.setFont(font);
    p.setPen(AppThemeState::instance().palette().textPrimary);
    const double t = fade();
    if (t < 1 && !m_previous.isEmpty()) {
        p.setOpacity(1 - t);
        p.drawText(rect(), Qt::AlignCenter, m_previous);
    }
    p.setOpacity(t);
    p.drawText(rect(), Qt::AlignCenter, m_title);
}

}  // namespace vorlane
