// The advisor's welcome: advisors with one, several and no actions, a remote picture that fails,
// a narrow and a wide window, the pulse at its top, and a card's hover, focus and press.
#include "Shots.h"

#include "features/advisors/AdvisorCatalogue.h"
#include "features/chat/presentation/welcome/AdvisorScene.h"
#include "features/chat/presentation/welcome/AdvisorWelcome.h"
#include "features/chat/presentation/welcome/WelcomeAction.h"

#include <QVBoxLayout>

using namespace vorlane;

namespace {

Advisor withActions() {
    Advisor a = vorlaneAdvisors().at(2);
    a.detailLines = {QStringLiteral("现金流 · 利润 · 预算 · 融资"),
                     QStringLiteral("看清每一笔钱从哪来、到哪去，提前三个月发现断流风险")};
    a.actions = {
        AdvisorAction{QStringLiteral("现金流体检"),
                      QStringLiteral("把近三个月的收支情况发给我，我来判断钱还能撑多久。")},
        AdvisorAction{QStringLiteral("利润拆解"),
                      QStringLiteral("告诉我主要产品的售价、成本和销量，我帮你算清每条线赚不赚钱，"
                                     "并指出最该砍掉的一条。")},
        AdvisorAction{QStringLiteral("预算"), QString()},
    };
    return a;
}

Advisor remoteThatFails() {
    Advisor a = vorlaneAdvisors().at(16);
    a.avatarUrl = QStringLiteral("https://example.invalid/advisor.png");
    return a;
}

struct Screen {
    Screen(QSize size, const Advisor& advisor) : window(size) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        welcome = new AdvisorWelcome(advisor, [](const QString&, const QList<ChatAttachment>&) {});
        layout->addWidget(welcome);
        window.show();
    }
    shots::HostWindow window;
    AdvisorWelcome* welcome;
};

// Saved early in the first pulse, close to rest.
void atRest(Screen& screen, const QString& name) { shots::save(screen.window, name, 300); }

void run(const shots::SceneEnv& env) {
    const QString s = env.theme;
    const QSize wide = env.windowSize;
    const QSize narrow(420, env.windowSize.height());
    {
        Screen screen(wide, vorlaneAdvisors().at(0));
        atRest(screen, QStringLiteral("welcome-desk-") + s);
    }
    if (!env.full) return;
    {
        Screen screen(narrow, vorlaneAdvisors().at(0));
        atRest(screen, QStringLiteral("welcome-desk-narrow-") + s);
    }
    {
        Screen screen(wide, withActions());
        atRest(screen, QStringLiteral("welcome-actions-") + s);
    }
    {
        Screen screen(narrow, withActions());
        atRest(screen, QStringLiteral("welcome-actions-narrow-") + s);
    }
    {
        // No actions, no detail lines.
        Screen screen(wide, vorlaneAdvisors().at(5));
        atRest(screen, QStringLiteral("welcome-bare-") + s);
    }
    {
        // The top of the first pulse, 1400 ms after the first frame.
        Screen screen(wide, vorlaneAdvisors().at(5));
        shots::save(screen.window, QStringLiteral("welcome-bare-pulse-") + s, 1400);
    }
    {
        Screen screen(wide, remoteThatFails());
        atRest(screen, QStringLiteral("welcome-remote-failed-") + s);
    }
    {
        // A short window: the column scrolls.
        Screen screen(QSize(600, 360), withActions());
        atRest(screen, QStringLiteral("welcome-short-") + s);
    }
    {
        // The pointer over the first card, the second pressed, the third focused.
        Screen screen(wide, withActions());
        shots::settle(300);
        const auto cards = screen.welcome->actions();
        if (cards.size() != 3) {
            shots::fail("welcome cards", QString::number(cards.size()));
            return;
        }
        shots::hover(cards[0], true);
        shots::tabTo(screen.window, cards[2], 10);
        shots::sendMouse(cards[1], QEvent::MouseButtonPress, QPointF(40, 20));
        shots::save(screen.window, QStringLiteral("welcome-card-states-") + s, 200);
        shots::sendMouse(cards[1], QEvent::MouseButtonRelease, QPointF(-40, -40));
        shots::hover(cards[0], false);
        shots::tabTo(screen.window, cards[0], 10);
        shots::save(screen.window, QStringLiteral("welcome-card-focus-") + s, 300);
    }
}

const shots::SceneGroup group("welcome", run);

}  // namespace
