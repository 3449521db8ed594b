#pragma once

#include "features/chat/domain/ChatText.h"

#include <QWidget>

namespace vorlane {

class ReasoningHeader;
class SimpleMarkdown;

// The reasoning of an answer ("chat-reasoning"): collapsed when first shown; expanded, the text
// through SimpleMarkdown at 17 px, not streaming, links inert, with 10 px of space below. The
// expanded flag stays while the answer updates.
class ReasoningPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int spaceBelow = 10;

    explicit ReasoningPanel(QWidget* parent = nullptr);

    void setText(const ChatText& text);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    ReasoningHeader* header() const { return m_header; }
    SimpleMarkdown* body() const { return m_body; }

private:
    ReasoningHeader* m_header;
    SimpleMarkdown* m_body;
    bool m_expanded = false;
};

}  // namespace vorlane
