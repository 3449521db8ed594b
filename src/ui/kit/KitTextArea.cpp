#include "ui/kit/KitTextArea.h"

#include "ui/kit/KitInteraction.h"
#include "ui/kit/KitStyle.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/theme/DesignTokens.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vorlane {

namespace {

constexpr int kVertical = 12;

}  // namespace

KitTextArea::KitTextArea(int maxLines, QWidget* parent)
    : QPlainTextEdit(parent),
      m_maxLines(std::max(1, maxLines)),
      m_radius(tokens::radius::control),
      m_interaction(new KitInteraction(this)) {
    setFrameShape(QFrame::NoFrame);
    setFont(tokens::font(tokens::type::field));
    setViewportMargins(tokens::space::l - 4, kVertical, tokens::space::l - 4, kVertical);
    setTabChangesFocus(true);
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_interaction->setShowsFocus(false);
    syncColors();
    fitLines();
    connect(document(), &QTextDocument::contentsChanged, this, &KitTextArea::fitLines);
    connect(&AppThemeState::instance(), &AppThemeState::changed, this, &KitTextArea::syncColors);
}

void KitTextArea::setRadius(qreal radius) {
    m_radius = radius;
    update();
}

void KitTextArea::setMinLines(int lines) {
    m_minLines = std::clamp(lines, 1, m_maxLines);
    fitLines();
}

void KitTextArea::fitLines() {
    int lines = 0;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        const QTextLayout* layout = b.layout();
        lines += layout && layout->lineCount() > 0 ? layout->lineCount() : 1;
    }
    m_lines = std::clamp(lines, m_minLines, m_maxLines);
    // Below the line limit the whole text shows: no scroll bar.
    setVerticalScrollBarPolicy(lines > m_maxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    const int lineHeight = fontMetrics().lineSpacing();
    setFixedHeight(m_lines * lineHeight + 2 * kVertical +
                   2 * int(std::ceil(document()->documentMargin())) + 2);
}

void KitTextArea::syncColors() {
    const AppPalette& p = AppPalette::of(this);
    applyTextFieldPalette(this, p.textPrimary, p.textMuted, p.textMuted);
    update();
}

void KitTextArea::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) update();
}

void KitTextArea::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    update();
}

void KitTextArea::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    update();
}

bool KitTextArea::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(
            this, [this] { fitLines(); }, Qt::QueuedConnection);
    return QPlainTextEdit::viewportEvent(event);
}

bool KitTextArea::event(QEvent* event) {
    if (event->type() != QEvent::Paint) return QPlainTextEdit::event(event);
    // The frame is painted on the area itself, around the viewport's margins.
    const AppPalette& p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    painter.fillPath(shape, p.surfaceMuted);
    m_interaction->paint(painter, shape);
    painter.strokePath(shape, QPen(hasFocus() && isEnabled() ? p.borderStrong : p.border, 1));
    return true;
}

}  // namespace vorlane
