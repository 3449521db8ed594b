#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

namespace vorlane {

// An asset picture at a fixed logical size, drawn from the file that suits the screen's pixel
// ratio (the @2x picture above 1), so it stays sharp on a dense screen.
class KitPicture : public QWidget {
    Q_OBJECT

public:
    KitPicture(const QString& asset, QSize size, QWidget* parent = nullptr);

    const QString& asset() const { return m_asset; }
    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_asset;
    QSize m_size;
};

}  // namespace vorlane
