#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorlane {

class ElidedText;
class InteractiveScale;
class KitPicture;
class NetworkPicture;

// A 30 x 30 round avatar of a remote address: the picture at the trimmed URL, fitted to cover,
// or the app logo when the URL is blank or the picture fails to load.
class RemoteAccountAvatar : public QWidget {
    Q_OBJECT

public:
    explicit RemoteAccountAvatar(QWidget* parent = nullptr);

    void setUrl(const std::optional<QString>& url);
    // The URL in use ("" for none).
    QString url() const { return m_url; }
    bool showsLogo() const;
    NetworkPicture* picture() const { return m_picture; }

private:
    void showLogo(bool on);

    QString m_url;
    NetworkPicture* m_picture;
    KitPicture* m_logo;
};

// The foot of the sidebar (61 px, `surface`, a divider above): avatar, display name and a
// chevron in one tap area keyed "open-account-settings" (tooltip "账户与记忆管理"). The avatar is
// a 30 px circle on 0xFFFFF7D9: the local picture bytes when given, else the remote address.
class AccountBar : public QWidget {
    Q_OBJECT

public:
    explicit AccountBar(QWidget* parent = nullptr);

    void setValues(std::function<void()> onOpenProfile, const QString& displayName,
                   const std::optional<QByteArray>& avatarBytes,
                   const std::optional<QString>& avatarUrl);

    InteractiveScale* tapArea() const { return m_tap; }
    // The picture decoded from the avatar bytes (shown while they are given and decode).
    NetworkPicture* bytesPicture() const { return m_bytesPicture; }
    RemoteAccountAvatar* remoteAvatar() const { return m_remote; }
    QString displayName() const;
    // True when the avatar shows the local bytes.
    bool showsBytes() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void syncAvatar();

    InteractiveScale* m_tap;
    NetworkPicture* m_bytesPicture;
    RemoteAccountAvatar* m_remote;
    ElidedText* m_name;
    std::function<void()> m_onOpen;
    std::optional<QByteArray> m_bytes;
    std::optional<QString> m_url;
    bool m_bytesFailed = false;
};

}  // namespace vorlane
