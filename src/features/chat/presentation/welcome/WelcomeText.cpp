#include "features/chat/presentation/welcome/WelcomeText.h"

#include "ui/theme/AppThemeState.h"

#include <QPainter>

namespace vorlane {

WelcomeText::WelcomeText(qreal pixelSize, qreal lineHeight, Role role, QWidget* parent)
    : QWidget(parent), m_role(role) {
    m_text.setFont(fontAtPixels(pixelSize, QFont::Normal, this), pixelSize, lineHeight);
    m_text.setAlignment(Qt::AlignHCenter);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&AppThemeState::instance(), &AppThemeState::changed, this,
            qOverload<>(&QWidget::update));
}

void WelcomeText::setText(const QString& text) {
    if (!m_text.setText(text)) return;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QColor WelcomeText::color() const { return AppPalette::of(this).*m_role; }

QSize WelcomeText::sizeHint() const {
    const int width = m_text.naturalWidth();
    return {width, m_text.height(width)};
}

int WelcomeText::heightForWidth(int width) const { return m_text.height(width); }

void WelcomeText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(color());
    m_text.paint(painter, QPointF(0, 0), width());
}

}  // namespace vorlane
