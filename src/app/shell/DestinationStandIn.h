#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace vorlane {

class WorkspaceHeader;

// A destination whose workspace is not built yet: its header ("展开侧栏" while the sidebar is
// closed, the sidebar's label as title) over the background.
class DestinationStandIn : public QWidget {
    Q_OBJECT

public:
    DestinationStandIn(const QString& title, std::function<void()> onToggleSidebar,
                       QWidget* parent = nullptr);
    void setShell(bool sidebarOpen, bool casting);
    WorkspaceHeader* header() const { return m_header; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    WorkspaceHeader* m_header;
};

}  // namespace vorlane
