#include "features/employees/presentation/GenerationWarningToast.h"

#include "features/employees/presentation/GenerationGlyphs.h"
#include "features/employees/presentation/SiblingShadow.h"

#include "ui/animation/AnimatedValue.h"
#include "ui/animation/Simulation.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitText.h"
#include "ui/theme/AppPalette.h"
#include "ui/widgets/SoftShadow.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vorlane {

namespace {

const QColor kToastFill = QColor::fromRgba(0xFFFFF8E6);
const QColor kToastBorder = QColor::fromRgba(0xFFE7C98B);
const QColor kToastText = QColor::fromRgba(0xFF303133);
constexpr int kToastMs = 160;

// The toast's soft shadow, a sibling just under the card (a shadow inside the card's widget would
// take its size or catch the pointer around it). It follows the card's place and fade.
class ToastShadow : public SiblingShadow {
public:
    static constexpr qreal blur = 8;
    static constexpr int drop = 2;

    explicit ToastShadow(GenerationWarningToast* toast) : SiblingShadow(toast, room()) {
        setObjectName(QStringLiteral("generation-warning-shadow"));
        // Gone with the card, not a frame later.
        connect(toast, &QObject::destroyed, this, [this] { delete this; });
        follow();
    }

protected:
    void follow() override {
        if (!target()) return;
        SiblingShadow::follow();
        update();
    }

    void paintEvent(QPaintEvent*) override {
        // Read as a plain widget until it is known to stand (it may be half destroyed).
        if (!target()) return;
        const auto* toast = static_cast<const GenerationWarningToast*>(target());
        const qreal ratio = devicePixelRatioF();
        if (m_picture.isNull() || !qFuzzyCompare(m_picture.devicePixelRatio(), ratio)) {
            m_picture = softshadow::picture(QSizeF(toast->size()), GenerationWarningToast::radius,
                                            blur, QColor(0, 0, 0, 0x18), ratio);
        }
        QPainter painter(this);
        painter.setOpacity(toast->presence());
        painter.drawImage(0, 0, m_picture);
    }

private:
    static QMargins room() {
        const int reach = softshadow::reach(blur);
        return {reach, reach - drop, reach, reach + drop};
    }

    QImage m_picture;
};

}  // namespace

GenerationWarningToast::GenerationWarningToast(const QString& message,
                                               std::function<void()> onClose, QWidget* window)
    : Themed<QWidget>(window), m_presence(new AnimatedValue(0, this)) {
    setObjectName(QStringLiteral("generation-warning-toast"));
    setFixedSize(toastWidth, toastHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 12, 0);
    row->setSpacing(10);
    // The card is light in both themes: its icon takes the light theme's accent, which reads on
    // it (the dark theme's is nearly white).
    auto* icon = new KitGlyph(generationglyph::alert, 22, &AppPalette::accent, this);
    icon->setObjectName(QStringLiteral("generation-warning-icon"));
    icon->setFixedColor(AppPalette::light().accent);
    row->addWidget(icon);
    m_text = new KitText(message, 13, QFont::Normal, &AppPalette::textPrimary, this);
    m_text->setObjectName(QStringLiteral("generation-warning-text"));
    m_text->setFixedColor(kToastText);
    row->addWidget(m_text, 1);
    row->addSpacing(28);
    m_close = KitIconButton::glyph(generationglyph::close, 18, 28, this);
    m_close->setObjectName(QStringLiteral("generation-warning-close"));
    m_close->setToolTip(QStringLiteral("关闭"));
    m_close->setColor(kToastText);
    m_close->setFixedSize(28, 28);
    connect(m_close, &QAbstractButton::clicked, this, [onClose = std::move(onClose)] {
        if (onClose) onClose();
    });
    // The whole toast fades, its icon, text and close button with the card.
    connect(m_presence, &AnimatedValue::valueChanged, this, [this] {
        place();
        if (m_shadow) m_shadow->update();
        const double shown = presence();
        if (shown >= 1) {
            setGraphicsEffect(nullptr);
            return;
        }
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
        if (!fade) {
            fade = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(fade);
        }
        fade->setOpacity(shown);
    });
    window->installEventFilter(this);
    place();
    show();
    raise();
    m_shadow = new ToastShadow(this);
    m_presence->animateTo(1.0, kToastMs, workspaceCurve());
}

QString GenerationWarningToast::message() const { return m_text->text(); }

double GenerationWarningToast::presence() const {
    return std::clamp(m_presence->value(), 0.0, 1.0);
}

void GenerationWarningToast::place() {
    // The close button at the right end, whatever the layout has done so far.
    m_close->setGeometry(width() - 12 - 28, (height() - 28) / 2, 28, 28);
    QWidget* window = parentWidget();
    if (!window) return;
    const int y = int(std::lround(topOffset - 8 * (1.0 - presence())));
    move((window->width() - width()) / 2, y);
}

bool GenerationWarningToast::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

void GenerationWarningToast::paintEvent(QPaintEvent*) {
    // The card fills the widget; its shadow is the sibling under it.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, radius, radius);
    painter.fillPath(shape, kToastFill);
    painter.strokePath(shape, QPen(kToastBorder, 1));
}

}  // namespace vorlane
