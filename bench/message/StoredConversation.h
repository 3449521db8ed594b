#pragma once

// One stored conversation for the benchmarks of the main window: the server's list holds just it,
// and its history is turns of 1 to 4 KB of mixed Markdown (lists, tables, code).
#include "MessageText.h"
#include "ScriptedChatRepository.h"
#include "features/advisors/AdvisorCatalogue.h"

#include <QList>
#include <QRandomGenerator>

namespace vorlane::bench {

inline const char* kNoRecords = "{\"code\":0,\"data\":{\"records\":[]}}";

class OneConversation final : public test::ScriptedRepository {
public:
    OneConversation() : ScriptedRepository(false) {}

protected:
    QCoro::Task<QList<ChatSessionSummary>> sessionList() override {
        ChatSessionSummary s;
        s.remoteId = QStringLiteral("s1");
        s.conversationId = QStringLiteral("c1");
        s.title = QStringLiteral("季度销售与预算复盘");
        s.assistantType = vorlaneAdvisors().at(0).code;
        co_return QList<ChatSessionSummary>{s};
    }
};

inline QList<ChatHistoryItem> storedTurns(int turns) {
    QList<ChatHistoryItem> out;
    QRandomGenerator rng(400);
    for (int i = 0; i < turns; ++i) {
        ChatHistoryItem item;
        item.recordId = QStringLiteral("r%1").arg(i);
        item.question =
            QStringLiteral("问题 %1：请解释一下这个表格里的数字，并给出下一步的建议？").arg(i);
        item.answer = answerOf(1024 + int(rng.bounded(3072)), i);
        out.append(item);
    }
    return out;
}

}  // namespace vorlane::bench
