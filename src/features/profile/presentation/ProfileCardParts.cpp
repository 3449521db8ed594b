/*
 * Makes the controls and the rounded background that the profile cards share. Each create function
 * builds a kit widget, sets its size, colours and texts, and returns it under the given parent
 * without keeping any state, so the card that asked for it connects the signals itself.
 * ProfileCard bounds the size and paints the surface under whatever a subclass adds.
 */
#include "features/profile/presentation/ProfileCardParts.h"

#include "ui/kit/KitAvatar.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitTextField.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/DialogRoute.h"
#include "ui/widgets/MessageBar.h"

#include <QPainter>
#include <QPainterPath>

namespace vorlane {

// A card that is on no route counts as shown, so it also works when it is placed directly in a
// window.
bool isCardShown(const QWidget* card) {
    const DialogRoute* route = DialogRoute::of(card);
    return !route || !route->isClosing();
}

void showProfileMessage(QWidget* context, const QString& text) {
    MessageBar::show(context, text, MessageBar::defaultDuration, MessageBar::Mode::queue);
}

KitTextField* RoundedField::create(const QString& hint, bool obscure, QWidget* parent) {
    auto* field = new KitTextField(KitTextField::Variant::ringed, hint, obscure, parent);
    field->setFieldHeight(fieldHeight);
    field->setRadius(cornerRadius);
    field->setFill(&AppPalette::surfaceMuted);
    // No outline at rest; the focused field gets a faint ring so the keyboard position shows.
    field->setBorder(nullptr, &AppPalette::borderStrong);
    field->setTextRole(&AppPalette::textSecondary);
    field->setTextSize(13);
    field->setPadding(innerSpace);
    if (obscure) field->setHiddenCharacter(hiddenCharacter);
    return field;
}

KitButton* PrimaryButton::create(const QString& label, QWidget* parent) {
    auto* button = new KitButton(KitButton::Variant::filled, label, parent);
    button->setRadius(cornerRadius);
    button->setFixedHeight(buttonHeight);
    button->setFont(tokens::font(16, QFont::Bold));
    button->setDisabledOpacity(inactiveOpacity);
    return button;
}

KitButton* UpdateButton::create(const QString& text, KitColor fill, KitColor label,
                                QWidget* parent) {
    auto* button = new KitButton(KitButton::Variant::filled, text, parent);
    // The caller chooses both colours, which lets the later and the update button of one card
    // differ only in these arguments.
    button->setFill(fill);
    button->setLabel(label);
    button->setRadius(cornerRadius);
    button->setFixedHeight(buttonHeight);
    button->setFont(tokens::font(13, QFont::Bold));
    return button;
}

KitIconButton* CloseButton::create(QWidget* parent) {
    // A glyph of 22 in an area of 34 leaves 6 around it; EditProfileDialog subtracts this margin
    // when it positions the mark by its glyph.
    KitIconButton* button = KitIconButton::glyph(profileglyph::close, iconSize, touchSize, parent);
    button->setRole(&AppPalette::textPrimary);
    button->setHitsShapeOnly(true);
    button->setToolTip(QStringLiteral("关闭"));
    button->setAccessibleName(QStringLiteral("关闭"));
    return button;
}

KitAvatar* AvatarPicker::create(const std::optional<QByteArray>& bytes, const QString& url,
                                QWidget* parent) {
    auto* avatar = new KitAvatar(diameter, parent);
    avatar->setPressable(true);
    avatar->setAccessibleName(QStringLiteral("更换头像"));
    avatar->setFallbackGlyph(profileglyph::person, personSize, &AppPalette::textSecondary);
    // Held bytes show alone: bytes that do not decode show the person, not the address.
    if (bytes)
        avatar->setBytes(bytes);
    else
        avatar->setUrl(url);
    return avatar;
}

ProfileCard::ProfileCard(QSize preferred, QSize minimum, QWidget* parent)
    : Themed<QWidget>(parent), m_preferred(preferred) {
    // paintEvent fills only the rounded shape, so the corners outside it have to stay see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    // These two bound whatever size the card is given: the update card goes from 674 × 336 down to
    // 300 × 260, while the edit card keeps its height of 394 and gives way only in width.
    setMinimumSize(minimum);
    setMaximumSize(preferred);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    resize(preferred);
}

void ProfileCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, AppPalette::of(this).surface);
}

}  // namespace vorlane
