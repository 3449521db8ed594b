#pragma once

#include "features/advisors/Advisor.h"

#include <QPixmap>
#include <QWidget>

namespace vorlane {

class NetworkPicture;

// An advisor's picture in a 54 px circle, cropped to fill: the remote picture when the advisor
// has a non-blank address, else (and while it loads, and when it fails) the built-in asset.
class AdvisorAvatar : public QWidget {
    Q_OBJECT

public:
    static constexpr int diameter = 54;

    explicit AdvisorAvatar(QWidget* parent = nullptr);

    // Another address starts a new load; the same one keeps what is shown.
    void setAdvisor(const Advisor& advisor);
    const QString& asset() const { return m_asset; }
    // The trimmed address being shown, or "" when the advisor has none.
    const QString& remoteUrl() const { return m_url; }
    // The remote picture, or null without an address.
    NetworkPicture* remote() const { return m_remote; }
    // Whether the remote picture is what shows (loaded); otherwise the asset shows.
    bool showsRemote() const;

    QSize sizeHint() const override { return {diameter, diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_asset;
    QString m_url;
    NetworkPicture* m_remote = nullptr;
    QPixmap m_assetCircle;
    QString m_assetCircleKey;
};

}  // namespace vorlane
