/*
 * Wraps a text layout object in a themed widget. Measuring and painting both pass the widget's
 * width to that same object, so the lines drawn match the height reported.
 */
#include "features/chat/presentation/welcome/WelcomeText.h"

#include <QPainter>

namespace vorlane {

WelcomeText::WelcomeText(qreal pixelSize, qreal lineHeight, Role role, QWidget* parent)
    : Themed<QWidget>(parent), m_role(role) {
    m_text.setFont(fontAtPixels(pixelSize, QFont::Normal, this), pixelSize, lineHeight);
    m_text.setAlignment(Qt::AlignHCenter);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WelcomeText::setText(const QString& text) {
    // Relayout and repaint are skipped when the layout object returns false.
    if (!m_text.setText(text)) return;
    setAccessibleName(text);
    updateGeometry();
    update();
}

// The role is a pointer to a palette member, resolved at each call, so no colour is stored that a
// theme change could outdate.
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
