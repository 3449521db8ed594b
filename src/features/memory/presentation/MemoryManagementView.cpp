#include "features/memory/presentation/MemoryManagementView.h"

namespace vorlane {

MemoryManagementView::MemoryManagementView(MemoryController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {}

MemoryManagementView::~MemoryManagementView() = default;

void MemoryManagementView::setController(MemoryController* controller) {
    m_controller = controller;
}

}  // namespace vorlane
