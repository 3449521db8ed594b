#pragma once

#include <QAbstractButton>

namespace vorlane {

class KitInteraction;

// A checkable chip of one choice: a 32 px rounded label with a 1 px `border` frame; when
// selected, an `accent` frame over a light accent fill with a check mark before the label.
class KitChoiceChip : public QAbstractButton {
    Q_OBJECT

public:
    explicit KitChoiceChip(const QString& text, QWidget* parent = nullptr);

    const KitInteraction& interaction() const { return *m_interaction; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KitInteraction* m_interaction;
};

}  // namespace vorlane
