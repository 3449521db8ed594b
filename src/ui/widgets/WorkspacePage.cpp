/*
 * Gives a page its header and keeps the sidebar and casting flags, which together decide whether
 * the header's button shows.
 */
#include "ui/widgets/WorkspacePage.h"

#include "ui/widgets/MessageBar.h"
#include "ui/widgets/WorkspaceHeader.h"

#include <utility>

namespace vorlane {

WorkspacePage::WorkspacePage(std::function<void()> onToggleSidebar, bool sidebarOpen,
                             QWidget* parent)
    : Themed<QWidget>(parent),
      m_header(new WorkspaceHeader(std::move(onToggleSidebar), this)),
      m_sidebarOpen(sidebarOpen) {
    // The window's message bar stands on the page shown.
    setProperty(MessageBar::areaProperty, true);
    m_header->setButtonShown(!m_sidebarOpen && !m_casting);
}

void WorkspacePage::setShell(bool sidebarOpen, bool casting) {
    m_header->setButtonShown(!sidebarOpen && !casting);
    // Equal flags end here, so shellChanged() runs only on a real change.
    if (sidebarOpen == m_sidebarOpen && casting == m_casting) return;
    m_sidebarOpen = sidebarOpen;
    m_casting = casting;
    // Called last, so an override reads the new flags.
    shellChanged();
}

}  // namespace vorlane
