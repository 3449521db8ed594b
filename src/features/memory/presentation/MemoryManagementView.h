#pragma once

#include "features/memory/application/MemoryController.h"

#include <QPointer>
#include <QWidget>

namespace vorlane {

// The memory page: the two switches, search, order, the list of saved memories with their
// actions, and clearing. Loads (emptying the list first) when created and when handed another
// controller. The host gives it a bounded height.
class MemoryManagementView : public QWidget {
    Q_OBJECT

public:
    explicit MemoryManagementView(MemoryController* controller, QWidget* parent = nullptr);
    ~MemoryManagementView() override;

    MemoryController* controller() const { return m_controller; }
    // Moves to `controller` and loads it with the search text, emptying the list first.
    void setController(MemoryController* controller);

private:
    QPointer<MemoryController> m_controller;
};

}  // namespace vorlane
