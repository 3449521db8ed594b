#include "features/chat/presentation/welcome/AdvisorAvatar.h"

namespace vorlane {

AdvisorAvatar::AdvisorAvatar(QWidget* parent) : KitAvatar(side, parent) {
    setObjectName(QStringLiteral("advisor-avatar"));
    // The picture covers the whole circle: nothing under it.
    setGround(KitColor());
}

void AdvisorAvatar::setAdvisor(const Advisor& advisor) {
    if (advisor.avatarAsset != m_asset) {
        m_asset = advisor.avatarAsset;
        setAsset(m_asset);
    }
    setUrl(advisor.avatarUrl.value_or(QString()));
}

}  // namespace vorlane
