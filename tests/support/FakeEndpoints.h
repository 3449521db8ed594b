#pragma once

#include "core/network/BackendServices.h"
#include "support/FakeBackend.h"
#include "support/MemoryTokenPersistence.h"
#include "support/TestUtil.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <string>

namespace vorlane::test {

// A successful envelope around the JSON text `data`.
std::string okEnvelope(const std::string& data);

// A fake backend with the backend services on it; the token store keeps its copy in memory.
struct ServicesFixture {
    explicit ServicesFixture(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Holds `token` as if signed in.
    void signIn(const QString& token = QStringLiteral("test-token"));

    FakeBackend server;
    MemoryTokenPersistence* persistence = nullptr;  // owned by `services`
    BackendServices services;
};

// Answers `method` on the decoded `apiPath` (below the API path) with `status` and `body`, sent as
// JSON when it starts like JSON and as HTML text otherwise.
void answerApi(FakeBackend& server, const QString& method, const QString& apiPath, int status,
               const QByteArray& body);

// "METHOD raw-target" of a recorded request.
QString requestLine(const RecordedRequest& r);
QString bodyText(const RecordedRequest& r);

// Short texts of values for table comparisons.
QString show(const std::optional<QString>& v);  // "<none>" when absent
// "local yyyy-MM-ddTHH:mm:ss.zzz" for a local time, else the UTC form ending in "Z".
QString show(const std::optional<QDateTime>& v);

// Runs `task` and gives `summarize(result)`, or the kind and message of its error.
template <class T, class Summarize>
QString outcomeOf(QCoro::Task<T>&& task, Summarize summarize) {
    try {
        if constexpr (std::is_void_v<T>) {
            awaitTask(std::move(task));
            return summarize();
        } else {
            return summarize(awaitTask(std::move(task)));
        }
    } catch (...) {
        return describe(std::current_exception());
    }
}

}  // namespace vorlane::test
