/*
 * Assembles a text input panel: a painted box at the back, an optional top widget, the editor it
 * is given, and a toolbar with slots and a send face. Layout runs in one pass that either derives
 * the box height from the text or fills the height it has, and the tab order is rebuilt afterwards
 * from the placed widgets. The editor's focus events drive a value between 0 and 1 that blends the
 * box's border and the blurred shadow the composer paints behind it. The voice row only displays
 * the state pushed into it and reports presses as signals.
 */
#include "ui/kit/KitComposer.h"

#include "ui/animation/AnimatedValue.h"
#include "ui/animation/MotionPreference.h"
#include "ui/kit/KitInteraction.h"
#include "ui/kit/KitSpacedTextArea.h"
#include "ui/kit/KitText.h"
#include "ui/kit/KitTextArea.h"
#include "ui/theme/AppPalette.h"
#include "ui/widgets/DialogRoute.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/SoftShadow.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vorlane {

namespace {

// Blends each channel, alpha included, on a straight line: t = 0 gives a and t = 1 gives b. Keep t
// within 0 to 1, since QColor rejects channels out of range; setFocusLook clamps it for this
// reason.
QColor mixColor(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// The focus look's easing: cubic Bézier (0.4, 0.0, 0.2, 1.0).
QEasingCurve focusCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
    return curve;
}

// One pass of a running-sum box blur over an 8-bit alpha image, along rows or columns.
void boxBlurPass(QImage& image, int radius, bool horizontal) {
    const int w = image.width();
    const int h = image.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    const int window = 2 * radius + 1;
    // The line is copied first because results are written back in place; the window would
    // otherwise read pixels that are already blurred.
    std::vector<uchar> line(static_cast<size_t>(length));
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> uchar& {
            return horizontal ? image.scanLine(l)[i] : image.scanLine(i)[l];
        };
        for (int i = 0; i < length; ++i) line[size_t(i)] = at(i);
        int sum = 0;
        // Sums the window around the first pixel. Positions outside the image count as 0, which
        // lets the shape fade out towards the image's edges.
        for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < length) ? line[size_t(i)] : 0;
        for (int i = 0; i < length; ++i) {
            at(i) = uchar(sum / window);
            const int out = i - radius;
            const int in = i + radius + 1;
            if (out >= 0) sum -= line[size_t(out)];
            if (in < length) sum += line[size_t(in)];
        }
    }
}

// The height a widget is fixed to, else the one it asks for.
int heightOf(const QWidget* widget) {
    // Equal minimum and maximum heights are how Qt records a fixed height; the size hint is not
    // consulted then.
    return widget->minimumHeight() == widget->maximumHeight() ? widget->maximumHeight()
                                                              : widget->sizeHint().height();
}

// A blur radius as sigma (radius / sqrt(3) + 0.5); the shadow reaches three sigmas out.
qreal shadowSigma(qreal blur) { return blur * 0.57735 + 0.5; }
// Rounded up so the tail is not cut: a blur of 12 gives a sigma of about 7.43 and an extent of 23
// px. Building the shadow image and placing it must both use this value, or the shadow shifts
// against the box.
int shadowExtent(qreal blur) { return int(std::ceil(3 * shadowSigma(blur))); }

}  // namespace

// ---- box -----------------------------------------------------------------------------------

KitComposerBox::KitComposerBox(KitComposerBoxLook look, QWidget* parent)
    : KitCard(parent), m_look(look) {
    setRadius(look.radius);
}

void KitComposerBox::setFocusLook(double look) {
    look = std::clamp(look, 0.0, 1.0);
    if (look == m_focusLook) return;
    m_focusLook = look;
    // The box itself shows the focus only in its border; the shadow belongs to the composer, which
    // repaints separately.
    if (m_look.borderFollowsFocus) update();
}

void KitComposerBox::paintBackground(QPainter& painter, const KitControlState& state) {
    if (m_look.fill == KitComposerBoxLook::Fill::card) {
        KitCard::paintBackground(painter, state);
        return;
    }
    const AppPalette& p = AppPalette::of(this);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius(), radius());
    switch (m_look.fill) {
        case KitComposerBoxLook::Fill::surface:
            painter.fillPath(shape, p.surface);
            break;
        case KitComposerBoxLook::Fill::glass:
            painter.fillPath(shape, composite(p.background, faded(p.surface, 0.4)));
            break;
        // The two layers are filled one after the other instead of as one composited colour, so
        // partly covered pixels along the rounded edge are blended twice.
        case KitComposerBoxLook::Fill::glassLayers: {
            QColor fill = p.surface;
            fill.setAlphaF(0.4);
            painter.fillPath(shape, p.background);
            painter.fillPath(shape, fill);
            break;
        }
        case KitComposerBoxLook::Fill::card:
            break;
    }
}

void KitComposerBox::paintContent(QPainter& painter, const KitControlState& state) {
    if (m_look.fill == KitComposerBoxLook::Fill::card) {
        KitCard::paintContent(painter, state);
        return;
    }
    const AppPalette& p = AppPalette::of(this);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius(), radius());
    const QColor border =
        m_look.borderFollowsFocus ? mixColor(p.border, p.borderStrong, m_focusLook) : p.border;
    painter.strokePath(shape, QPen(border, 1));
}

// ---- voice row -----------------------------------------------------------------------------

KitComposerVoiceRow::KitComposerVoiceRow(Parts parts, Gaps gaps, QWidget* parent)
    : QWidget(parent),
      m_parts(parts),
      m_gaps(gaps),
      m_enabler([](QAbstractButton* b, bool usable) { b->setEnabled(usable); }),
      m_row(new QHBoxLayout(this)),
      m_beforeCancel(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum)),
      m_beforeConfirm(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum)) {
    m_row->setContentsMargins(0, 0, gaps.trailing, 0);
    m_row->setSpacing(0);
    // Adding the buttons to the layout makes them children of this row, which then deletes them
    // with itself. All four parts are used without a check, so none may be null.
    m_row->addWidget(parts.start, 0, Qt::AlignVCenter);
    m_row->addWidget(parts.duration, 0, Qt::AlignVCenter);
    m_row->addItem(m_beforeCancel);
    m_row->addWidget(parts.cancel, 0, Qt::AlignVCenter);
    m_row->addItem(m_beforeConfirm);
    m_row->addWidget(parts.confirm, 0, Qt::AlignVCenter);
    connect(parts.start, &QAbstractButton::clicked, this, &KitComposerVoiceRow::startRequested);
    connect(parts.cancel, &QAbstractButton::clicked, this, &KitComposerVoiceRow::cancelRequested);
    connect(parts.confirm, &QAbstractButton::clicked, this, &KitComposerVoiceRow::confirmRequested);
    sync();
}

void KitComposerVoiceRow::setGaps(Gaps gaps) {
    if (gaps == m_gaps) return;
    m_gaps = gaps;
    m_row->setContentsMargins(0, 0, gaps.trailing, 0);
    sync();
}

void KitComposerVoiceRow::setEnabler(Enabler enabler) {
    // The enabler decides how a button is made usable or not. It must be callable, because sync()
    // runs it at once and again on every state change.
    m_enabler = std::move(enabler);
    sync();
}

void KitComposerVoiceRow::setState(const State& state) {
    m_state = state;
    sync();
}

// Applies the whole state each time, so callers never have to undo an earlier one. Recording swaps
// the start button for the duration, cancel and confirm; transcribing keeps the start button in
// place but unusable.
void KitComposerVoiceRow::sync() {
    const bool recording = m_state.recording;
    m_parts.start->setVisible(!recording);
    m_parts.start->setToolTip(m_state.transcribing ? QStringLiteral("正在识别")
                                                   : QStringLiteral("语音输入"));
    m_enabler(m_parts.start, m_state.startAllowed && !m_state.transcribing);
    m_parts.duration->setVisible(recording);
    m_parts.duration->setText(m_state.duration);
    m_parts.cancel->setVisible(recording);
    m_parts.confirm->setVisible(recording);
    m_enabler(m_parts.cancel, true);
    m_enabler(m_parts.confirm, true);
    // The gaps between the recording controls take room only while they show.
    bool changed = false;
    const auto size = [&changed](QSpacerItem* spacer, int width) {
        if (spacer->sizeHint().width() == width) return;
        spacer->changeSize(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        changed = true;
    };
    size(m_beforeCancel, recording ? m_gaps.durationToCancel : 0);
    size(m_beforeConfirm, recording ? m_gaps.cancelToConfirm : 0);
    // A layout does not notice changeSize() on its spacers, so it has to be invalidated for the
    // new widths to count. Unchanged widths skip this.
    if (changed) m_row->invalidate();
}

// ---- composer ------------------------------------------------------------------------------

KitComposer::KitComposer(Setup setup, QAbstractScrollArea* textArea, QWidget* parent)
    : Themed<QWidget>(parent),
      m_setup(std::move(setup)),
      m_box(new KitComposerBox(m_setup.box, this)),
      m_text(textArea),
      m_toolbar(new QWidget(this)),
      m_left(new QHBoxLayout),
      m_right(new QHBoxLayout),
      m_end(new QHBoxLayout),
      m_voiceSlot(new QHBoxLayout),
      m_sendFace(new SendFace),
      m_send(new InteractiveScale(m_sendFace, {}, m_setup.sendTooltip,
                                  InteractiveScale::defaultHoverScale,
                                  InteractiveScale::defaultPressedScale, m_toolbar)),
      m_focusLook(new AnimatedValue(0, this)),
      m_boxHeight(0) {
    m_text->setParent(this);
    // Siblings paint in stacking order: at the bottom, the box's fill cannot cover the editor or
    // the toolbar.
    m_box->lower();
    // The send face is round, and so is its focus ring.
    m_send->setRadius(-1);
    auto* row = new QHBoxLayout(m_toolbar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (QHBoxLayout* slot : {m_left, m_right, m_end, m_voiceSlot}) {
        slot->setContentsMargins(0, 0, 0, 0);
    }
    // The stretch pushes everything after the left slot to the right edge: right slot, voice row,
    // send, then the end slot.
    row->addLayout(m_left);
    row->addStretch(1);
    row->addLayout(m_right);
    row->addLayout(m_voiceSlot);
    row->addWidget(m_send, 0, Qt::AlignVCenter);
    row->addLayout(m_end);

    m_text->installEventFilter(this);
    // The two Qt editors share no base class that declares textChanged, so each is connected
    // through its own type. An area of another kind sends no change signals from here, and text()
    // returns an empty string for it.
    if (auto* plain = qobject_cast<QPlainTextEdit*>(m_text)) {
        connect(plain, &QPlainTextEdit::textChanged, this, &KitComposer::onTextChanged);
    } else if (auto* rich = qobject_cast<QTextEdit*>(m_text)) {
        connect(rich, &QTextEdit::textChanged, this, &KitComposer::onTextChanged);
    }
    connect(m_focusLook, &AnimatedValue::valueChanged, this, [this] {
        m_box->setFocusLook(m_focusLook->value());
        // The shadow lies outside the box, so the box's own repaint would not refresh it.
        if (m_setup.box.shadowBlur > 0) update();
    });
}

KitComposer::~KitComposer() {
    // ~QWidget clears the focus after the subclasses' members are gone: the text's focus-out
    // must not reach them.
    m_text->removeEventFilter(this);
    QObject::disconnect(m_text, nullptr, this, nullptr);
}

QString KitComposer::text() const {
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(m_text)) return plain->toPlainText();
    if (auto* rich = qobject_cast<const QTextEdit*>(m_text)) return rich->toPlainText();
    return {};
}

void KitComposer::setTextAtEnd(const QString& text) {
    if (auto* plain = qobject_cast<QPlainTextEdit*>(m_text)) {
        // Replacing the text emits textChanged, so the counter and any listeners run before the
        // cursor has moved and before the focus is set. It also clears the editor's undo history.
        plain->setPlainText(text);
        plain->moveCursor(QTextCursor::End);
    } else if (auto* rich = qobject_cast<QTextEdit*>(m_text)) {
        rich->setPlainText(text);
        QTextCursor end = rich->textCursor();
        end.movePosition(QTextCursor::End);
        rich->setTextCursor(end);
    }
    m_text->setFocus(Qt::OtherFocusReason);
}

void KitComposer::setTopSlot(QWidget* widget) {
    // Null empties the slot and gives its room back to the text. A widget that is replaced is
    // neither deleted nor hidden here.
    m_top = widget;
    if (widget && widget->parentWidget() != this) widget->setParent(this);
    relayout();
}

KitComposerVoiceRow* KitComposer::addVoiceRow(KitComposerVoiceRow::Parts parts,
                                              KitComposerVoiceRow::Gaps gaps) {
    // An earlier row goes together with the buttons its layout adopted, so the new parts must not
    // be taken from it.
    delete m_voice;
    m_voice = new KitComposerVoiceRow(parts, gaps, m_toolbar);
    m_voiceSlot->addWidget(m_voice, 0, Qt::AlignVCenter);
    return m_voice;
}

void KitComposer::setCounterLimit(int limit, bool holds) {
    m_limit = std::max(0, limit);
    if (auto* area = qobject_cast<KitTextArea*>(m_text)) {
        // Only a KitTextArea can enforce the limit; with other editors the counter merely shows
        // it. A limit of 0 or less removes the counter.
        if (holds) area->setMaxCharacters(m_limit);
    }
    if (m_limit == 0) {
        delete m_counter;
        m_counter = nullptr;
        return;
    }
    if (!m_counter) {
        m_counter = new KitText(QString(), 12, QFont::Normal, &AppPalette::textMuted, m_toolbar);
        m_counter->setObjectName(QStringLiteral("kit-composer-counter"));
    }
    syncCounter();
}

void KitComposer::syncCounter() {
    if (!m_counter) return;
    m_counter->setText(QString::number(characterCount(text())) + u'/' + QString::number(m_limit));
}

void KitComposer::setSendState(SendFace::Look look, bool acts) {
    m_sendFace->setLook(look);
    // The tap handler is replaced only when the ability to act flips; the look is updated on each
    // call. An empty handler is what makes the face inert.
    if (acts == m_send->isInteractive()) return;
    m_send->setOnTap(acts ? std::function<void()>([this] { Q_EMIT sendRequested(); })
                          : std::function<void()>());
}

bool KitComposer::sendActs() const { return m_send->isInteractive(); }

double KitComposer::focusLook() const { return m_focusLook->value(); }

QRect KitComposer::boxRect() const {
    const QMargins s = m_setup.box.margins;
    // With a minimum height set, the box has its own height and the widget is sized around it;
    // without one, the box fills whatever height the widget was given. The second case needs no
    // call to setBoxHeight.
    const int height =
        m_setup.minBoxHeight > 0 ? m_boxHeight : std::max(0, this->height() - s.top() - s.bottom());
    return QRect(s.left(), s.top(), std::max(0, width() - s.left() - s.right()), height);
}

void KitComposer::relayout() {
    // The tab order is read from widget positions, so the layout has to come first.
    layoutContent();
    orderTabs();
}

void KitComposer::orderTabs() {
    // A pressable without an action takes no focus until it gets one (the send while the text
    // is empty): it keeps its place in the chain all the same.
    const auto isStop = [](const QWidget* w) {
        return ((w->focusPolicy() & Qt::TabFocus) || qobject_cast<const KitPressable*>(w)) &&
               !w->focusProxy();
    };
    const auto byX = [this](QList<QWidget*> list) {
        std::stable_sort(list.begin(), list.end(), [this](const QWidget* a, const QWidget* b) {
            return a->mapTo(this, QPoint(0, 0)).x() < b->mapTo(this, QPoint(0, 0)).x();
        });
        return list;
    };
    // Rows from the top (a control that starts below all of the row above opens a new row),
    // each left to right: the top slot's controls may wrap.
    const auto byRows = [this](QList<QWidget*> list) {
        const auto at = [this](const QWidget* w) { return w->mapTo(this, QPoint(0, 0)); };
        QList<QWidget*> byTop = list;
        std::stable_sort(byTop.begin(), byTop.end(), [&at](const QWidget* a, const QWidget* b) {
            return at(a).y() < at(b).y();
        });
        // Row numbers are settled in one sweep before sorting. Comparing overlaps pair by pair
        // would not give a consistent order, which std::stable_sort requires.
        QHash<const QWidget*, int> rowOf;
        int row = -1;
        int rowBottom = 0;
        for (const QWidget* w : byTop) {
            const int top = at(w).y();
            // A row grows with its tallest control. Tops of 0 and 4 with heights of 30 and 40
            // share a row that ends at 44, so a control at 44 opens the next one.
            if (row < 0 || top >= rowBottom) {
                ++row;
                rowBottom = top + w->height();
            }
            rowBottom = std::max(rowBottom, top + w->height());
            rowOf.insert(w, row);
        }
        std::stable_sort(list.begin(), list.end(), [&](const QWidget* a, const QWidget* b) {
            if (rowOf.value(a) != rowOf.value(b)) return rowOf.value(a) < rowOf.value(b);
            return at(a).x() < at(b).x();
        });
        return list;
    };
    QList<QWidget*> top, others, tools;
    for (QWidget* w : findChildren<QWidget*>()) {
        // A pop-up of a slot (its menu) has a chain of its own.
        if (w->window() != window()) continue;
        if (!isStop(w) || w == m_text || m_text->isAncestorOf(w)) continue;
        if (m_top && m_top->isAncestorOf(w)) {
            top << w;
        } else if (m_toolbar->isAncestorOf(w)) {
            tools << w;
        } else if (w->focusPolicy() != Qt::NoFocus) {
            // Outside the slots only what takes the focus: Qt links nothing to a control that
            // takes none (the box, a card that only paints), so it would cut the chain there.
            others << w;
        }
    }
    // Visiting order: the top slot, loose controls, the editor, then the toolbar from left to
    // right.
    QList<QWidget*> order = byRows(top) + others;
    order << m_text;
    order += byX(tools);
    // The chain starts after the last stop before the composer in the window's chain (a slot
    // made later would otherwise carry it to the end).
    for (QWidget* w = previousInFocusChain(); w && w != this && !w->isWindow();
         w = w->previousInFocusChain()) {
        if (isAncestorOf(w)) continue;
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) {
            order.prepend(w);
            break;
        }
    }
    // Qt leaves the chain as it is for a widget without focus, which would cut it in two there:
    // such stops take tab focus while they are put in place.
    QList<QWidget*> lifted;
    for (QWidget* w : std::as_const(order)) {
        if (w->focusPolicy() != Qt::NoFocus || w->focusProxy()) continue;
        lifted << w;
        w->setFocusPolicy(Qt::TabFocus);
    }
    // Each call puts the second widget right after the first, so the pairs must be linked from
    // front to back.
    for (qsizetype i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
    for (QWidget* w : std::as_const(lifted)) w->setFocusPolicy(Qt::NoFocus);
}

int KitComposer::textHeight() const {
    if (auto* spaced = qobject_cast<const KitSpacedTextArea*>(m_text)) {
        return spaced->preferredHeight();
    }
    // A KitTextArea fixes its height to its lines.
    return heightOf(m_text);
}

// Fixing the height can deliver a resize event at once, which leads back here through
// layoutContent. The new height is stored beforehand so that the nested call finds it equal and
// stops.
void KitComposer::setBoxHeight(int height) {
    if (height == m_boxHeight) return;
    m_boxHeight = height;
    const QMargins s = m_setup.box.margins;
    setFixedHeight(height + s.top() + s.bottom());
    updateGeometry();
}

void KitComposer::layoutContent() {
    const QMargins in = m_setup.inner;
    const bool top = m_top && !m_top->isHidden();
    const int topHeight = top ? heightOf(m_top) : 0;
    const int topRoom = top ? topHeight + m_setup.topGap : 0;
    const int fixed = in.top() + in.bottom() + topRoom + m_setup.textGap + m_setup.toolbarHeight;
    const int innerWidth = std::max(0, boxRect().width() - in.left() - in.right());
    // The text's lines at the width it will have.
    if (m_text->width() != innerWidth) m_text->resize(innerWidth, m_text->height());
    if (m_setup.minBoxHeight > 0) {
        const int wanted = fixed + textHeight();
        // std::clamp needs its lower bound not to exceed the upper one, so a maximum below the
        // minimum counts as the minimum. With 64 px of fixed parts and bounds of 100 and 200, a 60
        // px text gives a 124 px box, and a 300 px text stops at 200.
        setBoxHeight(std::clamp(wanted, m_setup.minBoxHeight,
                                std::max(m_setup.minBoxHeight, m_setup.maxBoxHeight)));
    }
    const QRect box = boxRect();
    m_box->setGeometry(box);
    const QRect inner = box.marginsRemoved(in);
    int y = inner.top();
    if (top) {
        m_top->setGeometry(inner.left(), y, inner.width(), topHeight);
        y += topRoom;
    }
    // QRect::bottom() is the last row inside the rectangle, hence the 1. An inner area from 12
    // with a height of 100 has its bottom at 111, so a 32 px toolbar starts at 80.
    const int rowTop = inner.bottom() + 1 - m_setup.toolbarHeight;
    m_text->setGeometry(inner.left(), y, inner.width(), std::max(0, rowTop - m_setup.textGap - y));
    m_toolbar->setGeometry(inner.left(), rowTop, inner.width(), m_setup.toolbarHeight);
    update();
}

void KitComposer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_setup.box.clipsContents) {
        // The contents are cut to the rounded box.
        QPainterPath shape;
        shape.addRoundedRect(QRectF(boxRect()), m_setup.box.radius, m_setup.box.radius);
        // A mask covers whole pixels only and applies to the entire widget, so it also cuts off
        // any shadow outside the box.
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
    relayout();
}

bool KitComposer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_text) {
        switch (event->type()) {
            case QEvent::KeyPress: {
                auto* key = static_cast<QKeyEvent*>(event);
                const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
                // Enter with one of the blocking modifiers falls through to the editor as an
                // ordinary key. Otherwise returning true keeps the line break out of the text. The
                // signal is sent whatever sendActs() says.
                if (m_enterSends && enter && !(key->modifiers() & m_setup.enterBlockers)) {
                    event->accept();
                    Q_EMIT sendRequested();
                    return true;
                }
                break;
            }
            case QEvent::FocusIn:
                onFocusChanged(true);
                break;
            case QEvent::FocusOut:
                onFocusChanged(false);
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void KitComposer::onFocusChanged(bool focused) {
    if (focused == m_focused) return;
    m_focused = focused;
    const double target = focused ? 1.0 : 0.0;
    const KitComposerBoxLook& look = m_setup.box;
    // Animation is used only where it can be seen. If the look is the same in both states, the
    // widget is hidden or motion is turned off, the value jumps straight to its end.
    const bool shows = look.borderFollowsFocus || look.shadowBlur != look.focusedShadowBlur;
    if (!shows || !isVisible() || MotionPreference::current().animationsDisabled()) {
        m_focusLook->setValue(target);
    } else {
        m_focusLook->animateTo(target, look.focusMs, focusCurve());
    }
    Q_EMIT focusChanged(focused);
}

void KitComposer::onTextChanged() {
    // The counter is updated first, so listeners of textChanged find it current.
    syncCounter();
    Q_EMIT textChanged();
}

const QImage& KitComposer::shadowImage(QSize box, qreal blur) {
    const qreal ratio = devicePixelRatioF();
    // One image is kept, keyed by box size, blur and pixel ratio. A focus animation that changes
    // the blur therefore rebuilds it as it runs. Colour, spread and corner are not part of the
    // key. The returned reference shows the new image after the next rebuild.
    if (box == m_shadowBox && qFuzzyCompare(blur, m_shadowBlur) &&
        qFuzzyCompare(ratio, m_shadowRatio)) {
        return m_shadow;
    }
    m_shadowBox = box;
    m_shadowBlur = blur;
    m_shadowRatio = ratio;
    // Three box passes of about 2 sigma.
    const qreal sigma = shadowSigma(blur);
    const int extent = shadowExtent(blur);
    // Three box passes come close to a Gaussian. At a ratio of 1 a sigma of 7.43 gives radius 7, a
    // 15 px window, and three of those have a combined sigma of about 7.5. The minimum of 1 keeps
    // some blur for tiny values.
    const int radius = std::max(1, int(std::round(sigma * ratio)));
    // Room for the blur is added on each side before scaling to device pixels: with an extent of
    // 23, a 300 by 100 box needs 346 by 146.
    const QSize size = QSize(box.width() + 2 * extent, box.height() + 2 * extent) * ratio;
    const qreal spread = m_setup.box.shadowSpread;
    const qreal corner = m_setup.box.radius;
    QImage alpha(size, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter painter(&alpha);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRectF(extent - spread, extent - spread, box.width() + 2 * spread,
                                       box.height() + 2 * spread),
                                corner + spread, corner + spread);
    }
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurPass(alpha, radius, true);
        boxBlurPass(alpha, radius, false);
    }
    m_shadow = softshadow::tinted(alpha, m_setup.box.shadowColor, ratio);
    return m_shadow;
}

void KitComposer::paintEvent(QPaintEvent*) {
    const KitComposerBoxLook& look = m_setup.box;
    // A resting blur of 0 means no shadow at all, even if a focused blur is set.
    if (look.shadowBlur <= 0) return;
    const QRect box = boxRect();
    if (box.isEmpty()) return;
    const double t = std::clamp(m_focusLook->value(), 0.0, 1.0);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Blurs of 12 at rest and 20 in focus give 16 halfway through.
    const qreal blur = look.shadowBlur + (look.focusedShadowBlur - look.shadowBlur) * t;
    const QImage& shadow = shadowImage(box.size(), blur);
    const int extent = shadowExtent(blur);
    // The image starts one extent before the box, which puts the blurred shape exactly under it;
    // only then does the look's offset move it.
    painter.drawImage(QPointF(box.left() - extent, box.top() - extent) + look.shadowOffset, shadow);
}

}  // namespace vorlane
