/*
 * Implements the repository without a backend: loading yields an empty list, deleting succeeds,
 * and the calls that would create or change an export throw StateException.
 */
#include "features/downloads/data/DemoDownloadRepository.h"

#include "core/errors/VorlaneError.h"

namespace vorlane {

QCoro::Task<QList<DownloadItem>> DemoDownloadRepository::load(DownloadItemSource) { co_return {}; }

QCoro::Task<> DemoDownloadRepository::createExport(QString, QString) {
    throw StateException(QStringLiteral("The demonstration has no exports"));
    // Unreachable, but it makes this a coroutine, so the exception surfaces at co_await.
    co_return;
}

QCoro::Task<> DemoDownloadRepository::remove(DownloadItemSource, QString) { co_return; }

QCoro::Task<> DemoDownloadRepository::setPinned(QString, bool) {
    throw StateException(QStringLiteral("The demonstration has no exports"));
    co_return;
}

QCoro::Task<> DemoDownloadRepository::retry(QString) {
    throw StateException(QStringLiteral("The demonstration has no exports"));
    co_return;
}

}  // namespace vorlane
