#pragma once

#include "core/async/SessionScope.h"
#include "features/profile/presentation/ProfileCardParts.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace vorlane {

class ComposerFilePicker;
class KitAvatar;
class KitButton;
class KitIconButton;
class KitText;
class KitTextField;

// What "保存" of the profile card returns: the trimmed nickname and the picked picture (else the
// bytes the card was given).
struct ProfileEditResult {
    QString name;
    std::optional<QByteArray> avatarBytes;
};

// The profile card, 400 × 394: title, close mark, the avatar circle that picks a new picture,
// the nickname field and "保存". It closes its route with `saved` once it holds a result.
class EditProfileDialog : public ProfileCard {
    Q_OBJECT

public:
    static constexpr int cardWidth = 400;
    static constexpr int cardHeight = 394;
    static constexpr int saved = 1;
    // A picked file larger than this is not read.
    static constexpr qint64 maxAvatarBytes = qint64(10) << 20;
    // A picture that declares more pixels than this is refused.
    static constexpr qint64 maxAvatarPixels = 64'000'000;

    EditProfileDialog(QString displayName, std::optional<QByteArray> avatarBytes,
                      std::optional<QString> avatarUrl, std::shared_ptr<ComposerFilePicker> picker,
                      QWidget* parent = nullptr);

    // The extensions of the picker's one type group "图片".
    static QStringList avatarExtensions();
    // Whether `bytes` are a JPEG, PNG, WebP or BMP picture of at most maxAvatarPixels, told from
    // its header without decoding it.
    static bool isAcceptedAvatar(const QByteArray& bytes);

    const std::optional<QByteArray>& avatarBytes() const { return m_avatarBytes; }
    // Set by "保存" just before the card closes; shared, so that it outlives the card.
    std::shared_ptr<const std::optional<ProfileEditResult>> result() const { return m_result; }

    QCoro::Task<> pickAvatar();
    void save();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::shared_ptr<ComposerFilePicker> m_picker;
    std::optional<QByteArray> m_avatarBytes;
    std::shared_ptr<std::optional<ProfileEditResult>> m_result =
        std::make_shared<std::optional<ProfileEditResult>>();
    KitText* m_title;
    KitText* m_brand;
    KitIconButton* m_close;
    KitAvatar* m_avatar;
    KitText* m_avatarHint;
    KitText* m_nameLabel;
    KitTextField* m_nameField;
    KitButton* m_save;
    SessionScope m_session;
};

// "修改资料" over the window of `context`: the avatar, its picker and the nickname field. Saves
// nothing itself; none when closed without saving.
QCoro::Task<std::optional<ProfileEditResult>> showEditProfileDialog(
    QWidget* context, QString displayName, std::optional<QByteArray> avatarBytes,
    std::optional<QString> avatarUrl, std::shared_ptr<ComposerFilePicker> picker);

}  // namespace vorlane
