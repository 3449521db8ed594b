#pragma once

#include "ui/theme/Themed.h"

#include <QList>
#include <QString>
#include <QWidget>

namespace vorlane {

class KitButton;

// A row of mutually exclusive options in one rounded `border` frame: the selected segment is
// filled with `surfaceMuted` and labelled in `textPrimary`, the others in `textSecondary`. Each
// segment is a kit button (hover, focus and press overlays of its own); the arrow keys move the
// selection between them.
class KitSegmentedControl : public Themed<QWidget> {
    Q_OBJECT

public:
    explicit KitSegmentedControl(const QStringList& labels, QWidget* parent = nullptr);

    enum class Look {
        // A 1 px outline; the chosen segment filled with the muted surface.
        outlined,
        // A muted track with round ends; the chosen segment filled with the surface in the
        // primary text colour, the others clear with grey labels.
        track,
    };
    void setLook(Look look);
    Look look() const { return m_look; }

    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    int count() const { return int(m_segments.size()); }
    KitButton* segment(int index) const { return m_segments.value(index); }

Q_SIGNALS:
    void currentIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<KitButton*> m_segments;
    int m_current = 0;
    Look m_look = Look::outlined;
};

}  // namespace vorlane
