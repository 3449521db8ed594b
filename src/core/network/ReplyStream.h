#pragma once

#include "core/async/Stream.h"
#include "core/json/Json.h"
#include "core/network/dto/CompletionEvent.h"
#include "core/network/dto/UploadedChatFile.h"

#include <QList>
#include <QString>

#include <functional>

namespace vorlane {

class ApiClient;

// The event stream GET "/chat/msg/list": each JSON object it carries, in order; `onConnected`
// runs once, when the stream's answer has been accepted.
Stream<boost::json::object> openSseJson(ApiClient& client, QueryMap query,
                                        std::function<void()> onConnected);

// One advisor reply: opens the event stream for a fresh message key, posts the message once the
// stream is accepted, and delivers the parsed events, then an end or one failure. A cancel
// delivers nothing more and closes the event stream at once; one made while the event stream
// still opens (before its head, unless that head refused it) posts the message at that moment.
// A post already sent is not withdrawn.
Stream<CompletionEvent> streamAdvisorReply(ApiClient& client, QString assistantType,
                                           QString content, QString conversationId,
                                           QList<UploadedChatFile> files,
                                           QList<UploadedChatFile> images);

}  // namespace vorlane
