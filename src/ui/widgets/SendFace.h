#pragma once

#include <QImage>
#include <QWidget>

namespace vorlane {

class KitSpinner;

// The face of a composer's send button, 32 px, in one of its looks:
// - ready: the send picture in the accent (something can be sent);
// - disabled: the grey picture, or on a dark theme (where the grey is nearly the accent) the send
//   mark in the strong border colour; every send that does nothing shows it;
// - busy: a small spinner in the accent in place of the picture (a run is under way);
// - stop: the stop mark in the background colour on an accent disc (stops the running answer).
class SendFace : public QWidget {
public:
    enum class Look { ready, disabled, busy, stop };

    static constexpr int side = 32;

    explicit SendFace(QWidget* parent = nullptr);
    explicit SendFace(Look look, QWidget* parent = nullptr);

    void setLook(Look look);
    Look look() const { return m_look; }
    // Ready or disabled.
    void setActive(bool active) { setLook(active ? Look::ready : Look::disabled); }
    bool active() const { return m_look == Look::ready; }
    bool busy() const { return m_look == Look::busy; }
    KitSpinner* spinner() const { return m_spinner; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look = Look::disabled;
    KitSpinner* m_spinner;
    QImage m_cache;
    QRgb m_cacheColor = 0;
    Look m_cacheLook = Look::disabled;
};

}  // namespace vorlane
