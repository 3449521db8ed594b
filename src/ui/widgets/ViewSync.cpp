/*
 * Gathers the views marked dirty and brings them up to date together. The first markDirty() of a
 * turn queues one run() on the application object, and later ones join its list; flush() and
 * flushAll() do the work sooner.
 */
#include "ui/widgets/ViewSync.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <vector>

namespace vorlane {

// The views marked dirty in this turn, synced by one queued call.
class UpdateBatch {
public:
    static UpdateBatch& instance() {
        static UpdateBatch batch;
        return batch;
    }

    void add(ViewSync* sync) {
        m_pending.push_back(sync);
        if (m_posted) return;
        m_posted = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { instance().run(); }, Qt::QueuedConnection);
    }

    void remove(ViewSync* sync) { std::erase(m_pending, sync); }

    void run() {
        // Cleared before the syncs, so that a view marked by one of them posts a new call.
        m_posted = false;
        std::vector<ViewSync*> batch;
        batch.swap(m_pending);
        m_running = &batch;
        for (std::size_t i = 0; i < batch.size(); ++i) {
            ViewSync* sync = batch[i];
            if (sync) sync->flush();
        }
        m_running = nullptr;
    }

    // A sync destroyed while the batch runs is skipped.
    void forget(ViewSync* sync) {
        remove(sync);
        // Nulled rather than erased, so that the running loop's index stays right.
        if (m_running) std::replace(m_running->begin(), m_running->end(), sync, (ViewSync*)nullptr);
    }

private:
    std::vector<ViewSync*> m_pending;
    std::vector<ViewSync*>* m_running = nullptr;
    bool m_posted = false;
};

ViewSync::ViewSync(QWidget* view, std::function<void()> sync)
    : m_view(view), m_sync(std::move(sync)) {}

ViewSync::~ViewSync() { UpdateBatch::instance().forget(this); }

void ViewSync::markDirty() {
    if (m_dirty) return;
    m_dirty = true;
    UpdateBatch::instance().add(this);
}

void ViewSync::flush() {
    // Also skips a view of the running batch that was flushed early.
    if (!m_dirty) return;
    // Cleared first, so that the sync can mark its view again.
    m_dirty = false;
    UpdateBatch::instance().remove(this);
    if (m_view && m_sync) m_sync();
}

void ViewSync::flushAll() { UpdateBatch::instance().run(); }

}  // namespace vorlane
