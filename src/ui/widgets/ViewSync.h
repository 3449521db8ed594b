#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace vorlane {

// A view's link to the shared update batch. Controller signals call markDirty(); the view's
// sync runs once, on the next turn of the event loop, however many changes came in this turn, so
// a burst of streamed chunks costs one layout and one paint. Syncs run in the order their views
// were marked; a view marked again by its own sync runs again on the following turn.
class ViewSync {
public:
    ViewSync(QWidget* view, std::function<void()> sync);
    ~ViewSync();
    ViewSync(const ViewSync&) = delete;
    ViewSync& operator=(const ViewSync&) = delete;

    void markDirty();
    bool isDirty() const { return m_dirty; }
    // Runs the sync now when dirty (a view that must be in line before it is shown or measured).
    void flush();

    // Runs every pending sync now; for tests and for the moment before a screenshot.
    static void flushAll();

private:
    friend class UpdateBatch;
    QPointer<QWidget> m_view;
    std::function<void()> m_sync;
    bool m_dirty = false;
};

}  // namespace vorlane
