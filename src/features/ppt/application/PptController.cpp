#include "features/ppt/application/PptController.h"

#include "features/ppt/data/ApiPptRepository.h"
#include "features/ppt/data/DemoPptRepository.h"

namespace vorlane {

namespace {

std::shared_ptr<PptRepository> makeRepository(PptApi* ppt) {
    if (ppt) return std::make_shared<ApiPptRepository>(ppt);
    return std::make_shared<DemoPptRepository>();
}

}  // namespace

PptController::PptController(PptApi* ppt, ChatApi* chat, FileApi* files, QObject* parent)
    : QObject(parent),
      m_repository(makeRepository(ppt)),
      m_chat(chat),
      m_files(files),
      m_state(initialState()) {}

PptController::~PptController() = default;

PptController::SessionState PptController::initialState() const {
    SessionState state;
    state.templates = m_repository->initialTemplates();
    return state;
}

QCoro::Task<> PptController::load() {
    if (m_repository->isLocal() || m_state.loading) co_return;
    const auto guard = m_session.guard();
    const std::shared_ptr<PptRepository> repository = m_repository;
    m_state.loading = true;
    m_state.errorMessage.reset();
    Q_EMIT changed();

    bool failed = false;
    QList<PptTemplateItem> templates;
    try {
        templates = co_await repository->catalogue();
    } catch (...) {
        failed = true;
    }
    // Signed out meanwhile: the answer belongs to the previous session.
    if (!guard) co_return;
    if (failed) {
        m_state.errorMessage = QStringLiteral("PPT选项或模板加载失败");
    } else {
        QList<PptTemplateItem> custom;
        try {
            custom = co_await repository->customTemplates();
        } catch (...) {
            // Without the user's own templates the catalogue still shows.
        }
        if (!guard) co_return;
        m_state.customTemplates = std::move(custom);
        m_state.templates =
            templates.isEmpty() ? DemoPptRepository::templates() : std::move(templates);
    }
    m_state.loading = false;
    Q_EMIT changed();
}

void PptController::showEditor() {
    ++m_runId;
    m_state.phase = PptPhase::idle;
    m_state.errorMessage.reset();
    m_state.resultUrl.clear();
    m_state.outline.clear();
    m_state.taskId.clear();
    Q_EMIT changed();
}

void PptController::clearRemoteState() {
    // The demonstration has no signed-in user's templates to forget.
    if (m_repository->isLocal()) return;
    m_session.end();
    ++m_runId;
    m_state = initialState();
    Q_EMIT changed();
}

void PptController::dispose() {
    ++m_runId;
    m_session.end();
    disconnect();
}

}  // namespace vorlane
