#pragma once

#include "core/errors/VorlaneError.h"
#include "core/network/AccessTokenStore.h"

#include <QStringList>

#include <optional>

namespace vorlane::test {

// Token persistence in memory that records each call and can be told to fail.
class MemoryTokenPersistence : public AccessTokenPersistence {
public:
    std::optional<QString> stored;
    QStringList calls;  // "read", "write:<value>", "remove"
    bool failRead = false;
    bool failWrite = false;
    bool failRemove = false;

    QCoro::Task<std::optional<QString>> read() override {
        calls << QStringLiteral("read");
        if (failRead) throw SecureStorageException(QStringLiteral("read failed"));
        co_return std::optional<QString>(stored);  // a copy: QCoro moves from lvalues
    }
    QCoro::Task<> write(QString value) override {
        calls << QStringLiteral("write:") + value;
        if (failWrite) throw SecureStorageException(QStringLiteral("write failed"));
        stored = value;
        co_return;
    }
    QCoro::Task<> remove() override {
        calls << QStringLiteral("remove");
        if (failRemove) throw SecureStorageException(QStringLiteral("remove failed"));
        stored.reset();
        co_return;
    }
};

}  // namespace vorlane::test
