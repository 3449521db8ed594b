#pragma once

#include "core/network/BackendServices.h"
#include "features/ppt/application/PptController.h"
#include "features/ppt/data/ApiPptRepository.h"
#include "support/FakeEndpoints.h"
#include "support/ManualTimerSource.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vorlane::test {

// Answers a route with the scripted envelopes' data in turn; the last one repeats.
class AnswerScript {
public:
    explicit AnswerScript(std::vector<std::string> data = {}) : m_data(std::move(data)) {}
    FakeBackend::Handler handler(int status = 200) {
        return [this, status](const httplib::Request&, httplib::Response& res) {
            std::string body;
            {
                std::lock_guard lock(m_mutex);
                body = m_data.empty() ? "null" : m_data.at(std::min(m_next, m_data.size() - 1));
                ++m_next;
            }
            res.status = status;
            res.set_content(okEnvelope(body), "application/json");
        };
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_data;
    std::size_t m_next = 0;
};

// The slides controller over the fake backend, its waits on the manual clock.
struct PptFixture {
    PptFixture() { f.signIn(); }
    PptController& controller() {
        if (!c)
            c = std::make_unique<PptController>(std::make_shared<ApiPptRepository>(
                &f.services.ppt(), &f.services.files(), &f.services.chat()));
        return *c;
    }
    // Requests whose path ends with `suffix`.
    std::vector<RecordedRequest> requestsTo(const std::string& suffix) const {
        std::vector<RecordedRequest> out;
        for (auto& r : f.server.requests())
            if (r.path.size() >= suffix.size() &&
                r.path.compare(r.path.size() - suffix.size(), suffix.size(), suffix) == 0)
                out.push_back(r);
        return out;
    }

    // Runs the event loop until `done` holds or a wait is scheduled; false on neither in 5 s.
    template <class Done>
    bool settle(Done done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && timers.pendingCount() == 0) {
            if (clock.elapsed() > 5000) return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        return true;
    }
    // Drives `task` to its end, firing each wait as it comes; the delays fired go to `waits`.
    template <class T>
    bool drive(QCoro::Task<T>&& task, QList<qint64>* waits = nullptr) {
        bool done = false;
        auto runner = [](QCoro::Task<T> t, bool& flag) -> QCoro::Task<> {
            co_await std::move(t);
            flag = true;
        }(std::move(task), done);
        for (int i = 0; i < 1000 && !done; ++i) {
            if (!settle([&] { return done; })) return false;
            if (done) break;
            const qint64 due = timers.nextDueInMs();
            if (waits) waits->append(due);
            timers.advance(due);
        }
        return done;
    }

    ManualTimerSource timers;
    ServicesFixture f;
    std::unique_ptr<PptController> c;
};

}  // namespace vorlane::test
