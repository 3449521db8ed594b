/*
 * Shows a bare page for a destination: a header laid by hand along the top edge, the theme's
 * background under it, and a sidebar button that follows the shell's flags.
 */
#include "app/shell/DestinationStandIn.h"

#include "ui/theme/AppThemeState.h"
#include "ui/widgets/WorkspaceHeader.h"

#include <QPainter>

#include <utility>

namespace vorlane {

DestinationStandIn::DestinationStandIn(const QString& title, std::function<void()> onToggleSidebar,
                                       QWidget* parent)
    : QWidget(parent), m_header(new WorkspaceHeader(std::move(onToggleSidebar), this)) {
    setObjectName(QStringLiteral("destination-standin"));
    m_header->setTitle(title);
}

void DestinationStandIn::setShell(bool sidebarOpen, bool casting) {
    // Either flag alone hides the button, so it shows only with the sidebar closed and no casting.
    m_header->setButtonShown(!sidebarOpen && !casting);
}

void DestinationStandIn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppThemeState::instance().palette().background);
}

void DestinationStandIn::resizeEvent(QResizeEvent*) {
    m_header->setGeometry(0, 0, width(), WorkspaceHeader::headerHeight);
}

}  // namespace vorlane
