#include "ui/widgets/SmoothSingleChildScrollView.h"

#include "ui/widgets/SmoothScrollController.h"

#include <QBoxLayout>

namespace vorlane {

SmoothSingleChildScrollView::SmoothSingleChildScrollView(QWidget* child,
                                                         Qt::Orientation scrollDirection,
                                                         QMargins padding,
                                                         SmoothScrollController* controller,
                                                         QWidget* parent)
    : QScrollArea(parent), m_scrollDirection(scrollDirection), m_padding(padding), m_child(child) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    const bool vertical = scrollDirection == Qt::Vertical;
    setHorizontalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);

    auto* content = new QWidget;
    auto* layout =
        new QBoxLayout(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, content);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    if (child) layout->addWidget(child);
    setWidget(content);
    // Transparent like the page around it (setWidget switches the fill on).
    content->setAutoFillBackground(false);

    setController(controller);
}

SmoothSingleChildScrollView::~SmoothSingleChildScrollView() {
    // A caller's controller outlives the view: leave it without a position for this area.
    if (m_controller && m_controller != m_ownController) m_controller->detach(this);
}

SmoothScrollController* SmoothSingleChildScrollView::controller() const { return m_controller; }

void SmoothSingleChildScrollView::setController(SmoothScrollController* controller) {
    if (controller && controller == m_controller) return;
    if (!controller && m_ownController) return;
    if (m_controller) m_controller->detach(this);
    if (m_ownController) {
        delete m_ownController;
        m_ownController = nullptr;
    }
    if (!controller) {
        m_ownController = new SmoothScrollController(0, this);
        controller = m_ownController;
    }
    m_controller = controller;
    controller->attach(this, m_scrollDirection);
}

SmoothScrollPosition* SmoothSingleChildScrollView::position() const {
    if (!m_controller) return nullptr;
    for (auto* p : m_controller->positions())
        if (p->area() == this) return p;
    return nullptr;
}

}  // namespace vorlane
