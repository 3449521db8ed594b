/*
 * Draws a rounded sidebar panel whose body folds away under its heading. A click on the heading
 * only runs the stored callback; nothing folds until SidebarGroupPanel::setExpanded is called,
 * which passes the new state to the heading for the arrow and to the clipping widget for the body.
 * The two animate separate values with the same duration and curve, so they move together. The
 * body keeps its full height throughout, while the clipping widget around it grows or shrinks
 * through its size hint.
 */
#include "app/shell/sidebar/SidebarGroupPanel.h"

#include "ui/animation/AnimatedValue.h"
#include "ui/animation/MotionPreference.h"
#include "ui/animation/Simulation.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/AssetIcon.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vorlane {

namespace {

constexpr int kHeadingIconSize = 20;
constexpr int kArrowSize = 19;
constexpr int kHeaderInsetLeft = 12;
constexpr int kHeaderInsetRight = 10;
constexpr int kIconGap = 8;
constexpr int kOpenMs = 200;
const QString kArrow = QStringLiteral("assets/images/original/top.png");

bool animationsOff() { return MotionPreference::current().animationsDisabled(); }

}  // namespace

// Shows the top of the body: as high as the body's content times the open fraction.
class SidebarGroupBody : public QWidget {
public:
    // The body must not be null. Reparenting ties its lifetime to this widget, and the event
    // filter reports when its layout needs a new height.
    SidebarGroupBody(QWidget* body, QWidget* parent)
        : QWidget(parent), m_body(body), m_open(new AnimatedValue(1.0, this)) {
        body->setParent(this);
        body->installEventFilter(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Each step makes the parent layout read the size hint again. At 0 the body is hidden, so
        // its controls cannot take the keyboard focus while folded away.
        connect(m_open, &AnimatedValue::valueChanged, this, [this] {
            updateGeometry();
            m_body->setVisible(m_open->value() > 0);
        });
    }

    double fraction() const { return m_open->value(); }

    void setOpen(bool open, bool animate) {
        const double target = open ? 1.0 : 0.0;
        if (!animate || animationsOff()) {
            m_open->setValue(target);
            return;
        }
        // A running animation is redirected even if its value happens to equal the target at this
        // moment; only a value at rest on the target needs nothing.
        if (m_open->isAnimating() || m_open->value() != target)
            m_open->animateTo(target, kOpenMs, workspaceCurve());
    }

    int naturalHeight() const {
        // A width of 0 would give no useful height for wrapping content, so the body's preferred
        // width stands in.
        const int w = width() > 0 ? width() : m_body->sizeHint().width();
        return m_body->hasHeightForWidth() ? m_body->heightForWidth(w)
                                           : m_body->sizeHint().height();
    }
    int shownHeight() const { return int(std::lround(naturalHeight() * fraction())); }

    QSize sizeHint() const override { return {m_body->sizeHint().width(), shownHeight()}; }
    // The minimum height follows the animation too, so a tight layout cannot squeeze the body
    // below it; the width may shrink freely.
    QSize minimumSizeHint() const override { return {0, shownHeight()}; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The content changed its height: follow it.
        if (watched == m_body && event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            // updateGeometry leads to a resize only when the shown height changes; this call fits
            // the body in the other cases too, such as at fraction 0.
            layoutBody();
        }
        return QWidget::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent*) override { layoutBody(); }

private:
    // Uses the natural height, not the shown one, so content is cut off rather than squashed: a
    // 300 px body at fraction 0.5 shows its top 150 px.
    void layoutBody() { m_body->setGeometry(0, 0, width(), naturalHeight()); }

    QWidget* m_body;
    AnimatedValue* m_open;
};

SidebarGroupHeader::SidebarGroupHeader(QString icon, QString title, QWidget* parent)
    : KitPressable(parent),
      m_icon(std::move(icon)),
      m_title(std::move(title)),
      m_turn(new AnimatedValue(0.0, this)) {
    setFixedHeight(headerHeight);
    setRadius(12);
    setAccessibleName(m_title);
    setFont(tokens::font(16, QFont::Medium));
    // The callback is looked up at the click, so it can be set or replaced after construction. The
    // heading does not change its own state here.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onToggle) m_onToggle();
    });
    connect(m_turn, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
}

SidebarGroupHeader::~SidebarGroupHeader() = default;

void SidebarGroupHeader::setTitle(const QString& title) {
    if (title == m_title) return;
    m_title = title;
    setAccessibleName(title);
    update();
}

void SidebarGroupHeader::setExpanded(bool expanded, bool animate) {
    // The same state gets through while the arrow is turning, so a call with animate false can end
    // the turn at once, say from 0.3 straight to 0.5.
    if (expanded == m_expanded && !m_turn->isAnimating()) return;
    m_expanded = expanded;
    const double target = expanded ? 0.0 : 0.5;
    if (!animate || animationsOff())
        m_turn->setValue(target);
    else
        m_turn->animateTo(target, turnMs, workspaceCurve());
}

double SidebarGroupHeader::arrowTurn() const { return m_turn->value(); }

QSize SidebarGroupHeader::sizeHint() const {
    const int text = QFontMetrics(font()).horizontalAdvance(m_title);
    // The fixed parts add up to 77 px, so a title 64 px wide asks for 141 px.
    return {kHeaderInsetLeft + kHeadingIconSize + kIconGap + text + kIconGap + kArrowSize +
                kHeaderInsetRight,
            headerHeight};
}

void SidebarGroupHeader::paintContent(QPainter& painter, const KitControlState&) {
    const AppPalette& p = AppPalette::of(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const qreal dpr = devicePixelRatioF();
    const QRectF icon(kHeaderInsetLeft, (height() - kHeadingIconSize) / 2.0, kHeadingIconSize,
                      kHeadingIconSize);
    if (!m_icon.isEmpty())
        painter.drawImage(icon, AssetIcon::render(m_icon, icon.size(), p.textPrimary, dpr));

    const QRectF arrow(width() - kHeaderInsetRight - kArrowSize, (height() - kArrowSize) / 2.0,
                       kArrowSize, kArrowSize);
    const qreal textLeft = icon.right() + kIconGap;
    // At a width of 240 the arrow starts at 211 and the text at 40, which leaves 163 px for the
    // title. The lower bound of 0 keeps a very narrow heading from getting a negative width.
    const QRectF text(textLeft, 0, std::max(0.0, arrow.left() - kIconGap - textLeft), height());
    painter.setPen(p.textPrimary);
    painter.setFont(font());
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     QFontMetrics(font()).elidedText(m_title, Qt::ElideRight, int(text.width())));

    // Moving the origin to the arrow's centre makes it spin in place; a turn of 0.5 becomes 180
    // degrees.
    painter.save();
    painter.translate(arrow.center());
    painter.rotate(m_turn->value() * 360.0);
    painter.translate(-arrow.center());
    painter.drawImage(arrow, AssetIcon::render(kArrow, arrow.size(), p.accent, dpr));
    painter.restore();
}

SidebarGroupPanel::SidebarGroupPanel(QString icon, QString title, QWidget* body, QWidget* parent)
    : Themed<QWidget>(parent),
      m_header(new SidebarGroupHeader(std::move(icon), std::move(title), this)),
      m_body(body),
      m_clip(new SidebarGroupBody(body, this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_clip);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

SidebarGroupPanel::~SidebarGroupPanel() = default;

void SidebarGroupPanel::setExpanded(bool expanded) {
    if (expanded == m_expanded) return;
    m_expanded = expanded;
    // Before the panel first shows, the state applies at once.
    const bool animate = isVisible();
    // Both parts get the same flag, so the arrow and the body either jump together or move
    // together.
    m_header->setExpanded(expanded, animate);
    m_clip->setOpen(expanded, animate);
}

void SidebarGroupPanel::setOnToggle(std::function<void()> onToggle) {
    m_header->setOnToggle(std::move(onToggle));
}

double SidebarGroupPanel::openFraction() const { return m_clip->fraction(); }

int SidebarGroupPanel::shownBodyHeight() const { return m_clip->shownHeight(); }

void SidebarGroupPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, AppPalette::of(this).panel);
}

}  // namespace vorlane
