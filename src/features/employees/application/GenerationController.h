#pragma once

#include "core/async/SessionController.h"
#include "core/async/SessionScope.h"
#include "core/async/TimerSource.h"
#include "core/network/dto/StorageFileDto.h"
#include "features/employees/domain/GenerationJob.h"

#include <QList>
#include <QObject>
#include <QString>
#include <boost/json.hpp>

#include <array>
#include <map>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vorlane {

class ChatApi;
class CompletionApi;
class FileApi;
class GenerationRepository;
class MaterialApi;
class StorageApi;

// The image and video studios: each kind's job history, the job its page shows and the job its
// editor follows. Without a completion or a material service it runs on the demonstration
// repository's jobs and sends nothing to the material log. Emits changed() after every change,
// and jobsReset(kind) when a kind's list was replaced.
class GenerationController : public QObject, public SessionController {
    Q_OBJECT

public:
    // Every service may be null (no backend); they must outlive the controller.
    GenerationController(ChatApi* chat, CompletionApi* completions, FileApi* files,
                         MaterialApi* materials, StorageApi* storage, QObject* parent = nullptr);
    ~GenerationController() override;

    QList<GenerationJob> jobsFor(GenerationKind kind) const { return of(kind).jobs; }
    std::optional<QString> activeJobIdFor(GenerationKind kind) const {
        return of(kind).activeJobId;
    }
    std::optional<QString> errorMessage() const { return m_state.errorMessage; }
    QList<StorageFileDto> storageFiles() const { return m_state.storageFiles; }
    bool loadingStorage() const { return m_state.loadingStorage; }
    std::optional<QString> storageError() const { return m_state.storageError; }

    // Replaces the image history, then the video history, with the material log's first page.
    // A kind whose load fails keeps its list and sets "生成记录加载失败"; the other kind still
    // loads. Records that are not a list change nothing. Never fails.
    QCoro::Task<> loadHistories();

    // SessionController: the first load is loadHistories.
    QCoro::Task<> firstLoad() override { return loadHistories(); }
    // Forgets everything of the signed-in user; nothing in demonstration mode.
    void clearRemoteState() override;
    // Stops every timer, abandons the loads in flight and drops every listener.
    void dispose() override;

Q_SIGNALS:
    void changed();
    // The kind's list was replaced as a whole.
    void jobsReset(GenerationKind kind);

private:
    struct KindState {
        QList<GenerationJob> jobs;
        std::optional<QString> activeJobId;
        std::optional<QString> foregroundJobId;
    };
    // Everything of one signed-in user; replaced as a whole at sign-out.
    struct SessionState {
        std::array<KindState, 2> kinds;
        // Demonstration progress, by job id.
        std::map<QString, Timer> progressTimers;
        std::optional<QString> errorMessage;
        QList<StorageFileDto> storageFiles;
        bool loadingStorage = false;
        std::optional<QString> storageError;
    };

    const KindState& of(GenerationKind kind) const { return m_state.kinds[size_t(kind)]; }
    KindState& of(GenerationKind kind) { return m_state.kinds[size_t(kind)]; }
    SessionState initialState() const;
    GenerationJob jobFromRecord(GenerationKind kind, const boost::json::object& record);
    std::optional<QString> findMediaUrl(const boost::json::value* value, int depth = 0) const;

    ChatApi* m_chat = nullptr;
    FileApi* m_files = nullptr;
    StorageApi* m_storage = nullptr;
    std::shared_ptr<GenerationRepository> m_repository;
    SessionState m_state;
    // Numbers the "generation-", "remote-" and "local-storage-" ids; never reset.
    quint64 m_sequence = 0;
    SessionScope m_session;
};

}  // namespace vorlane
