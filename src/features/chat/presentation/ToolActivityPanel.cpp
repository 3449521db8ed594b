/*
 * Keeps a column of rows in step with a list of activities. KeyedRows gets the layout and the
 * hooks that name, create and update a row, and setActivities() hands it the whole list.
 */
#include "features/chat/presentation/ToolActivityPanel.h"

#include "features/chat/presentation/ToolActivityRow.h"

#include <QVBoxLayout>

namespace vorlane {

ToolActivityPanel::ToolActivityPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chat-tool-activities"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    using Rows = KeyedRows<ChatToolActivity, ToolActivityRow>;
    m_rows = std::make_unique<Rows>(
        column,
        Rows::Hooks{
            .key = [](const ChatToolActivity& a) { return rowKey(a); },
            .create =
                [this](const ChatToolActivity& a) {
                    // The new row has no content yet; the update hook fills it through
                    // setActivity().
                    auto* row = new ToolActivityRow(this);
                    row->setObjectName(rowKey(a));
                    return row;
                },
            .update = [](ToolActivityRow* row, const ChatToolActivity& a) { row->setActivity(a); },
        });
}

// Defined here, where ToolActivityRow is a complete type; the header only declares it forward.
ToolActivityPanel::~ToolActivityPanel() = default;

QString ToolActivityPanel::rowKey(const ChatToolActivity& activity) {
    return QStringLiteral("chat-tool-") + activity.identity();
}

void ToolActivityPanel::setActivities(const QList<ChatToolActivity>& activities) {
    m_rows->setItems(activities);
}

}  // namespace vorlane
