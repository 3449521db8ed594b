#pragma once

#include <QImage>
#include <QWidget>

namespace vorlane {

// A composer's send picture, 32 px: the send picture in the accent while something can be sent;
// otherwise the grey picture, or on a dark theme (where the grey is nearly the accent) the send
// mark in the strong border colour.
class SendFace : public QWidget {
public:
    static constexpr int side = 32;

    explicit SendFace(QWidget* parent = nullptr);

    void setActive(bool active);
    bool active() const { return m_active; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_active = false;
    QImage m_cache;
    QRgb m_cacheColor = 0;
};

}  // namespace vorlane
