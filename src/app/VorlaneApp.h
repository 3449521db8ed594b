#pragma once

#include "app/VorlaneAppState.h"

#include <QSize>
#include <QWidget>

#include <memory>
#include <optional>

namespace vorlane {

class Destinations;

// The program's window: owns the session state and shows the one screen that fills the window
// for the state's phase, replacing it only when the screen kind changes.
class VorlaneApp : public QWidget {
    Q_OBJECT

public:
    enum class Screen { unavailable, restoring, signIn, signedIn };

    explicit VorlaneApp(VorlaneAppEnvironment environment = {}, QWidget* parent = nullptr);
    ~VorlaneApp() override;

    VorlaneAppState& state() const { return *m_state; }
    // The screen showing.
    Screen screen() const { return *m_currentScreen; }
    // The first window size: 1280x800, held within the screen's available area.
    static QSize firstSize(const QSize& available);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // After every rebuild.
    void rebuilt();

private:
    static Screen screenFor(VorlaneAppState::Phase phase);
    void rebuild();
    QWidget* makeScreen(Screen screen);

    std::unique_ptr<VorlaneAppState> m_state;
    // The main window's destinations, registered once over the state's controllers.
    std::unique_ptr<Destinations> m_destinations;
    QWidget* m_current = nullptr;
    bool m_iconFontRequested = false;
    std::optional<Screen> m_currentScreen;
};

}  // namespace vorlane
