#pragma once

#include <QEasingCurve>
#include <QObject>

namespace vorlane {
class AnimatedValue;
}

namespace vorlane::markdown {

// The blinking of the streaming cursor: opacity from 0.12 to 1.0 and back, 620 ms each way on
// the standard easing curve, for as long as it runs.
class MarkdownCursor : public QObject {
    Q_OBJECT

public:
    static constexpr int halfPeriodMs = 620;
    static constexpr qreal minOpacity = 0.12;

    explicit MarkdownCursor(QObject* parent = nullptr);

    void setRunning(bool running);
    bool isRunning() const;
    qreal opacity() const;
    // Opacity at `ms` after the start of the blinking.
    static qreal opacityAt(double ms);
    static QEasingCurve standardCurve();

Q_SIGNALS:
    void changed();

private:
    AnimatedValue* m_time;
};

}  // namespace vorlane::markdown
