/*
 * Shows one assistant answer as a column of optional parts. setMessage stores the message and sync
 * passes it through one step per part; a step creates its widgets on first need, inside a slot
 * that slotFor inserts in Part order, and afterwards updates or hides them. While the message is
 * thinking, only the indicator is visible. Links and speech run as coroutines that check a session
 * guard after an await, before they touch the widget again. Speech also compares an epoch, which
 * changes with the message id, so that audio asked for under an earlier message is dropped.
 */
#include "features/chat/presentation/AssistantMessage.h"

#include "core/async/Spawn.h"
#include "core/errors/VorlaneError.h"
#include "core/files/FileDownloadService.h"
#include "core/text/Text.h"
#include "features/chat/presentation/ActionRow.h"
#include "features/chat/presentation/ChatChartView.h"
#include "features/chat/presentation/ChatConfirmForm.h"
#include "features/chat/presentation/ChatInfographicView.h"
#include "features/chat/presentation/ChatMessageAttachments.h"
#include "features/chat/presentation/InfographicGenerating.h"
#include "features/chat/presentation/KeyedFlowRow.h"
#include "features/chat/presentation/MessageChip.h"
#include "features/chat/presentation/ReasoningPanel.h"
#include "features/chat/presentation/SimpleMarkdown.h"
#include "features/chat/presentation/ThinkingIndicator.h"
#include "features/chat/presentation/ToolActivityPanel.h"
#include "media/MediaPlayer.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitText.h"
#include "ui/widgets/LinkOpener.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/PictureLoader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QUrl>
#include <QVBoxLayout>

#include <stdexcept>

namespace vorlane {

namespace {

constexpr int kBodySize = 17;
constexpr int kCastingBodySize = 18;
constexpr int kPictureSize = 32;
constexpr qreal kPictureRadius = 18;

// Indexed by Part, so the order must follow the enum. The array is sized by partCount: a part
// added without a name here still compiles and gets a null pointer.
const char* const kSlotNames[AssistantMessage::partCount] = {
    "chat-slot-reasoning",    "chat-slot-tools",  "chat-slot-attachments", "chat-slot-body",
    "chat-confirm-form-slot", "chat-chart-slot",  "chat-infographic-slot", "chat-slot-pictures",
    "chat-slot-sources",      "chat-slot-memory", "chat-slot-questions",   "chat-slot-actions",
};

QString sourceLabel(const ChatSourceLink& source) {
    return source.name.isEmpty() ? source.url : source.name;
}

}  // namespace

AssistantMessage::AssistantMessage(FileDownloadService* downloads, ChatMessageCallbacks callbacks,
                                   QWidget* parent)
    : QWidget(parent),
      m_downloads(downloads),
      m_callbacks(std::move(callbacks)),
      m_column(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("chat-assistant-message"));
    // A column of parts that paints nothing itself: growing repaints only what its parts change.
    setAttribute(Qt::WA_StaticContents);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // Must stay the last item of the column: slotFor takes count() - 1 as the position just before
    // it.
    m_column->addStretch(0);
}

AssistantMessage::~AssistantMessage() {
    // The session ends first, so a coroutine that resumes later finds its guard false and returns
    // without touching this object.
    m_session.end();
    // Cut before the player is released, so that a playingChanged sent during the release cannot
    // run syncActions on a widget that is being destroyed.
    QObject::disconnect(m_playingSubscription);
    if (m_player) {
        // This is the player's own release. The call with the dot below is the smart pointer's: it
        // gives up ownership, so that deleteLater alone deletes the player.
        m_player->release();
        // A call of its own may still be on the stack: let it unwind first.
        m_player.release()->deleteLater();
    }
}

// The slot must already exist, since its pointer is used unchecked; callers go through slotFor
// first. The cast holds because slotFor gives every slot a QVBoxLayout.
QVBoxLayout* AssistantMessage::slotLayout(Part part) const {
    return static_cast<QVBoxLayout*>(partSlot(part)->layout());
}

// Creates the slot on first use and returns the same one afterwards; the reference into m_slots is
// what stores it. For example, with reasoning and body present, a request for tools passes the
// empty attachments entry, finds body at index 1 and inserts there, between the two.
QWidget* AssistantMessage::slotFor(Part part) {
    QWidget*& slotWidget = m_slots[std::size_t(part)];
    if (slotWidget) return slotWidget;
    // Before the next later part that has a slot, else before the closing stretch.
    int at = m_column->count() - 1;
    for (int next = int(part) + 1; next < partCount; ++next) {
        if (QWidget* later = m_slots[std::size_t(next)]) {
            at = m_column->indexOf(later);
            break;
        }
    }
    slotWidget = new QWidget(this);
    slotWidget->setObjectName(QString::fromLatin1(kSlotNames[int(part)]));
    slotWidget->setAttribute(Qt::WA_StaticContents);
    auto* layout = new QVBoxLayout(slotWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // An explicit hide keeps the layout from showing the slot by itself when it joins a visible
    // column; showPart decides when it appears.
    slotWidget->hide();
    m_column->insertWidget(at, slotWidget);
    return slotWidget;
}

// Hiding a part that never had a slot creates nothing. The gaps are margins inside the slot, so
// they disappear together with the part and the column itself needs no spacing.
void AssistantMessage::showPart(Part part, bool shown, int gapAbove, int gapBelow) {
    QWidget* slotWidget = shown ? slotFor(part) : partSlot(part);
    if (!slotWidget) return;
    if (shown) slotLayout(part)->setContentsMargins(0, gapAbove, 0, gapBelow);
    // isVisibleTo(this) looks only at the hidden state between the slot and this widget, so it is
    // right even before the message is on screen, when isVisible would be false for every slot.
    if (slotWidget->isVisibleTo(this) != shown) slotWidget->setVisible(shown);
}

// Any status that is not blank and not recognised as finished or failed counts as pending. "
// Generating " is trimmed and lowered to "generating", matches nothing and gives true; "SUCCEEDED"
// gives false. A new final status word has to be added here, or the placeholder stays.
bool AssistantMessage::infographicPending(const std::optional<QString>& status) {
    const QString s = status ? text::trim(*status).toLower() : QString();
    if (s.isEmpty()) return false;
    // "Succeeded" is a finished status too.
    if (s.contains(u"success") || s.contains(u"succeed") || s.contains(u"complete") ||
        s.contains(u"finish") || s == u"done")
        return false;
    if (s.contains(u"fail") || s.contains(u"error")) return false;
    return true;
}

// Builds the file name to ask for from the link's label; a blank label gives an empty name. When
// the address has the extension pdf, "Report.PDF" stays as it is because the comparison ignores
// case, while "report.docx" becomes "report.docx.pdf".
QString AssistantMessage::preferredFileName(const QString& label, const QString& url) {
    QString name = text::trim(label);
    if (name.isEmpty()) return QString();
    // The address's own kind wins over whatever the label ends in.
    if (FileDownloadService::isDownloadableLink(url, QString())) {
        const QString extension = u'.' + FileDownloadService::addressExtension(url);
        if (!name.endsWith(extension, Qt::CaseInsensitive)) name += extension;
    }
    return name;
}

void AssistantMessage::setCasting(bool casting) {
    if (casting == m_casting) return;
    m_casting = casting;
    // Before the first text there is no body to resize; syncBody then picks the size from
    // m_casting when it creates one.
    if (m_body) m_body->setFontSize(casting ? kCastingBodySize : kBodySize);
}

void AssistantMessage::setMessage(const ChatMessage& message) {
    // Must run before m_message is replaced, as it needs the old id. Updates with the same id,
    // such as a growing answer, keep the speech address and any playback.
    if (m_hasMessage && message.id != m_message.id) forgetSpeech();
    m_message = message;
    m_hasMessage = true;
    sync();
}

void AssistantMessage::forgetSpeech() {
    // A toggleSpeech that is suspended holds the old number and finds the mismatch when it
    // resumes. m_speaking is left alone here: it follows the player's playingChanged signal.
    ++m_speechEpoch;
    m_speechUrl.reset();
    if (m_player) spawn(m_player->stop());
}

void AssistantMessage::sync() {
    const bool thinking = m_message.phase == MessagePhase::thinking;
    syncThinking(thinking);
    if (thinking) {
        // The slots are hidden, not destroyed, so their widgets are reused when the phase moves on
        // and the steps below call showPart again.
        for (QWidget* slotWidget : m_slots)
            if (slotWidget) slotWidget->hide();
        return;
    }
    syncReasoning();
    syncTools();
    syncAttachments();
    syncBody();
    syncConfirmForm();
    syncChart();
    syncInfographic();
    syncPictures();
    syncSources();
    syncMemory();
    syncQuestions();
    syncActions();
}

void AssistantMessage::syncThinking(bool thinking) {
    if (thinking && !m_thinking) {
        m_thinking = new ThinkingIndicator(&AppPalette::thinkingIndicator, this);
        // Index 0 puts the indicator above any slots left over from an earlier state of the
        // message.
        m_column->insertWidget(0, m_thinking, 0, Qt::AlignLeft);
    } else if (!thinking && m_thinking) {
        // Its animation goes with it.
        m_column->removeWidget(m_thinking);
        m_thinking->hide();
        m_thinking->deleteLater();
        m_thinking = nullptr;
    }
}

void AssistantMessage::syncReasoning() {
    const bool shown = m_message.reasoningContent && !m_message.reasoningContent->isEmpty();
    if (shown && !m_reasoning) {
        m_reasoning = new ReasoningPanel(slotFor(Part::reasoning));
        slotLayout(Part::reasoning)->addWidget(m_reasoning);
    }
    // The panel exists whenever shown is true, because the branch above has just made it if
    // needed. When the reasoning goes away the panel keeps its last text, unseen in its hidden
    // slot.
    if (shown) m_reasoning->setText(*m_message.reasoningContent);
    showPart(Part::reasoning, shown);
}

void AssistantMessage::syncTools() {
    const bool shown = !m_message.toolActivities.isEmpty();
    if (shown && !m_tools) {
        m_tools = new ToolActivityPanel(slotFor(Part::tools));
        slotLayout(Part::tools)->addWidget(m_tools);
    }
    // Runs for an empty list too, so an existing panel does not hold on to activities the message
    // no longer has.
    if (m_tools) m_tools->setActivities(m_message.toolActivities);
    showPart(Part::tools, shown, 0, 10);
}

void AssistantMessage::syncAttachments() {
    const bool shown = !m_message.attachments.isEmpty();
    if (shown && !m_attachments) {
        m_attachments = new ChatMessageAttachments(slotFor(Part::attachments));
        m_attachments->setObjectName(QStringLiteral("chat-attachments"));
        slotLayout(Part::attachments)->addWidget(m_attachments);
    }
    if (m_attachments) {
        m_attachments->setAttachments(m_message.attachments, false, m_downloads,
                                      m_callbacks.onRetryExport);
    }
    // The gap separates the attachments from the text below them, so it is left out when there is
    // no text.
    showPart(Part::attachments, shown, 0, m_message.content.isEmpty() ? 0 : 10);
}

void AssistantMessage::syncBody() {
    const bool hasText = !m_message.content.isEmpty();
    // The stopped notice stands in for a missing answer: a message stopped after some text arrived
    // shows that text and no notice. Both widgets share the body slot, and at most one of them is
    // visible.
    const bool stopped = !hasText && m_message.phase == MessagePhase::stopped;
    if (hasText && !m_body) {
        m_body = new SimpleMarkdown(slotFor(Part::body));
        m_body->setFontSize(m_casting ? kCastingBodySize : kBodySize);
        // The handler is stored in the body widget, so it holds a QPointer and does nothing once
        // this message is gone.
        QPointer<AssistantMessage> self(this);
        m_body->setLinkHandler([self](const QString& label, const QString& url) {
            if (self) spawn(self->openLink(label, url));
        });
        slotLayout(Part::body)->addWidget(m_body);
    }
    if (stopped && !m_stopped) {
        m_stopped = new KitText(QStringLiteral("已停止生成"), 12, QFont::Normal,
                                &AppPalette::textMuted, slotFor(Part::body));
        m_stopped->setObjectName(QStringLiteral("chat-stopped"));
        slotLayout(Part::body)->addWidget(m_stopped);
    }
    if (m_body) {
        // An empty content leaves the old text in the hidden widget; the next text replaces it
        // before the widget is shown again.
        if (hasText) {
            m_body->setText(m_message.content);
            m_body->setStreaming(m_message.phase == MessagePhase::streaming);
        }
        m_body->setVisible(hasText);
    }
    if (m_stopped) m_stopped->setVisible(stopped);
    showPart(Part::body, hasText || stopped);
}

void AssistantMessage::syncConfirmForm() {
    // The form needs a function to submit to, so a blank function name hides it just as a blank
    // form does.
    const bool shown = m_message.confirmForm && !text::isBlank(*m_message.confirmForm) &&
                       m_message.functionName && !text::isBlank(*m_message.functionName);
    if (shown && !m_confirmForm) {
        m_confirmForm = new ChatConfirmForm(slotFor(Part::confirmForm));
        slotLayout(Part::confirmForm)->addWidget(m_confirmForm);
    }
    if (shown) {
        // The submit function contains no co_await or co_return, so it is an ordinary function
        // that hands on the callback's task. Its exception is therefore thrown at the call itself,
        // not when the task is awaited.
        QPointer<AssistantMessage> self(this);
        m_confirmForm->setForm(
            *m_message.confirmForm, m_message.functionSubmitted,
            [self](boost::json::object values) -> QCoro::Task<ChatFunctionResult> {
                if (!self || !self->m_callbacks.onSubmitFunction)
                    throw StateException(QStringLiteral("The answer is gone."));
                // Read now: the task outlives this call.
                return self->m_callbacks.onSubmitFunction(
                    self->m_message.id, self->m_message.functionName.value_or(QString()),
                    std::move(values));
            });
    }
    showPart(Part::confirmForm, shown, 12);
}

void AssistantMessage::syncChart() {
    // An id made only of white space counts as no chart.
    const QString chartId = m_message.chartId ? m_message.chartId->trimmed() : QString();
    const bool shown = !chartId.isEmpty();
    if (shown && !m_chart) {
        QPointer<AssistantMessage> self(this);
        ChatChartView::Loader loader = [self](QString id) -> QCoro::Task<QString> {
            if (!self || !self->m_callbacks.loadChart)
                throw StateException(QStringLiteral("No chart loader."));
            return self->m_callbacks.loadChart(std::move(id));
        };
        m_chart = new ChatChartView(*m_message.chartId, std::move(loader), std::chrono::seconds(2),
                                    10, slotFor(Part::chart));
        slotLayout(Part::chart)->addWidget(m_chart);
    } else if (shown) {
        // Reached only when the view already exists; a new view gets its id through the
        // constructor instead. Without a chart id the view is left unchanged and only its slot is
        // hidden.
        m_chart->setChartId(*m_message.chartId);
    }
    showPart(Part::chart, shown, 12);
}

void AssistantMessage::syncInfographic() {
    // The infographic when its text is there; until then the placeholder while it is made.
    const bool hasSyntax =
        m_message.infographicSyntax && !text::isBlank(*m_message.infographicSyntax);
    // The text wins over the status: with syntax present, a status still reading "generating" does
    // not bring the placeholder back. So the view and the placeholder, which share one slot, are
    // never both visible.
    const bool pending = !hasSyntax && infographicPending(m_message.infographicStatus);
    if (hasSyntax && !m_infographic) {
        m_infographic = new ChatInfographicView(m_downloads, slotFor(Part::infographic));
        slotLayout(Part::infographic)->addWidget(m_infographic);
    }
    if (m_infographic) {
        if (hasSyntax) m_infographic->setSyntax(*m_message.infographicSyntax);
        m_infographic->setVisible(hasSyntax);
    }
    if (pending && !m_infographicGenerating) {
        m_infographicGenerating = new InfographicGenerating(slotFor(Part::infographic));
        slotLayout(Part::infographic)->addWidget(m_infographicGenerating);
    }
    if (m_infographicGenerating) m_infographicGenerating->setVisible(pending);
    showPart(Part::infographic, hasSyntax || pending, 12);
}

void AssistantMessage::syncPictures() {
    const bool listed = !m_message.answerImages.isEmpty();
    if (listed && !m_pictures) {
        m_pictures = new KeyedFlowRow(10, 10, slotFor(Part::pictures));
        m_pictures->setObjectName(QStringLiteral("chat-answer-images"));
        slotLayout(Part::pictures)->addWidget(m_pictures);
    }
    // An existing row is also given an empty list, so that its keys follow the message. The first
    // function builds a picture without an address; the second sets the address for its index.
    if (m_pictures) {
        m_pictures->setKeys(
            m_message.answerImages,
            [this](int) {
                auto* picture = new NetworkPicture(m_pictures);
                picture->setObjectName(QStringLiteral("chat-answer-image"));
                picture->setFit(PictureFit::cover);
                picture->setCornerRadius(kPictureRadius);
                picture->setFixedPictureSize(QSize(kPictureSize, kPictureSize));
                // A load can fail long after this sync, so the signal has the slot worked out
                // again at that moment.
                connect(picture, &NetworkPicture::failedToLoad, this,
                        &AssistantMessage::updatePicturesSlot);
                return picture;
            },
            [this](QWidget* child, int index) {
                static_cast<NetworkPicture*>(child)->setUrl(m_message.answerImages.at(index));
            });
    }
    updatePicturesSlot();
}

// Runs after each picture sync and again on every failed load. With three pictures of which one
// failed, two stay visible and the slot is shown; when the last of them fails, any stays false and
// the slot is hidden.
void AssistantMessage::updatePicturesSlot() {
    // Failed pictures take no space; when all failed the row and its gap go too.
    bool any = false;
    if (m_pictures && !m_message.answerImages.isEmpty() &&
        m_message.phase != MessagePhase::thinking) {
        for (QWidget* child : m_pictures->items()) {
            auto* picture = static_cast<NetworkPicture*>(child);
            picture->setVisible(!picture->failed());
            any = any || !picture->failed();
        }
    }
    showPart(Part::pictures, any, 12);
}

void AssistantMessage::syncSources() {
    const bool shown = !m_message.sources.isEmpty();
    if (shown && !m_sources) {
        m_sources = new KeyedFlowRow(8, 8, slotFor(Part::sources));
        m_sources->setObjectName(QStringLiteral("chat-sources"));
        slotLayout(Part::sources)->addWidget(m_sources);
    }
    if (m_sources) {
        QStringList keys;
        // The key joins address and name, so two sources with the same address but different names
        // remain distinct entries. There is one key per source in the same order, which lets the
        // update function below index m_message.sources.
        for (const ChatSourceLink& source : m_message.sources)
            keys.append(source.url + u'\n' + source.name);
        m_sources->setKeys(
            keys,
            [this](int) {
                auto* chip = new MessageChip(MessageChip::Style::source, m_sources);
                chip->setObjectName(QStringLiteral("chat-source"));
                // Label and address are read from the chip at the click, not captured when it was
                // built, so a chip that has been updated opens its current source.
                connect(chip, &QAbstractButton::clicked, this, [this, chip] {
                    spawn(openLink(chip->label(), chip->property("url").toString()));
                });
                return chip;
            },
            [this](QWidget* child, int index) {
                const ChatSourceLink& source = m_message.sources.at(index);
                auto* chip = static_cast<MessageChip*>(child);
                chip->setLabel(sourceLabel(source));
                chip->setProperty("url", source.url);
            });
    }
    showPart(Part::sources, shown, 12);
}

void AssistantMessage::syncMemory() {
    const bool shown = m_message.memoryUpdated && !m_message.memoryUpdated->isEmpty();
    // The note's content is fixed, so it is built once and afterwards only its slot is shown or
    // hidden.
    if (shown && !m_memory) {
        m_memory = new QWidget(slotFor(Part::memory));
        m_memory->setObjectName(QStringLiteral("chat-memory-note"));
        auto* row = new QHBoxLayout(m_memory);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(new KitGlyph(KitGlyph::memory, 13, &AppPalette::textMuted, m_memory));
        row->addSpacing(4);
        row->addWidget(new KitText(QStringLiteral("已更新记忆"), 12, QFont::Normal,
                                   &AppPalette::textMuted, m_memory));
        slotLayout(Part::memory)->addWidget(m_memory, 0, Qt::AlignLeft);
    }
    showPart(Part::memory, shown, 10);
}

void AssistantMessage::syncQuestions() {
    const bool shown = !m_message.similarQuestions.isEmpty();
    if (shown && !m_questions) {
        m_questions = new KeyedFlowRow(8, 8, slotFor(Part::questions));
        m_questions->setObjectName(QStringLiteral("chat-similar-questions"));
        slotLayout(Part::questions)->addWidget(m_questions);
    }
    if (m_questions) {
        m_questions->setKeys(
            m_message.similarQuestions,
            [this](int) {
                auto* chip = new MessageChip(MessageChip::Style::question, m_questions);
                chip->setObjectName(QStringLiteral("chat-question"));
                connect(chip, &QAbstractButton::clicked, this, [this, chip] {
                    // Sends the label the chip has at the click, which is the question last set by
                    // the update function below.
                    if (m_callbacks.onSend) m_callbacks.onSend(chip->label());
                });
                return chip;
            },
            [this](QWidget* child, int index) {
                static_cast<MessageChip*>(child)->setLabel(m_message.similarQuestions.at(index));
            });
    }
    showPart(Part::questions, shown, 12);
}

void AssistantMessage::syncActions() {
    // A message that is thinking, streaming or stopped has no action row. The phase is tested on
    // each call because the speech code also calls this method, and that must not reveal the row
    // in one of those phases.
    const bool shown =
        m_message.phase == MessagePhase::complete || m_message.phase == MessagePhase::failed;
    if (shown && !m_actions) {
        m_actions = new ActionRow(slotFor(Part::actions));
        m_actions->setObjectName(QStringLiteral("chat-actions"));
        slotLayout(Part::actions)->addWidget(m_actions, 0, Qt::AlignLeft);
    }
    if (m_actions) {
        // Preparing takes precedence over speaking, so the label shows the pending request until
        // toggleSpeech clears its flag.
        const QString speakLabel = m_preparingSpeech ? QStringLiteral("正在生成语音")
                                   : m_speaking      ? QStringLiteral("停止朗读")
                                                     : QStringLiteral("朗读");
        std::function<void()> speak;
        // Without a speech callback the action gets an empty function, while retry and delete
        // always get one and look for their callback at the tap.
        if (m_callbacks.onSpeak) speak = [this] { spawn(toggleSpeech()); };
        m_actions->setActions(
            {
                MessageAction{
                    QStringLiteral("assets/images/original/copy.png"), QStringLiteral("复制"),
                    [this] { QGuiApplication::clipboard()->setText(m_message.content.toString()); },
                    QStringLiteral("chat-action-copy")},
                MessageAction{QStringLiteral("assets/images/original/refresh.png"),
                              QStringLiteral("重试"),
                              [this] {
                                  if (m_callbacks.onRetry) m_callbacks.onRetry();
                              },
                              QStringLiteral("chat-action-retry")},
                MessageAction{QStringLiteral("assets/images/original/read.png"), speakLabel, speak,
                              QStringLiteral("chat-action-speak")},
                MessageAction{QStringLiteral("assets/images/original/del.png"),
                              QStringLiteral("删除"),
                              [this] {
                                  if (m_callbacks.onDelete) m_callbacks.onDelete();
                              },
                              QStringLiteral("chat-action-delete")},
            },
            false);
    }
    showPart(Part::actions, shown, 14);
}

void AssistantMessage::notify(const QString& text) { MessageBar::show(this, text); }

// The strings are taken by value so that they live in the coroutine's frame: the caller's
// temporaries are gone once it first suspends.
QCoro::Task<> AssistantMessage::openLink(QString label, QString url) {
    auto guard = m_session.guard();
    const QString address = text::trim(url);
    // Strict mode makes a malformed address invalid instead of repairing it, so it ends in the
    // failure notice below.
    const QUrl parsed(address, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    const bool web = scheme == u"http" || scheme == u"https";
    // Downloads come from the web or from the backend (an address without a scheme).
    if ((web || (scheme.isEmpty() && !address.isEmpty())) &&
        FileDownloadService::isDownloadableLink(url, label)) {
        notify(QStringLiteral("文件下载中..."));
        bool reused = false;
        bool failed = false;
        try {
            // Thrown inside the try so that a missing service takes the same path, and gives the
            // same notice, as a failed download.
            if (!m_downloads) throw std::runtime_error("no download service");
            const DownloadedFile file =
                co_await m_downloads->downloadAndOpen(url, preferredFileName(label, url));
            reused = file.reused;
        } catch (...) {
            // Only a local flag is set here, because the widget may have gone during the download;
            // the guard is asked before notify uses it.
            failed = true;
        }
        if (!guard) co_return;
        notify(failed   ? QStringLiteral("文件下载失败，请检查网络后重试")
               : reused ? QStringLiteral("复用已下载文件")
                        : QStringLiteral("文件已保存到下载目录"));
        co_return;
    }
    // The tests run from left to right and stop at the first failure, so the opener is called only
    // for a valid http or https address with a host. An ftp address, for instance, fails the web
    // test and gives the notice.
    if (!parsed.isValid() || !web || parsed.host().isEmpty() ||
        !LinkOpener::current().openWebLink(parsed)) {
        notify(QStringLiteral("链接打开失败"));
    }
}

// One button with three outcomes: a tap during preparation is ignored, a tap during playback stops
// it, and any other tap gets the address and plays it.
QCoro::Task<> AssistantMessage::toggleSpeech() {
    if (m_preparingSpeech) co_return;
    auto guard = m_session.guard();
    if (m_speaking && m_player) {
        bool failed = false;
        try {
            // Neither m_speaking nor the label is changed here; both follow when the player
            // reports through playingChanged.
            co_await m_player->stop();
        } catch (...) {
            failed = true;
        }
        if (!guard) co_return;
        if (failed) notify(QStringLiteral("语音生成或播放失败"));
        co_return;
    }
    if (!m_callbacks.onSpeak) co_return;

    // Set before the first await, so that a second tap returns at the top instead of starting
    // another request. The sync right after it puts the preparing label on the button.
    m_preparingSpeech = true;
    syncActions();
    // Taken before any await. If it is 4 here and a message with another id arrives, m_speechEpoch
    // becomes 5; the address that then comes back is cleared and never opened.
    const quint64 epoch = m_speechEpoch;
    bool failed = false;
    bool blank = false;
    try {
        QString address;
        // A replay of the same message uses the stored address and does not call onSpeak again;
        // forgetSpeech clears it when the message id changes.
        if (m_speechUrl) {
            address = *m_speechUrl;
        } else {
            // Copied into the coroutine's frame, so the function object outlives the await even if
            // this widget and its callbacks are destroyed meanwhile.
            auto onSpeak = m_callbacks.onSpeak;
            address = co_await onSpeak();
            if (!guard) co_return;
        }
        address = text::trim(address);
        // The audio of an earlier message is never kept or played for this one.
        if (epoch != m_speechEpoch) {
            address.clear();
        } else if (address.isEmpty()) {
            blank = true;
        } else {
            m_speechUrl = address;
            if (!m_player) {
                // The player is made on first use and kept for later messages. No factory, or one
                // that returns null, ends in the failure notice through the throw below.
                m_player = mediaPlayerFactory() ? mediaPlayerFactory()() : nullptr;
                if (!m_player) throw std::runtime_error("no media player");
            }
            // Connected once per widget, or each playback would add another handler. This handler
            // is what sets m_speaking, so the label also changes back when playback ends by
            // itself.
            if (!m_playingSubscription) {
                m_playingSubscription =
                    connect(m_player.get(), &MediaPlayer::playingChanged, this, [this](bool on) {
                        if (on == m_speaking) return;
                        m_speaking = on;
                        syncActions();
                    });
            }
            co_await m_player->open(address, true);
            if (!guard) co_return;
            // The message may have changed while the player was opening, after forgetSpeech had
            // already asked it to stop, so it is stopped once more.
            if (epoch != m_speechEpoch && m_player) spawn(m_player->stop());
        }
    } catch (...) {
        failed = true;
    }
    if (!guard) co_return;
    // An open cut short by another message's arrival is not this answer's failure.
    if (epoch != m_speechEpoch) failed = false;
    // At most one notice appears: the blank address is noted on a branch that calls nothing that
    // could throw.
    if (blank) notify(QStringLiteral("请先配置后端语音服务"));
    if (failed) notify(QStringLiteral("语音生成或播放失败"));
    // Cleared on success, blank and failure alike, since an early exit happens only when the guard
    // is false. The sync after it replaces the preparing label and must come second.
    m_preparingSpeech = false;
    syncActions();
}

}  // namespace vorlane
