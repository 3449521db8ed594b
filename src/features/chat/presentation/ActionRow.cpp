/*
 * Keeps a row of icon buttons in step with a list of actions. setActions first matches the number
 * of buttons to the list, then writes each action into the button at the same index, so buttons
 * that are already there are reused.
 */
#include "features/chat/presentation/ActionRow.h"

#include "core/text/Text.h"
#include "features/chat/presentation/MessageActionButton.h"

#include <QHBoxLayout>

namespace vorlane {

ActionRow::ActionRow(QWidget* parent) : QWidget(parent), m_layout(new QHBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(spacing);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ActionRow::setActions(const QList<MessageAction>& actions, bool alignEnd) {
    m_alignEnd = alignEnd;
    m_layout->setAlignment(alignEnd ? Qt::AlignRight : Qt::AlignLeft);
    while (m_buttons.size() > actions.size()) {
        MessageActionButton* extra = m_buttons.takeLast();
        m_layout->removeWidget(extra);
        extra->hide();
        // Deletion waits for the event loop, so a button whose own tap led here stays valid until
        // that call has unwound.
        extra->deleteLater();
    }
    while (m_buttons.size() < actions.size()) {
        auto* button = new MessageActionButton(this);
        m_layout->addWidget(button);
        m_buttons.append(button);
    }
    for (qsizetype i = 0; i < actions.size(); ++i) {
        MessageActionButton* button = m_buttons.at(i);
        const MessageAction& action = actions.at(i);
        button->setObjectName(action.key);
        button->setIcon(action.icon);
        button->setToolTip(text::toolTip(action.label));
        button->setAccessibleName(action.label);
        button->setOnTap(action.onTap);
    }
}

}  // namespace vorlane
