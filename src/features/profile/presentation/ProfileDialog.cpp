/*
 * Shows the account settings: a sidebar, or a compact header with chips in a narrow window, picks
 * a section, and one body at a time displays it. selectSection stores the section, updates the
 * navigation and calls rebuildBody, which deletes the old body, builds the new one and has
 * applyLayout fit it. The dialog keeps its own copies of the name, picture, voice and casting
 * state and reports changes through the callbacks in its arguments. Actions that wait are
 * coroutines; after a wait they test a QPointer and then shown() before touching the dialog.
 */
#include "features/profile/presentation/ProfileDialog.h"

#include "core/async/Spawn.h"
#include "features/profile/presentation/AppUpdateDialog.h"
#include "features/profile/presentation/EditProfileDialog.h"
#include "ui/files/ComposerFilePicker.h"
#include "ui/kit/KitAvatar.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitChoiceChip.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitMenu.h"
#include "ui/kit/KitSwitch.h"
#include "ui/theme/AppPalette.h"
#include "ui/widgets/AppConfirmDialog.h"
#include "ui/widgets/DialogRoute.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/ModalBarrier.h"
#include "ui/widgets/SmoothSingleChildScrollView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorlane {

namespace {

const QString kVoiceMale = QStringLiteral("alex");

QString maleLabel() { return QStringLiteral("[男] 沉稳清晰"); }
QString femaleLabel() { return QStringLiteral("[女] 自然动听"); }

// A body container with the section's padding.
QWidget* padded(QWidget* child, QMargins margins, bool stretch) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    // Only a starting value: applyLayout sets the margins of this layout again for the current
    // form.
    column->setContentsMargins(margins);
    column->setSpacing(0);
    column->addWidget(child);
    // The stretch takes the spare height and leaves a short card at its own height on top. The
    // memory view goes without it and fills the body.
    if (stretch) column->addStretch(1);
    return box;
}

}  // namespace

// A share of the width held between two bounds. The fraction is kept here; sidebarWidth rounds it
// to whole pixels.
qreal ProfileDialog::sidebarWidthFor(int width) {
    return std::clamp(width * sidebarFactor, qreal(sidebarMin), qreal(sidebarMax));
}

// Anything other than kVoiceMale gets the female label, so an unknown voice still shows a name.
QString ProfileDialog::voiceLabel(const QString& voice) {
    return voice == kVoiceMale ? maleLabel() : femaleLabel();
}

QString ProfileDialog::themeLabel(AppThemeMode mode) {
    switch (mode) {
        case AppThemeMode::system:
            return QStringLiteral("跟随系统");
        case AppThemeMode::light:
            return QStringLiteral("浅色");
        case AppThemeMode::dark:
            return QStringLiteral("深色");
    }
    // Reached only by a value outside the three cases, which gets an empty label.
    return {};
}

ProfileDialog::ProfileDialog(ProfileDialogArgs args, std::shared_ptr<ComposerFilePicker> picker,
                             QWidget* parent)
    : Themed<QWidget>(parent),
      m_args(std::move(args)),
      m_picker(picker ? std::move(picker) : defaultComposerFilePicker()),
      m_displayName(m_args.displayName),
      m_avatarBytes(m_args.avatarBytes),
      m_avatarUrl(m_args.avatarUrl),
      m_voice(m_args.voice),
      m_castingEnabled(m_args.castingEnabled) {
    setObjectName(QStringLiteral("profile-dialog"));
    // A click that no child takes stops here and does not travel on to the parent widget.
    setAttribute(Qt::WA_NoMousePropagation);
    // The callbacks hold a guarded pointer, so one that runs after the dialog is gone does
    // nothing.
    const QPointer<ProfileDialog> self(this);
    m_sidebar = new AccountSidebar(
        m_section, m_displayName, m_avatarBytes, m_avatarUrl,
        [self](AccountSection s) {
            if (self) self->selectSection(s);
        },
        [self] {
            if (self) spawn(self->logout());
        },
        this);
    // The order matters: rebuildBody adds to m_content and ends in applyLayout, which uses the
    // sidebar, the compact header, the chips and the content header without testing them for null.
    buildCompactHeader();
    buildContent();
    rebuildBody();
    applyLayout();
}

ProfileDialog::~ProfileDialog() = default;

// Null unless the memory section is open: the pointer is guarded and clears itself when the body
// holding the view is deleted.
QWidget* ProfileDialog::memoryView() const { return m_memoryView; }

KitMenu* ProfileDialog::openMenu() const { return m_menu; }

// Builds the two strips of the narrow form, the header and the row of chips. Both exist in the
// wide form too, where applyLayout hides them, so changing form while resizing creates nothing.
void ProfileDialog::buildCompactHeader() {
    const QPointer<ProfileDialog> self(this);
    m_compactHeader = new QWidget(this);
    m_compactHeader->setObjectName(QStringLiteral("profile-compact-header"));
    m_compactHeader->setFixedHeight(72);
    auto* row = new QHBoxLayout(m_compactHeader);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(0);
    m_compactAvatar = AccountAvatar::create(true, m_compactHeader);
    AccountAvatar::setSource(m_compactAvatar, m_avatarBytes, m_avatarUrl);
    row->addWidget(m_compactAvatar);
    row->addSpacing(10);
    m_compactName =
        new OneLineText(m_displayName, 15, QFont::Bold, &AppPalette::textPrimary, m_compactHeader);
    m_compactName->setObjectName(QStringLiteral("profile-compact-name"));
    row->addWidget(m_compactName, 1);
    auto* logoutButton = KitIconButton::glyph(accountglyph::logOut, 20, 40, m_compactHeader);
    logoutButton->setObjectName(QStringLiteral("profile-sign-out-compact"));
    logoutButton->setToolTip(QStringLiteral("退出登录"));
    logoutButton->setRole(&AppPalette::textSecondary);
    connect(logoutButton, &QAbstractButton::clicked, this, [self] {
        if (self) spawn(self->logout());
    });
    row->addWidget(logoutButton);
    auto* closeButton = KitIconButton::glyph(accountglyph::close, 20, 40, m_compactHeader);
    closeButton->setObjectName(QStringLiteral("profile-close-compact"));
    closeButton->setToolTip(QStringLiteral("关闭"));
    closeButton->setRole(&AppPalette::textSecondary);
    connect(closeButton, &QAbstractButton::clicked, this, &ProfileDialog::closeDialog);
    row->addWidget(closeButton);

    auto* chips = new QWidget;
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(6);
    for (AccountSection s : accountSections()) {
        auto* chip = new KitChoiceChip(sectionLabel(s), chips);
        chip->setObjectName(QStringLiteral("profile-chip-") + sectionKey(s));
        chip->setChecked(s == m_section);
        // selectSection returns at once for the current section and so would not restore a chip
        // that the click switched off; hence the second call in this handler.
        connect(chip, &QAbstractButton::clicked, this, [this, s] {
            selectSection(s);
            // A tap on the selected chip keeps it.
            syncChips();
        });
        chipRow->addWidget(chip);
        // Kept in the order of accountSections(), because syncChips pairs the two lists by index.
        m_chipButtons.append(chip);
    }
    chipRow->addStretch(1);
    m_chips = new SmoothSingleChildScrollView(chips, Qt::Horizontal, QMargins(16, 0, 16, 0),
                                              nullptr, this);
    m_chips->setObjectName(QStringLiteral("profile-chips"));
    m_chips->setFrameShape(QFrame::NoFrame);
    m_chips->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chips->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chips->setFixedHeight(32);
    m_chips->viewport()->setAutoFillBackground(false);
    m_chips->setAutoFillBackground(false);
}

// Adds only the header to the column. The body is appended later by rebuildBody, which is why the
// header stays above it whichever section is shown.
void ProfileDialog::buildContent() {
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("profile-content"));
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_contentHeader = new QWidget(m_content);
    auto* row = new QHBoxLayout(m_contentHeader);
    row->setContentsMargins(24, 0, 16, 0);
    row->setSpacing(0);
    m_title = new KitText(sectionLabel(m_section), 18, QFont::Normal, &AppPalette::textPrimary,
                          m_contentHeader);
    m_title->setObjectName(QStringLiteral("profile-section-title"));
    row->addWidget(m_title, 1);
    m_close = KitIconButton::glyph(accountglyph::close, 20, 40, m_contentHeader);
    m_close->setObjectName(QStringLiteral("profile-close"));
    m_close->setToolTip(QStringLiteral("关闭"));
    m_close->setRole(&AppPalette::textSecondary);
    connect(m_close, &QAbstractButton::clicked, this, &ProfileDialog::closeDialog);
    row->addWidget(m_close);
    column->addWidget(m_contentHeader);
}

// 0 in the narrow form. applyLayout and paintEvent both take the rounded value from here, so the
// divider falls exactly into the gap left for it.
int ProfileDialog::sidebarWidth() const {
    return isWide() ? int(std::lround(sidebarWidthFor(width()))) : 0;
}

// Switches between the wide and the narrow form and fits the current body. It works from the
// present size and section alone, so it can be repeated freely: on a resize, after a new body and
// at the end of construction.
void ProfileDialog::applyLayout() {
    const bool wide = isWide();
    const int w = width();
    const int h = height();
    m_sidebar->setVisible(wide);
    m_compactHeader->setVisible(!wide);
    m_chips->setVisible(!wide);
    m_close->setVisible(wide);
    m_contentHeader->setFixedHeight(wide ? 72 : 40);
    // The left margin matches the side margin given to the body below, which keeps the title in
    // line with the cards.
    m_contentHeader->layout()->setContentsMargins(wide ? 24 : 16, 0, wide ? 16 : 16, 0);
    if (m_body) {
        const int side = wide ? 24 : 16;
        const int top = m_section == AccountSection::memory ? 14 : 12;
        // The basic section's body is a scroll view, so its margins belong to the column inside
        // and scroll with it. The other bodies are boxes from padded(), whose own layout takes
        // them.
        if (auto* scroll = qobject_cast<SmoothSingleChildScrollView*>(m_body)) {
            if (auto* child = scroll->widget())
                child->layout()->setContentsMargins(side, top, side, 20);
        } else if (m_body->layout()) {
            m_body->layout()->setContentsMargins(side, top, side, 20);
        }
    }
    if (wide) {
        const int sw = sidebarWidth();
        m_sidebar->setGeometry(0, 0, sw, h);
        // One pixel at x = sw stays free for the divider: with w = 900 and sw = 220 the content
        // starts at 221 and is 679 wide. The max keeps a tiny window from giving a negative width.
        m_content->setGeometry(sw + 1, 0, std::max(0, w - sw - 1), h);
    } else {
        m_compactHeader->setGeometry(0, 0, w, 72);
        m_chips->setGeometry(0, 72, w, 32);
        // The header's 72, the chips' 32, a gap of 8 and the divider's 1 put the content at 113.
        // paintEvent draws the line at 112 from the same numbers, so the two must change together.
        const int top = 72 + 32 + 8 + 1;
        m_content->setGeometry(0, top, w, std::max(0, h - top));
    }
    // The divider is painted and not a widget, so its old place has to be painted over when the
    // form or the width changes.
    update();
}

void ProfileDialog::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyLayout();
}

void ProfileDialog::paintEvent(QPaintEvent*) {
    const AppPalette& p = AppPalette::of(this);
    QPainter painter(this);
    // The whole area is filled first; the divider then goes into the pixel that the children leave
    // uncovered.
    painter.fillRect(rect(), p.surface);
    if (isWide()) {
        painter.fillRect(QRect(sidebarWidth(), 0, 1, height()), p.divider);
    } else {
        painter.fillRect(QRect(0, 72 + 32 + 8, width(), 1), p.divider);
    }
}

void ProfileDialog::selectSection(AccountSection section) {
    // Choosing the current section again keeps its body, and with it the scroll position and an
    // open menu.
    if (section == m_section) return;
    // Stored before the calls below, as syncChips and rebuildBody read the member and not the
    // parameter.
    m_section = section;
    m_sidebar->setSection(section);
    m_title->setText(sectionLabel(section));
    syncChips();
    rebuildBody();
}

void ProfileDialog::syncChips() {
    for (int i = 0; i < m_chipButtons.size(); ++i) {
        KitChoiceChip* chip = m_chipButtons[i];
        const bool on = accountSections()[i] == m_section;
        if (chip->isChecked() != on) chip->setChecked(on);
        // A chip's size may depend on its checked state, so it reports a change, and the row
        // inside the scroll view is then fitted to its chips again.
        chip->updateGeometry();
    }
    if (QWidget* row = m_chips->widget()) row->adjustSize();
}

void ProfileDialog::rebuildBody() {
    // An open menu hangs from a button of the body that is about to be deleted, so it goes first.
    if (m_menu) m_menu->dismiss();
    // These marks belong to the theme menu just dismissed.
    m_themeChecks.clear();
    // The body is deleted at once and not by deleteLater, since the column would otherwise hold
    // the old and the new body together until the event loop runs.
    if (m_body) {
        // The memory view goes with the body.
        delete m_body;
        m_body = nullptr;
    }
    switch (m_section) {
        case AccountSection::basic:
            m_body = buildBasicBody();
            break;
        case AccountSection::memory: {
            // Without a page factory an empty widget takes the place, so that the section still
            // has a body.
            QWidget* view = m_args.memoryPage ? m_args.memoryPage() : new QWidget;
            view->setObjectName(QStringLiteral("profile-memory-view"));
            m_memoryView = view;
            m_body = padded(view, {}, false);
            break;
        }
        case AccountSection::security:
            m_body = padded(buildSecurityBody(), {}, true);
            break;
        case AccountSection::updates:
            m_body = padded(buildUpdatesBody(), {}, true);
            break;
    }
    m_body->setObjectName(QStringLiteral("profile-body-") + sectionKey(m_section));
    m_content->layout()->addWidget(m_body);
    // Runs before the body appears, so that it is never seen without its margins.
    applyLayout();
    // A widget added to a visible parent starts hidden, and the layout would show it only later,
    // from the event loop.
    m_body->show();
}

// Builds the two cards and renews the pointers to the parts that change later: the row's picture
// and name, the theme and voice buttons and the switch. The methods that use these pointers test
// them first, because the other sections have no such rows.
QWidget* ProfileDialog::buildBasicBody() {
    const QPointer<ProfileDialog> self(this);
    // Shared by the picture row and the name row, since one card edits both.
    const auto edit = [self] {
        if (self) spawn(self->editProfile());
    };

    auto* avatarTrailing = new QWidget;
    // The picture and the chevron let the mouse through, so a click on them reaches the row and
    // starts its action.
    avatarTrailing->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* avatarRow = new QHBoxLayout(avatarTrailing);
    avatarRow->setContentsMargins(0, 0, 0, 0);
    avatarRow->setSpacing(8);
    m_rowAvatar = AccountAvatar::create(true, avatarTrailing);
    AccountAvatar::setSource(m_rowAvatar, m_avatarBytes, m_avatarUrl);
    m_rowAvatar->setObjectName(QStringLiteral("profile-row-avatar"));
    avatarRow->addWidget(m_rowAvatar);
    avatarRow->addWidget(trailingChevron(avatarTrailing));
    auto* avatar =
        new SettingsRow(accountglyph::circleUser, QStringLiteral("头像"), avatarTrailing, edit);
    avatar->setObjectName(QStringLiteral("profile-avatar-row"));

    QWidget* nameTrailing = trailingText(m_displayName, true);
    // The label is looked up inside the returned widget so that syncAccount can change its text
    // without rebuilding the row.
    m_rowName = nameTrailing->findChild<OneLineText*>();
    auto* name =
        new SettingsRow(accountglyph::userCog, QStringLiteral("用户名"), nameTrailing, edit);
    name->setObjectName(QStringLiteral("profile-edit-trigger"));

    // Given an empty action, unlike the two rows above it.
    auto* account = new SettingsRow(accountglyph::userSearch, QStringLiteral("账号"),
                                    trailingText(QStringLiteral("未绑定"), false), {});
    account->setObjectName(QStringLiteral("profile-account-row"));

    auto* identity = new SettingsCard({avatar, name, account});
    identity->setObjectName(QStringLiteral("profile-identity-card"));

    m_themeButton = ValueButton::create(themeLabel(m_args.themeMode));
    m_themeButton->setObjectName(QStringLiteral("profile-theme-button"));
    m_themeButton->setToolTip(QStringLiteral("外观样式"));
    // The button takes its own clicks and the row does not get them, so the menu has to be opened
    // from both.
    connect(m_themeButton, &QAbstractButton::clicked, this, &ProfileDialog::openThemeMenu);
    auto* theme =
        new SettingsRow(accountglyph::moon, QStringLiteral("外观样式"), m_themeButton, [self] {
            if (self) self->openThemeMenu();
        });
    theme->setObjectName(QStringLiteral("profile-theme-row"));

    m_voiceButton = ValueButton::create(voiceLabel(m_voice));
    m_voiceButton->setObjectName(QStringLiteral("profile-voice-button"));
    m_voiceButton->setToolTip(QStringLiteral("朗读音色"));
    connect(m_voiceButton, &QAbstractButton::clicked, this, &ProfileDialog::openVoiceMenu);
    auto* voice =
        new SettingsRow(accountglyph::volume, QStringLiteral("朗读音色"), m_voiceButton, [self] {
            if (self) self->openVoiceMenu();
        });
    voice->setObjectName(QStringLiteral("profile-voice-row"));

    // The list row's switch: it shows the value it is given and asks for the opposite.
    m_castingSwitch = new KitSwitch(KitSwitch::Metrics::row());
    m_castingSwitch->setObjectName(QStringLiteral("casting-mode-switch"));
    m_castingSwitch->setAccessibleName(QStringLiteral("投屏模式"));
    m_castingSwitch->setTogglesOnClick(false);
    m_castingSwitch->setChecked(m_castingEnabled);
    connect(m_castingSwitch, &KitSwitch::changeRequested, this, [self](bool on) {
        if (!self) return;
        // The switch does not move by itself, so it is set here; setCasting only stores the value
        // and reports it.
        if (self->m_castingSwitch) self->m_castingSwitch->setChecked(on);
        self->setCasting(on);
    });
    // The row's action turns a click on the row into one on the switch, so both ways pass through
    // changeRequested and cannot drift apart.
    const QPointer<KitSwitch> toggle = m_castingSwitch;
    auto* casting =
        new SettingsRow(accountglyph::cast, QStringLiteral("投屏模式"), m_castingSwitch, [toggle] {
            if (toggle) toggle->click();
        });
    casting->setObjectName(QStringLiteral("profile-casting-row"));

    auto* preferences = new SettingsCard({theme, voice, casting});
    preferences->setObjectName(QStringLiteral("profile-preferences-card"));

    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("profile-basic-column"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->addWidget(identity);
    layout->addWidget(preferences);
    layout->addStretch(1);
    auto* scroll = new SmoothSingleChildScrollView(column, Qt::Vertical);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes to the rows; the body scrolls to the one focused.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);
    return scroll;
}

// Keeps no pointers to its rows, as nothing in them changes once they are built.
QWidget* ProfileDialog::buildSecurityBody() {
    const QPointer<ProfileDialog> self(this);
    auto* password =
        new SettingsRow(accountglyph::lock, QStringLiteral("修改密码"), trailingChevron(), [self] {
            if (self) spawn(self->updatePassword());
        });
    password->setObjectName(QStringLiteral("profile-password-row"));
    auto* devices = new SettingsRow(
        accountglyph::devices, QStringLiteral("登录设备管理"), trailingChevron(), [self] {
            if (self) self->showMessage(QStringLiteral("当前没有其他登录设备"));
        });
    devices->setObjectName(QStringLiteral("profile-devices-row"));
    auto* card = new SettingsCard({password, devices});
    card->setObjectName(QStringLiteral("profile-security-card"));
    return card;
}

QWidget* ProfileDialog::buildUpdatesBody() {
    const QPointer<ProfileDialog> self(this);
    // The version text is fixed here; the check that the row starts does not alter it.
    auto* about = new SettingsRow(accountglyph::info, QStringLiteral("关于VorlaneAI"),
                                  trailingText(QStringLiteral("v1.1.3"), true), [self] {
                                      if (self) spawn(self->loadAndShowUpdate());
                                  });
    about->setObjectName(QStringLiteral("profile-about-row"));
    auto* card = new SettingsCard({about});
    card->setObjectName(QStringLiteral("profile-updates-card"));
    return card;
}

// Writes the three account members to the sidebar, the compact header and, while the basic section
// is open, its rows. It has to be called after any of them changes, as setAccount and editProfile
// do.
void ProfileDialog::syncAccount() {
    m_sidebar->setAccount(m_displayName, m_avatarBytes, m_avatarUrl);
    AccountAvatar::setSource(m_compactAvatar, m_avatarBytes, m_avatarUrl);
    if (m_compactName->text() != m_displayName) m_compactName->setText(m_displayName);
    if (m_rowAvatar) AccountAvatar::setSource(m_rowAvatar, m_avatarBytes, m_avatarUrl);
    if (m_rowName && m_rowName->text() != m_displayName) m_rowName->setText(m_displayName);
}

// Takes over an account changed outside the dialog. It calls none of the argument callbacks, so a
// caller may use it to answer one of them without starting a loop.
void ProfileDialog::setAccount(const QString& displayName,
                               const std::optional<QByteArray>& avatarBytes,
                               const std::optional<QString>& avatarUrl) {
    m_displayName = displayName;
    m_avatarBytes = avatarBytes;
    m_avatarUrl = avatarUrl;
    syncAccount();
}

// The step that makes a theme choice visible: the menu only reports the choice, and the button and
// the check marks follow when the new mode arrives here.
void ProfileDialog::setThemeMode(AppThemeMode mode) {
    // Kept in the arguments because buildBasicBody and openThemeMenu read the mode from there when
    // they are next built.
    m_args.themeMode = mode;
    if (m_themeButton) m_themeButton->setText(themeLabel(mode));
    if (m_themeButton) m_themeButton->updateGeometry();
    for (const auto& [itemMode, check] : std::as_const(m_themeChecks)) {
        // The list stays filled after its menu has closed, so an entry is tested before use.
        if (check) check->setVisible(itemMode == mode);
    }
}

void ProfileDialog::popupMenu(KitMenu* menu, QWidget* anchor) {
    // At most one menu is open: the earlier one is dismissed before m_menu takes the new one.
    if (m_menu) m_menu->dismiss();
    m_menu = menu;
    // The signal comes from the menu itself, which must not be destroyed while it is still
    // emitting, hence deleteLater.
    connect(menu, &KitMenu::closed, menu, &QObject::deleteLater);
    // The position below needs the final width, so the menu is sized before it pops up.
    menu->adjustSize();
    // Below the pill, its right edges in line.
    const QPoint below = anchor->mapToGlobal(QPoint(anchor->width(), anchor->height() + 4));
    // With the button's right edge at x = 800 and a menu 160 wide, the left edge goes to 640.
    menu->popup(QPoint(below.x() - menu->width(), below.y()));
}

void ProfileDialog::openThemeMenu() {
    if (!m_themeButton) return;
    KitMenu::Options options;
    // Never narrower than the button: a button of 120 gives 160, one of 200 gives 200.
    options.width = std::max(160, m_themeButton->width());
    options.itemHeight = menuItemHeight;
    options.openMs = menuOpenMs;
    options.closeMs = menuCloseMs;
    auto* menu = new KitMenu(options, this);
    menu->setObjectName(QStringLiteral("profile-theme-menu"));
    menu->setToolTip(QStringLiteral("外观样式"));
    // The previous menu is dismissed only in popupMenu at the end, so its marks are dropped here,
    // before the new ones are added.
    m_themeChecks.clear();
    const QPointer<ProfileDialog> self(this);
    for (AppThemeMode mode : {AppThemeMode::system, AppThemeMode::light, AppThemeMode::dark}) {
        KitButton* item = menu->addItem(themeLabel(mode), [self, mode] {
            // The dialog shows the mode it is handed back.
            if (!self) return;
            // The callback is copied out before the call, so it survives even if the call leads to
            // the dialog being deleted.
            if (auto change = self->m_args.onThemeModeChanged) change(mode);
        });
        const QString key = mode == AppThemeMode::system  ? QStringLiteral("system")
                            : mode == AppThemeMode::light ? QStringLiteral("light")
                                                          : QStringLiteral("dark");
        item->setObjectName(QStringLiteral("profile-theme-") + key);
        // This layout lies over the item and holds nothing but the check mark, pushed to the right
        // by the stretch.
        auto* row = new QHBoxLayout(item);
        row->setContentsMargins(0, 0, 12, 0);
        row->addStretch(1);
        auto* check = new KitGlyph(accountglyph::check, 20, &AppPalette::textPrimary, item);
        check->setObjectName(QStringLiteral("profile-theme-check"));
        row->addWidget(check);
        check->setVisible(mode == m_args.themeMode);
        m_themeChecks.append({mode, check});
    }
    popupMenu(menu, m_themeButton);
}

void ProfileDialog::openVoiceMenu() {
    if (!m_voiceButton) return;
    KitMenu::Options options;
    options.width = std::max(160, m_voiceButton->width());
    options.itemHeight = menuItemHeight;
    options.openMs = menuOpenMs;
    options.closeMs = menuCloseMs;
    auto* menu = new KitMenu(options, this);
    menu->setObjectName(QStringLiteral("profile-voice-menu"));
    menu->setToolTip(QStringLiteral("朗读音色"));
    const QPointer<ProfileDialog> self(this);
    const QList<QPair<QString, QString>> voices{{QString(), femaleLabel()},
                                                {kVoiceMale, maleLabel()}};
    KitButton* current = nullptr;
    for (const auto& [value, label] : voices) {
        const QString v = value;
        KitButton* item = menu->addItem(label, [self, v] {
            if (self) self->chooseVoice(v);
        });
        item->setObjectName(QStringLiteral("profile-voice-") +
                            (value.isEmpty() ? QStringLiteral("female") : QStringLiteral("male")));
        // Compared by label and not by value: a stored voice that is in neither entry still marks
        // the female one, in agreement with voiceLabel.
        if (voiceLabel(m_voice) == label) current = item;
    }
    popupMenu(menu, m_voiceButton);
    // The current voice is where the menu starts.
    if (current) current->setFocus(Qt::OtherFocusReason);
}

// Unlike the theme, the voice is taken over at once without waiting for an answer. The callback
// comes last, when the dialog already shows the new value.
void ProfileDialog::chooseVoice(const QString& voice) {
    m_voice = voice;
    if (m_voiceButton) {
        m_voiceButton->setText(voiceLabel(voice));
        m_voiceButton->updateGeometry();
    }
    if (auto change = m_args.onVoiceChanged) change(voice);
}

void ProfileDialog::setCasting(bool on) {
    // A request for the present state stops here and does not reach the callback.
    if (on == m_castingEnabled) return;
    m_castingEnabled = on;
    if (auto change = m_args.onCastingChanged) change(on);
}

void ProfileDialog::showMessage(const QString& text) {
    // Replaces the message on show, where showProfileMessage of the cards queues behind it.
    MessageBar::show(this, text, MessageBar::defaultDuration, MessageBar::Mode::replace);
}

// m_closed covers a dialog closed through closeDialog, with or without a route; the route test
// covers one whose closing began elsewhere. A dialog on no route counts as shown until it is
// closed.
bool ProfileDialog::shown() const {
    if (m_closed) return false;
    const DialogRoute* route = DialogRoute::of(this);
    return !route || !route->isClosing();
}

// The close buttons and logout all end here, and m_closed turns a second call into nothing. It is
// set before the rest, so a call that arrives during closing returns as well.
void ProfileDialog::closeDialog() {
    if (m_closed) return;
    m_closed = true;
    if (m_menu) m_menu->dismiss();
    // On a route, closing is left to the route. A dialog used without one is only hidden and not
    // deleted here.
    if (DialogRoute::of(this)) {
        closeDialogRoute(this, ModalBarrier::dismissed);
    } else {
        hide();
    }
    // The memory view does not outlive the open dialog.
    if (m_memoryView) {
        // Destroying the view also takes it out of its parent, so the body does not delete it a
        // second time, and the guarded pointer becomes null.
        delete m_memoryView.data();
    }
}

// Shows the edit card, sends the outcome to the owner and changes the dialog's own copies only
// after that has succeeded, so a failure leaves the old name and picture in view.
QCoro::Task<> ProfileDialog::editProfile() {
    const QPointer<ProfileDialog> self(this);
    const std::optional<ProfileEditResult> result =
        co_await showEditProfileDialog(this, m_displayName, m_avatarBytes, m_avatarUrl, m_picker);
    if (!result || !self || !self->shown()) co_return;
    // Copied to a local because the callback has to live through its own wait, even if the dialog
    // and its arguments are deleted meanwhile.
    const auto update = self->m_args.onUpdateProfile;
    bool failed = false;
    try {
        // A missing callback is turned into an exception, so that it ends in the same message as a
        // failed update.
        if (!update) throw std::bad_function_call();
        co_await update(result->name, result->avatarBytes);
    } catch (...) {
        // The failure is only noted here; whether to show it depends on the check of the dialog
        // that follows.
        failed = true;
    }
    if (!self || !self->shown()) co_return;
    if (failed) {
        self->showMessage(QStringLiteral("资料更新失败，请重试"));
        co_return;
    }
    self->m_displayName = result->name;
    self->m_avatarBytes = result->avatarBytes;
    // Picture bytes take the place of the network picture, so its address is dropped. Without
    // bytes the address stays and goes on showing.
    if (result->avatarBytes) self->m_avatarUrl.reset();
    self->syncAccount();
    self->showMessage(QStringLiteral("资料已更新"));
}

QCoro::Task<> ProfileDialog::updatePassword() {
    const QPointer<ProfileDialog> self(this);
    // The password callback is passed on to the card, and only a true answer is announced here;
    // any other end leaves no message.
    const bool changed = co_await showUpdatePasswordDialog(this, m_args.onUpdatePassword);
    if (!changed || !self || !self->shown()) co_return;
    self->showMessage(QStringLiteral("密码修改成功"));
}

// The try block spans both waits, so an exception from the version check or from showing the card
// ends in the same failure message. Each co_return inside it leaves before that point.
QCoro::Task<> ProfileDialog::loadAndShowUpdate() {
    const QPointer<ProfileDialog> self(this);
    const auto check = m_args.onCheckVersion;
    bool failed = false;
    try {
        if (!check) throw std::bad_function_call();
        const AppVersionDto version = co_await check();
        // If the user closed the dialog during the check, its answer is dropped without a message.
        if (!self || !self->shown()) co_return;
        if (!version.hasUpdate) {
            self->showMessage(QStringLiteral("当前已是最新版本"));
            co_return;
        }
        co_await showAppUpdateDialog(self, version);
    } catch (...) {
        failed = true;
    }
    if (failed && self && self->shown())
        self->showMessage(QStringLiteral("版本检测失败，请稍后重试"));
}

QCoro::Task<> ProfileDialog::logout() {
    const QPointer<ProfileDialog> self(this);
    const bool confirmed = co_await showAppConfirmDialog(this, QStringLiteral("退出登录"),
                                                         QStringLiteral("确定要退出当前账号吗？"),
                                                         QStringLiteral("退出"));
    if (!confirmed || !self || !self->shown()) co_return;
    // Copied before closing, so that nothing has to be read from a dialog that may already be
    // gone.
    const auto onLogout = self->m_args.onLogout;
    // The dialog closes before the callback runs, so the owner signs out with the settings already
    // on their way off the screen.
    self->closeDialog();
    if (onLogout) onLogout();
}

QCoro::Task<> showProfileDialog(QWidget* context, ProfileDialog* dialog) {
    DialogRouteStyle style;
    // The dialog fills the window, so rounded corners and a shadow would have no edge to follow.
    style.radius = 0;
    style.shadowColor = Qt::transparent;
    style.shadowBlur = 0;
    style.focusFirstControl = false;
    style.fillWindow = true;
    // The task completes when the route does, so a caller can await the end of the dialog.
    co_await showDialogRoute(context, dialog, style);
}

}  // namespace vorlane
