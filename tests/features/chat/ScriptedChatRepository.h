#pragma once

#include "core/async/AsyncEvent.h"
#include "core/errors/VorlaneError.h"
#include "features/chat/data/MockChatRepository.h"
#include "features/chat/domain/ChatRepository.h"

#include <QCoreApplication>
#include <QList>
#include <QUuid>

#include <deque>
#include <functional>
#include <variant>

namespace vorlane::test {

// A chat repository whose reply streams the test drives through their sinks, and whose other
// answers the test scripts. Records what it was asked. A local one answers for the conversations
// as the demonstration does: its built-in conversations, numbered ids, no list or history to
// load, and writes that have nothing to change on a server.
class ScriptedRepository : public ChatRepository {
public:
    explicit ScriptedRepository(bool local) : m_local(local) {}

    bool holdsUserData() const override { return !m_local; }
    QList<ChatSessionSeed> initialSessions() const override {
        return m_local ? MockChatRepository::originalConversations() : QList<ChatSessionSeed>();
    }
    QString newConversationId(int& seed) override {
        if (m_local) return QStringLiteral("chat-%1").arg(++seed);
        return QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    std::optional<QCoro::Task<QList<ChatSessionSummary>>> loadSessions() override {
        if (m_local) return std::nullopt;
        return sessionList();
    }
    std::optional<QCoro::Task<QList<ChatHistoryItem>>> loadHistory(QString) override {
        if (m_local) return std::nullopt;
        return storedHistory();
    }
    QCoro::Task<> renameSession(QString, QString) override { co_return; }
    QCoro::Task<> renameSessionById(QString, QString) override { co_return; }
    QCoro::Task<> setSessionPinned(QString, bool) override { co_return; }
    QCoro::Task<> sortSession(QString, QString, QString) override { co_return; }
    QCoro::Task<> deleteSession(QString) override { co_return; }
    QCoro::Task<> deleteRecord(QString recordId) override {
        if (m_local) co_return;
        deletedRecords.append(recordId);
        if (const auto wait = gate) co_await wait->wait();
        if (failDeleteRecord) throw ApiException(QStringLiteral("refused"), 500);
        co_return;
    }
    Stream<ChatReplyChunk> streamReply(ChatRequest request) override {
        requests.append(request);
        const qsizetype k = sinks.size();
        sinks.append(StreamSink<ChatReplyChunk>());
        cancelled.append(false);
        return Stream<ChatReplyChunk>([this, k](StreamSink<ChatReplyChunk> sink) {
            sinks[k] = sink;
            return std::function<void()>([this, k] { cancelled[k] = true; });
        });
    }
    std::optional<QCoro::Task<QList<AgentDto>>> loadAgents() override { return std::nullopt; }
    QCoro::Task<QString> transcribeAudio(QByteArray bytes) override {
        co_return QString::fromUtf8(bytes);
    }
    QCoro::Task<QString> synthesizeSpeech(QString text, QString voice) override {
        co_return text + QStringLiteral("|") + voice;
    }
    QCoro::Task<QString> loadChart(QString chartId) override {
        if (chartId.isEmpty()) throw ApiException(QStringLiteral("no chart"));
        co_return QStringLiteral("chart:") + chartId;
    }
    QCoro::Task<ChatFunctionResult> submitFunction(QString functionName,
                                                   boost::json::object values) override {
        submitted.append({functionName, values});
        if (const auto wait = gate) co_await wait->wait();
        if (failSubmit) throw ApiException(QStringLiteral("refused"), 500);
        const ChatFunctionResult result = functionResult;
        co_return result;
    }

    QList<ChatHistoryItem> history;
    QList<ChatRequest> requests;
    QList<StreamSink<ChatReplyChunk>> sinks;
    QList<bool> cancelled;
    QStringList deletedRecords;
    bool failDeleteRecord = false;
    QList<std::pair<QString, boost::json::object>> submitted;
    ChatFunctionResult functionResult;
    bool failSubmit = false;
    // When set, record deletes and form submissions wait for it.
    std::shared_ptr<AsyncEvent> gate;
    // When set, a stored history arrives once it is set.
    std::shared_ptr<AsyncEvent> historyGate;
    // A stored history fails to load.
    bool failHistory = false;

protected:
    // The conversation list of a repository that is not local.
    virtual QCoro::Task<QList<ChatSessionSummary>> sessionList() { co_return {}; }

private:
    QCoro::Task<QList<ChatHistoryItem>> storedHistory() {
        if (const auto wait = historyGate) co_await wait->wait();
        if (failHistory) throw ApiException(QStringLiteral("refused"), 500);
        const QList<ChatHistoryItem> items = history;
        co_return items;
    }

    bool m_local;
};

// The backend's repository double: also answers for generated documents, from a script of
// results (an attachment, none, or a failure), one per call.
class ScriptedExportRepository final : public ScriptedRepository, public ChatExportTaskRepository {
public:
    struct Failure {};
    using Answer = std::variant<ChatAttachment, std::nullopt_t, Failure>;

    ScriptedExportRepository() : ScriptedRepository(false) {}

    QCoro::Task<std::optional<ChatAttachment>> loadExportTask(QString exportId) override {
        loads.append(exportId);
        if (onLoad) onLoad();
        co_return next(loadAnswers);
    }
    QCoro::Task<std::optional<ChatAttachment>> retryExportTask(QString exportId) override {
        retries.append(exportId);
        co_return next(retryAnswers);
    }

    std::deque<Answer> loadAnswers;
    std::deque<Answer> retryAnswers;
    QStringList loads;
    QStringList retries;
    std::function<void()> onLoad;

private:
    static std::optional<ChatAttachment> next(std::deque<Answer>& answers) {
        if (answers.empty()) return std::nullopt;
        const Answer a = answers.front();
        answers.pop_front();
        if (std::holds_alternative<Failure>(a)) throw ApiException(QStringLiteral("busy"), 503);
        if (std::holds_alternative<std::nullopt_t>(a)) return std::nullopt;
        return std::get<ChatAttachment>(a);
    }
};

// Delivers what the sinks have queued.
inline void flush() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

}  // namespace vorlane::test
