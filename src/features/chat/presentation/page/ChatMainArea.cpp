#include "features/chat/presentation/page/ChatMainArea.h"

#include "core/async/Spawn.h"
#include "features/chat/application/ChatController.h"
#include "features/chat/presentation/ChatMessageView.h"
#include "features/chat/presentation/composer/ChatComposer.h"
#include "features/chat/presentation/page/PageDialogs.h"
#include "features/chat/presentation/welcome/AdvisorWelcome.h"
#include "ui/animation/AnimatedValue.h"
#include "ui/animation/MotionPreference.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/KitText.h"
#include "ui/theme/AppPalette.h"
#include "ui/widgets/AssetIcon.h"
#include "ui/widgets/SmoothScrollController.h"
#include "ui/widgets/SmoothSingleChildScrollView.h"
#include "ui/widgets/ViewSync.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <utility>

namespace vorlane {

namespace {

// A widget drawn at an opacity, for the welcome's cross-fade.
void setOpacity(QWidget* w, double opacity) {
    if (opacity >= 1) {
        w->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(w);
        w->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

// The page colour, faded in over its top `fade` pixels; it takes no pointer input.
class ComposerGround : public Themed<QWidget> {
public:
    static constexpr int fade = 18;

    explicit ComposerGround(QWidget* parent) : Themed<QWidget>(parent) {
        setObjectName(QStringLiteral("chat-composer-ground"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor ground = AppPalette::of(this).background;
        QColor clear = ground;
        clear.setAlpha(0);
        QLinearGradient gradient(0, 0, 0, fade);
        gradient.setColorAt(0, clear);
        gradient.setColorAt(1, ground);
        p.fillRect(QRect(0, 0, width(), std::min(fade, height())), gradient);
        if (height() > fade) p.fillRect(QRect(0, fade, width(), height() - fade), ground);
    }
};

}  // namespace

ChatMainArea::ChatMainArea(ChatController& controller, FileDownloadService* downloads,
                           SmoothScrollController* scrollController,
                           std::function<void()> onToggleSidebar, bool sidebarOpen, bool casting,
                           QWidget* parent)
    : Themed<QWidget>(parent),
      m_controller(&controller),
      m_downloads(downloads),
      m_onToggleSidebar(std::move(onToggleSidebar)),
      m_sidebarOpen(sidebarOpen),
      m_casting(casting),
      m_header(new WorkspaceHeader(m_onToggleSidebar, this)),
      m_body(new QWidget(this)),
      m_footer(new KitText(QStringLiteral("内容由 AI 生成"), 10, QFont::Normal,
                           &AppPalette::textMuted, this)) {
    setObjectName(QStringLiteral("chat-main-area"));

    // The list: one column, centred and at most 730 (960) wide, of the message views.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("chat-message-content"));
    auto* centre = new QHBoxLayout(content);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->setSpacing(0);
    m_column = new QWidget(content);
    m_column->setObjectName(QStringLiteral("chat-message-column"));
    m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_rows = new QVBoxLayout(m_column);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(messageSpacing);
    m_rows->addStretch(1);
    centre->addStretch(0);
    centre->addWidget(m_column, 1);
    centre->addStretch(0);
    m_list = new SmoothSingleChildScrollView(content, Qt::Vertical, listPadding, scrollController,
                                             m_body);
    m_list->setObjectName(QStringLiteral("chat-message-list"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    KitStyle::setScrollBarExtent(m_list->verticalScrollBar(), listScrollBarExtent);
    m_list->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);

    m_views = std::make_unique<KeyedRows<ChatMessage, ChatMessageView>>(
        m_rows, KeyedRows<ChatMessage, ChatMessageView>::Hooks{
                    [](const ChatMessage& m) { return m.id; },
                    [this](const ChatMessage& m) { return makeView(m); },
                    [this](ChatMessageView* view, const ChatMessage& m) {
                        view->setCasting(m_casting);
                        view->setMessage(m);
                    }});

    m_ground = new ComposerGround(m_body);
    auto* composer = new ChatComposer(controller.transcript().isGenerating(), {}, m_body);
    composer->follow(controller);
    m_composer = composer;
    connect(composer, &ChatComposer::rebuilt, this, [this] { relayout(); });

    m_footer->setObjectName(QStringLiteral("chat-footer-note"));
    m_footer->setAlignment(Qt::AlignCenter);
    m_footer->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_sync = std::make_unique<ViewSync>(this, [this] { sync(); });
    const auto reset = [this] { m_resetPending = true; };
    connect(&controller.conversations(), &ChatConversationList::conversationsChanged, this, reset);
    connect(&controller.transcript(), &ChatTranscript::messagesReset, this, reset);
    connect(&controller.shell(), &ChatShell::shellChanged, this, reset);
    connect(&controller.transcript(), &ChatTranscript::messageChanged, this,
            [this](const QString& conversationId, const QString& messageId) {
                if (m_controller && m_controller->shell().selectedSessionId() == conversationId)
                    m_changedMessages.insert(messageId);
            });
    connect(&controller, &ChatController::changed, this, [this] { m_sync->markDirty(); });
    sync();
    setShell(sidebarOpen, casting);
}

ChatMainArea::~ChatMainArea() {
    // The children go after this body: nothing of theirs may reach back in.
    disconnect(m_composer, nullptr, this, nullptr);
}

ChatMessageView* ChatMainArea::makeView(const ChatMessage& message) {
    ChatController* c = m_controller;
    const QString id = message.id;
    QPointer<ChatMainArea> self(this);
    ChatMessageCallbacks callbacks;
    callbacks.onDelete = [self, id] {
        if (self) self->confirmDeleteTurn(id);
    };
    callbacks.onSend = [c = m_controller](const QString& text) {
        if (c) c->transcript().send(text);
    };
    if (message.role != MessageRole::user) {
        callbacks.onRetry = [c = m_controller, id] {
            if (c) c->transcript().retryMessage(id);
        };
        callbacks.onSpeak = [c = m_controller, id]() -> QCoro::Task<QString> {
            if (!c) co_return QString();
            QString text;
            for (const ChatMessage& m : c->transcript().messages())
                if (m.id == id) text = m.content.toString();
            co_return co_await c->synthesizeSpeech(text);
        };
    }
    callbacks.loadChart = [c](QString chartId) { return c->loadChart(std::move(chartId)); };
    callbacks.onSubmitFunction = [c](QString messageId, QString functionName,
                                     boost::json::object values) {
        return c->transcript().submitFunction(std::move(functionName), std::move(messageId),
                                              std::move(values));
    };
    callbacks.onRetryExport = [c = m_controller, id](const QString& exportId) {
        if (c) spawn(c->documents().retryExport(id, exportId));
    };
    auto* view = new ChatMessageView(m_downloads, std::move(callbacks), m_column);
    view->setObjectName(QStringLiteral("chat-message-") + id);
    return view;
}

void ChatMainArea::setShell(bool sidebarOpen, bool casting) {
    const bool castingChanged = casting != m_casting;
    m_sidebarOpen = sidebarOpen;
    m_casting = casting;
    m_header->setButtonShown(!sidebarOpen && !casting);
    m_column->setMaximumWidth(casting ? castingColumnWidth : columnWidth);
    if (castingChanged) {
        for (const QString& id : m_views->keys())
            if (auto* view = m_views->row(id)) view->setCasting(casting);
    }
}

void ChatMainArea::sync() {
    if (!m_controller) return;
    ChatController& c = *m_controller;
    const QSet<QString> changed = std::exchange(m_changedMessages, {});
    if (!std::exchange(m_resetPending, false)) {
        // Only messages changed in place: their rows alone, not a walk over the whole list.
        const std::optional<QString> open = c.shell().selectedSessionId();
        bool inPlace = open.has_value();
        for (auto id = changed.cbegin(); inPlace && id != changed.cend(); ++id) {
            const std::optional<ChatMessage> message = c.transcript().message(*open, *id);
            inPlace = message && m_views->setItem(*message);
        }
        if (inPlace) return;
    }
    const QList<ChatMessage> messages = c.transcript().messages();
    // A conversation opened from the sidebar is empty until its history arrives: the page it
    // comes from stays until then, rather than the advisor's welcome flashing up in between.
    if (const std::optional<QString> open = c.shell().selectedSessionId();
        messages.isEmpty() && open && c.transcript().isLoadingHistory(*open) &&
        (m_welcome || !m_views->keys().isEmpty()))
        return;
    m_views->setItems(messages);
    const QList<Advisor> advisors = c.shell().advisors();
    const int index = c.shell().selectedAdvisorIndex();
    m_header->setTitle(index >= 0 && index < advisors.size() ? advisors.at(index).name : QString());
    m_list->setVisible(!messages.isEmpty());
    m_ground->setVisible(!messages.isEmpty());
    syncWelcome(messages.isEmpty());
}

void ChatMainArea::syncWelcome(bool shown) {
    const QList<Advisor> advisors = m_controller->shell().advisors();
    const int index = m_controller->shell().selectedAdvisorIndex();
    const bool has = shown && index >= 0 && index < advisors.size();
    const QString key = has ? QString::number(advisors.at(index).id) : QString();
    if (m_welcome && key == m_welcomeKey) {
        static_cast<AdvisorWelcome*>(m_welcome)->setAdvisor(advisors.at(index));
        return;
    }
    // The one going fades out and is deleted later (its own send may be running).
    if (QWidget* old = m_welcome) {
        m_welcome = nullptr;
        if (MotionPreference::current().animationsDisabled()) {
            old->hide();
            old->deleteLater();
        } else {
            auto* fade = new AnimatedValue(1, old);
            QPointer<QWidget> o(old);
            connect(fade, &AnimatedValue::valueChanged, old,
                    [o, fade] { setOpacity(o, fade->value()); });
            fade->animateTo(0, welcomeFadeMs, QEasingCurve::Linear, [o] {
                if (o) {
                    o->hide();
                    o->deleteLater();
                }
            });
            old->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }
    m_welcomeKey = key;
    if (!has) return;
    QPointer<ChatController> c = m_controller;
    auto* welcome = new AdvisorWelcome(
        advisors.at(index),
        [c](const QString& text, const QList<ChatAttachment>& files) {
            if (c) c->transcript().send(text, files);
        },
        m_body);
    welcome->setObjectName(QStringLiteral("advisor-welcome-") + key);
    m_welcome = welcome;
    welcome->show();
    if (!MotionPreference::current().animationsDisabled()) {
        auto* fade = new AnimatedValue(0, welcome);
        setOpacity(welcome, 0);
        QPointer<QWidget> w(welcome);
        connect(fade, &AnimatedValue::valueChanged, welcome,
                [w, fade] { setOpacity(w, fade->value()); });
        fade->animateTo(1, welcomeFadeMs);
    }
    relayout();
    m_composer->raise();
}

ChatMessageView* ChatMainArea::messageView(const QString& id) const { return m_views->row(id); }

QStringList ChatMainArea::messageIds() const { return m_views->keys(); }

void ChatMainArea::confirmDeleteTurn(const QString& messageId) {
    QPointer<ChatController> c = m_controller;
    auto run = [](QPointer<QWidget> context, QPointer<ChatController> c,
                  QString id) -> QCoro::Task<> {
        const bool confirmed = co_await showDeleteTurnDialog(context);
        if (!confirmed || !c) co_return;
        co_await c->transcript().deleteTurn(id);
    };
    spawn(run(QPointer<QWidget>(this), c, messageId));
}

void ChatMainArea::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppPalette::of(this).background);
}

void ChatMainArea::resizeEvent(QResizeEvent*) { relayout(); }

void ChatMainArea::relayout() {
    m_header->setGeometry(0, 0, width(), WorkspaceHeader::headerHeight);
    const int top = WorkspaceHeader::headerHeight;
    m_body->setGeometry(0, top, width(), std::max(0, height() - top));
    const QSize body = m_body->size();
    m_list->setGeometry(0, 0, body.width(), body.height());
    for (QObject* o : m_body->children()) {
        if (auto* w = qobject_cast<AdvisorWelcome*>(o))
            w->setGeometry(0, 0, body.width(), std::max(0, body.height() - listPadding.bottom()));
    }
    // The composer's box: at most 744 wide, 28 from the sides, 26 from the bottom; the widget
    // adds its shadow around it.
    const QMargins shadow = ChatComposer::shadowMargins();
    const int boxWidth =
        std::max(0, std::min(ChatComposer::maxBoxWidth, body.width() - 2 * composerSide));
    const int boxHeight = static_cast<ChatComposer*>(m_composer)->boxHeight();
    const int boxLeft = (body.width() - boxWidth) / 2;
    const int boxTop = body.height() - composerBottom - boxHeight;
    m_composer->setGeometry(QRect(boxLeft, boxTop, boxWidth, boxHeight) + shadow);
    // From the middle of the box down, clear of the list's scroll bar.
    const int groundTop = boxTop + boxHeight / 2 - ComposerGround::fade;
    m_ground->setGeometry(0, groundTop, std::max(0, body.width() - listScrollBarExtent),
                          std::max(0, body.height() - groundTop));
    m_ground->raise();
    m_composer->raise();
    const int footerHeight = m_footer->sizeHint().height();
    m_footer->setGeometry(0, height() - 2 - footerHeight, width(), footerHeight);
    m_footer->raise();
}

}  // namespace vorlane
