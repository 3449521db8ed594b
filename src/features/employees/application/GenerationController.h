#pragma once

#include "core/network/dto/StorageFileDto.h"
#include "features/employees/domain/GenerationJob.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <boost/json.hpp>

#include <optional>

#include <qcoro/qcorotask.h>

class QTimer;

namespace vorlane {

class ChatApi;
class CompletionApi;
class FileApi;
class MaterialApi;
class StorageApi;

// The image and video studios: each kind's job history, the job its page shows and the job its
// editor follows. Without a completion or a material service it runs on demonstration jobs and
// sends nothing to the material log. Emits changed() after every change.
class GenerationController : public QObject {
    Q_OBJECT

public:
    // Every service may be null (no backend); they must outlive the controller.
    GenerationController(ChatApi* chat, CompletionApi* completions, FileApi* files,
                         MaterialApi* materials, StorageApi* storage, QObject* parent = nullptr);
    ~GenerationController() override;

    QList<GenerationJob> jobsFor(GenerationKind kind) const { return m_jobs.value(kind); }
    std::optional<QString> activeJobIdFor(GenerationKind kind) const {
        return m_activeJobIds.value(kind);
    }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    QList<StorageFileDto> storageFiles() const { return m_storageFiles; }
    bool loadingStorage() const { return m_loadingStorage; }
    std::optional<QString> storageError() const { return m_storageError; }

    // Replaces the image history, then the video history, with the material log's first page.
    // A kind whose load fails keeps its list. Does nothing in demonstration mode; never fails.
    QCoro::Task<> loadHistories();
    // Forgets everything of the signed-in user; nothing in demonstration mode.
    void clearRemoteState();
    // Stops every timer and releases the listeners.
    void dispose();

Q_SIGNALS:
    void changed();

private:
    bool isRemote() const { return m_completions != nullptr && m_materials != nullptr; }
    void seedOriginalHistories();
    void stopProgressTimers();
    GenerationJob jobFromRecord(GenerationKind kind, const boost::json::object& record);
    std::optional<QString> findMediaUrl(const boost::json::value* value, int depth = 0) const;

    ChatApi* m_chat = nullptr;
    CompletionApi* m_completions = nullptr;
    FileApi* m_files = nullptr;
    MaterialApi* m_materials = nullptr;
    StorageApi* m_storage = nullptr;
    QMap<GenerationKind, QList<GenerationJob>> m_jobs;
    QMap<GenerationKind, std::optional<QString>> m_activeJobIds;
    QMap<GenerationKind, std::optional<QString>> m_foregroundJobIds;
    QHash<QString, QTimer*> m_progressTimers;
    // Numbers the "generation-", "remote-" and "local-storage-" ids; never reset.
    quint64 m_sequence = 0;
    std::optional<QString> m_errorMessage;
    QList<StorageFileDto> m_storageFiles;
    bool m_loadingStorage = false;
    std::optional<QString> m_storageError;
    // Raised by clearRemoteState and dispose: answers of loads started before are dropped.
    quint64 m_remoteGeneration = 0;
};

}  // namespace vorlane
