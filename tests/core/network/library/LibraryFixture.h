/*
 * Gives a test a signed-in client that talks to a fake backend, and a helper that joins result
 * parts with semicolons.
 */
#pragma once

#include "core/config/BackendConfig.h"
#include "core/network/AccessTokenStore.h"
#include "core/network/ApiClient.h"
#include "support/ExchangeTable.h"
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

    // Declaration order is construction order: config comes from server, and client is built from
    // config and the address of store, so client must stay last and server must precede config.
    FakeBackend server;
    BackendConfig config;
    AccessTokenStore store;
    ApiClient client;
};

inline QString joined(const QStringList& parts) { return parts.join(QStringLiteral("; ")); }

}  // namespace vorlane::test
