#include "features/ppt/application/PptController.h"

#include "features/ppt/domain/PptRepository.h"

namespace vorlane {

PptController::PptController(std::shared_ptr<PptRepository> repository, QObject* parent)
    : QObject(parent), m_repository(std::move(repository)), m_state(initialState()) {
    Q_ASSERT(m_repository);
}

PptController::~PptController() = default;

PptController::SessionState PptController::initialState() const {
    SessionState state;
    state.templates = m_repository->initialTemplates();
    return state;
}

QCoro::Task<> PptController::load() {
    if (m_state.loading) co_return;
    const std::shared_ptr<PptRepository> repository = m_repository;
    std::optional<QCoro::Task<QList<PptTemplateItem>>> request = repository->catalogue();
    // A built-in catalogue has nothing to load.
    if (!request) co_return;
    const auto guard = m_session.guard();
    m_state.loading = true;
    m_state.errorMessage.reset();
    Q_EMIT changed();

    bool failed = false;
    QList<PptTemplateItem> templates;
    try {
        templates = co_await std::move(*request);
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
        m_state.templates = std::move(templates);
    }
    m_state.loading = false;
    Q_EMIT changed();
}

void PptController::showEditor() {
    m_state.phase = PptPhase::idle;
    m_state.errorMessage.reset();
    m_state.resultUrl.clear();
    m_state.outline.clear();
    Q_EMIT changed();
}

void PptController::clearRemoteState() {
    // Templates that are no user's stay.
    if (!m_repository->holdsUserData()) return;
    m_session.end();
    m_state = initialState();
    Q_EMIT changed();
}

void PptController::dispose() {
    m_session.end();
    disconnect();
}

}  // namespace vorlane
