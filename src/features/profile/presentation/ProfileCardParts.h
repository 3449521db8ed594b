#pragma once

#include "ui/kit/KitColor.h"
#include "ui/theme/Themed.h"

#include <QByteArray>
#include <QChar>
#include <QSize>
#include <QString>
#include <QWidget>

#include <optional>

namespace vorlane {

class KitAvatar;
class KitButton;
class KitIconButton;
class KitTextField;

// The Lucide glyphs of the profile cards.
namespace profileglyph {
inline constexpr QChar close{0xe1b2};     // x
inline constexpr QChar person{0xe19f};    // user
inline constexpr QChar sparkles{0xe412};  // sparkles
}  // namespace profileglyph

// Whether `card` is still shown: not on a route that is closing (or closed).
bool isCardShown(const QWidget* card);

// Shows `text` in the window's message bar for 4 s, behind any message already showing.
void showProfileMessage(QWidget* context, const QString& text);

// The cards' field: 40 high, a `surfaceMuted` pill with no outline (a faint `borderStrong` ring
// with the focus), its text 13 px in `textSecondary` and its hint in `textMuted`, 14 px in from
// each side. A hidden field shows "•" per character and keeps its text to itself. Enter does
// nothing.
struct RoundedField {
    static constexpr int fieldHeight = 40;
    static constexpr qreal cornerRadius = 20;
    static constexpr int innerSpace = 14;
    static constexpr char16_t hiddenCharacter = u'\u2022';

    static KitTextField* create(const QString& hint, bool obscure, QWidget* parent = nullptr);
};

// The card's main button: 51 high, radius 24, `accent` fill, a 16 px bold label in
// `background`. Disabled (without an action), it shows at half opacity and does not react.
struct PrimaryButton {
    static constexpr int buttonHeight = 51;
    static constexpr qreal cornerRadius = 24;
    static constexpr qreal inactiveOpacity = 0.5;

    static KitButton* create(const QString& label, QWidget* parent = nullptr);
};

// A button of the update card: 37 high, radius 18, filled with `fill`, its 13 px bold label in
// `label`; the overlays are made of the label's colour, so they show on either fill.
struct UpdateButton {
    static constexpr int buttonHeight = 37;
    static constexpr qreal cornerRadius = 18;

    static KitButton* create(const QString& text, KitColor fill, KitColor label,
                             QWidget* parent = nullptr);
};

// A close mark of 22 in `textPrimary` inside a round touch area of 34 ("关闭").
struct CloseButton {
    static constexpr int iconSize = 22;
    static constexpr int touchSize = 34;

    static KitIconButton* create(QWidget* parent = nullptr);
};

// The pressable avatar circle of the profile card, 74 across on `surfaceMuted`: the held
// picture covering the circle, else the picture at the trimmed address (an empty one asks for
// nothing), else a person glyph (34, `textSecondary`), also for held bytes that do not decode.
struct AvatarPicker {
    static constexpr int diameter = 74;
    static constexpr int personSize = 34;

    static KitAvatar* create(const std::optional<QByteArray>& bytes, const QString& url,
                             QWidget* parent = nullptr);
};

// A card of the profile dialogs: `surface` with radius 22, at its preferred size and never more,
// shrinking with a small window down to `minimum`.
class ProfileCard : public Themed<QWidget> {
    Q_OBJECT

public:
    static constexpr qreal cornerRadius = 22;

    ProfileCard(QSize preferred, QSize minimum, QWidget* parent = nullptr);
    QSize sizeHint() const override { return m_preferred; }
    QSize minimumSizeHint() const override { return minimumSize(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize m_preferred;
};

}  // namespace vorlane
