#pragma once

#include "core/async/SessionScope.h"
#include "features/chat/domain/ChatMessage.h"
#include "features/chat/presentation/ChatMessageCallbacks.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace vorlane {

class ActionRow;
class ChatChartView;
class ChatConfirmForm;
class ChatInfographicView;
class ChatMessageAttachments;
class FileDownloadService;
class InfographicGenerating;
class KeyedFlowRow;
class KitText;
class MediaPlayer;
class ReasoningPanel;
class SimpleMarkdown;
class ThinkingIndicator;
class ToolActivityPanel;

// An answer of the assistant: the thinking line while it thinks, then a left-aligned column of
// its parts in a fixed order, each under its condition, and the actions once it is complete or
// failed. It updates in place: each part's widgets are made the first time the part shows and
// reused for every later chunk. It also opens the answer's links and reads it aloud.
class AssistantMessage : public QWidget {
    Q_OBJECT

public:
    // The parts in their order; each lives in a slot of its own that carries its gaps.
    enum class Part {
        reasoning,
        tools,
        attachments,
        body,
        confirmForm,
        chart,
        infographic,  // the infographic, or its placeholder while it is made
        pictures,
        sources,
        memory,
        questions,
        actions,
    };
    static constexpr int partCount = int(Part::actions) + 1;

    AssistantMessage(FileDownloadService* downloads, ChatMessageCallbacks callbacks,
                     QWidget* parent = nullptr);
    ~AssistantMessage() override;

    void setMessage(const ChatMessage& message);
    void setCasting(bool casting);
    const ChatMessage& message() const { return m_message; }

    // Opens a link of the answer: a document, archive, sound, video or picture link is
    // downloaded into the Downloads folder and opened, an http or https link goes to the browser.
    QCoro::Task<> openLink(QString label, QString url);
    // Starts or stops reading the answer aloud.
    QCoro::Task<> toggleSpeech();

    bool preparingSpeech() const { return m_preparingSpeech; }
    bool speaking() const { return m_speaking; }
    const std::optional<QString>& speechUrl() const { return m_speechUrl; }
    MediaPlayer* player() const { return m_player.get(); }

    // The slot of a part (its gaps and its widgets), made the first time the part shows (none
    // before); shown exactly when the part shows.
    QWidget* partSlot(Part part) const { return m_slots[std::size_t(part)]; }
    ThinkingIndicator* thinkingIndicator() const { return m_thinking; }
    ActionRow* actions() const { return m_actions; }

    // Whether an infographic is still being made, by its status.
    static bool infographicPending(const std::optional<QString>& status);
    // The name a downloaded link is saved under: the trimmed label, ending in the address's
    // extension when the address has a downloadable one; none for a blank label.
    static QString preferredFileName(const QString& label, const QString& url);

private:
    void sync();
    void syncThinking(bool thinking);
    void syncReasoning();
    void syncTools();
    void syncAttachments();
    void syncBody();
    void syncConfirmForm();
    void syncChart();
    void syncInfographic();
    void syncPictures();
    void syncSources();
    void syncMemory();
    void syncQuestions();
    void syncActions();
    void showPart(Part part, bool shown, int gapAbove = 0, int gapBelow = 0);
    // The part's slot, made in its place among the others when it is missing.
    QWidget* slotFor(Part part);
    QVBoxLayout* slotLayout(Part part) const;
    void updatePicturesSlot();
    void forgetSpeech();
    void notify(const QString& text);

    FileDownloadService* m_downloads;
    ChatMessageCallbacks m_callbacks;
    ChatMessage m_message;
    bool m_hasMessage = false;
    bool m_casting = false;

    QVBoxLayout* m_column;
    std::array<QWidget*, partCount> m_slots{};
    ThinkingIndicator* m_thinking = nullptr;
    ReasoningPanel* m_reasoning = nullptr;
    ToolActivityPanel* m_tools = nullptr;
    ChatMessageAttachments* m_attachments = nullptr;
    SimpleMarkdown* m_body = nullptr;
    KitText* m_stopped = nullptr;
    ChatConfirmForm* m_confirmForm = nullptr;
    ChatChartView* m_chart = nullptr;
    ChatInfographicView* m_infographic = nullptr;
    InfographicGenerating* m_infographicGenerating = nullptr;
    KeyedFlowRow* m_pictures = nullptr;
    KeyedFlowRow* m_sources = nullptr;
    QWidget* m_memory = nullptr;
    KeyedFlowRow* m_questions = nullptr;
    ActionRow* m_actions = nullptr;

    // Reading aloud.
    std::unique_ptr<MediaPlayer> m_player;
    QMetaObject::Connection m_playingSubscription;
    bool m_preparingSpeech = false;
    bool m_speaking = false;
    std::optional<QString> m_speechUrl;
    quint64 m_speechEpoch = 0;  // raised whenever the message's id changes

    SessionScope m_session;
};

}  // namespace vorlane
