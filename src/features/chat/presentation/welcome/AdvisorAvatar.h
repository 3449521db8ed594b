#pragma once

#include "features/advisors/Advisor.h"
#include "ui/kit/KitAvatar.h"

namespace vorlane {

// An advisor's picture in a 54 px circle, cropped to fill: the remote picture when the advisor
// has a non-blank address, else (and while it loads, and when it fails) the built-in asset.
class AdvisorAvatar : public KitAvatar {
    Q_OBJECT

public:
    static constexpr int side = 54;

    explicit AdvisorAvatar(QWidget* parent = nullptr);

    // Another address starts a new load; the same one keeps what is shown.
    void setAdvisor(const Advisor& advisor);
    const QString& asset() const { return m_asset; }
    // The trimmed address being shown, or "" when the advisor has none.
    const QString& remoteUrl() const { return url(); }

private:
    QString m_asset;
};

}  // namespace vorlane
