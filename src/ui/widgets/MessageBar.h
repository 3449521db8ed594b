#pragma once

#include "ui/theme/Themed.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <deque>
#include <memory>

class QLabel;

namespace vorlane {

class Timer;

// The transient message bar of a window: one plain text at a time at the bottom centre, above the
// window's other children, hidden again after its duration. Each top-level window has at most
// one bar, created on first use as a child of the window ("message-bar"; its label is
// "message-bar-text").
class MessageBar : public Themed<QWidget> {
    Q_OBJECT

public:
    enum class Mode {
        replace,  // the bar showing is removed at once and the text shows now
        queue,    // the text shows after the bar showing and any texts already waiting
    };
    static constexpr std::chrono::milliseconds defaultDuration{4000};
    // A widget of the window with this property set to true is never covered: the bar rises
    // above it while it shows (a composer's controls at the bottom of the page).
    static constexpr const char* keepClearProperty = "vorlaneMessageBarKeepsClear";
    // A shown widget of the window with this property set to true is where the bar stands:
    // centred on it, at its bottom (the current destination's page). Without one, the window.
    static constexpr const char* areaProperty = "vorlaneMessageBarArea";

    using QWidget::hide;
    using QWidget::show;

    // Shows `text` in the window of `anyWidgetInWindow`; does nothing without a widget.
    static void show(QWidget* anyWidgetInWindow, const QString& text,
                     std::chrono::milliseconds duration = defaultDuration,
                     Mode mode = Mode::replace);
    // Removes the bar showing and every text waiting behind it.
    static void hide(QWidget* anyWidgetInWindow);
    // The bar of that window, or null when it never showed one.
    static MessageBar* of(QWidget* anyWidgetInWindow);

    // The text showing; empty when none is.
    QString text() const;
    // How long the text showing stays.
    std::chrono::milliseconds duration() const { return m_current.duration; }
    // Texts waiting behind the one showing, first to show first.
    QStringList pending() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void themeChanged() override;

private:
    struct Entry {
        QString text;
        std::chrono::milliseconds duration{0};
    };

    explicit MessageBar(QWidget* window);
    ~MessageBar() override;
    void present(const Entry& entry);
    void showNext();
    void clear();
    void reposition();

    QLabel* m_label = nullptr;
    std::unique_ptr<Timer> m_timer;  // the current text's duration
    Entry m_current;
    bool m_showing = false;
    std::deque<Entry> m_queue;
};

}  // namespace vorlane
