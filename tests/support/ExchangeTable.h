#pragma once

#include "support/FakeBackend.h"
#include "support/FakeEndpoints.h"

#include <QByteArray>
#include <QString>
#include <QTest>

// An exchange table: each row one operation against the fake backend, the server's answer, the
// one request the operation must send and the outcome.
namespace vorlane::test {

// The columns every exchange table shares.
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

// Answers the current row's method and path with its status and body.
inline void answerRow(FakeBackend& server) {
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    answerApi(server, method, path, status, answer);
}

// The headers a request of the table carries.
struct ExchangeHeaders {
    QString authorization = QStringLiteral("Bearer test-token");
    // The content type of a request with a body; one without a body has none.
    QString bodyType = QStringLiteral("application/json; charset=utf-8");
};

// Compares the outcome `got`, and the one request sent with its body and headers, against the
// current row.
inline void checkExchange(const FakeBackend& server, const QString& got,
                          const ExchangeHeaders& headers = {}) {
    QFETCH(QString, request);
    QFETCH(QString, body);
    QFETCH(QString, outcome);
    QCOMPARE(got, QString(outcome).replace(QStringLiteral("{origin}"), server.origin()));
    if (request.isEmpty()) {
        QCOMPARE(server.requestCount(), 0);
        return;
    }
    QCOMPARE(server.requestCount(), 1);
    const auto r = server.lastRequest();
    QCOMPARE(requestLine(r), request);
    QCOMPARE(bodyText(r), body);
    QCOMPARE(qs(r.header("authorization")), headers.authorization);
    QCOMPARE(qs(r.header("content-type")), body.isEmpty() ? QString() : headers.bodyType);
}

}  // namespace vorlane::test
