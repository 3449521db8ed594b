#pragma once

#include "core/async/TimerSource.h"

#include <QtGlobal>

#include <algorithm>
#include <memory>
#include <vector>

namespace vorlane::test {

// A timer source on a clock the test moves: advance() fires every timer that falls due, in
// time order (ties in the order they were started). Installs itself while it lives.
class ManualTimerSource final : public TimerSource {
public:
    ManualTimerSource() { TimerSource::setCurrent(this); }
    ~ManualTimerSource() override { TimerSource::setCurrent(nullptr); }

    Timer singleShot(Duration delay, std::function<void()> callback) override {
        return add(delay, std::move(callback), false);
    }
    Timer periodic(Duration interval, std::function<void()> callback) override {
        return add(interval, std::move(callback), true);
    }

    qint64 nowMs() const { return m_now; }
    // Timers still scheduled.
    int pendingCount() const {
        prune();
        return int(m_entries.size());
    }
    // The delay of the next due timer from now, or -1 when none is scheduled.
    qint64 nextDueInMs() const {
        prune();
        if (m_entries.empty()) return -1;
        const auto next = std::min_element(m_entries.begin(), m_entries.end(), earlier);
        return (*next)->due - m_now;
    }

    // Moves the clock by `ms`, firing the timers due on the way.
    void advance(qint64 ms) {
        const qint64 target = m_now + ms;
        for (;;) {
            prune();
            auto next = std::min_element(m_entries.begin(), m_entries.end(), earlier);
            if (next == m_entries.end() || (*next)->due > target) break;
            std::shared_ptr<Entry> entry = *next;
            m_now = std::max(m_now, entry->due);
            if (entry->periodic) {
                entry->due = m_now + std::max<qint64>(entry->interval, 1);
                entry->order = ++m_order;
            } else {
                entry->active = false;
            }
            auto fn = entry->callback;
            if (fn) fn();
        }
        m_now = target;
    }

private:
    struct Entry final : detail::TimerEntry {
        qint64 due = 0;
        qint64 interval = 0;
        quint64 order = 0;
        bool periodic = false;
        bool active = true;
        std::function<void()> callback;
        void cancel() override {
            active = false;
            callback = nullptr;
        }
        bool isActive() const override { return active; }
    };

    static bool earlier(const std::shared_ptr<Entry>& a, const std::shared_ptr<Entry>& b) {
        return a->due != b->due ? a->due < b->due : a->order < b->order;
    }

    Timer add(Duration d, std::function<void()> callback, bool periodic) {
        auto entry = std::make_shared<Entry>();
        entry->interval = d.count();
        entry->due = m_now + std::max<qint64>(d.count(), 0);
        entry->order = ++m_order;
        entry->periodic = periodic;
        entry->callback = std::move(callback);
        m_entries.push_back(entry);
        return Timer(entry);
    }

    void prune() const {
        std::erase_if(m_entries, [](const std::shared_ptr<Entry>& e) { return !e->active; });
    }

    mutable std::vector<std::shared_ptr<Entry>> m_entries;
    qint64 m_now = 0;
    quint64 m_order = 0;
};

}  // namespace vorlane::test
