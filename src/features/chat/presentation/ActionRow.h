#pragma once

#include "features/chat/presentation/MessageAction.h"

#include <QList>
#include <QWidget>

class QHBoxLayout;

namespace vorlane {

class MessageActionButton;

// A row of message actions, 19 px apart, as narrow as its entries; the caller places it at the
// start or the end. The entries are kept and updated in place.
class ActionRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = 19;

    explicit ActionRow(QWidget* parent = nullptr);

    void setActions(const QList<MessageAction>& actions, bool alignEnd);
    bool alignEnd() const { return m_alignEnd; }
    QList<MessageActionButton*> buttons() const { return m_buttons; }

private:
    QHBoxLayout* m_layout;
    QList<MessageActionButton*> m_buttons;
    bool m_alignEnd = false;
};

}  // namespace vorlane
