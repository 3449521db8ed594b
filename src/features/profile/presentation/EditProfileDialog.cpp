/*
 * Lets the user change a nickname and a picture and hands the outcome back without storing it.
 * pickAvatar asks the picker for a file, checks its size and content, and puts the bytes into
 * m_avatarBytes and the avatar circle; save checks the name, fills the shared result and closes
 * the route with `saved`. showEditProfileDialog takes hold of that result before it awaits the
 * route, because the card may be gone when the wait ends, and reads it only after the `saved`
 * code.
 */
#include "features/profile/presentation/EditProfileDialog.h"

#include "core/async/Spawn.h"
#include "ui/files/ComposerFilePicker.h"
#include "ui/kit/KitAvatar.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitText.h"
#include "ui/kit/KitTextField.h"
#include "ui/theme/AppPalette.h"
#include "ui/widgets/DialogRoute.h"
#include "ui/widgets/ModalBarrier.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

namespace vorlane {

namespace {

constexpr int kProfileCardSide = 23;

// Gives `w` the size it asks for, centred: a hint 100 wide in a card of 400 starts at x = 150. A
// hint wider than the card starts at a negative x and overhangs both sides equally.
void placeCentred(QWidget* w, int cardWidth, int top) {
    const QSize s = w->sizeHint();
    w->setGeometry((cardWidth - s.width()) / 2, top, s.width(), s.height());
}

}  // namespace

EditProfileDialog::EditProfileDialog(QString displayName, std::optional<QByteArray> avatarBytes,
                                     std::optional<QString> avatarUrl,
                                     std::shared_ptr<ComposerFilePicker> picker, QWidget* parent)
    : ProfileCard(QSize(cardWidth, cardHeight), QSize(280, cardHeight), parent),
      m_picker(std::move(picker)),
      m_avatarBytes(std::move(avatarBytes)) {
    setObjectName(QStringLiteral("edit-profile-dialog"));
    m_title =
        new KitText(QStringLiteral("修改资料"), 20, QFont::Bold, &AppPalette::textPrimary, this);
    m_brand =
        new KitText(QStringLiteral("VorlaneAI"), 10, QFont::Normal, &AppPalette::textMuted, this);
    // The address serves only for display and is not kept, so saving a card that showed a network
    // picture returns no bytes unless a new picture was picked.
    m_avatar = AvatarPicker::create(m_avatarBytes, avatarUrl.value_or(QString()), this);
    m_avatar->setObjectName(QStringLiteral("profile-avatar-picker"));
    m_avatarHint = new KitText(QStringLiteral("点击头像更换"), 13, QFont::Normal,
                               &AppPalette::textSecondary, this);
    m_nameLabel =
        new KitText(QStringLiteral("昵称"), 12, QFont::Normal, &AppPalette::textSecondary, this);
    m_nameField = RoundedField::create(QStringLiteral("填写昵称"), false, this);
    m_nameField->setObjectName(QStringLiteral("profile-name-field"));
    m_nameField->setAccessibleName(QStringLiteral("昵称"));
    m_nameField->setText(displayName);
    m_save = PrimaryButton::create(QStringLiteral("保存"), this);
    m_save->setObjectName(QStringLiteral("profile-save-button"));
    connect(m_save, &QAbstractButton::clicked, this, [this] { save(); });
    m_close = CloseButton::create(this);
    m_close->setObjectName(QStringLiteral("profile-close-button"));
    connect(m_close, &QAbstractButton::clicked, this,
            [this] { closeDialogRoute(this, ModalBarrier::dismissed); });
    for (KitText* t : {m_title, m_brand, m_avatarHint, m_nameLabel}) {
        t->setTextFormat(Qt::PlainText);
        t->setAlignment(Qt::AlignCenter);
    }
    // Has to follow the loop, which centred this label too; it belongs at the left edge of the
    // field below it.
    m_nameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // pickAvatar waits for the file dialog, so it is spawned and the click handler returns at
    // once.
    connect(m_avatar, &QAbstractButton::clicked, this, [this] { spawn(pickAvatar()); });
    resize(cardWidth, cardHeight);
}

QStringList EditProfileDialog::avatarExtensions() {
    return {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
            QStringLiteral("webp"), QStringLiteral("bmp")};
}

bool EditProfileDialog::isAcceptedAvatar(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return false;
    QImageReader reader(&buffer);
    // The bytes decide, not the file's name: a GIF renamed to .png passes the picker's extensions
    // but fails the list below.
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format().toLower();
    static const QList<QByteArray> accepted = {"jpeg", "jpg", "png", "webp", "bmp"};
    if (!accepted.contains(format)) return false;
    const QSize size = reader.size();
    // A header that gives no size is refused, as the pixel limit could not be checked.
    if (!size.isValid() || size.isEmpty()) return false;
    // Both sides are widened before multiplying, since 65536 × 65536 does not fit in an int. 8000
    // × 8000 is exactly the limit and still passes.
    return qint64(size.width()) * qint64(size.height()) <= maxAvatarPixels;
}

QCoro::Task<> EditProfileDialog::pickAvatar() {
    // The coroutine holds its own share of the picker, which keeps it alive if the card goes away
    // during the wait.
    const std::shared_ptr<ComposerFilePicker> picker = m_picker;
    if (!picker) co_return;
    // Taken before the wait and tested first after it, ahead of any use of `this`.
    auto guard = m_session.guard();
    const std::optional<QString> path =
        co_await picker->pickFile(window(), QStringLiteral("图片"), avatarExtensions());
    if (!guard || !isCardShown(this) || !path) co_return;
    const QFileInfo info(*path);
    // Tested before reading, so that an oversized file is never loaded. A path that QFileInfo does
    // not find goes on to readFile, whose answer then decides.
    if (info.exists() && info.size() > maxAvatarBytes) {
        showProfileMessage(this, QStringLiteral("头像图片不能超过 10 MB"));
        co_return;
    }
    const std::optional<QByteArray> bytes = picker->readFile(*path);
    // Measured again on the bytes themselves: the file may have grown since, or the test above may
    // have been passed over.
    if (bytes && bytes->size() > maxAvatarBytes) {
        showProfileMessage(this, QStringLiteral("头像图片不能超过 10 MB"));
        co_return;
    }
    if (!bytes || !isAcceptedAvatar(*bytes)) {
        showProfileMessage(this, QStringLiteral("头像读取失败，请重试"));
        co_return;
    }
    m_avatarBytes = *bytes;
    // The picked picture replaces what showed, the network picture included.
    m_avatar->setUrl(QString());
    m_avatar->setBytes(*bytes);
}

void EditProfileDialog::save() {
    // A name made of blanks alone counts as empty and leaves the card open.
    const QString name = m_nameField->text().trimmed();
    if (name.isEmpty()) {
        showProfileMessage(this, QStringLiteral("请输入昵称"));
        return;
    }
    *m_result = ProfileEditResult{name, m_avatarBytes};
    // The result is filled before closing, because the waiting showEditProfileDialog reads it as
    // soon as it sees this code.
    closeDialogRoute(this, saved);
}

// Places the children by hand, since the card has no layout. Offsets count from the top, except
// for the save button, which hangs from the bottom edge.
void EditProfileDialog::resizeEvent(QResizeEvent* event) {
    ProfileCard::resizeEvent(event);
    const int w = width();
    const int h = height();
    placeCentred(m_title, w, 23);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 before the gap of 6. The
    // title must be placed first.
    placeCentred(m_brand, w, m_title->geometry().bottom() + 1 + 6);
    // The close mark's glyph box sits 26 from the top and 33 from the right.
    const int inset = (CloseButton::touchSize - CloseButton::iconSize) / 2;
    // The inset is (34 - 22) / 2 = 6, so at width 400 the button goes to 339, 20 and its glyph
    // starts at 345, 26.
    m_close->move(w - 33 - CloseButton::iconSize - inset, 26 - inset);
    m_avatar->move((w - AvatarPicker::diameter) / 2, 98);
    placeCentred(m_avatarHint, w, 188);
    const QSize label = m_nameLabel->sizeHint();
    m_nameLabel->setGeometry(kProfileCardSide, 230, label.width(), label.height());
    m_nameField->setGeometry(kProfileCardSide, 253, w - 2 * kProfileCardSide,
                             RoundedField::fieldHeight);
    // At height 394 the top is 394 - 21 - 51 = 322, which is 29 below the field's end at 293.
    m_save->setGeometry(kProfileCardSide, h - 21 - PrimaryButton::buttonHeight,
                        w - 2 * kProfileCardSide, PrimaryButton::buttonHeight);
}

QCoro::Task<std::optional<ProfileEditResult>> showEditProfileDialog(
    QWidget* context, QString displayName, std::optional<QByteArray> avatarBytes,
    std::optional<QString> avatarUrl, std::shared_ptr<ComposerFilePicker> picker) {
    if (!context) co_return std::nullopt;
    auto* card = new EditProfileDialog(std::move(displayName), std::move(avatarBytes),
                                       std::move(avatarUrl), std::move(picker));
    // The card goes with its barrier once closed; the result stays.
    const std::shared_ptr<const std::optional<ProfileEditResult>> result = card->result();
    DialogRouteStyle style;
    style.radius = ProfileCard::cornerRadius;
    style.focusFirstControl = false;
    const int code = co_await showDialogRoute(context, card, style);
    if (code != EditProfileDialog::saved) co_return std::nullopt;
    co_return std::optional<ProfileEditResult>(*result);
}

}  // namespace vorlane
