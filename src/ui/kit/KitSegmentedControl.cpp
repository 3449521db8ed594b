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

protected:
    void paintBackground(QPainter& painter, const KitControlState& state) override {
        if (state.checked) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), radius(), radius());
            // `border`: a selected segment shows on a card as well as on the page.
            painter.fillPath(shape, AppPalette::of(this).border);
        }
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
    if (!m_segments.isEmpty()) m_segments.first()->setChecked(true);
}

void KitSegmentedControl::setCurrentIndex(int index) {
    if (index < 0 || index >= count()) return;
    if (index != m_current) {
        m_current = index;
        Q_EMIT currentIndexChanged(index);
    }
    for (int i = 0; i < count(); ++i) m_segments[i]->setChecked(i == m_current);
    update();
}

bool KitSegmentedControl::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const int step = key == Qt::Key_Right ? 1 : key == Qt::Key_Left ? -1 : 0;
        const int from = int(m_segments.indexOf(static_cast<KitButton*>(watched)));
        if (step != 0 && from >= 0) {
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
    const qreal r = tokens::radius::control;
    painter.setPen(QPen(AppPalette::of(this).border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

}  // namespace vorlane
