/*
 * Runs a chart card that loads its data in the background. The first show, the retry button or a
 * change of id starts a load, which polls for the chart and keeps either the result or the
 * exception in members. sync() then turns those members into what is seen: the title, the switch
 * and the one page of the stacked layout that fits. A serial number decides which load may still
 * write, so a newer load, or the card's destruction, overtakes one that is waiting.
 */
#include "features/chat/presentation/ChatChartView.h"

#include "core/async/Spawn.h"
#include "core/errors/VorlaneError.h"
#include "core/text/Text.h"
#include "features/chat/domain/ChatChartPoll.h"
#include "features/chat/presentation/ChartPainter.h"
#include "features/chat/presentation/ChartTable.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitSegmentedControl.h"
#include "ui/kit/KitSpinner.h"
#include "ui/kit/KitText.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <optional>

namespace vorlane {

namespace {

// Positions in the switch. The labels given to it in the constructor must keep this order, or a
// click would bring up the other page.
constexpr int kTableSegment = 0;
constexpr int kChartSegment = 1;

QString keyFor(const QString& chartId) { return QStringLiteral("chat-chart-") + chartId; }

// A page that holds one widget in its centre.
QWidget* centred(QWidget* child) {
    // Made without a parent: adding the page to the stacked layout gives it one, and the layout
    // below takes the child into the page.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child, 0, Qt::AlignCenter);
    return page;
}

}  // namespace

ChatChartView::ChatChartView(QString chartId, Loader loader, std::chrono::milliseconds interval,
                             int attempts, QWidget* parent)
    : Themed<QWidget>(parent),
      m_chartId(std::move(chartId)),
      m_loader(std::move(loader)),
      m_interval(interval),
      m_attempts(attempts) {
    setObjectName(keyFor(m_chartId));
    setMaximumWidth(kMaxWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* column = new QVBoxLayout(this);
    const int inset = kPadding + 1;  // inside the 1 px border
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(tokens::space::m);

    auto* headerRow = new QWidget(this);
    auto* header = new QHBoxLayout(headerRow);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(tokens::space::m);
    m_title = new KitText(QStringLiteral("数据图表"), 15, QFont::Medium, &AppPalette::textPrimary);
    m_title->setObjectName(QStringLiteral("chat-chart-title"));
    m_title->setWordWrap(true);
    m_title->setMinimumWidth(0);
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    header->addWidget(m_title, 1);
    m_switch =
        new KitSegmentedControl({QStringLiteral("数据分析"), QStringLiteral("图表可视化")}, this);
    m_switch->setObjectName(QStringLiteral("chat-chart-switch"));
    for (int i = 0; i < m_switch->count(); ++i) {
        KitButton* segment = m_switch->segment(i);
        segment->setFont(tokens::font(tokens::type::caption));
        segment->setPadding(tokens::space::s);
        segment->setMinimumHeight(28);
    }
    // Agrees with m_showChart, which starts true, and comes before the connect, so setting it
    // calls nothing.
    m_switch->setCurrentIndex(kChartSegment);
    m_switch->hide();
    connect(m_switch, &KitSegmentedControl::currentIndexChanged, this,
            [this](int index) { setShowChart(index == kChartSegment); });
    header->addWidget(m_switch, 0, Qt::AlignVCenter);
    // As high with the switch as without it, so the card keeps its height when the chart comes.
    headerRow->setMinimumHeight(m_switch->sizeHint().height());
    column->addWidget(headerRow);

    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("chat-chart-body"));
    body->setFixedHeight(kBodyHeight);
    m_pages = new QStackedLayout(body);
    m_spinner = new KitSpinner(28, 2);
    m_spinner->setObjectName(QStringLiteral("chat-chart-spinner"));
    m_spinner->setAccessibleName(QStringLiteral("图表加载中"));
    m_spinnerPage = centred(m_spinner);
    m_pages->addWidget(m_spinnerPage);
    m_canvas = new ChartPainter;
    m_pages->addWidget(m_canvas);
    m_emptyPage = buildEmptyPage();
    m_pages->addWidget(m_emptyPage);
    column->addWidget(body);

    // Needs all the widgets above. m_loading starts true, so the spinner page is already up before
    // the first show starts a load.
    sync();
}

ChatChartView::~ChatChartView() {
    // A poll still running finds its load overtaken and stops.
    ++m_loadSerial;
    m_session.end();
}

QWidget* ChatChartView::buildEmptyPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(tokens::space::xs);
    layout->addStretch(1);
    auto* text = new KitText(QStringLiteral("图表暂未生成"), tokens::type::body, QFont::Normal,
                             &AppPalette::textSecondary);
    text->setObjectName(QStringLiteral("chat-chart-empty"));
    layout->addWidget(text, 0, Qt::AlignHCenter);
    auto* retry = new KitIconButton(QStringLiteral("assets/images/original/refresh.png"), 18,
                                    tokens::size::iconButton);
    retry->setObjectName(QStringLiteral("chat-chart-retry"));
    retry->setToolTip(QStringLiteral("重新加载图表"));
    retry->setAccessibleName(QStringLiteral("重新加载图表"));
    connect(retry, &QAbstractButton::clicked, this, &ChatChartView::reload);
    layout->addWidget(retry, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

void ChatChartView::setChartId(QString chartId) {
    if (chartId == m_chartId) return;
    m_chartId = std::move(chartId);
    setObjectName(keyFor(m_chartId));
    // Before the first show only the id is kept; the load that the show starts will read it.
    if (m_started) reload();
}

void ChatChartView::setLoader(Loader loader) { m_loader = std::move(loader); }

void ChatChartView::setPolling(std::chrono::milliseconds interval, int attempts) {
    m_interval = interval;
    m_attempts = attempts;
}

void ChatChartView::setShowChart(bool showChart) {
    // Also ends the round trip with sync(): it sets the switch, and a change signal from there
    // comes back with the value already held.
    if (showChart == m_showChart) return;
    m_showChart = showChart;
    sync();
}

void ChatChartView::reload() {
    // Set here and not in showEvent(), so a reload before the first show counts as the first load
    // and the show does not start a second.
    m_started = true;
    spawn(load());
}

void ChatChartView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_started) reload();
}

// Runs up to its first wait inside reload(), so the spinner replaces the old chart at once. After
// the wait it may write only if the card still exists and no newer load has begun.
QCoro::Task<> ChatChartView::load() {
    // Overtakes an earlier load: if that one holds 3 and a retry makes the member 4, its checks
    // against 3 fail and its result is dropped.
    const quint64 serial = ++m_loadSerial;
    m_loading = true;
    m_error = nullptr;
    m_data.reset();
    sync();

    const auto guard = m_session.guard();
    // Holds copies of the loader and the id, so setLoader() or setChartId() during the poll cannot
    // change what this load asks for. An unset loader becomes an ordinary load failure.
    ChartFetch fetch = [loader = m_loader, id = m_chartId]() -> QCoro::Task<QString> {
        if (!loader) throw StateException(QStringLiteral("图表加载失败"));
        return loader(id);
    };
    // The guard is tested first, because the serial is read through this, which must not be
    // touched once the card is gone.
    std::function<bool()> current = [guard, this, serial] {
        return guard && m_loadSerial == serial;
    };
    std::optional<ChatChartData> chart;
    std::exception_ptr failure;
    try {
        chart =
            co_await pollChatChart(std::move(fetch), m_attempts, m_interval, std::move(current));
    } catch (...) {
        failure = std::current_exception();
    }
    // Tested again before any member is written, as the card or the serial may have changed during
    // the wait. A failure of an overtaken load is dropped here too.
    if (!guard || m_loadSerial != serial) co_return;
    if (!chart && !failure) co_return;
    if (chart) m_data = std::make_shared<const ChatChartData>(std::move(*chart));
    m_error = failure;
    m_loading = false;
    sync();
}

void ChatChartView::sync() {
    // Trimmed only to test for a blank title: "  " gives the default heading, while " Sales " is
    // shown with its spaces.
    const QString title = m_data ? text::trim(m_data->title) : QString();
    m_title->setText(title.isEmpty() ? QStringLiteral("数据图表") : m_data->title);
    m_switch->setVisible(m_data != nullptr);
    m_switch->setCurrentIndex(m_showChart ? kChartSegment : kTableSegment);

    // The empty page is the fallback for a failed load. Loading is tested first, since load() has
    // cleared both data and error by then.
    QWidget* page = m_emptyPage;
    if (m_loading) {
        page = m_spinnerPage;
    } else if (!m_error && m_data) {
        if (m_showChart) {
            m_canvas->setData(m_data);
            page = m_canvas;
        } else {
            // Built when the table is first asked for and kept for later charts, which reach it
            // through setData().
            if (!m_table) {
                m_table = new ChartTable(m_data);
                m_pages->addWidget(m_table);
            }
            m_table->setData(m_data);
            page = m_table;
        }
    }
    m_pages->setCurrentWidget(page);
}

QSize ChatChartView::sizeHint() const { return {kMaxWidth, QWidget::sizeHint().height()}; }

void ChatChartView::paintEvent(QPaintEvent*) {
    const AppPalette& palette = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal r = tokens::radius::card;
    painter.setPen(QPen(palette.divider, 1));
    painter.setBrush(palette.surface);
    // Half a pixel inwards on each side keeps the 1 px pen inside the widget: at a width of 680
    // the outline runs from 0.5 to 679.5 and fills the outermost pixels.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

}  // namespace vorlane
