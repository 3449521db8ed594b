#pragma once

#include "core/config/BackendConfig.h"
#include "core/network/AccessTokenStore.h"
#include "core/network/ApiClient.h"
#include "support/FakeEndpoints.h"

#include <QTest>

#include <memory>

namespace vorlane::test {

// A pipeline on a fake backend, signed in with "test-token".
struct LibraryFixture {
    LibraryFixture()
        : config(server.config(std::chrono::seconds(5))),
          store(std::make_unique<MemoryTokenPersistence>()),
          client(config, &store) {
        awaitTask(store.replace(QStringLiteral("test-token")));
    }

    FakeBackend server;
    BackendConfig config;
    AccessTokenStore store;
    ApiClient client;
};

// The columns every exchange table of these tests shares.
inline void addExchangeColumns() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");  // decoded, below the API path
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("request");  // "METHOD raw-target"; "" when nothing may be sent
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("outcome");  // "{origin}" stands for the fake backend's origin
}

// Compares the outcome and the one request sent against the current row.
inline void checkExchange(LibraryFixture& f, const QString& got) {
    QFETCH(QString, request);
    QFETCH(QString, body);
    QFETCH(QString, outcome);
    QCOMPARE(got, QString(outcome).replace(QStringLiteral("{origin}"), f.server.origin()));
    if (request.isEmpty()) {
        QCOMPARE(f.server.requestCount(), 0);
        return;
    }
    QCOMPARE(f.server.requestCount(), 1);
    const auto r = f.server.lastRequest();
    QCOMPARE(requestLine(r), request);
    QCOMPARE(bodyText(r), body);
    QCOMPARE(qs(r.header("authorization")), QStringLiteral("Bearer test-token"));
    QCOMPARE(qs(r.header("content-type")),
             body.isEmpty() ? QString() : QStringLiteral("application/json; charset=utf-8"));
}

// Answers the current row's method and path with its status and body.
inline void answerRow(LibraryFixture& f) {
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    answerApi(f.server, method, path, status, answer);
}

inline QString joined(const QStringList& parts) { return parts.join(QStringLiteral("; ")); }

}  // namespace vorlane::test
