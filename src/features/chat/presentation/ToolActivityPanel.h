#pragma once

#include "features/chat/domain/ChatToolActivity.h"
#include "ui/widgets/KeyedRows.h"

#include <QList>
#include <QWidget>

#include <memory>

namespace vorlane {

class ToolActivityRow;

// The tool activities of an answer ("chat-tool-activities"): one row per activity, keyed
// "chat-tool-" + its identity, so a row keeps its place and animation while the list grows.
class ToolActivityPanel : public QWidget {
    Q_OBJECT

public:
    explicit ToolActivityPanel(QWidget* parent = nullptr);
    ~ToolActivityPanel() override;

    void setActivities(const QList<ChatToolActivity>& activities);
    static QString rowKey(const ChatToolActivity& activity);
    QStringList keys() const { return m_rows->keys(); }
    ToolActivityRow* row(const QString& key) const { return m_rows->row(key); }

private:
    std::unique_ptr<KeyedRows<ChatToolActivity, ToolActivityRow>> m_rows;
};

}  // namespace vorlane
