#pragma once

#include "core/async/Stream.h"
#include "core/network/ReplyStream.h"
#include "core/network/dto/AiFunctionResultDto.h"
#include "core/network/dto/CompletionEvent.h"
#include "core/network/dto/UploadedChatFile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <boost/json.hpp>

#include <qcoro/qcorotask.h>

namespace vorlane {

class ApiClient;

// Chat operations: the reply stream, speech in both directions, chart definitions and the forms
// of confirmation answers.
class ChatApi {
public:
    explicit ChatApi(ApiClient& client) : m_client(client) {}

    // One advisor reply; nothing is sent until the stream is listened to.
    Stream<CompletionEvent> streamAdvisorReply(QString assistantType, QString content,
                                               QString conversationId,
                                               QList<UploadedChatFile> files,
                                               QList<UploadedChatFile> images) {
        return vorlane::streamAdvisorReply(m_client, std::move(assistantType), std::move(content),
                                           std::move(conversationId), std::move(files),
                                           std::move(images));
    }
    // The text recognised in a recording; "" when none.
    QCoro::Task<QString> audioToText(QByteArray bytes);
    // The address of the spoken audio; "" when none.
    QCoro::Task<QString> textToSpeech(QString text, QString voice);
    // The chart definition text; "" when none.
    QCoro::Task<QString> chart(QString chartId);
    // Submits `params` with "funcName" set.
    QCoro::Task<AiFunctionResultDto> submitFunction(QString funcName, boost::json::object params);

private:
    ApiClient& m_client;
};

}  // namespace vorlane
