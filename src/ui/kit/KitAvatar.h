#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

namespace vorlane {

// A round picture of a person: the picture cropped to a circle, or, without one, the first
// character of the name in `textSecondary` on `surfaceMuted`.
class KitAvatar : public QWidget {
    Q_OBJECT

public:
    explicit KitAvatar(int diameter, QWidget* parent = nullptr);

    void setName(const QString& name);
    void setPicture(const QPixmap& picture);
    // Loads the asset for the widget's pixel ratio ("assets/images/original/user_logo1.png").
    void setAsset(const QString& asset);
    QString initial() const;
    bool hasPicture() const { return !m_picture.isNull(); }
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_diameter;
    QString m_name;
    QPixmap m_picture;
    QString m_asset;
};

}  // namespace vorlane
