#pragma once

#include "ui/theme/Themed.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorlane {

class ElidedText;
class InteractiveScale;
class KitAvatar;

// The foot of the sidebar (61 px, `surface`, a divider above): avatar, display name and a
// chevron in one tap area keyed "open-account-settings" (tooltip "账户与记忆管理"). The avatar is
// a 30 px circle on 0xFFFFF7D9: the local picture bytes when given and readable, else the picture
// at the trimmed remote address, else (also while it loads or when it fails) the app logo.
class AccountBar : public Themed<QWidget> {
    Q_OBJECT

public:
    explicit AccountBar(QWidget* parent = nullptr);

    void setValues(std::function<void()> onOpenProfile, const QString& displayName,
                   const std::optional<QByteArray>& avatarBytes,
                   const std::optional<QString>& avatarUrl);

    InteractiveScale* tapArea() const { return m_tap; }
    KitAvatar* avatar() const { return m_avatar; }
    QString displayName() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    InteractiveScale* m_tap;
    KitAvatar* m_avatar;
    ElidedText* m_name;
    std::function<void()> m_onOpen;
};

}  // namespace vorlane
