#pragma once

#include "ui/kit/KitText.h"
#include "ui/theme/AppPalette.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QChar>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace vorlane {

class AnimatedValue;
class GlyphIcon;
class KitInteraction;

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

// The avatar from the network: the trimmed address's picture covering the circle, or the
// fallback picture whole at `fallbackSize` when the address is empty or the picture fails.
class RemoteAvatar : public QWidget {
    Q_OBJECT

public:
    static inline const QString fallbackAsset =
        QStringLiteral("assets/images/original/user_logo1.png");

    RemoteAvatar(const std::optional<QString>& url, int size, int fallbackSize,
                 QWidget* parent = nullptr);

    void setUrl(const std::optional<QString>& url);
    QString url() const { return m_url; }
    bool showsFallback() const;
    bool hasPicture() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void load();

    QString m_url;
    int m_size;
    int m_fallbackSize;
    QImage m_image;
    bool m_failed = false;
    bool m_loading = false;
    quint64 m_generation = 0;
};

// The circular avatar, 30 across (small) or 56, on `surface` in a `border` ring: the held
// picture covering the circle, else the remote avatar. The held bytes are decoded once per
// device size, at that size.
class Avatar : public QWidget {
    Q_OBJECT

public:
    static constexpr int smallSize = 30;
    static constexpr int largeSize = 56;

    Avatar(const std::optional<QByteArray>& bytes, const std::optional<QString>& url, bool small,
           QWidget* parent = nullptr);

    void setSource(const std::optional<QByteArray>& bytes, const std::optional<QString>& url);
    bool showsBytes() const { return m_bytes.has_value(); }
    RemoteAvatar* remote() const { return m_remote; }
    // The held picture as decoded for the current device size (null without bytes).
    const QImage& decoded() const { return m_decoded; }
    int decodeCount() const { return m_decodes; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void decodeFor(QSize deviceSize);

    int m_diameter;
    std::optional<QByteArray> m_bytes;
    RemoteAvatar* m_remote;
    QImage m_decoded;
    QSize m_decodedFor;
    int m_decodes = 0;
};

// The pill that shows a menu's current value: at least 134 x 39, `surfaceMuted` in a `border`
// ring, the label centred at 13 px in `textSecondary`, cut with an ellipsis.
class ValueButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int minWidth = 134;
    static constexpr int buttonHeight = 39;

    explicit ValueButton(const QString& label, QWidget* parent = nullptr);

    const KitInteraction& interaction() const { return *m_interaction; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {minWidth, buttonHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KitInteraction* m_interaction;
};

// One row of a settings card, 57 high: the icon, the label taking the free width, then the
// trailing part. With an action the whole row reacts to a tap (and Enter or Space).
class SettingsRow : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int rowHeight = 57;

    SettingsRow(QChar icon, const QString& label, QWidget* trailing, std::function<void()> onTap,
                QWidget* parent = nullptr);

    bool hasAction() const { return static_cast<bool>(m_onTap); }
    QWidget* trailing() const { return m_trailing; }
    QString label() const;
    const KitInteraction& interaction() const { return *m_interaction; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_trailing;
    QLabel* m_label;
    std::function<void()> m_onTap;
    KitInteraction* m_interaction;
};

// A card of settings rows: `surface` in a 1 px `border` ring with radius 16, a 1 px `divider`
// from 40 px in between two rows.
class SettingsCard : public QWidget {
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
class AccountNavTile : public QAbstractButton {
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
    const KitInteraction& interaction() const { return *m_interaction; }
    QSize sizeHint() const override { return {180, tileHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QChar m_icon;
    bool m_selected;
    std::function<void()> m_onTap;
    KitInteraction* m_interaction;
    AnimatedValue* m_selection;
};

// A text button in the sign-out red (13 px, 0xFFE94B4B).
class SignOutTextButton : public QAbstractButton {
    Q_OBJECT

public:
    static QColor color() { return QColor::fromRgba(0xFFE94B4B); }

    explicit SignOutTextButton(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KitInteraction* m_interaction;
};

// The left column of the wide layout on `panel`: the avatar, the name, the four section entries
// and "退出登录".
class AccountSidebar : public QWidget {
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
    Avatar* avatar() const { return m_avatar; }
    QString displayName() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Avatar* m_avatar;
    OneLineText* m_name;
    QList<AccountNavTile*> m_tiles;
};

}  // namespace vorlane
