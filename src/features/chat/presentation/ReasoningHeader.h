#pragma once

#include <QAbstractButton>

namespace vorlane {

class KitInteraction;

// The header of the reasoning section, without inner spacing or divider: a psychology icon
// (20 px, `textMuted`), "思考过程" at 12 px in `textSecondary` and a chevron; a click toggles.
class ReasoningHeader : public QAbstractButton {
    Q_OBJECT

public:
    explicit ReasoningHeader(QWidget* parent = nullptr);

    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }
    QString title() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_expanded = false;
    KitInteraction* m_interaction;
};

}  // namespace vorlane
