/*
 * Shows a card over a modal barrier, animates it in and out and delivers the integer it was closed
 * with. showDialogRoute() builds the barrier and the route, opens the route and awaits the
 * barrier. Opening and closing drive a single progress value; each change of it passes a new
 * opacity and scale to the graphics effect on the card and repaints the barrier. The route also
 * filters the barrier's events, to paint its colour and to turn outside taps and Escape into a
 * close. The text helpers at the end count and cut by grapheme clusters.
 */
#include "ui/widgets/DialogRoute.h"

#include "ui/animation/AnimatedValue.h"
#include "ui/animation/MotionPreference.h"
#include "ui/widgets/ModalBarrier.h"

#include <QApplication>
#include <QEasingCurve>
#include <QFocusEvent>
#include <QGraphicsEffect>
#include <QImage>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QValidator>

#include <cmath>
#include <vector>

namespace vorlane {

namespace {

// The standard easing: cubic Bézier (0.2, 0.0, 0.0, 1.0).
const QEasingCurve& standardCurve() {
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.2, 0.0), QPointF(0.0, 1.0), QPointF(1.0, 1.0));
        return c;
    }();
    return curve;
}

// One box blur pass of `radius` over the rows (or columns) of a premultiplied image.
void boxBlur(QImage& image, int radius, bool horizontal) {
    const int w = image.width();
    const int h = image.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    const int window = 2 * radius + 1;
    // The line is copied first, because the pass writes into the image while later windows still
    // need the old pixels.
    std::vector<QRgb> line(static_cast<size_t>(length));
    for (int l = 0; l < lines; ++l) {
        const auto at = [&](int i) -> QRgb& {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(horizontal ? l : i));
            return row[horizontal ? i : l];
        };
        for (int i = 0; i < length; ++i) line[size_t(i)] = at(i);
        int sum[4] = {0, 0, 0, 0};
        const auto add = [&](int i, int sign) {
            // Pixels beyond the ends count as transparent while the divisor stays the full window,
            // so the shadow fades towards the image's edge.
            if (i < 0 || i >= length) return;
            const QRgb c = line[size_t(i)];
            sum[0] += sign * qAlpha(c);
            sum[1] += sign * qRed(c);
            sum[2] += sign * qGreen(c);
            sum[3] += sign * qBlue(c);
        };
        // The sum starts one pixel short of a full window. The loop below adds the pixel at i +
        // radius before writing and drops the one at i - radius after, so each write sees 2 *
        // radius + 1 positions and the cost does not grow with the radius.
        for (int i = -radius; i < radius; ++i) add(i, 1);
        for (int i = 0; i < length; ++i) {
            add(i + radius, 1);
            // All four channels are divided by the same window, so no colour exceeds its alpha and
            // the result stays valid premultiplied data.
            at(i) = qRgba(sum[1] / window, sum[2] / window, sum[3] / window, sum[0] / window);
            add(i - radius, -1);
        }
    }
}

}  // namespace

// Draws a route's card faded, scaled about its centre and over its soft shadow.
class DialogRouteEffect : public QGraphicsEffect {
public:
    DialogRouteEffect(DialogRouteStyle style, QObject* parent)
        : QGraphicsEffect(parent), m_style(std::move(style)) {
        // Flutter-like blur radius to a Gaussian sigma, covered by three box passes.
        m_sigma = m_style.shadowBlur > 0 ? m_style.shadowBlur * 0.57735 + 0.5 : 0;
        // Room for the blur on each side: a blur of 24 gives a sigma of about 14.36 and a margin
        // of 44.
        m_margin = int(std::ceil(m_sigma * 3));
    }

    void setState(qreal opacity, qreal scale) {
        if (opacity == m_opacity && scale == m_scale) return;
        m_opacity = opacity;
        m_scale = scale;
        update();
    }

    QRectF boundingRectFor(const QRectF& rect) const override {
        // Must cover whatever draw() paints, or the shadow is clipped. With the default style the
        // area grows by 44 left and right, 36 above and 52 below; scales up to 1 about the centre
        // stay inside it.
        const QRectF shadow = rect.translated(m_style.shadowOffset)
                                  .adjusted(-m_margin, -m_margin, m_margin, m_margin);
        return rect.united(shadow);
    }

protected:
    void draw(QPainter* painter) override {
        if (m_opacity <= 0) return;
        const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
        painter->save();
        painter->setOpacity(painter->opacity() * m_opacity);
        const bool plain = m_scale == 1.0 && m_opacity >= 1.0;
        if (m_scale != 1.0) {
            const QPointF c = source.center();
            painter->translate(c);
            painter->scale(m_scale, m_scale);
            painter->translate(-c);
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
        }
        if (m_style.shadowColor.alpha() > 0) {
            painter->drawImage(
                source.topLeft() + m_style.shadowOffset - QPointF(m_margin, m_margin),
                shadowFor(source.size().toSize()));
        }
        if (plain) {
            drawSource(painter);
        } else {
            // During the transition the card is drawn as one finished picture, so overlapping
            // children fade together and the painter's scale applies to the whole.
            QPoint offset;
            const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, NoPad);
            if (!pixmap.isNull()) painter->drawPixmap(offset, pixmap);
        }
        painter->restore();
    }

private:
    const QImage& shadowFor(QSize size) {
        // The size is the whole cache key because the style does not change after construction.
        // Frames of a transition thus reuse one blurred image and vary only the painter's opacity
        // and scale.
        if (size == m_shadowSize && !m_shadow.isNull()) return m_shadow;
        m_shadowSize = size;
        m_shadow =
            QImage(size + QSize(2 * m_margin, 2 * m_margin), QImage::Format_ARGB32_Premultiplied);
        m_shadow.fill(Qt::transparent);
        {
            QPainter p(&m_shadow);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(m_style.shadowColor);
            p.drawRoundedRect(QRectF(m_margin, m_margin, size.width(), size.height()),
                              m_style.radius, m_style.radius);
        }
        // Three box passes of this radius have about the variance of the Gaussian.
        const int radius =
            std::max(0, int(std::lround((std::sqrt(4 * m_sigma * m_sigma + 1) - 1) / 2)));
        // For a blur of 24 the radius is 14. Three passes then spread the shape by at most 42
        // pixels, which fits the margin of 44.
        if (radius > 0) {
            for (int pass = 0; pass < 3; ++pass) {
                boxBlur(m_shadow, radius, true);
                boxBlur(m_shadow, radius, false);
            }
        }
        return m_shadow;
    }

    DialogRouteStyle m_style;
    double m_sigma = 0;
    int m_margin = 0;
    qreal m_opacity = 0;
    qreal m_scale = DialogRoute::startScale;
    QSize m_shadowSize;
    QImage m_shadow;
};

namespace {

// A route is found from its card through this property.
constexpr char kRouteProperty[] = "vorlane.dialogRoute";

// Accepts at most a number of user-perceived characters.
class CharacterLimit : public QValidator {
public:
    CharacterLimit(int max, QString current, QObject* parent)
        : QValidator(parent), m_max(max), m_last(std::move(current)) {}

    State validate(QString& input, int& pos) const override {
        if (characterCount(input) <= m_max) {
            m_last = input;
            return Acceptable;
        }
        // Typing at full length is refused (the line edit undoes the edit); a longer paste
        // into a shorter text is cut.
        if (characterCount(m_last) >= m_max) return Invalid;
        // With a limit of 5, a paste that turns "abc" into "abcdefg" is cut to "abcde"; had the
        // field already held five characters, the edit would have been refused above.
        input = firstCharacters(input, m_max);
        // The caret may stand beyond the cut, so it is pulled back to the new end.
        pos = std::min(pos, int(input.size()));
        m_last = input;
        return Acceptable;
    }

private:
    int m_max;
    // The last accepted text tells typing at full length from a paste into a shorter text. It is
    // mutable because validate() is const.
    mutable QString m_last;
};

}  // namespace

// The barrier is the route's parent and the card owns the effect, so neither is deleted by hand.
// The effect copies m_style, which therefore has to be declared, and so initialised, before
// m_effect.
DialogRoute::DialogRoute(ModalBarrier* barrier, QWidget* card, DialogRouteStyle style)
    : QObject(barrier),
      m_barrier(barrier),
      m_card(card),
      m_style(std::move(style)),
      m_progress(new AnimatedValue(0.0, this)),
      m_effect(new DialogRouteEffect(m_style, card)) {
    // Stored as a plain QObject pointer, the same type of() reads back before its cast.
    card->setProperty(kRouteProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    card->setGraphicsEffect(m_effect);
    barrier->installEventFilter(this);
    connect(m_progress, &AnimatedValue::valueChanged, this, &DialogRoute::onProgress);
    // Only focus inside the card is recorded; when it moves elsewhere, the last control is kept
    // for the FocusIn case of eventFilter().
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && m_card && m_card->isAncestorOf(now)) m_cardFocus = now;
    });
    onProgress();
}

DialogRoute::~DialogRoute() = default;

DialogRoute* DialogRoute::of(const QWidget* card) {
    if (!card) return nullptr;
    return qobject_cast<DialogRoute*>(card->property(kRouteProperty).value<QObject*>());
}

double DialogRoute::progress() const { return m_progress->value(); }

double DialogRoute::opacity() const { return standardCurve().valueForProgress(progress()); }

// An eased progress of 0.5 gives 0.98 + 0.02 * 0.5 = 0.99.
double DialogRoute::scale() const { return startScale + (1.0 - startScale) * opacity(); }

void DialogRoute::open() {
    // The barrier opens first, since the branches below set or inspect the focus as it stands
    // afterwards.
    m_barrier->open();
    if (!m_style.focusFirstControl) {
        m_barrier->setFocus(Qt::OtherFocusReason);
    } else if (auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
        // A field that takes the focus as the dialog opens keeps its text unselected, the caret
        // at its end (Tab focus would select it all).
        if (m_card && m_card->isAncestorOf(field)) {
            field->deselect();
            field->end(false);
        }
    }
    if (MotionPreference::current().animationsDisabled()) {
        m_progress->setValue(1.0);
        return;
    }
    m_progress->animateTo(1.0, transitionMs);
}

void DialogRoute::close(int result) {
    // The first result wins: Escape pressed during the closing transition cannot replace a
    // button's result.
    if (m_closing) return;
    m_closing = true;
    m_pressedOutside = false;
    // At progress 0 there is no way back to animate, so the barrier finishes at once.
    if (MotionPreference::current().animationsDisabled() || progress() <= 0) {
        m_progress->setValue(0.0);
        m_barrier->done(result);
        return;
    }
    // The callback holds a guarded pointer, so it does nothing if the barrier is gone by then.
    // Closing at progress 0.5 takes 160 * 0.5 = 80 ms; the run is linear because opacity() already
    // applies the easing.
    const QPointer<ModalBarrier> barrier = m_barrier;
    // The way back takes as long as the way in took so far.
    m_progress->animateTo(0.0, transitionMs * progress(), QEasingCurve::Linear, [barrier, result] {
        if (barrier) barrier->done(result);
    });
}

void DialogRoute::onProgress() {
    m_effect->setState(opacity(), scale());
    m_barrier->update();
}

bool DialogRoute::outsideCard(const QPointF& pos) const {
    // A card that no longer exists counts as outside everywhere, so a tap can still dismiss the
    // route.
    return !m_card || !m_card->geometry().contains(pos.toPoint());
}

bool DialogRoute::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_barrier) return QObject::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::Paint: {
            // The barrier's colour fades with the card.
            QPainter painter(m_barrier);
            QColor color = m_barrier->options().color;
            color.setAlphaF(float(color.alphaF() * opacity()));
            painter.fillRect(m_barrier->rect(), color);
            // The event ends here, so the barrier's own paint handler does not run and only the
            // faded colour is painted.
            return true;
        }
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            m_pressedOutside = e->button() == Qt::LeftButton && outsideCard(e->position());
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            // Press and release must both fall outside the card; a drag that starts in it, such as
            // a text selection, and ends outside does not dismiss.
            const bool tap =
                m_pressedOutside && e->button() == Qt::LeftButton && outsideCard(e->position());
            m_pressedOutside = false;
            if (tap && m_style.dismissible) close(ModalBarrier::dismissed);
            break;
        }
        case QEvent::FocusIn:
            // A click on the card's ground would hand the focus to the barrier.
            if (static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason && m_cardFocus)
                m_cardFocus->setFocus(Qt::MouseFocusReason);
            break;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                event->accept();
                if (m_style.dismissible) close(ModalBarrier::dismissed);
                // Escape is consumed even when the route is not dismissible, so it goes no further
                // than this filter.
                return true;
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

QCoro::Task<int> showDialogRoute(QWidget* anyWidgetInWindow, QWidget* card) {
    return showDialogRoute(anyWidgetInWindow, card, DialogRouteStyle{});
}

QCoro::Task<int> showDialogRoute(QWidget* anyWidgetInWindow, QWidget* card,
                                 DialogRouteStyle style) {
    if (!card) co_return ModalBarrier::dismissed;
    if (!anyWidgetInWindow) {
        // Ownership of the card was taken with the call, so it is freed here when there is no
        // window to show it in.
        delete card;
        co_return ModalBarrier::dismissed;
    }
    ModalBarrier::Options options;
    options.label = QStringLiteral("关闭弹窗");
    // The route runs the closing transition first.
    options.dismissOnTapOutside = false;
    options.dismissOnEscape = false;
    if (style.fillWindow) options.inset = 0;
    auto* barrier = new ModalBarrier(anyWidgetInWindow, card, options);
    // Without an alignment the layout stretches the card over its whole cell instead of centring
    // it at its own size.
    if (style.fillWindow && barrier->layout()) barrier->layout()->setAlignment(card, {});
    auto* route = new DialogRoute(barrier, card, std::move(style));
    route->open();
    const int result = co_await barrier->exec();
    co_return result;
}

void closeDialogRoute(QWidget* card, int result) {
    if (DialogRoute* route = DialogRoute::of(card)) route->close(result);
}

QString firstCharacters(const QString& text, int maxCharacters) {
    if (maxCharacters <= 0) return {};
    // A cluster takes at least one UTF-16 unit, so a text with no more units than the limit cannot
    // exceed it.
    if (text.size() <= maxCharacters) return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype end = 0;
    while (count < maxCharacters) {
        const qsizetype next = finder.toNextBoundary();
        // The text ran out before the limit: it has many units but few clusters, as with emoji,
        // and is returned whole.
        if (next < 0) return text;
        end = next;
        ++count;
    }
    return text.left(end);
}

// The finder starts at position 0 and each boundary it returns ends one cluster: "ab" yields 1, 2
// and then -1, so the count is 2.
int characterCount(const QString& text) {
    if (text.isEmpty()) return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() >= 0) ++count;
    return count;
}

void limitCharacters(QLineEdit* field, int maxCharacters) {
    const QString text = firstCharacters(field->text(), maxCharacters);
    if (text != field->text()) field->setText(text);
    // The validator starts from the text already cut above, so the first edit is compared with
    // what the field shows. The field is its parent, as setValidator() takes no ownership.
    field->setValidator(new CharacterLimit(maxCharacters, text, field));
}

}  // namespace vorlane
