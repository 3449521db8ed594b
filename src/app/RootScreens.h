#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

namespace vorlane {

// The page shown when the build settings leave no usable backend. It has no controls.
class UnavailableScreen : public QWidget {
    Q_OBJECT

public:
    explicit UnavailableScreen(QWidget* parent = nullptr);

private:
    void applyPalette();

    QWidget* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_text = nullptr;
};

// A circular progress spinner: an arc that turns while the widget is shown.
class BusySpinner : public QWidget {
    Q_OBJECT

public:
    explicit BusySpinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* m_timer = nullptr;
    int m_angle = 0;
};

// The page shown while a stored sign-in is restored.
class RestoringScreen : public QWidget {
    Q_OBJECT

public:
    explicit RestoringScreen(QWidget* parent = nullptr);
};

// What a signed-in user sees until the main window exists: the name and a way to sign out.
class SignedInPage : public QWidget {
    Q_OBJECT

public:
    explicit SignedInPage(QWidget* parent = nullptr);
    void setDisplayName(const QString& name);

Q_SIGNALS:
    void signOutRequested();

private:
    void applyPalette();

    QLabel* m_greeting = nullptr;
    QPushButton* m_signOut = nullptr;
};

}  // namespace vorlane
