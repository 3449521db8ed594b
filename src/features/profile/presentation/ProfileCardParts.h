#pragma once

#include "ui/theme/AppPalette.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

class QPainter;

namespace vorlane {

class KitInteraction;
class NetworkPicture;

// The Lucide glyphs of the profile cards.
namespace profileglyph {
constexpr char16_t close = 0xe1b2;     // x
constexpr char16_t person = 0xe19f;    // user
constexpr char16_t sparkles = 0xe412;  // sparkles
}  // namespace profileglyph

// Draws one glyph of the icon font centred in `box`.
void paintProfileGlyph(QPainter& painter, const QRectF& box, char16_t glyph, int size,
                       const QColor& color);

// Whether `card` is still shown: not on a route that is closing (or closed).
bool isCardShown(const QWidget* card);

// Shows `text` in the window's message bar for 4 s, behind any message already showing.
void showProfileMessage(QWidget* context, const QString& text);

// A 40-high pill field on `surfaceMuted`, no outline, its text 13 px in `textSecondary` and its
// hint in `textMuted`, 14 px in from each side. A hidden field shows "•" per character, offers no
// copy, cut, drag or context menu and asks input methods for no prediction. Enter does nothing.
class RoundedField : public QLineEdit {
    Q_OBJECT

public:
    static constexpr int fieldHeight = 40;
    static constexpr qreal cornerRadius = 20;
    static constexpr int innerSpace = 14;

    RoundedField(const QString& hint, bool obscure, QWidget* parent = nullptr);

    bool isObscured() const { return m_obscure; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void syncColors();

    bool m_obscure;
    KitInteraction* m_interaction;
};

// The card's main button: 51 high, radius 24, `accent` fill, a 16 px bold label in
// `background`. Without an action it shows at half opacity and does not react.
class PrimaryButton : public QPushButton {
    Q_OBJECT

public:
    using Action = std::function<void()>;
    static constexpr int buttonHeight = 51;
    static constexpr qreal cornerRadius = 24;

    PrimaryButton(const QString& label, Action onTap, QWidget* parent = nullptr);

    void setAction(Action onTap);
    bool hasAction() const { return bool(m_onTap); }
    const KitInteraction& interaction() const { return *m_interaction; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Action m_onTap;
    KitInteraction* m_interaction;
};

// A colour of the palette in effect, or a fixed one.
struct CardColor {
    using Role = QColor AppPalette::*;
    Role role = nullptr;
    QColor fixed;
    QColor resolve(const QWidget* widget) const;
};

// A button of the update card: 37 high, radius 18, filled with `background`, its 13 px bold
// label in `foreground`.
class UpdateButton : public QPushButton {
    Q_OBJECT

public:
    static constexpr int buttonHeight = 37;
    static constexpr qreal cornerRadius = 18;

    UpdateButton(const QString& label, CardColor background, CardColor foreground,
                 std::function<void()> onTap, QWidget* parent = nullptr);

    QColor fillColor() const { return m_background.resolve(this); }
    QColor labelColor() const { return m_foreground.resolve(this); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CardColor m_background;
    CardColor m_foreground;
    KitInteraction* m_interaction;
};

// A close mark of 22 in `textPrimary` inside a round touch area.
class CloseButton : public QPushButton {
    Q_OBJECT

public:
    static constexpr int iconSize = 22;
    static constexpr int touchSize = 34;

    explicit CloseButton(std::function<void()> onTap, QWidget* parent = nullptr);

    const KitInteraction& interaction() const { return *m_interaction; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    KitInteraction* m_interaction;
};

// The avatar from the network: the picture covering the circle, or a person icon (34,
// `textSecondary`) for an empty address or a picture that cannot be had. An empty address (after
// trimming) makes no request.
class RemoteEditAvatar : public QWidget {
    Q_OBJECT

public:
    static constexpr int personSize = 34;

    RemoteEditAvatar(const QString& url, int diameter, QWidget* parent = nullptr);

    // The trimmed address; empty shows the icon.
    const QString& url() const { return m_url; }
    bool showsPerson() const;
    NetworkPicture* picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_url;
    int m_diameter;
    NetworkPicture* m_picture = nullptr;
};

// The tappable avatar circle of the profile card: `surfaceMuted`, clipped to the circle, showing
// the held picture's bytes (decoded at the circle's size times the pixel ratio, once per size)
// or a RemoteEditAvatar.
class AvatarPicker : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int diameter = 74;

    AvatarPicker(const QByteArray* bytes, const QString& url, QWidget* parent = nullptr);

    // Shows these bytes from now on (kept unchanged by the caller).
    void setBytes(const QByteArray& bytes);
    bool hasBytes() const { return m_hasBytes; }
    RemoteEditAvatar* remote() const { return m_remote; }
    // The decoded picture in device pixels; null without bytes or before the first paint.
    const QImage& decoded() const { return m_decoded; }
    int decodeCount() const { return m_decodeCount; }

    QSize sizeHint() const override { return {diameter, diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void ensureDecoded();

    QByteArray m_bytes;
    bool m_hasBytes = false;
    QImage m_decoded;
    QSize m_decodedFor;
    int m_decodeCount = 0;
    RemoteEditAvatar* m_remote = nullptr;
    KitInteraction* m_interaction;
};

// A card of the profile dialogs: `surface` with radius 22, at its preferred size and never more,
// shrinking with a small window down to `minimum`.
class ProfileCard : public QWidget {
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
