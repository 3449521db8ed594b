/*
 * Builds the wired-up services, canned answers and short result texts that endpoint tests compare.
 */
#include "support/FakeEndpoints.h"

#include "core/network/AccessTokenStore.h"

#include <memory>

namespace vorlane::test {

std::string okEnvelope(const std::string& data) { return R"({"code":0,"data":)" + data + "}"; }

// The server is built first because the services take its port. `persistence` must also be
// declared ahead of `services`, or its null initializer would wipe the pointer stored here.
ServicesFixture::ServicesFixture(std::chrono::milliseconds timeout)
    : services(server.config(timeout), [this] {
          auto p = std::make_unique<MemoryTokenPersistence>();
          persistence = p.get();
          return p;
      }()) {}

void ServicesFixture::signIn(const QString& token) {
    awaitTask(services.tokenStore().replace(token));
}

void answerApi(FakeBackend& server, const QString& method, const QString& apiPath, int status,
               const QByteArray& body) {
    const std::string bytes = body.toStdString();
    // Only the first byte decides: "[1]" goes out as JSON, while an empty body or one with a
    // leading space goes out as HTML.
    const bool looksJson = !body.isEmpty() && QByteArray("{[\"-0123456789tfn").contains(body[0]);
    server.onApi(method.toStdString(), apiPath.toStdString(),
                 looksJson ? FakeBackend::json(status, bytes)
                           : FakeBackend::text(status, bytes, "text/html"));
}

QString requestLine(const RecordedRequest& r) { return qs(r.method) + u' ' + qs(r.target); }

QString bodyText(const RecordedRequest& r) {
    return QString::fromUtf8(r.body.data(), qsizetype(r.body.size()));
}

QString show(const std::optional<QString>& v) { return v ? *v : QStringLiteral("<none>"); }

QString show(const std::optional<QDateTime>& v) {
    if (!v) return QStringLiteral("<none>");
    // Local times stay unconverted and marked, whereas 12:00 at offset +02:00 prints as 10:00 with
    // "Z".
    if (v->timeSpec() == Qt::LocalTime) {
        return QStringLiteral("local ") + v->toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    }
    return v->toUTC().toString(Qt::ISODateWithMs);
}

}  // namespace vorlane::test
