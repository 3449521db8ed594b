/*
 * Shows one tool activity as a line of icon, title and status, with a progress bar and an error
 * text under it. The constructor builds the child widgets once, and setActivity() then refills
 * them for each new state. The static functions derive that state from the activity's error, phase
 * and percent, and a failure outranks completion in both the icon and the status.
 */
#include "features/chat/presentation/ToolActivityRow.h"

#include "core/text/Text.h"
#include "features/chat/presentation/ToolProgressBar.h"
#include "ui/kit/KitGlyph.h"
#include "ui/widgets/ElidedText.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace vorlane {

namespace {
constexpr int kToolIconSize = 20;
constexpr int kToolErrorGap = 4;
constexpr int kToolSpaceBelow = 8;
}  // namespace

ToolActivityRow::ToolActivityRow(QWidget* parent)
    : QWidget(parent),
      m_icon(new KitGlyph(KitGlyph::wrench, kToolIconSize, &AppPalette::textMuted, this)),
      m_title(new ElidedText(QString(), 12, 1, QFont::Medium, &AppPalette::textSecondary, this)),
      m_status(new KitText(QString(), 11, QFont::Normal, &AppPalette::textMuted, this)),
      m_bar(new ToolProgressBar(this)),
      m_error(new ElidedText(QString(), 11, 2, QFont::Normal, &AppPalette::textMuted, this)) {
    setMaximumWidth(maxWidth);
    // The error's lines are counted at the row's width, also when a wider layout asks.
    m_error->setMaximumWidth(maxWidth);
    m_error->setFixedColor(QColor::fromRgba(failureColor));
    m_error->setContentsMargins(0, kToolErrorGap, 0, 0);
    m_title->setObjectName(QStringLiteral("chat-tool-title"));
    m_status->setObjectName(QStringLiteral("chat-tool-status"));
    m_error->setObjectName(QStringLiteral("chat-tool-error"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, kToolSpaceBelow);
    column->setSpacing(0);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    line->addWidget(m_icon);
    line->addSpacing(6);
    // The stretch gives the title the spare width, which keeps the status at the right edge.
    line->addWidget(m_title, 1);
    line->addSpacing(8);
    line->addWidget(m_status);
    column->addLayout(line);
    column->addWidget(m_bar);
    column->addWidget(m_error);
}

int ToolActivityRow::percent(const ChatToolActivity& activity) {
    // Out-of-range values are pulled in: -5 becomes 0 and 130 becomes 100.
    return std::clamp(activity.percent, 0, 100);
}

bool ToolActivityRow::failed(const ChatToolActivity& activity) {
    // A non-blank error means failure whatever the phase says; a blank one leaves the decision to
    // the phase.
    if (activity.error && !text::isBlank(*activity.error)) return true;
    const QString phase = activity.phase.toLower();
    return phase.contains(u"fail") || phase.contains(u"error");
}

bool ToolActivityRow::complete(const ChatToolActivity& activity) {
    const QString phase = activity.phase.toLower();
    // "done" must be the whole phase, while the other words may be part of a longer one, as in
    // "Completed".
    return phase.contains(u"success") || phase.contains(u"complete") || phase.contains(u"finish") ||
           phase == u"done";
}

QString ToolActivityRow::title(const ChatToolActivity& activity) {
    QString title = text::trim(activity.label);
    if (title.isEmpty()) title = text::trim(activity.tool);
    if (title.isEmpty()) title = QStringLiteral("正在调用工具");
    return title;
}

QString ToolActivityRow::statusLabel(const ChatToolActivity& activity) {
    // Failure is tested first, so a phase such as "finished with error", which matches both tests,
    // reads as failed.
    if (failed(activity)) return QStringLiteral("执行失败");
    if (complete(activity)) return QStringLiteral("已完成");
    const QString phase = text::trim(activity.phase);
    QString label = phase.isEmpty() || phase.compare(u"running", Qt::CaseInsensitive) == 0
                        ? QStringLiteral("执行中")
                        : phase;
    // A percent of 0 adds nothing: a running activity at 42 reads "执行中 42%", at 0 just "执行中".
    if (const int p = percent(activity); p >= 1) label += u' ' + QString::number(p) + u'%';
    return label;
}

void ToolActivityRow::setActivity(const ChatToolActivity& activity) {
    const bool isFailed = failed(activity);
    const bool isComplete = !isFailed && complete(activity);
    if (isFailed) {
        m_icon->setGlyph(KitGlyph::alertCircle);
        m_icon->setFixedColor(QColor::fromRgba(failureColor));
        m_status->setFixedColor(QColor::fromRgba(failureColor));
    } else {
        m_icon->setGlyph(isComplete ? KitGlyph::checkCircle : KitGlyph::wrench);
        // Icon and status get their colours in both branches, because the same row can be given
        // another state later.
        m_icon->setRole(&AppPalette::textMuted);
        m_status->setRole(&AppPalette::textMuted);
    }
    m_title->setText(title(activity));
    m_title->setToolTip(text::toolTip(m_title->text()));
    m_status->setText(statusLabel(activity));

    const bool running = !isFailed && !isComplete;
    const int p = percent(activity);
    m_bar->setObjectName(QStringLiteral("chat-tool-progress-") + activity.identity());
    // Below 1 percent the bar gets no fraction at all instead of 0; 42 percent becomes 0.42.
    m_bar->setFraction(p >= 1 ? std::optional<double>(p / 100.0) : std::nullopt);
    m_bar->setVisible(running);

    const QString error = activity.error ? text::trim(*activity.error) : QString();
    m_error->setText(error);
    // Hiding the empty error text also takes its top gap out of the column. A failure known only
    // from the phase therefore shows no error line.
    m_error->setVisible(!error.isEmpty());
}

}  // namespace vorlane
