#pragma once

#include "features/advisors/Advisor.h"
#include "features/chat/domain/ChatAttachment.h"

#include <QList>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <functional>

namespace vorlane {

class AdvisorScene;
class SmoothSingleChildScrollView;
class WelcomeAction;
class WelcomeText;

// Lays out the welcome's column by hand, centred and at most 746 wide: the scene, 25, the
// tagline, each detail line after 4, and, when there are actions, 58 and the cards: a column of
// cards 10 apart on one left edge, at most 730 wide, centred as a whole.
class WelcomeColumn : public QWidget {
    Q_OBJECT

public:
    static constexpr int maxWidth = 746;
    static constexpr int maxActionsWidth = 730;
    static constexpr int sceneGap = 25;
    static constexpr int detailGap = 4;
    static constexpr int actionsGap = 58;
    static constexpr int actionSpacing = 10;

    explicit WelcomeColumn(QWidget* parent = nullptr);

    void setParts(AdvisorScene* scene, WelcomeText* tagline, QList<WelcomeText*> details,
                  QList<WelcomeAction*> actions);
    // The rectangle the cards take, in the column's coordinates; empty without actions.
    QRect actionsRect() const { return m_actionsRect; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int place(int width, bool apply);

    AdvisorScene* m_scene = nullptr;
    WelcomeText* m_tagline = nullptr;
    QList<WelcomeText*> m_details;
    QList<WelcomeAction*> m_actions;
    QRect m_actionsRect;
};

// The empty conversation's screen for one advisor: the animated scene, the tagline, the detail
// lines and the example actions as cards; a card's click sends its title, one blank and its
// prompt, with no attachments, through `onSend` (the chat controller's send). Scrolls smoothly
// when taller than its area, padded 20, 53, 20, 16. Updated in place by setAdvisor(); the chat
// area makes one per advisor and cross-fades between them. A welcome that the send replaces
// must be deleted later, not from inside `onSend`.
class AdvisorWelcome : public QWidget {
    Q_OBJECT

public:
    using SendFn = std::function<void(const QString& text, const QList<ChatAttachment>& files)>;

    static constexpr QMargins padding{20, 53, 20, 16};

    AdvisorWelcome(const Advisor& advisor, SendFn onSend, QWidget* parent = nullptr);
    ~AdvisorWelcome() override;

    // Brings every part in line with `advisor`, reusing what is there.
    void setAdvisor(const Advisor& advisor);
    void setOnSend(SendFn onSend) { m_onSend = std::move(onSend); }
    const Advisor& advisor() const { return m_advisor; }

    AdvisorScene* scene() const { return m_scene; }
    WelcomeText* tagline() const { return m_tagline; }
    const QList<WelcomeText*>& detailLines() const { return m_details; }
    const QList<WelcomeAction*>& actions() const { return m_actions; }
    WelcomeColumn* column() const { return m_column; }
    SmoothSingleChildScrollView* scrollView() const { return m_scroll; }

private:
    void send(const WelcomeAction* card);

    Advisor m_advisor;
    SendFn m_onSend;
    WelcomeColumn* m_column;
    SmoothSingleChildScrollView* m_scroll;
    AdvisorScene* m_scene;
    WelcomeText* m_tagline;
    QList<WelcomeText*> m_details;
    QList<WelcomeAction*> m_actions;
};

}  // namespace vorlane
