/*
 * Stacks a clickable header over a markdown body and keeps the expanded flag for both, so
 * setExpanded is the one place that moves the chevron, the body and the margin together.
 */
#include "features/chat/presentation/ReasoningPanel.h"

#include "features/chat/presentation/ReasoningHeader.h"
#include "features/chat/presentation/SimpleMarkdown.h"

#include <QVBoxLayout>

namespace vorlane {

ReasoningPanel::ReasoningPanel(QWidget* parent)
    : QWidget(parent), m_header(new ReasoningHeader(this)), m_body(new SimpleMarkdown(this)) {
    setObjectName(QStringLiteral("chat-reasoning"));
    m_body->setObjectName(QStringLiteral("chat-reasoning-body"));
    m_body->setFontSize(17);
    m_body->setStreaming(false);
    m_body->setContentsMargins(0, 0, 0, 0);
    // Matches the initial `m_expanded` of false; setExpanded returns early on an equal value and
    // would not hide it.
    m_body->hide();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header, 0, Qt::AlignLeft);
    column->addWidget(m_body);
    connect(m_header, &QAbstractButton::clicked, this, [this] { setExpanded(!m_expanded); });
}

void ReasoningPanel::setText(const ChatText& text) { m_body->setText(text); }

void ReasoningPanel::setExpanded(bool expanded) {
    if (expanded == m_expanded) return;
    m_expanded = expanded;
    m_header->setExpanded(expanded);
    m_body->setVisible(expanded);
    // The space below exists only when expanded, so a collapsed panel is just as tall as its
    // header.
    layout()->setContentsMargins(0, 0, 0, expanded ? spaceBelow : 0);
}

}  // namespace vorlane
