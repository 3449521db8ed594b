#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace vorlane {

class AnimatedValue;

// The stage picture (pale blues and white, drawn for a light page) as it shows on a dark page:
// a glow of the scene's blue, the lighter a pixel the fainter, so its rings and sparkles still
// show over the paler platform and halo instead of reading as a grey slab.
QImage stageOnDarkPage(const QImage& picture);

// The picture of an empty studio editor: the stage, the studio's kind picture and its badge,
// centred on a 220 by 220 box. The stage overflows the box to the sides and below, so the widget
// is as large as everything drawn (430 by 255) with the box at boxRect(). Scales in from 0.97
// when first shown (at once when the platform switches animations off).
class EmployeeHeroGraphic : public QWidget {
    Q_OBJECT

public:
    static constexpr int boxSide = 220;

    EmployeeHeroGraphic(QString backgroundAsset, QString iconAsset, QColor iconColor,
                        qreal iconOffsetY = 57, bool flip = false, QWidget* parent = nullptr);

    const QString& backgroundAsset() const { return m_backgroundAsset; }
    const QString& iconAsset() const { return m_iconAsset; }
    const QColor& iconColor() const { return m_iconColor; }
    qreal iconOffsetY() const { return m_iconOffsetY; }
    bool flip() const { return m_flip; }

    QRect boxRect() const;
    // The entrance scale of the whole box.
    qreal scale() const;

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The stage cut to its window, for a dark page: tinted and faded out at the cut edges.
    const QPixmap& darkStage(qreal ratio);

    QString m_backgroundAsset;
    QString m_iconAsset;
    QColor m_iconColor;
    qreal m_iconOffsetY;
    bool m_flip;
    bool m_shown = false;
    AnimatedValue* m_entrance;
    QPixmap m_darkStage;
};

}  // namespace vorlane
