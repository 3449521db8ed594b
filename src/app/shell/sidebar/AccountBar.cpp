/*
 * Builds the account row once and fills it later through setValues(). The avatar, the name and the
 * chevron share one content widget inside a tap area, so the whole row acts as a single button
 * that runs the stored callback. The bar paints its own background and the divider beneath these
 * children.
 */
#include "app/shell/sidebar/AccountBar.h"

#include "ui/kit/KitAvatar.h"
#include "ui/kit/KitGlyph.h"
#include "ui/theme/AppPalette.h"
#include "ui/widgets/ElidedText.h"
#include "ui/widgets/InteractiveScale.h"

#include <QHBoxLayout>
#include <QPainter>

#include <utility>

namespace vorlane {

namespace {

constexpr int kAccountAvatar = 30;
// The focus ring's corners.
constexpr qreal kAccountTapRadius = 10;
// Read as alpha, red, green, blue: the leading FF makes the ground opaque.
const QColor kAccountAvatarGround = QColor::fromRgba(0xFFFFF7D9);

}  // namespace

AccountBar::AccountBar(QWidget* parent) : Themed<QWidget>(parent) {
    setFixedHeight(61);
    auto* outer = new QHBoxLayout(this);
    // The extra 1 at the top keeps the tap area off the divider. Of the 61 px, 9 above and 8 below
    // leave 44 for the content.
    outer->setContentsMargins(10, 1 + 8, 10, 8);
    outer->setSpacing(0);

    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(6, 0, 4, 0);
    row->setSpacing(10);
    m_avatar = new KitAvatar(kAccountAvatar, content);
    m_avatar->setObjectName(QStringLiteral("account-avatar"));
    m_avatar->setGround(kAccountAvatarGround);
    m_avatar->setFallbackAsset(QStringLiteral("assets/images/original/logo.png"), kAccountAvatar);
    row->addWidget(m_avatar);
    m_name = new ElidedText(QString(), 13, 1, QFont::Normal, &AppPalette::textPrimary, content);
    m_name->setObjectName(QStringLiteral("account-name"));
    // On the avatar's centre line.
    row->addWidget(m_name, 1, Qt::AlignVCenter);
    row->addWidget(new KitGlyph(KitGlyph::chevronRight, 18, &AppPalette::textMuted, content));

    m_tap = new InteractiveScale(
        content,
        [this] {
            // Runs a copy, because the action may lead to setValues(), which replaces m_onOpen
            // while the call is still going on. An unset callback makes the tap do nothing.
            if (auto action = m_onOpen) action();
        },
        QStringLiteral("账户与记忆管理"), 1.0, 0.985, this);
    m_tap->setObjectName(QStringLiteral("open-account-settings"));
    m_tap->setRadius(kAccountTapRadius);
    outer->addWidget(m_tap);
}

void AccountBar::setValues(std::function<void()> onOpenProfile, const QString& displayName,
                           const std::optional<QByteArray>& avatarBytes,
                           const std::optional<QString>& avatarUrl) {
    m_onOpen = std::move(onOpenProfile);
    if (m_name->text() != displayName) m_name->setText(displayName);
    // Each keeps what it shows when given the same value again.
    m_avatar->setBytes(avatarBytes);
    // A missing address is passed on as an empty string, so that it replaces an earlier one.
    m_avatar->setUrl(avatarUrl.value_or(QString()));
}

QString AccountBar::displayName() const { return m_name->text(); }

void AccountBar::paintEvent(QPaintEvent*) {
    const AppPalette& p = AppPalette::of(this);
    QPainter painter(this);
    painter.fillRect(rect(), p.surface);
    painter.fillRect(QRect(0, 0, width(), 1), p.divider);
}

}  // namespace vorlane
