#pragma once

#include "ui/theme/Themed.h"

#include <QString>
#include <QWidget>

namespace vorlane {

class KitGlyph;
class KitSpinner;
class KitText;

// The page shown when the build settings leave no usable backend. It has no controls.
class UnavailableScreen : public Themed<QWidget> {
    Q_OBJECT

public:
    explicit UnavailableScreen(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KitGlyph* m_icon = nullptr;
    KitText* m_title = nullptr;
    KitText* m_text = nullptr;
};

// The page shown while a stored sign-in is restored: a centred circular progress spinner.
class RestoringScreen : public Themed<QWidget> {
    Q_OBJECT

public:
    explicit RestoringScreen(QWidget* parent = nullptr);
    KitSpinner* spinner() const { return m_spinner; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KitSpinner* m_spinner = nullptr;
};

}  // namespace vorlane
