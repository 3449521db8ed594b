/*
 * Keeps one index current in a row of buttons. Clicks and arrow keys both end in
 * setCurrentIndex(), which emits if the index changed and then writes the selection to every
 * segment; setLook() calls it again to restyle without a signal. A segment holds its selection
 * both as Qt's checked state and as `chosen`, because in the track look the buttons cannot be
 * checked.
 */
#include "ui/kit/KitSegmentedControl.h"

#include "ui/kit/KitButton.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace vorlane {

namespace {

// A segment: a text button whose fill and label follow its selection.
class Segment : public KitButton {
public:
    Segment(const QString& text, QWidget* parent) : KitButton(Variant::text, text, parent) {
        setCheckable(true);
        setRadius(tokens::radius::control - 2);
        setMinimumHeight(tokens::size::compactHeight - 4);
    }

    // On a track the segments are not checkable (their labels take the track's colours) and
    // the choice is kept here.
    bool onTrack = false;
    bool chosen = false;

protected:
    void paintBackground(QPainter& painter, const KitControlState& state) override {
        if (onTrack ? chosen : state.checked) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), radius(), radius());
            // `border`: a selected segment shows on a card as well as on the page.
            const AppPalette& p = AppPalette::of(this);
            painter.fillPath(shape, onTrack ? p.surface : p.border);
        }
        // The base paints after the fill, so what it draws lies over the selection instead of
        // under it.
        KitButton::paintBackground(painter, state);
    }
};

}  // namespace

KitSegmentedControl::KitSegmentedControl(const QStringList& labels, QWidget* parent)
    : Themed<QWidget>(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    for (int i = 0; i < labels.size(); ++i) {
        auto* segment = new Segment(labels[i], this);
        segment->setObjectName(QStringLiteral("segment-%1").arg(i));
        segment->installEventFilter(this);
        connect(segment, &QAbstractButton::clicked, this, [this, i] { setCurrentIndex(i); });
        row->addWidget(segment, 1);
        m_segments << segment;
    }
    // Matches the initial m_current of 0 without emitting a signal.
    if (!m_segments.isEmpty()) m_segments.first()->setChecked(true);
}

void KitSegmentedControl::setCurrentIndex(int index) {
    if (index < 0 || index >= count()) return;
    if (index != m_current) {
        m_current = index;
        // A slot already reads the new currentIndex() here, while the segments still show the old
        // one. If it selects yet another index, the loop below still agrees with it, since it
        // compares with m_current and not with `index`.
        Q_EMIT currentIndexChanged(index);
    }
    // Runs for an unchanged index too: clicking the checked segment makes Qt uncheck it, and this
    // checks it again.
    for (int i = 0; i < count(); ++i) {
        m_segments[i]->setChecked(i == m_current);
        static_cast<Segment*>(m_segments[i])->chosen = i == m_current;
        if (m_look == Look::track)
            m_segments[i]->setLabel(i == m_current ? KitColor(&AppPalette::textPrimary)
                                                   : KitColor(QColor::fromRgba(0xFF999999)));
    }
    update();
}

void KitSegmentedControl::setLook(Look look) {
    m_look = look;
    const bool track = look == Look::track;
    if (auto* row = qobject_cast<QHBoxLayout*>(layout())) {
        const int inset = track ? 4 : 2;
        row->setContentsMargins(inset, inset, inset, inset);
        row->setSpacing(track ? 0 : 2);
    }
    for (KitButton* button : m_segments) {
        auto* segment = static_cast<Segment*>(button);
        segment->onTrack = track;
        segment->setCheckable(!track);
        segment->setRadius(track ? 14 : tokens::radius::control - 2);
        if (track) {
            segment->setFont(tokens::font(13));
        } else {
            // Replaces the explicit label colour given in the track look, which would otherwise
            // outlast the switch.
            segment->setLabel(KitColor());
        }
    }
    // Qt drops the checked state when checkability changes, so the choice has to be applied again
    // once the segments have their new look.
    setCurrentIndex(m_current);
}

bool KitSegmentedControl::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const int step = key == Qt::Key_Right ? 1 : key == Qt::Key_Left ? -1 : 0;
        // The pointer is only compared, not dereferenced; an object that is not a segment gives -1
        // and falls through.
        const int from = int(m_segments.indexOf(static_cast<KitButton*>(watched)));
        if (step != 0 && from >= 0) {
            // Steps from the focused segment and stops at the ends: Right on the last of three
            // gives min(3, 2) = 2.
            const int to = qBound(0, from + step, count() - 1);
            setCurrentIndex(to);
            m_segments[to]->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void KitSegmentedControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_look == Look::track) {
        const qreal r = height() / 2.0;
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), r, r);
        painter.fillPath(track, AppPalette::of(this).surfaceMuted);
        return;
    }
    const qreal r = tokens::radius::control;
    painter.setPen(QPen(AppPalette::of(this).border, 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1 px pen on pixel centres, so the outline stays inside the
    // widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

}  // namespace vorlane
