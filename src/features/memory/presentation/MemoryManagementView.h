#pragma once

#include "features/memory/application/MemoryController.h"
#include "ui/widgets/ViewSync.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class QStackedWidget;

namespace vorlane {

class Timer;
class KitButton;
class KitIconButton;
class KitMenu;
class KitSearchField;
class KitText;
class MemoryList;
class MemorySettingRow;

// The memory page: the two switches, search, order, the list of saved memories with their
// actions, and clearing. Loads (emptying the list first) when created and when handed another
// controller. The host gives it a bounded height.
class MemoryManagementView : public QWidget {
    Q_OBJECT

public:
    static constexpr int searchDelayMs = 300;

    explicit MemoryManagementView(MemoryController* controller, QWidget* parent = nullptr);
    ~MemoryManagementView() override;

    MemoryController* controller() const { return m_controller; }
    // Moves to `controller` and loads it with the search text, emptying the list first.
    void setController(MemoryController* controller);

    // The scrolling list (present whatever the list state shows).
    MemoryList* list() const { return m_list; }
    // The actions menu while one is open.
    KitMenu* openMenu() const;
    // Opens the actions menu of memory `id` under `anchor`.
    void openActions(const QString& id, QWidget* anchor);

private:
    void subscribe();
    void sync();
    void searchChanged(const QString& text);
    QString searchText() const;
    std::optional<MemoryEntryDto> entryOf(const QString& id) const;

    QCoro::Task<> editMemory(QString id);
    // Settles a conflict; the controller then shows the whole list, and the search field is
    // emptied so that it does not claim a search the list no longer follows.
    QCoro::Task<> settleConflict(QString id, bool accept);
    QCoro::Task<> deleteMemory(QString id);
    QCoro::Task<> clearMemories();

    QPointer<MemoryController> m_controller;
    ViewSync m_sync;
    std::unique_ptr<Timer> m_searchTimer;
    bool m_resetPending = true;
    QSet<QString> m_changedIds;

    MemorySettingRow* m_memoryRow = nullptr;
    MemorySettingRow* m_historyRow = nullptr;
    KitSearchField* m_search = nullptr;
    KitIconButton* m_sort = nullptr;
    KitButton* m_clear = nullptr;
    QWidget* m_errorRow = nullptr;
    QStackedWidget* m_states = nullptr;
    QWidget* m_loadingPage = nullptr;
    KitText* m_emptyText = nullptr;
    MemoryList* m_list = nullptr;
    QPointer<KitMenu> m_menu;
};

}  // namespace vorlane
