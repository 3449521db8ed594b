#pragma once

#include "features/chat/domain/ChatText.h"

#include <QWidget>

namespace vorlane {

class ReasoningHeader;

// The reasoning of an answer ("chat-reasoning"): collapsed when first shown; expanded, the place
// of its text with 10 px of space below. The expanded flag stays while the answer updates.
class ReasoningPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int spaceBelow = 10;

    explicit ReasoningPanel(QWidget* parent = nullptr);

    void setText(const ChatText& text);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    ReasoningHeader* header() const { return m_header; }
    const ChatText& text() const { return m_text; }
    QWidget* body() const { return m_body; }

private:
    ReasoningHeader* m_header;
    QWidget* m_body;
    ChatText m_text;
    bool m_expanded = false;
};

}  // namespace vorlane
