/*
 * Shows a centred title that cross-fades when it changes, and a button that calls the given
 * callback. setTitle() keeps the old title and restarts the fade value; its changes ask for
 * repaints, and paintEvent() draws both titles at opposite opacities.
 */
#include "ui/widgets/WorkspaceHeader.h"

#include "ui/animation/AnimatedValue.h"
#include "ui/animation/MotionPreference.h"
#include "ui/kit/KitIconButton.h"
#include "ui/theme/AppPalette.h"

#include <QPainter>

#include <utility>

namespace vorlane {

WorkspaceHeader::WorkspaceHeader(std::function<void()> onToggleSidebar, QWidget* parent)
    : Themed<QWidget>(parent),
      m_button(new KitIconButton(QStringLiteral("assets/images/original/left.png"), 22, 34, this)),
      m_fade(new AnimatedValue(1, this)) {
    setObjectName(QStringLiteral("workspace-header"));
    setFixedHeight(headerHeight);
    m_button->setObjectName(QStringLiteral("expand-sidebar"));
    m_button->setRole(&AppPalette::accent);
    m_button->setRadius(10);
    m_button->setToolTip(QStringLiteral("展开侧栏"));
    m_button->setAccessibleName(QStringLiteral("展开侧栏"));
    connect(m_button, &QAbstractButton::clicked, this, [onToggleSidebar] {
        if (onToggleSidebar) onToggleSidebar();
    });
    connect(m_fade, &AnimatedValue::valueChanged, this, [this] { QWidget::update(); });
}

void WorkspaceHeader::setTitle(const QString& title) {
    // `m_titled` lets a first title through even when it is empty, as `m_title` is at the start.
    if (m_titled && title == m_title) return;
    m_previous = m_titled ? m_title : QString();
    m_title = title;
    if (!m_titled || MotionPreference::current().animationsDisabled()) {
        m_titled = true;
        m_previous.clear();
        m_fade->setValue(1);
    } else {
        // Back to 0 first, so a change in mid-fade starts over from the title last set.
        m_fade->setValue(0);
        m_fade->animateTo(1, fadeMs);
    }
    setAccessibleName(title);
    QWidget::update();
}

void WorkspaceHeader::setButtonShown(bool shown) { m_button->setVisible(shown); }

double WorkspaceHeader::fade() const { return m_fade->value(); }

void WorkspaceHeader::resizeEvent(QResizeEvent*) {
    // A 34 px button in the 54 px header gets y = 10.
    m_button->move(16, (height() - m_button->height()) / 2);
}

void WorkspaceHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font = this->font();
    font.setPixelSize(16);
    font.setWeight(QFont::Normal);
    p.setFont(font);
    p.setPen(AppPalette::of(this).textPrimary);
    const double t = fade();
    // At t = 0.25 the old title is drawn at 0.75 and the new one at 0.25; once settled, the old
    // one is kept but not drawn.
    if (t < 1 && !m_previous.isEmpty()) {
        p.setOpacity(1 - t);
        p.drawText(rect(), Qt::AlignCenter, m_previous);
    }
    p.setOpacity(t);
    p.drawText(rect(), Qt::AlignCenter, m_title);
}

}  // namespace vorlane
