// Folding 10,000 streamed chunks into one answer through the chat controller, for chunks of 10
// and 100 bytes (an answer of 40,000 and 340,000 characters): the cost per chunk of the first
// and of the last thousand chunks, as a ratio. Two listeners, as views do: one reads the
// conversation on every change, one keeps the latest message it was told of.
#include "features/chat/application/ChatController.h"
#include "features/chat/data/MockChatRepository.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

using Clock = std::chrono::steady_clock;
using namespace vorlane;

namespace {

// Hands out one reply stream whose sink the benchmark feeds.
class FeedRepository final : public ChatRepository {
public:
    bool holdsUserData() const override { return false; }
    QList<ChatSessionSeed> initialSessions() const override {
        return MockChatRepository::originalConversations();
    }
    QString newConversationId(int& seed) override { return QStringLiteral("chat-%1").arg(++seed); }
    std::optional<QCoro::Task<QList<ChatSessionSummary>>> loadSessions() override {
        return std::nullopt;
    }
    std::optional<QCoro::Task<QList<ChatHistoryItem>>> loadHistory(QString) override {
        return std::nullopt;
    }
    QCoro::Task<> renameSession(QString, QString) override { co_return; }
    QCoro::Task<> renameSessionById(QString, QString) override { co_return; }
    QCoro::Task<> setSessionPinned(QString, bool) override { co_return; }
    QCoro::Task<> sortSession(QString, QString, QString) override { co_return; }
    QCoro::Task<> deleteSession(QString) override { co_return; }
    QCoro::Task<> deleteRecord(QString) override { co_return; }
    std::optional<QCoro::Task<QList<AgentDto>>> loadAgents() override { return std::nullopt; }
    Stream<ChatReplyChunk> streamReply(ChatRequest) override {
        return Stream<ChatReplyChunk>([this](StreamSink<ChatReplyChunk> s) {
            sink = s;
            return std::function<void()>([] {});
        });
    }
    QCoro::Task<QString> transcribeAudio(QByteArray) override { co_return QString(); }
    QCoro::Task<QString> synthesizeSpeech(QString, QString) override { co_return QString(); }
    QCoro::Task<QString> loadChart(QString) override { co_return QString(); }
    QCoro::Task<ChatFunctionResult> submitFunction(QString, boost::json::object) override {
        co_return ChatFunctionResult{};
    }

    StreamSink<ChatReplyChunk> sink;
};

struct Result {
    double firstNs = 0;  // per chunk, first thousand
    double lastNs = 0;   // per chunk, last thousand
    qsizetype length = 0;
};

enum class Listener { readsConversation, keepsMessage };

Result run(int chunkBytes, Listener listener) {
    constexpr int kChunks = 10'000;
    constexpr int kBlock = 1'000;
    auto repo = std::make_shared<FeedRepository>();
    ChatController controller(repo);
    qsizetype seen = 0;
    std::optional<ChatMessage> kept;
    if (listener == Listener::readsConversation) {
        QObject::connect(&controller, &ChatController::changed, [&] {
            const QList<ChatMessage> ms = controller.transcript().messages();
            seen = ms.last().content.size();
        });
    } else {
        QObject::connect(&controller.transcript(), &ChatTranscript::messageChanged,
                         [&](const QString& conversationId, const QString& messageId) {
                             kept = controller.transcript().message(conversationId, messageId);
                             seen = kept->content.size();
                         });
    }
    controller.transcript().send(QStringLiteral("写一篇长文"));
    // Chinese text is 3 bytes a character in UTF-8.
    ChatReplyChunk chunk;
    chunk.content = QString(chunkBytes / 3, QChar(0x4E2D)) + QString(chunkBytes % 3, u'a');
    Result r;
    for (int block = 0; block < kChunks / kBlock; ++block) {
        const auto start = Clock::now();
        for (int i = 0; i < kBlock; ++i) {
            repo->sink.add(chunk);
            QCoreApplication::processEvents();
        }
        const double ns =
            std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kBlock;
        if (block == 0) r.firstNs = ns;
        if (block == kChunks / kBlock - 1) r.lastNs = ns;
    }
    r.length = seen;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    constexpr double kGate = 1.3;  // for the listener that keeps the message, 340,000 characters
    bool passed = true;
    for (const Listener listener : {Listener::readsConversation, Listener::keepsMessage}) {
        for (const int bytes : {10, 100}) {
            // Best of five rounds for each end (the two interleaved), so one slow moment of a
            // shared machine does not count.
            Result best;
            best.firstNs = best.lastNs = 1e18;
            for (int round = 0; round < 5; ++round) {
                const Result r = run(bytes, listener);
                best.firstNs = std::min(best.firstNs, r.firstNs);
                best.lastNs = std::min(best.lastNs, r.lastNs);
                best.length = r.length;
            }
            const double ratio = best.lastNs / best.firstNs;
            const bool gated = listener == Listener::keepsMessage && bytes == 100;
            if (gated && ratio > kGate) passed = false;
            std::printf(
                "%-26s chunks of %3d bytes: first 1000 %.0f ns/chunk, last 1000 %.0f ns/chunk, "
                "ratio %.2f (answer %lld characters)%s\n",
                listener == Listener::keepsMessage ? "listener keeps the message"
                                                   : "listener reads the list",
                bytes, best.firstNs, best.lastNs, ratio, static_cast<long long>(best.length),
                gated ? (ratio > kGate ? "  ABOVE the 1.3 gate" : "  within the 1.3 gate") : "");
        }
    }
    return passed ? 0 : 1;
}
