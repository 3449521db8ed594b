#pragma once

#include <QWidget>

namespace vorlane {

class KitInteraction;

// A rounded `surface` panel with a 1 px `border`. A clickable card (setClickable) takes Tab
// focus, shows the hover, focus and press overlays over its whole shape and emits clicked().
class KitCard : public QWidget {
    Q_OBJECT

public:
    explicit KitCard(QWidget* parent = nullptr);

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    void setClickable(bool clickable);
    bool isClickable() const { return m_interaction != nullptr; }
    const KitInteraction* interaction() const { return m_interaction; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    qreal m_radius;
    KitInteraction* m_interaction = nullptr;
};

}  // namespace vorlane
