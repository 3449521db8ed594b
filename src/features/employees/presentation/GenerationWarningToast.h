#pragma once

#include "ui/theme/Themed.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace vorlane {

class AnimatedValue;
class KitIconButton;
class KitText;

// The warning at the top of the window: a light yellow card with a warning icon, the message and
// a close button; it fades in while sliding down 8 px over 160 ms.
class GenerationWarningToast : public Themed<QWidget> {
    Q_OBJECT

public:
    static constexpr int toastWidth = 376;
    static constexpr int toastHeight = 64;
    static constexpr int topOffset = 17;
    static constexpr qreal radius = 12;

    GenerationWarningToast(const QString& message, std::function<void()> onClose, QWidget* window);

    QString message() const;
    KitIconButton* closeButton() const { return m_close; }
    double presence() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    KitText* m_text;
    KitIconButton* m_close;
    AnimatedValue* m_presence;
    QPointer<QWidget> m_shadow;
};

}  // namespace vorlane
