#include "features/profile/presentation/ProfileCardParts.h"

#include "ui/assets/AppAssets.h"
#include "ui/kit/KitInteraction.h"
#include "ui/kit/KitStyle.h"
#include "ui/theme/AppTheme.h"
#include "ui/theme/AppThemeState.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/DialogRoute.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/PictureLoader.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>

#include <algorithm>
#include <cmath>

namespace vorlane {

namespace {

// QLineEdit keeps 2 px between its text margins and the text.
constexpr int kLineEditMargin = 2;

// The kit's style, with "•" for hidden text.
class BulletStyle : public QProxyStyle {
public:
    BulletStyle() : QProxyStyle(new KitStyle) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return 0x2022;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QStyle* bulletStyle() {
    static QPointer<QStyle> style;
    if (!style) {
        style = new BulletStyle;
        style->setParent(qApp);
    }
    return style;
}

bool insideCircle(const QWidget* w, const QPoint& pos) {
    const QPointF c = QRectF(w->rect()).center();
    const qreal r = std::min(w->width(), w->height()) / 2.0;
    const QPointF d = QPointF(pos) - c;
    return d.x() * d.x() + d.y() * d.y() <= r * r;
}

bool isActivationKey(const QKeyEvent* event) {
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
           event->modifiers() == Qt::NoModifier;
}

}  // namespace

void paintProfileGlyph(QPainter& painter, const QRectF& box, char16_t glyph, int size,
                       const QColor& color) {
    const QString family = AppAssets::loadIconFont();
    if (family.isEmpty()) return;
    QFont font(family);
    font.setPixelSize(size);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, QString(QChar(glyph)));
    painter.restore();
}

bool isCardShown(const QWidget* card) {
    const DialogRoute* route = DialogRoute::of(card);
    return !route || !route->isClosing();
}

void showProfileMessage(QWidget* context, const QString& text) {
    MessageBar::show(context, text, MessageBar::defaultDuration, MessageBar::Mode::queue);
}

// ---- RoundedField ---------------------------------------------------------------------------

RoundedField::RoundedField(const QString& hint, bool obscure, QWidget* parent)
    : QLineEdit(parent), m_obscure(obscure), m_interaction(new KitInteraction(this)) {
    setFrame(false);
    setFixedHeight(fieldHeight);
    setFont(tokens::font(13));
    const int inner = innerSpace - kLineEditMargin;
    setTextMargins(inner, 0, inner, 0);
    setPlaceholderText(hint);
    if (obscure) {
        setStyle(bulletStyle());
        setEchoMode(QLineEdit::Password);
        setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhHiddenText);
        setDragEnabled(false);
        setContextMenuPolicy(Qt::NoContextMenu);
        // The CJK fonts draw the bullet small on a full-width pitch; a Latin font first (the
        // hint's Chinese still comes from the fallbacks).
        QFont f = font();
        f.setFamilies(QStringList{QStringLiteral("DejaVu Sans")} + AppTheme::fontFamilies());
        setFont(f);
    } else {
        KitStyle::ensureOn(this);
    }
    m_interaction->setShowsFocus(false);
    syncColors();
    connect(&AppThemeState::instance(), &AppThemeState::changed, this, &RoundedField::syncColors);
}

QSize RoundedField::sizeHint() const { return {QLineEdit::sizeHint().width(), fieldHeight}; }

void RoundedField::syncColors() {
    // The line edit draws the text, hint and selection from its palette; the fill is painted
    // here.
    const AppPalette& p = AppPalette::of(this);
    applyTextFieldPalette(this, p.textSecondary, p.textMuted, p.textMuted);
    update();
}

void RoundedField::keyPressEvent(QKeyEvent* event) {
    // A hidden text is neither copied nor cut (the line edit would still delete a cut selection).
    if (m_obscure && (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut))) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void RoundedField::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        QPainterPath shape;
        shape.addRoundedRect(r, cornerRadius, cornerRadius);
        painter.fillPath(shape, AppPalette::of(this).surfaceMuted);
        m_interaction->paint(painter, shape);
        // No outline; the focused field gets a faint ring so the keyboard position shows.
        if (hasFocus()) {
            QPainterPath ring;
            ring.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5,
                                cornerRadius - 0.5);
            painter.strokePath(ring, QPen(AppPalette::of(this).borderStrong, 1));
        }
    }
    QLineEdit::paintEvent(event);
}

// ---- PrimaryButton --------------------------------------------------------------------------

PrimaryButton::PrimaryButton(const QString& label, Action onTap, QWidget* parent)
    : QPushButton(label, parent), m_interaction(new KitInteraction(this)) {
    setAutoDefault(false);
    setFlat(true);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(buttonHeight);
    setFont(tokens::font(16, QFont::Bold));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap) {
            const Action action = m_onTap;
            action();
        }
    });
    connect(&AppThemeState::instance(), &AppThemeState::changed, this,
            qOverload<>(&QWidget::update));
    setAction(std::move(onTap));
}

void PrimaryButton::setAction(Action onTap) {
    m_onTap = std::move(onTap);
    setEnabled(bool(m_onTap));
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void PrimaryButton::keyPressEvent(QKeyEvent* event) {
    if (isActivationKey(event)) {
        if (m_onTap) animateClick();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void PrimaryButton::paintEvent(QPaintEvent*) {
    const AppPalette& p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_onTap) painter.setOpacity(0.5);
    const QRectF r = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(r, cornerRadius, cornerRadius);
    painter.fillPath(shape, p.accent);
    m_interaction->setOverlayBase(p.background);
    m_interaction->paint(painter, shape);
    painter.setPen(p.background);
    painter.setFont(font());
    painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text());
}

// ---- UpdateButton ---------------------------------------------------------------------------

QColor CardColor::resolve(const QWidget* widget) const {
    return role ? AppPalette::of(widget).*role : fixed;
}

UpdateButton::UpdateButton(const QString& label, CardColor background, CardColor foreground,
                           std::function<void()> onTap, QWidget* parent)
    : QPushButton(label, parent),
      m_background(background),
      m_foreground(foreground),
      m_interaction(new KitInteraction(this)) {
    setAutoDefault(false);
    setFlat(true);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(buttonHeight);
    setFont(tokens::font(13, QFont::Bold));
    if (onTap) connect(this, &QAbstractButton::clicked, this, std::move(onTap));
    connect(&AppThemeState::instance(), &AppThemeState::changed, this,
            qOverload<>(&QWidget::update));
}

void UpdateButton::keyPressEvent(QKeyEvent* event) {
    if (isActivationKey(event)) {
        animateClick();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void UpdateButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(r, cornerRadius, cornerRadius);
    painter.fillPath(shape, fillColor());
    // The overlays in the label's colour show on either fill.
    m_interaction->setOverlayBase(labelColor());
    m_interaction->paint(painter, shape);
    painter.setPen(labelColor());
    painter.setFont(font());
    painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text());
}

// ---- CloseButton ----------------------------------------------------------------------------

CloseButton::CloseButton(std::function<void()> onTap, QWidget* parent)
    : QPushButton(parent), m_interaction(new KitInteraction(this)) {
    setAutoDefault(false);
    setFlat(true);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(touchSize, touchSize);
    connect(&AppThemeState::instance(), &AppThemeState::changed, this,
            qOverload<>(&QWidget::update));
    setToolTip(QStringLiteral("关闭"));
    setAccessibleName(QStringLiteral("关闭"));
    if (onTap) connect(this, &QAbstractButton::clicked, this, std::move(onTap));
}

bool CloseButton::hitButton(const QPoint& pos) const { return insideCircle(this, pos); }

void CloseButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    m_interaction->paint(painter, circle);
    paintProfileGlyph(painter, QRectF(rect()), profileglyph::close, iconSize,
                      AppPalette::of(this).textPrimary);
}

// ---- RemoteEditAvatar -----------------------------------------------------------------------

RemoteEditAvatar::RemoteEditAvatar(const QString& url, int diameter, QWidget* parent)
    : QWidget(parent), m_url(url.trimmed()), m_diameter(diameter) {
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!m_url.isEmpty()) {
        m_picture = new NetworkPicture(this);
        m_picture->setFit(PictureFit::cover);
        m_picture->setCornerRadius(diameter / 2.0);
        m_picture->setFixedPictureSize(QSize(diameter, diameter));
        m_picture->setGeometry(0, 0, diameter, diameter);
        m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(m_picture, &NetworkPicture::failedToLoad, this, qOverload<>(&QWidget::update));
        connect(m_picture, &NetworkPicture::loaded, this, qOverload<>(&QWidget::update));
        m_picture->setUrl(m_url);
    }
    connect(&AppThemeState::instance(), &AppThemeState::changed, this,
            qOverload<>(&QWidget::update));
}

bool RemoteEditAvatar::showsPerson() const { return !m_picture || m_picture->failed(); }

void RemoteEditAvatar::paintEvent(QPaintEvent*) {
    if (!showsPerson()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintProfileGlyph(painter, QRectF(rect()), profileglyph::person, personSize,
                      AppPalette::of(this).textSecondary);
}

// ---- AvatarPicker ---------------------------------------------------------------------------

AvatarPicker::AvatarPicker(const QByteArray* bytes, const QString& url, QWidget* parent)
    : QAbstractButton(parent), m_interaction(new KitInteraction(this)) {
    setFixedSize(diameter, diameter);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("更换头像"));
    if (bytes) {
        m_bytes = *bytes;
        m_hasBytes = true;
    } else {
        m_remote = new RemoteEditAvatar(url, diameter, this);
        m_remote->move(0, 0);
    }
    connect(&AppThemeState::instance(), &AppThemeState::changed, this,
            qOverload<>(&QWidget::update));
}

void AvatarPicker::setBytes(const QByteArray& bytes) {
    m_bytes = bytes;
    m_hasBytes = true;
    m_decoded = QImage();
    m_decodedFor = QSize();
    if (m_remote) {
        delete m_remote;
        m_remote = nullptr;
    }
    update();
}

void AvatarPicker::ensureDecoded() {
    const qreal ratio = devicePixelRatioF();
    const QSize device(int(std::ceil(diameter * ratio)), int(std::ceil(diameter * ratio)));
    if (device == m_decodedFor) return;
    m_decodedFor = device;
    ++m_decodeCount;
    m_decoded = PictureLoader::decode(m_bytes, device, PictureFit::cover);
    if (!m_decoded.isNull()) m_decoded.setDevicePixelRatio(ratio);
}

bool AvatarPicker::hitButton(const QPoint& pos) const { return insideCircle(this, pos); }

void AvatarPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF r = QRectF(rect());
    QPainterPath circle;
    circle.addEllipse(r);
    painter.fillPath(circle, AppPalette::of(this).surfaceMuted);
    if (m_hasBytes) {
        ensureDecoded();
        if (!m_decoded.isNull()) {
            // Covering the circle, centred, clipped to it.
            const QSizeF shown = (QSizeF(m_decoded.size()) / m_decoded.devicePixelRatio())
                                     .scaled(r.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(r.center().x() - shown.width() / 2,
                                r.center().y() - shown.height() / 2, shown.width(), shown.height());
            painter.save();
            painter.setClipPath(circle);
            painter.drawImage(target, m_decoded);
            painter.restore();
        } else {
            // Bytes that do not decode (given by the caller) show the person.
            paintProfileGlyph(painter, r, profileglyph::person, RemoteEditAvatar::personSize,
                              AppPalette::of(this).textSecondary);
        }
    }
    m_interaction->paint(painter, circle);
}

// ---- ProfileCard ----------------------------------------------------------------------------

ProfileCard::ProfileCard(QSize preferred, QSize minimum, QWidget* parent)
    : QWidget(parent), m_preferred(preferred) {
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumSize(minimum);
    setMaximumSize(preferred);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    resize(preferred);
    connect(&AppThemeState::instance(), &AppThemeState::changed, this,
            qOverload<>(&QWidget::update));
}

void ProfileCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, AppPalette::of(this).surface);
}

}  // namespace vorlane
