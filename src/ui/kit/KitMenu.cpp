#include "ui/kit/KitMenu.h"

#include "ui/animation/AnimatedValue.h"
#include "ui/animation/MotionPreference.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitInteraction.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/AssetIcon.h"

#include <QCloseEvent>
#include <QGraphicsEffect>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace vorlane {

namespace {

constexpr int kMinWidth = 140;

// A menu row: a text button with an optional icon and its label at the start.
class MenuRow : public KitButton {
public:
    MenuRow(const KitMenu::Options& options, KitMenu::Icon icon, const QString& text,
            std::optional<QColor> color, QWidget* parent)
        : KitButton(Variant::text, text, parent),
          m_icon(std::move(icon)),
          m_color(color),
          m_iconSize(options.iconSize),
          m_iconGap(options.iconGap),
          m_inset(options.itemInset) {
        setMinimumHeight(options.itemHeight);
        setFixedHeight(options.itemHeight);
        setFont(tokens::font(tokens::type::body));
        setFocusPolicy(Qt::StrongFocus);
    }

    QSize sizeHint() const override {
        QSize s = KitButton::sizeHint();
        if (!m_icon.isNull()) s.rwidth() += m_iconSize + m_iconGap;
        return s;
    }

protected:
    void paintContent(QPainter& painter, const KitControlState& state) override {
        const QColor label = m_color && state.enabled ? *m_color : labelColor();
        qreal left = m_inset;
        if (!m_icon.isNull()) {
            const QRectF box(left, (height() - m_iconSize) / 2.0, m_iconSize, m_iconSize);
            if (!m_icon.asset.isEmpty()) {
                painter.drawImage(
                    box, AssetIcon::render(m_icon.asset, box.size(), m_icon.tint.value_or(label),
                                           devicePixelRatioF()));
            } else {
                m_icon.icon.paint(&painter, box.toRect());
            }
            left += m_iconSize + m_iconGap;
        }
        painter.setPen(label);
        painter.setFont(font());
        const QRectF box = QRectF(rect()).adjusted(left, 0, -m_inset, 0);
        painter.drawText(box, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         fontMetrics().elidedText(text(), Qt::ElideRight, int(box.width())));
    }

private:
    KitMenu::Icon m_icon;
    std::optional<QColor> m_color;
    int m_iconSize;
    int m_iconGap;
    int m_inset;
};

// A 1 px line across the sheet between two groups of rows.
class MenuDivider : public Themed<QWidget> {
public:
    explicit MenuDivider(QWidget* parent) : Themed<QWidget>(parent) {
        setFixedHeight(kDividerHeight);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    static constexpr int kDividerHeight = 9;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(0, height() / 2, width(), 1), AppPalette::of(this).divider);
    }
};

// The card under the rows.
class MenuSheet : public Themed<QWidget> {
public:
    MenuSheet(qreal radius, QWidget* parent) : Themed<QWidget>(parent), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        const AppPalette& p = AppPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
        painter.fillPath(shape, p.surface);
        painter.strokePath(shape, QPen(p.border, 1));
    }

private:
    qreal m_radius;
};

}  // namespace

// Fades the sheet and, while opening, reveals it from the top.
class KitMenuEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    void setState(qreal opacity, qreal reveal) {
        if (opacity == m_opacity && reveal == m_reveal) return;
        m_opacity = opacity;
        m_reveal = reveal;
        update();
    }

protected:
    void draw(QPainter* painter) override {
        if (m_opacity <= 0) return;
        if (m_opacity >= 1 && m_reveal >= 1) {
            drawSource(painter);
            return;
        }
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, NoPad);
        if (pixmap.isNull()) return;
        painter->save();
        painter->setOpacity(painter->opacity() * m_opacity);
        const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
        painter->setClipRect(
            QRectF(source.left(), source.top(), source.width(), source.height() * m_reveal));
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    qreal m_opacity = 1;
    qreal m_reveal = 1;
};

KitMenu::KitMenu(QWidget* parent) : KitMenu(Options{}, parent) {}

KitMenu::KitMenu(Options options, QWidget* parent)
    : Themed<QWidget>(parent, Qt::Popup | Qt::FramelessWindowHint),
      m_options(std::move(options)),
      m_progress(new AnimatedValue(1.0, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_sheet = new MenuSheet(m_options.radius, this);
    outer->addWidget(m_sheet);
    m_rows = new QVBoxLayout(m_sheet);
    const int pad = m_options.padding;
    m_rows->setContentsMargins(pad, pad, pad, pad);
    m_rows->setSpacing(0);
    if (m_options.width)
        setFixedWidth(*m_options.width);
    else
        setMinimumWidth(kMinWidth);
    if (m_options.openMs > 0 || m_options.closeMs > 0) {
        m_effect = new KitMenuEffect(m_sheet);
        m_sheet->setGraphicsEffect(m_effect);
    }
    connect(m_progress, &AnimatedValue::valueChanged, this, &KitMenu::onPresence);
}

KitMenu::~KitMenu() = default;

KitButton* KitMenu::addItem(const QString& text, std::function<void()> action,
                            std::optional<QColor> color) {
    return addItem(Icon{}, text, std::move(action), color);
}

KitButton* KitMenu::addItem(const Icon& icon, const QString& text, std::function<void()> action,
                            std::optional<QColor> color) {
    auto* row = new MenuRow(m_options, icon, text, color, m_sheet);
    row->installEventFilter(this);
    connect(row, &QAbstractButton::clicked, this, [this, action = std::move(action)] {
        if (m_closing) return;
        dismiss();
        if (action) action();
    });
    m_rows->addWidget(row);
    m_items << row;
    return row;
}

QWidget* KitMenu::addDivider() {
    auto* line = new MenuDivider(m_sheet);
    m_rows->addWidget(line);
    return line;
}

double KitMenu::presence() const { return standardEasing().valueForProgress(m_progress->value()); }

void KitMenu::onPresence() {
    if (!m_effect) return;
    // Opening also unrolls the sheet from the top; closing only fades.
    const qreal p = presence();
    m_effect->setState(p, m_closing ? 1.0 : 0.6 + 0.4 * p);
}

void KitMenu::popup(const QPoint& globalPos) {
    m_closing = false;
    adjustSize();
    QPoint at = globalPos;
    if (QScreen* screen = QGuiApplication::screenAt(globalPos)) {
        const QRect area = screen->availableGeometry();
        at.setX(std::min(at.x(), area.right() - width()));
        at.setY(std::min(at.y(), area.bottom() - height()));
        at = QPoint(std::max(at.x(), area.left()), std::max(at.y(), area.top()));
    }
    move(at);
    if (m_options.openMs > 0 && !MotionPreference::current().animationsDisabled()) {
        m_progress->setValue(0.0);
        m_progress->animateTo(1.0, m_options.openMs);
    } else {
        m_progress->setValue(1.0);
    }
    show();
    if (!m_items.isEmpty()) m_items.first()->setFocus(Qt::PopupFocusReason);
}

void KitMenu::dismiss() {
    if (!isVisible() || m_closing) {
        if (!m_closing) hide();
        return;
    }
    if (m_options.closeMs <= 0 || MotionPreference::current().animationsDisabled()) {
        hide();
        return;
    }
    m_closing = true;
    onPresence();
    // The way out is as long as the way in went, at most the closing time.
    m_progress->animateTo(0.0, m_options.closeMs * m_progress->value(), QEasingCurve::Linear,
                          [this] {
                              if (m_closing) hide();
                          });
}

void KitMenu::closeEvent(QCloseEvent* event) {
    // A click outside closes the popup: run the closing transition first.
    if (m_options.closeMs > 0 && !m_closing && isVisible() &&
        !MotionPreference::current().animationsDisabled()) {
        event->ignore();
        dismiss();
        return;
    }
    QWidget::closeEvent(event);
}

void KitMenu::moveFocus(int step) {
    if (m_items.isEmpty()) return;
    int at = -1;
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->hasFocus()) at = i;
    }
    const int n = int(m_items.size());
    for (int k = 1; k <= n; ++k) {
        KitButton* next = m_items[((at + step * k) % n + n) % n];
        if (next->isEnabled()) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

bool KitMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            moveFocus(key == Qt::Key_Down ? 1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void KitMenu::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            dismiss();
            return;
        case Qt::Key_Down:
        case Qt::Key_Up:
            moveFocus(event->key() == Qt::Key_Down ? 1 : -1);
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void KitMenu::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_closing = false;
    m_progress->stop();
    Q_EMIT closed();
}

void KitMenu::paintEvent(QPaintEvent*) {}

}  // namespace vorlane
