#include "features/chat/presentation/page/ChatMainArea.h"

#include "core/async/Spawn.h"
#include "features/chat/application/ChatController.h"
#include "features/chat/domain/MarkdownParser.h"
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

#include <QApplication>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace vorlane {

namespace {

QEasingCurve scrollCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.2, 0.0), QPointF(0.0, 1.0), QPointF(1.0, 1.0));
    return curve;
}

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

// The ground's solid part below its fade, as an opaque widget of its own: the list scrolling
// under it is not painted there.
class ComposerGroundFill : public Themed<QWidget> {
public:
    explicit ComposerGroundFill(QWidget* parent) : Themed<QWidget>(parent) {
        setObjectName(QStringLiteral("chat-composer-ground-fill"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), AppPalette::of(this).background);
    }
};

}  // namespace

int estimateMessageHeight(const ChatMessage& message, int width, bool casting) {
    Q_UNUSED(casting);
    const bool user = message.role == MessageRole::user;
    // The text's width: a question's bubble takes at most most of the column.
    const double textWidth = std::max(80.0, user ? width * 0.8 - 32 : double(width));
    constexpr double em = 15;
    constexpr double lineHeight = 26;
    // An answer shows its first part only.
    QStringView text = message.content.view();
    if (!user) text = text.first(markdown::shownLength(text));
    double height = 0;
    bool fenced = false;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) end = text.size();
        const QStringView line = text.mid(start, end - start);
        start = end + 1;
        const QStringView trimmed = line.trimmed();
        if (trimmed.startsWith(u"```")) {
            fenced = !fenced;
            height += fenced ? 40 : 12;
            continue;
        }
        if (fenced) {
            height += 21;
            continue;
        }
        if (trimmed.isEmpty()) {
            height += 10;
            continue;
        }
        if (trimmed.startsWith(u'|')) {
            if (!trimmed.contains(u"---")) height += 40;
            continue;
        }
        double units = 0;
        for (QChar c : line) units += c.unicode() >= 0x2E80 ? 1.0 : 0.55;
        const double lines = std::max(1.0, std::ceil(units * em / textWidth));
        height += lines * (trimmed.startsWith(u'#') ? 34 : lineHeight);
    }
    if (user) {
        height += 24;
        if (!message.attachments.isEmpty()) height += 72;
        return int(height);
    }
    // The action row, the sources, the files and the rest an answer shows.
    height += 44;
    if (text.size() < message.content.size()) height += 31;  // the note that the rest is not shown
    if (!message.sources.isEmpty()) height += 36;
    height += 64 * double((message.attachments.size() + 1) / 2);
    if (message.reasoningContent) height += 40;
    height += 44 * double(message.toolActivities.size());
    height += 40 * double(message.similarQuestions.size());
    if (!message.answerImages.isEmpty()) height += 220;
    if (message.chartId || message.infographicSyntax) height += 360;
    if (message.confirmForm) height += 300;
    return int(height);
}

ChatMainArea::ChatMainArea(ChatController& controller, FileDownloadService* downloads,
                           SmoothScrollController* scrollController,
                           std::function<void()> onToggleSidebar, bool sidebarOpen, bool casting,
                           QWidget* parent)
    : WorkspacePage(std::move(onToggleSidebar), sidebarOpen, parent),
      m_controller(&controller),
      m_downloads(downloads),
      m_scrollController(scrollController),
      m_body(new QWidget(this)),
      m_footer(new KitText(QStringLiteral("内容由 AI 生成"), 10, QFont::Normal,
                           &AppPalette::textMuted, this)),
      m_historyFailed(new KitText(QStringLiteral("聊天记录加载失败"), 15, QFont::Normal,
                                  &AppPalette::textMuted, m_body)),
      m_scroll(new AnimatedValue(0, this)) {
    setObjectName(QStringLiteral("chat-main-area"));
    // It fills all of itself, so the window under it is not painted with every streamed frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The views are made for the window's casting from the start.
    setShell(sidebarOpen, casting);

    // The list: one column, centred and at most 730 (960) wide, of the message views.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("chat-message-content"));
    auto* centre = new QHBoxLayout(content);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->setSpacing(0);
    m_column = new QWidget(content);
    m_column->setObjectName(QStringLiteral("chat-message-column"));
    // The list's containers paint nothing: their growth repaints only what their rows change.
    content->setAttribute(Qt::WA_StaticContents);
    m_column->setAttribute(Qt::WA_StaticContents);
    m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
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
    // The viewport paints the page's ground itself (see eventFilter), so a scroll copies the
    // part of the list no overlay covers and paints only the lines that come in.
    m_list->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    m_list->widget()->setAttribute(Qt::WA_StaticContents);
    m_list->setCopiedScrollBand([this] {
        QWidget* port = m_list->viewport();
        if (!m_composer || !m_ground) return QRect();
        // Above the composer and its ground, in the viewport's coordinates.
        const int top = std::min(m_composer->geometry().top(), m_ground->geometry().top());
        return QRect(0, 0, port->width(), top - port->mapTo(m_body, QPoint(0, 0)).y());
    });

    // Views exist for the messages within a screen of the viewport. A message that never had
    // a view has an estimated height (from its text's length and line structure, no layout), so
    // opening a long conversation lays out only what is near the view; a view's measure replaces
    // the estimate once it is built and stays cached for its width while the message is
    // unchanged, and the placement keeps the message on screen still as estimates are replaced.
    using Window = KeyedWindow<ChatMessage, ChatMessageView>;
    Window::Hooks hooks;
    hooks.key = [](const ChatMessage& m) { return m.id; };
    hooks.create = [this](const ChatMessage& m) { return makeView(m); };
    hooks.update = [this](ChatMessageView* view, const ChatMessage& m) {
        view->setCasting(this->casting());
        view->setMessage(m);
    };
    hooks.estimate = [this](const ChatMessage& m, int width) {
        return estimateMessageHeight(m, width, this->casting());
    };
    // The view holding the focus stays while it scrolls away, so the keyboard keeps its place.
    hooks.keep = [](ChatMessageView* view) {
        const QWidget* focus = QApplication::focusWidget();
        return focus && view->isAncestorOf(focus);
    };
    m_views = std::make_unique<Window>(std::move(hooks), messageSpacing);
    m_views->setSpaceAfter(listPadding.bottom());
    m_column->installEventFilter(this);
    // Focus arriving in the list puts the chain in the messages' order first.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && m_column->isAncestorOf(now)) orderTabChain();
    });
    m_list->viewport()->installEventFilter(this);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (m_placing) return;
        placeRows(value - columnTop(), value >= m_list->verticalScrollBar()->maximum());
    });

    m_ground = new ComposerGround(m_body);
    m_groundFill = new ComposerGroundFill(m_body);
    auto* composer = new ChatComposer(controller.transcript().isGenerating(), {}, m_body);
    composer->follow(controller);
    m_composer = composer;
    connect(composer, &ChatComposer::rebuilt, this, [this] { relayout(); });

    m_historyFailed->setObjectName(QStringLiteral("chat-history-failed"));
    m_historyFailed->setAlignment(Qt::AlignCenter);
    m_historyFailed->hide();

    m_footer->setObjectName(QStringLiteral("chat-footer-note"));
    m_footer->setAlignment(Qt::AlignCenter);
    m_footer->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_sync = std::make_unique<ViewSync>(this, [this] { sync(); });
    const auto reset = [this] { m_resetPending = true; };
    connect(&controller.conversations(), &ChatConversationList::conversationsChanged, this, reset);
    connect(&controller.transcript(), &ChatTranscript::messagesReset, this, reset);
    // The roster and the selection decide the header, the welcome and which conversation
    // shows; the window's flags come through setShell and the texts go to the message bar.
    connect(&controller.shell(), &ChatShell::selectionChanged, this, reset);
    connect(&controller.transcript(), &ChatTranscript::messageChanged, this,
            [this](const QString& conversationId, const QString& messageId) {
                if (m_controller && m_controller->shell().selectedSessionId() == conversationId)
                    m_changedMessages.insert(messageId);
            });
    const auto dirty = [this] { m_sync->markDirty(); };
    connect(&controller.conversations(), &ChatConversationList::conversationsChanged, this, dirty);
    connect(&controller.transcript(), &ChatTranscript::messagesReset, this, dirty);
    connect(&controller.transcript(), &ChatTranscript::messageChanged, this, dirty);
    connect(&controller.shell(), &ChatShell::selectionChanged, this, dirty);

    // Following the end: the count and the answer's progress at every message notification.
    connect(&controller.transcript(), &ChatTranscript::messagesReset, this,
            &ChatMainArea::onMessagesChanged);
    connect(&controller.transcript(), &ChatTranscript::messageChanged, this,
            &ChatMainArea::onMessagesChanged);
    // Opening another conversation changes the messages shown without a message signal.
    connect(&controller.shell(), &ChatShell::selectionChanged, this,
            &ChatMainArea::onMessagesChanged);
    // The animated scroll heads for the end as it is at each frame, so rows that settle their
    // height meanwhile still end exactly at the bottom.
    connect(m_scroll, &AnimatedValue::valueChanged, this, [this] {
        SmoothScrollPosition* position = m_scrollController->position();
        if (!position || !position->hasPixels() || !m_scroll->isAnimating()) return;
        const double t = m_scroll->value();
        m_scrollController->jumpTo(m_scrollFrom + (position->maxScrollExtent() - m_scrollFrom) * t);
        markFollowed();
    });
    m_lastMessageCount = int(controller.transcript().messages().size());
    if (controller.transcript().isGenerating())
        m_generatingIn = controller.shell().selectedSessionId();
    sync();
    applyColumnWidth();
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

void ChatMainArea::applyColumnWidth() {
    m_column->setMaximumWidth(casting() ? castingColumnWidth : columnWidth);
}

void ChatMainArea::shellChanged() {
    // Called once from the constructor before the list exists.
    if (!m_views) return;
    applyColumnWidth();
    for (const QString& id : m_views->builtKeys())
        if (auto* view = m_views->row(id)) view->setCasting(casting());
}

bool ChatMainArea::nearItsEnd() const {
    SmoothScrollPosition* position = m_scrollController->position();
    if (!position || !position->hasPixels()) return true;
    return position->maxScrollExtent() - position->pixels() <= nearEnd;
}

bool ChatMainArea::following() const {
    SmoothScrollPosition* position = m_scrollController->position();
    return position && position == m_followed && position->hasPixels() &&
           position->pixels() >= m_followedAt;
}

void ChatMainArea::markFollowed() {
    SmoothScrollPosition* position = m_scrollController->position();
    m_followed = position;
    m_followedAt = position && position->hasPixels() ? position->pixels() : 0;
}

void ChatMainArea::onMessagesChanged() {
    if (!m_controller) return;
    const ChatController& c = *m_controller;
    const int count = int(c.transcript().messages().size());
    const bool countChanged = count != m_lastMessageCount;
    const bool generating = c.transcript().isGenerating();
    const std::optional<QString> open = c.shell().selectedSessionId();
    // The notification that ends the open conversation's answer adds its last parts (the action
    // row): followed like its chunks.
    const bool ended = !generating && m_generatingIn && m_generatingIn == open;
    const bool wanted = countChanged || ((generating || ended) && (nearItsEnd() || following()));
    m_lastMessageCount = count;
    m_generatingIn = generating ? open : std::nullopt;
    if (wanted) scheduleScrollToBottom(countChanged);
}

void ChatMainArea::scheduleScrollToBottom(bool animate) {
    m_pendingAnimatedScroll = m_pendingAnimatedScroll || animate;
    if (m_scrollScheduled) return;
    m_scrollScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scrollScheduled = false;
        const bool animated = std::exchange(m_pendingAnimatedScroll, false);
        scrollToBottom(animated);
    });
}

void ChatMainArea::scrollToBottom(bool animate) {
    SmoothScrollPosition* position = m_scrollController->position();
    if (!position || !position->hasPixels()) return;
    // The range as it is once the list has taken in every change.
    sync();
    for (int i = 0; i < 3; ++i) QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (!animate || MotionPreference::current().animationsDisabled()) {
        m_scroll->stop();
        m_scrollController->jumpTo(position->maxScrollExtent());
        markFollowed();
        return;
    }
    m_scroll->setValue(0);
    m_scrollFrom = position->pixels();
    markFollowed();
    QPointer<SmoothScrollPosition> at(position);
    QPointer<ChatMainArea> self(this);
    m_scroll->animateTo(1, scrollMs, scrollCurve(), [at, self] {
        if (at && at->hasPixels() && at->area()) {
            if (auto* bar = at->area()->verticalScrollBar()) bar->setValue(bar->maximum());
        }
        if (self) self->markFollowed();
    });
}

bool ChatMainArea::isScrollAnimating() const { return m_scroll->isAnimating(); }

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
        if (inPlace) {
            placeRows(std::nullopt, false);
            return;
        }
    }
    const QList<ChatMessage> messages = c.transcript().messages();
    // A conversation opened from the sidebar is empty until its history arrives: the page it
    // comes from stays until then, rather than the advisor's welcome flashing up in between.
    if (const std::optional<QString> open = c.shell().selectedSessionId();
        messages.isEmpty() && open && c.transcript().isLoadingHistory(*open) &&
        (m_welcome || !m_views->keys().isEmpty()))
        return;
    ++m_reconciles;
    m_views->setItems(messages);
    placeRows(std::nullopt, false);
    const QList<Advisor> advisors = c.shell().advisors();
    const int index = c.shell().selectedAdvisorIndex();
    header()->setTitle(index >= 0 && index < advisors.size() ? advisors.at(index).name : QString());
    m_list->setVisible(!messages.isEmpty());
    m_ground->setVisible(!messages.isEmpty());
    m_groundFill->setVisible(!messages.isEmpty());
    // A conversation whose history did not load is not shown as an empty chat.
    const std::optional<QString> open = c.shell().selectedSessionId();
    const bool failed = messages.isEmpty() && open && c.transcript().isHistoryFailed(*open);
    m_historyFailed->setVisible(failed);
    syncWelcome(messages.isEmpty() && !failed);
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

QStringList ChatMainArea::builtMessageIds() const { return m_views->builtKeys(); }

int ChatMainArea::columnTop() const { return m_column->mapTo(m_list->widget(), QPoint(0, 0)).y(); }

void ChatMainArea::scrollToMessage(const QString& id) {
    const int index = m_views->indexOf(id);
    if (index < 0) return;
    m_list->verticalScrollBar()->setValue(columnTop() + m_views->topOf(index));
}

bool ChatMainArea::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && watched == m_list->viewport()) {
        QPainter p(m_list->viewport());
        p.fillRect(static_cast<QPaintEvent*>(event)->rect(), AppPalette::of(this).background);
    }
    if (!m_placing) {
        if (watched == m_column && event->type() == QEvent::LayoutRequest) {
            // A view asked for a new layout (a chunk, a picture loaded): the built views are
            // measured again; the rest keep their cached heights.
            m_views->remeasureRows();
            placeRows(std::nullopt, false);
        } else if (event->type() == QEvent::Resize &&
                   (watched == m_list->viewport() ||
                    (watched == m_column && m_column->width() != m_views->width()))) {
            QScrollBar* bar = m_list->verticalScrollBar();
            placeRows(std::nullopt, bar->value() >= bar->maximum());
        }
    }
    return WorkspacePage::eventFilter(watched, event);
}

void ChatMainArea::placeRows(std::optional<int> viewTop, bool pinEnd) {
    if (m_placing) return;
    m_placing = true;
    QScrollBar* bar = m_list->verticalScrollBar();
    const int top = columnTop();
    m_views->setWidth(m_column->width());
    const int placed = m_views->place(viewTop, m_list->viewport()->height(), pinEnd);
    const int total = m_views->totalHeight();
    if (m_column->minimumHeight() != total) {
        m_column->setMinimumHeight(total);
        // The scroll range follows now rather than a few posted layouts later, so the view can
        // move to where it keeps its anchor.
        for (QWidget* w = m_column->parentWidget(); w && w != m_list->viewport();
             w = w->parentWidget()) {
            if (QLayout* layout = w->layout()) layout->invalidate();
            w->updateGeometry();
        }
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(m_list, &request);
    }
    const int value = std::clamp(placed + top, bar->minimum(), bar->maximum());
    if (const int old = bar->value(); old != value) {
        bar->setValue(value);
        if (SmoothScrollPosition* position = m_list->position()) position->shiftBy(value - old);
    }
    if (m_views->builtKeys() != m_tabOrder) orderTabChain();
    m_placing = false;
}

// Tab passes the built messages in their order, whenever each was built: each view and the
// widgets inside it, one view after the other (the chain moves single widgets, not a view with
// its insides, and widgets a view makes later join the chain's end).
void ChatMainArea::orderTabChain() {
    m_tabOrder = m_views->builtKeys();
    // Only widgets that take focus: the chain ignores the others.
    QList<QWidget*> chain;
    for (const QString& key : std::as_const(m_tabOrder)) {
        QWidget* view = m_views->row(key);
        if (view->focusPolicy() != Qt::NoFocus) chain.append(view);
        // Its own widgets in the order they were made, which is the order they show in.
        for (QWidget* w : view->findChildren<QWidget*>())
            if (w->focusPolicy() != Qt::NoFocus) chain.append(w);
    }
    for (qsizetype i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
}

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
    header()->setGeometry(0, 0, width(), WorkspaceHeader::headerHeight);
    const int top = WorkspaceHeader::headerHeight;
    m_body->setGeometry(0, top, width(), std::max(0, height() - top));
    const QSize body = m_body->size();
    m_list->setGeometry(0, 0, body.width(), body.height());
    for (QObject* o : m_body->children()) {
        if (auto* w = qobject_cast<AdvisorWelcome*>(o))
            w->setGeometry(0, 0, body.width(), std::max(0, body.height() - listPadding.bottom()));
    }
    m_historyFailed->setGeometry(0, 0, body.width(),
                                 std::max(0, body.height() - listPadding.bottom()));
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
    const int groundWidth = std::max(0, body.width() - listScrollBarExtent);
    const int groundHeight = std::max(0, body.height() - groundTop);
    m_ground->setGeometry(0, groundTop, groundWidth, groundHeight);
    m_ground->raise();
    const int fillHeight = std::max(0, groundHeight - ComposerGround::fade);
    m_groundFill->setGeometry(0, groundTop + ComposerGround::fade, groundWidth, fillHeight);
    m_groundFill->raise();
    m_composer->raise();
    const int footerHeight = m_footer->sizeHint().height();
    m_footer->setGeometry(0, height() - 2 - footerHeight, width(), footerHeight);
    m_footer->raise();
}

}  // namespace vorlane
