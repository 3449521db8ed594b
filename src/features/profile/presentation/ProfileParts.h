#pragma once

#include "ui/kit/KitPressable.h"
#include "ui/kit/KitText.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/Themed.h"

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QPainterPath>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorlane {

class AnimatedValue;
class KitAvatar;
class KitButton;

// One line of plain text in a palette colour, cut with an ellipsis, in its alignment.
class OneLineText : public KitText {
    Q_OBJECT

public:
    OneLineText(const QString& text, int pixelSize, QFont::Weight weight, Role role,
                QWidget* parent = nullptr);

    // The text as painted at the current width.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The sections of the account dialog, in their order.
enum class AccountSection { basic, memory, security, updates };

// Lucide glyphs of the account dialog.
namespace accountglyph {
inline constexpr QChar settings{0xE154};
inline constexpr QChar clock{0xE087};
inline constexpr QChar lock{0xE10B};
inline constexpr QChar hardDriveDownload{0xE4E5};
inline constexpr QChar circleUser{0xE461};
inline constexpr QChar userCog{0xE342};
inline constexpr QChar userSearch{0xE579};
inline constexpr QChar moon{0xE11E};
inline constexpr QChar volume{0xE1AB};
inline constexpr QChar cast{0xE066};
inline constexpr QChar devices{0xE3A2};
inline constexpr QChar info{0xE0F9};
inline constexpr QChar chevronRight{0xE06F};
inline constexpr QChar logOut{0xE10E};
inline constexpr QChar close{0xE1B2};
inline constexpr QChar check{0xE06C};
}  // namespace accountglyph

QString sectionLabel(AccountSection section);
QChar sectionGlyph(AccountSection section);
QString sectionKey(AccountSection section);
const QList<AccountSection>& accountSections();

// The circular account avatar, 30 across (small) or 56, on `surface` in a 1 px `border` ring:
// the held picture covering the circle, else the picture at the trimmed address, else (an empty
// address or a picture that cannot be had) the fallback picture whole at 19 (small) or 38.
struct AccountAvatar {
    static constexpr int smallSize = 30;
    static constexpr int largeSize = 56;
    static inline const QString fallbackAsset =
        QStringLiteral("assets/images/original/user_logo1.png");

    static KitAvatar* create(bool small, QWidget* parent = nullptr);
    // Shows the held bytes, else the address (none counts as empty).
    static void setSource(KitAvatar* avatar, const std::optional<QByteArray>& bytes,
                          const std::optional<QString>& url);
};

// The pill that shows a menu's current value: at least 134 x 39, `surfaceMuted` in a `border`
// ring with radius 18, the label centred at 13 px in `textSecondary`, 12 px in from each side.
struct ValueButton {
    static constexpr int minWidth = 134;
    static constexpr int buttonHeight = 39;
    static constexpr qreal cornerRadius = 18;

    static KitButton* create(const QString& label, QWidget* parent = nullptr);
};

// One row of a settings card, 57 high: the icon, the label taking the free width, then the
// trailing part. With an action the whole row is pressable (its overlays keep to the card's
// rounded shape); without one it only shows.
class SettingsRow : public KitPressable {
    Q_OBJECT

public:
    static constexpr int rowHeight = 57;

    SettingsRow(QChar icon, const QString& label, QWidget* trailing, std::function<void()> onTap,
                QWidget* parent = nullptr);

    bool hasAction() const { return static_cast<bool>(m_onTap); }
    QWidget* trailing() const { return m_trailing; }
    QString label() const;

protected:
    void paintContent(QPainter& painter, const KitControlState& state) override;
    QPainterPath overlayShape() const override;

private:
    QWidget* m_trailing;
    KitText* m_label;
    std::function<void()> m_onTap;
};

// A card of settings rows: `surface` in a 1 px `border` ring with radius 16, a 1 px `divider`
// from 40 px in between two rows.
class SettingsCard : public Themed<QWidget> {
    Q_OBJECT

public:
    static constexpr qreal radius = 16;
    static constexpr int dividerStart = 40;

    explicit SettingsCard(const QList<QWidget*>& children, QWidget* parent = nullptr);

    QPainterPath shape() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QPointer<QWidget>> m_rows;
};

// A trailing text of a row (13 px, `textSecondary`) followed by a right chevron.
QWidget* trailingText(const QString& text, bool chevron, QWidget* parent = nullptr);
// A trailing right chevron (20, `textMuted`).
QWidget* trailingChevron(QWidget* parent = nullptr);

// One section entry of the sidebar, 45 high with radius 18: the icon, the label and a chevron;
// the current one filled with `surfaceMuted` in a `border` ring, the change over 200 ms.
class AccountNavTile : public KitPressable {
    Q_OBJECT

public:
    static constexpr int tileHeight = 45;
    static constexpr qreal cornerRadius = 18;
    static constexpr int selectMs = 200;

    AccountNavTile(QChar icon, const QString& label, bool selected, std::function<void()> onTap,
                   QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // 0 not selected, 1 selected; in between while the change runs.
    double selection() const;
    QSize sizeHint() const override { return {180, tileHeight}; }

protected:
    void paintBackground(QPainter& painter, const KitControlState& state) override;
    void paintContent(QPainter& painter, const KitControlState& state) override;

private:
    QPainterPath tileShape() const;

    bool m_selected;
    std::function<void()> m_onTap;
    AnimatedValue* m_selection;
};

// A text button in the sign-out red (13 px, 0xFFE94B4B), 36 high with radius 18.
struct SignOutTextButton {
    static QColor color() { return QColor::fromRgba(0xFFE94B4B); }

    static KitButton* create(const QString& text, QWidget* parent = nullptr);
};

// The left column of the wide layout on `panel`: the avatar, the name, the four section entries
// and "退出登录".
class AccountSidebar : public Themed<QWidget> {
    Q_OBJECT

public:
    AccountSidebar(AccountSection section, const QString& displayName,
                   const std::optional<QByteArray>& avatarBytes,
                   const std::optional<QString>& avatarUrl,
                   std::function<void(AccountSection)> onSelect, std::function<void()> onLogout,
                   QWidget* parent = nullptr);

    void setSection(AccountSection section);
    void setAccount(const QString& displayName, const std::optional<QByteArray>& avatarBytes,
                    const std::optional<QString>& avatarUrl);
    AccountNavTile* tile(AccountSection section) const;
    KitAvatar* avatar() const { return m_avatar; }
    QString displayName() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KitAvatar* m_avatar;
    OneLineText* m_name;
    QList<AccountNavTile*> m_tiles;
};

}  // namespace vorlane
