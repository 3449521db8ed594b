#pragma once

#include "StandinStore.h"
#include "support/FakeBackend.h"

#include <boost/json.hpp>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vorlane::standin {

// The music studio of one run: one finished song in the history, and every new song, extension
// or separation a task that answers no tracks at its first poll, two running tracks at the next
// two and then two finished ones, each with a tone made in code (a WAV file) and a cover drawn in
// code, served under "/files/music/". A task appears in the history once it is finished; a music
// video only gets an id.
class StandinMusicStore {
public:
    using Handler = test::FakeBackend::Handler;
    // The routes' own wrapper: the token check (when asked for) and the request log.
    using Wrap = std::function<Handler(Handler handler, bool needsToken)>;

    StandinMusicStore();

    // The routes below "/api/admin/aiMusic", the music polish and the files.
    void install(test::FakeBackend& server, const Wrap& wrap);

    boost::json::object page() const;
    // The tracks of a task as a poll sees them; each poll moves a running task on by one step.
    StoreAnswer poll(const std::string& taskId);
    StoreAnswer generate(const boost::json::object& body);
    StoreAnswer derive(const boost::json::object& body, const char* kind);
    StoreAnswer video(const std::string& taskId, const std::string& audioId);
    StoreAnswer remove(const std::string& id);

private:
    struct Task {
        std::string taskId;
        std::string recordId;
        std::string prompt;
        std::string title;
        std::string lyrics;
        int polls = 0;  // polls answered so far
        bool finished = false;
    };
    boost::json::array tracksOf(const Task& task, bool finished) const;
    StoreAnswer start(std::string prompt, std::string title, std::string lyrics);

    mutable std::mutex m_mutex;
    std::vector<Task> m_tasks;  // newest first
    int m_next = 1;
};

}  // namespace vorlane::standin
