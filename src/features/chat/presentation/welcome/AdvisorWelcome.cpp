/*
 * Builds an advisor's welcome screen from a scroll view around a column that positions its
 * children by hand. setAdvisor() reconciles the detail and action widgets with the advisor's lists
 * and hands them all to WelcomeColumn::setParts(). One routine, place(), both measures and
 * positions, so the height reported to the parent matches what resizing later applies. A card's
 * click passes through send() to the stored callback.
 */
#include "features/chat/presentation/welcome/AdvisorWelcome.h"

#include "features/chat/presentation/welcome/AdvisorScene.h"
#include "features/chat/presentation/welcome/WelcomeAction.h"
#include "features/chat/presentation/welcome/WelcomeText.h"
#include "ui/widgets/SmoothSingleChildScrollView.h"

#include <QVBoxLayout>

#include <algorithm>

namespace vorlane {

namespace {
constexpr qreal kTaglineSize = 17;
constexpr qreal kDetailSize = 12;
constexpr qreal kLineHeight = 1.65;

// Hiding takes effect at once, while the object lives on until control returns to the event loop,
// so code still running inside it can finish.
void retire(QWidget* widget) {
    widget->hide();
    widget->deleteLater();
}
}  // namespace

// ---- WelcomeColumn ----------------------------------------------------------------------------

WelcomeColumn::WelcomeColumn(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("advisor-welcome-column"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Places the parts straight away as well as announcing new geometry, because no resize event comes
// when the column's size stays the same. The column keeps plain pointers, so this must be called
// again whenever a part is retired.
void WelcomeColumn::setParts(AdvisorScene* scene, WelcomeText* tagline, QList<WelcomeText*> details,
                             QList<WelcomeAction*> actions) {
    m_scene = scene;
    m_tagline = tagline;
    m_details = std::move(details);
    m_actions = std::move(actions);
    updateGeometry();
    place(width(), true);
}

// Walks down the column adding heights to y and returns the total. With apply false it changes no
// widget and no member, which heightForWidth() relies on. At width 1000, inner is 746 and left is
// 127, so a 236 wide scene lands at x = 127 + 255 = 382.
int WelcomeColumn::place(int width, bool apply) {
    const int inner = std::min(width, maxWidth);
    const int left = (width - inner) / 2;
    int y = 0;
    if (m_scene) {
        if (apply) m_scene->move(left + (inner - m_scene->width()) / 2, y);
        y += m_scene->height();
    }
    y += sceneGap;
    if (m_tagline) {
        const int h = m_tagline->heightForWidth(inner);
        if (apply) m_tagline->setGeometry(left, y, inner, h);
        y += h;
    }
    for (WelcomeText* line : m_details) {
        y += detailGap;
        const int h = line->heightForWidth(inner);
        if (apply) line->setGeometry(left, y, inner, h);
        y += h;
    }
    // Without cards the gap above them is left out too, and the stored rectangle is cleared so
    // that it doesn't keep an earlier advisor's cards.
    if (m_actions.isEmpty()) {
        if (apply) m_actionsRect = QRect();
        return y;
    }
    y += actionsGap;
    const int available = std::min(inner, maxActionsWidth);
    int widest = 0;
    QList<int> widths;
    for (WelcomeAction* card : m_actions) {
        // Each card keeps its own preferred width up to the available one, so a long prompt wraps
        // rather than widening the column.
        const int w = std::clamp(card->sizeHint().width(), 1, available);
        widths.append(w);
        widest = std::max(widest, w);
    }
    // One left edge for every card; the column of cards centred as a whole.
    const int x = left + (inner - widest) / 2;
    // For cards 300 and 400 wide in a 746 inner width, both start at left + 173, and the rectangle
    // is 400 wide.
    const int top = y;
    for (qsizetype i = 0; i < m_actions.size(); ++i) {
        if (i > 0) y += actionSpacing;
        const int h = m_actions[i]->heightForWidth(widths[i]);
        if (apply) m_actions[i]->setGeometry(x, y, widths[i], h);
        y += h;
    }
    if (apply) m_actionsRect = QRect(x, top, widest, y - top);
    return y;
}

QSize WelcomeColumn::sizeHint() const { return {maxWidth, heightForWidth(maxWidth)}; }

QSize WelcomeColumn::minimumSizeHint() const {
    // The height follows the width (heightForWidth); a narrow width's height is no minimum.
    return {m_scene ? m_scene->width() : 0, 0};
}

int WelcomeColumn::heightForWidth(int width) const {
    // The cast is sound because place() writes only when apply is true.
    return const_cast<WelcomeColumn*>(this)->place(width, false);
}

void WelcomeColumn::resizeEvent(QResizeEvent*) { place(width(), true); }

// ---- AdvisorWelcome ---------------------------------------------------------------------------

AdvisorWelcome::AdvisorWelcome(const Advisor& advisor, SendFn onSend, QWidget* parent)
    : QWidget(parent),
      m_onSend(std::move(onSend)),
      m_column(new WelcomeColumn),
      m_scroll(new SmoothSingleChildScrollView(m_column, Qt::Vertical, padding, nullptr, this)),
      m_scene(new AdvisorScene(m_column)),
      m_tagline(new WelcomeText(kTaglineSize, kLineHeight, &AppPalette::textMuted, m_column)) {
    setObjectName(QStringLiteral("advisor-welcome"));
    m_scroll->setObjectName(QStringLiteral("advisor-welcome-scroll"));
    m_tagline->setObjectName(QStringLiteral("advisor-welcome-tagline"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    setAdvisor(advisor);
}

AdvisorWelcome::~AdvisorWelcome() = default;

// Can be called repeatedly. Going from three detail lines to one retires the last two and gives
// the first its new text; going back creates two more.
void AdvisorWelcome::setAdvisor(const Advisor& advisor) {
    m_advisor = advisor;
    m_scene->setAdvisor(advisor);
    m_tagline->setText(advisor.tagline);

    // Parts that go are deleted later: a card may be in its own click handler.
    while (m_details.size() > advisor.detailLines.size()) retire(m_details.takeLast());
    while (m_details.size() < advisor.detailLines.size()) {
        auto* line =
            new WelcomeText(kDetailSize, kLineHeight, &AppPalette::textSecondary, m_column);
        line->setObjectName(QStringLiteral("advisor-welcome-detail"));
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        line->show();
        m_details.append(line);
    }
    for (qsizetype i = 0; i < m_details.size(); ++i) m_details[i]->setText(advisor.detailLines[i]);

    while (m_actions.size() > advisor.actions.size()) retire(m_actions.takeLast());
    while (m_actions.size() < advisor.actions.size()) {
        auto* card = new WelcomeAction(m_column);
        // The message is read from the card at click time, so a reused card sends its current
        // action without being connected again.
        connect(card, &WelcomeAction::clicked, this, [this, card] { send(card); });
        card->show();
        m_actions.append(card);
    }
    for (qsizetype i = 0; i < m_actions.size(); ++i) m_actions[i]->setAction(advisor.actions[i]);

    // Tab follows the cards' order.
    for (qsizetype i = 1; i < m_actions.size(); ++i)
        QWidget::setTabOrder(m_actions[i - 1], m_actions[i]);
    // Texts and cards may have changed their sizes.
    m_column->setParts(m_scene, m_tagline, m_details, m_actions);
}

void AdvisorWelcome::send(const WelcomeAction* card) {
    if (!m_onSend) return;
    // Copies: the send may replace this welcome.
    const SendFn onSend = m_onSend;
    // The text is taken before the callback runs, and no member is touched after it.
    const QString text = card->message();
    onSend(text, {});
}

}  // namespace vorlane
