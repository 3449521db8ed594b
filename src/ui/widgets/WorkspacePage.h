#pragma once

#include "ui/theme/Themed.h"

#include <QWidget>

#include <functional>

namespace vorlane {

class SmoothScrollController;
class WorkspaceHeader;

// What the main window tells a page about its surroundings.
struct PageShell {
    bool sidebarOpen = true;
    bool casting = false;
    std::function<void()> toggleSidebar;
    // The main window's scroll controller, for a page that follows its content's end.
    SmoothScrollController* scrollController = nullptr;
};

// The base every destination's page stands on: its header, whose "展开侧栏" shows while the
// sidebar is closed and casting is off, and the window's sidebar and casting flags. The page lays
// the header out itself. The window's message bar stands centred on the page shown.
class WorkspacePage : public Themed<QWidget> {
    Q_OBJECT

public:
    WorkspacePage(std::function<void()> onToggleSidebar, bool sidebarOpen,
                  QWidget* parent = nullptr);

    // The window's flags, applied in place.
    void setShell(bool sidebarOpen, bool casting = false);
    bool sidebarOpen() const { return m_sidebarOpen; }
    bool casting() const { return m_casting; }
    WorkspaceHeader* header() const { return m_header; }

protected:
    // After setShell changed a flag (the header follows already).
    virtual void shellChanged() {}

private:
    WorkspaceHeader* m_header;
    bool m_sidebarOpen;
    bool m_casting = false;
};

}  // namespace vorlane
