#pragma once

#include "core/network/dto/AppVersionDto.h"
#include "features/profile/presentation/ProfileParts.h"
#include "features/profile/presentation/UpdatePasswordDialog.h"
#include "ui/theme/AppThemeState.h"
#include "ui/theme/Themed.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QScrollArea;

namespace vorlane {

class ComposerFilePicker;
class KitAvatar;
class KitButton;
class KitChoiceChip;
class KitIconButton;
class KitMenu;
class KitSwitch;
class SmoothSingleChildScrollView;

// What the main window hands the account dialog, in its order.
struct ProfileDialogArgs {
    AppThemeMode themeMode = AppThemeMode::system;
    std::function<void(AppThemeMode)> onThemeModeChanged;
    QString voice;
    std::function<void(QString)> onVoiceChanged;
    bool castingEnabled = false;
    std::function<void(bool)> onCastingChanged;
    QString displayName;
    std::optional<QByteArray> avatarBytes;
    std::optional<QString> avatarUrl;
    std::function<QCoro::Task<>(QString name, std::optional<QByteArray> picture)> onUpdateProfile;
    PasswordChange onUpdatePassword;
    std::function<QCoro::Task<AppVersionDto>()> onCheckVersion;
    std::function<void()> onLogout;
    // The memory section's page, built each time the section shows; none leaves it empty.
    std::function<QWidget*()> memoryPage;
};

// The account and settings dialog: it fills the window (square corners, `surface`) with four
// sections (basic settings, memory, security, updates) and signing out. Compact below 820 px
// (a header, a row of section chips), else a sidebar of 0.212 x the width held in 214..276
// beside the content. It keeps its own copies of the name, avatar, voice and casting mode, taken
// once; every change goes to the callbacks. Shown with showProfileDialog().
class ProfileDialog : public Themed<QWidget> {
    Q_OBJECT

public:
    static constexpr int wideFrom = 820;
    static constexpr qreal sidebarFactor = 0.212;
    static constexpr int sidebarMin = 214;
    static constexpr int sidebarMax = 276;
    static constexpr int menuItemHeight = 48;
    static constexpr int menuOpenMs = 160;
    static constexpr int menuCloseMs = 90;

    // The sidebar's width for a dialog `width` wide (wide layout).
    static qreal sidebarWidthFor(int width);
    static QString voiceLabel(const QString& voice);
    static QString themeLabel(AppThemeMode mode);

    explicit ProfileDialog(ProfileDialogArgs args,
                           std::shared_ptr<ComposerFilePicker> picker = nullptr,
                           QWidget* parent = nullptr);
    ~ProfileDialog() override;

    bool isWide() const { return width() >= wideFrom; }
    // The sidebar column's width now (0 in the compact layout).
    int sidebarWidth() const;

    AccountSection section() const { return m_section; }
    void selectSection(AccountSection section);

    // The theme mode in effect; the main window hands each new one.
    AppThemeMode themeMode() const { return m_args.themeMode; }
    // The account as it is now, shown in place.
    void setAccount(const QString& displayName, const std::optional<QByteArray>& avatarBytes,
                    const std::optional<QString>& avatarUrl);
    void setThemeMode(AppThemeMode mode);

    QString displayName() const { return m_displayName; }
    std::optional<QByteArray> avatarBytes() const { return m_avatarBytes; }
    std::optional<QString> avatarUrl() const { return m_avatarUrl; }
    QString voice() const { return m_voice; }
    bool castingEnabled() const { return m_castingEnabled; }

    // The memory view while the memory section shows, else null.
    QWidget* memoryView() const;
    AccountSidebar* sidebar() const { return m_sidebar; }
    // The theme or voice menu while it is open.
    KitMenu* openMenu() const;

    // The rows' flows; each returns at once when the dialog is gone.
    QCoro::Task<> editProfile();
    QCoro::Task<> updatePassword();
    QCoro::Task<> loadAndShowUpdate();
    QCoro::Task<> logout();
    void openThemeMenu();
    void openVoiceMenu();
    // Closes the dialog with no result.
    void closeDialog();
    // Still open: not closing and not gone.
    bool shown() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildCompactHeader();
    void buildContent();
    void rebuildBody();
    QWidget* buildBasicBody();
    QWidget* buildSecurityBody();
    QWidget* buildUpdatesBody();
    void applyLayout();
    void syncAccount();
    void syncChips();
    void chooseVoice(const QString& voice);
    void setCasting(bool on);
    void showMessage(const QString& text);
    void popupMenu(KitMenu* menu, QWidget* anchor);

    ProfileDialogArgs m_args;
    std::shared_ptr<ComposerFilePicker> m_picker;
    AccountSection m_section = AccountSection::basic;
    QString m_displayName;
    std::optional<QByteArray> m_avatarBytes;
    std::optional<QString> m_avatarUrl;
    QString m_voice;
    bool m_castingEnabled = false;
    bool m_closed = false;

    AccountSidebar* m_sidebar = nullptr;
    QWidget* m_compactHeader = nullptr;
    KitAvatar* m_compactAvatar = nullptr;
    OneLineText* m_compactName = nullptr;
    SmoothSingleChildScrollView* m_chips = nullptr;
    QList<KitChoiceChip*> m_chipButtons;
    QWidget* m_content = nullptr;
    QWidget* m_contentHeader = nullptr;
    KitText* m_title = nullptr;
    KitIconButton* m_close = nullptr;
    QWidget* m_body = nullptr;
    QPointer<QWidget> m_memoryView;
    // The basic body's live parts.
    QPointer<KitAvatar> m_rowAvatar;
    QPointer<OneLineText> m_rowName;
    QPointer<KitButton> m_themeButton;
    QPointer<KitButton> m_voiceButton;
    QPointer<KitSwitch> m_castingSwitch;
    QPointer<KitMenu> m_menu;
    QList<QPair<AppThemeMode, QPointer<QWidget>>> m_themeChecks;
};

// Shows `dialog` over the window of `context` (a 0x8C000000 barrier, the card filling the
// window) and completes when it closes. Takes ownership of `dialog`.
QCoro::Task<> showProfileDialog(QWidget* context, ProfileDialog* dialog);

}  // namespace vorlane
