#pragma once

#include "core/async/SessionScope.h"
#include "features/chat/domain/ChatChartData.h"
#include "ui/theme/Themed.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

class QStackedLayout;

namespace vorlane {

class ChartPainter;
class ChartTable;
class KitIconButton;
class KitSegmentedControl;
class KitSpinner;
class KitText;

// The chart card under an answer (object name "chat-chart-" + the chart id): a header with the
// chart's title and, once the chart is loaded, a switch between the table ("数据分析") and the
// drawing ("图表可视化"), then a 280 px body: a spinner while loading, the chart, or
// "图表暂未生成" with a retry button. The first show polls the loader for the chart id.
class ChatChartView : public Themed<QWidget> {
    Q_OBJECT

public:
    using Loader = std::function<QCoro::Task<QString>(QString chartId)>;

    static constexpr int kMaxWidth = 680;
    static constexpr int kPadding = 16;
    static constexpr int kBodyHeight = 280;

    ChatChartView(QString chartId, Loader loader,
                  std::chrono::milliseconds interval = std::chrono::seconds(2), int attempts = 10,
                  QWidget* parent = nullptr);
    ~ChatChartView() override;

    const QString& chartId() const { return m_chartId; }
    // Another id reloads (once the card has been shown); the same id keeps everything.
    void setChartId(QString chartId);
    // Used by the next load.
    void setLoader(Loader loader);
    void setPolling(std::chrono::milliseconds interval, int attempts);

    const std::shared_ptr<const ChatChartData>& data() const { return m_data; }
    std::exception_ptr error() const { return m_error; }
    bool isLoading() const { return m_loading; }
    bool showChart() const { return m_showChart; }
    void setShowChart(bool showChart);
    quint64 loadSerial() const { return m_loadSerial; }

    // Starts a new load (the retry button).
    void reload();

    // As wide as the card may be; an answer narrower than that makes it narrower.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> load();
    void sync();
    QWidget* buildEmptyPage();

    QString m_chartId;
    Loader m_loader;
    std::chrono::milliseconds m_interval;
    int m_attempts;

    std::shared_ptr<const ChatChartData> m_data;
    std::exception_ptr m_error;
    bool m_loading = true;
    bool m_showChart = true;
    quint64 m_loadSerial = 0;
    bool m_started = false;

    KitText* m_title;
    KitSegmentedControl* m_switch;
    QStackedLayout* m_pages;
    QWidget* m_spinnerPage;
    KitSpinner* m_spinner;
    QWidget* m_emptyPage;
    ChartPainter* m_canvas;
    ChartTable* m_table = nullptr;
    SessionScope m_session;
};

}  // namespace vorlane
