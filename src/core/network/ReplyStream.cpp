/*
 * Opens server-sent event streams and runs an advisor reply out of two linked requests, the event
 * stream and the post of the question. openSse sets up an SseState; runSse sends the GET and waits
 * for its head, after which pump() feeds arriving bytes to the framer, whose texts go to the
 * caller's reader. ReplyState sits on top as a state machine: the accepted head triggers the post,
 * events go to the sink, and a normal end needs both the events stopped and the post answered.
 */
#include "core/network/ReplyStream.h"

#include "core/errors/VorlaneError.h"
#include "core/network/ApiClient.h"
#include "core/network/ApiEnvelope.h"
#include "core/network/SseFramer.h"

#include <QPointer>

#include <chrono>

namespace vorlane {

namespace {

// One open event stream: reads the body as it arrives and hands each event text to `read`.
struct SseState {
    // Reads one event text and hands its events on; false when the text is not JSON.
    std::function<bool(std::string_view)> read;
    std::function<void(std::exception_ptr)> addError;
    std::function<void()> close;
    std::function<void()> onConnected;
    std::function<void()> onRefused;  // the head arrived with a status outside 200..299
    // Null until runSse has sent the request and again after end(), so code running after a
    // callback tests it first.
    ReplyPtr reply;
    SseFramer framer;
    std::vector<QMetaObject::Connection> connections;
    bool cancelled = false;
    bool ended = false;

    // Releases the transfer; a second call finds nothing left to do. The flag and the disconnects
    // come before the reset because aborting a running reply can emit finished, which would
    // otherwise re-enter pump().
    void end() {
        ended = true;
        for (const auto& c : connections) QObject::disconnect(c);
        connections.clear();
        reply.reset();  // aborts a transfer still running
    }

    // The first end wins: an error after a cancel, a close or an earlier error is dropped.
    void fail(std::exception_ptr e) {
        if (ended) return;
        end();
        addError(std::move(e));
    }

    // Hands one event text on; returns whether it parsed as JSON. "[DONE]" sets `done`.
    bool handleText(std::string_view t, bool& done) {
        if (t == "[DONE]") {
            done = true;
            return true;
        }
        return read(t);
    }

    // Drains what the reply has buffered, then checks whether it has finished. Runs on readyRead
    // and finished, and once directly from runSse. A callback may cancel midway, which resets
    // reply; hence the repeated pointer tests.
    void pump() {
        if (ended || !reply) return;
        bool done = false;
        // Texts after "[DONE]" in the same chunk are answered with true and not read.
        auto onText = [this, &done](std::string_view t) -> bool {
            return done || handleText(t, done);
        };
        try {
            while (!done && reply && reply->bytesAvailable() > 0) {
                // Takes at most 262144 bytes a turn: 600000 buffered bytes are read as 262144,
                // 262144 and 75712, unless "[DONE]" turns up earlier.
                const QByteArray chunk = reply->read(256 * 1024);
                try {
                    framer.feed(std::string_view(chunk.constData(), std::size_t(chunk.size())),
                                onText);
                } catch (...) {
                    // Events complete before bad bytes have gone out; "[DONE]" before them wins.
                    if (!done) throw;
                }
            }
            // Reached with the buffer drained, so the last bytes are read before the finish
            // counts. A broken transfer throws here and becomes an error; otherwise the stream
            // closes normally even if no "[DONE]" came.
            if (!done && reply && reply->isFinished()) {
                throwIfTransportFailed(reply.get());
                framer.finish(onText);
                done = true;
            }
            if (done) {
                end();
                close();
            }
        } catch (...) {
            fail(std::current_exception());
        }
    }
};

// Runs detached: openSse drops the task, so the arguments are taken by value and the shared_ptr
// keeps the state alive across the waits. A cancel may come during a wait and release the reply
// behind the raw pointer, hence the test of ended and cancelled before going on.
QCoro::Task<> runSse(QPointer<ApiClient> client, QueryMap query, std::shared_ptr<SseState> st) {
    try {
        st->reply = client->sendStreaming(
            QStringLiteral("/chat/msg/list"), query,
            {{QStringLiteral("Accept"), QStringLiteral("text/event-stream")}});
        QNetworkReply* reply = st->reply.get();
        co_await client->awaitHead(reply);
        if (st->ended || st->cancelled) co_return;
        const int status = httpStatus(reply);
        if (status < 200 || status > 299) {
            // Told before the error body is awaited: a cancel during that wait must already see
            // the refusal, or ReplyState::cancel would post the question for a stream that was
            // turned down.
            if (st->onRefused) st->onRefused();
            boost::json::value body = co_await client->readErrorBody(reply, std::nullopt);
            if (st->ended || st->cancelled || !client) co_return;
            co_await client->throwForStatus(status, std::move(body));
        }
        // Must come before the first pump: ReplyState drops events while it is still Waiting, so
        // the ones that arrived with the head would be lost.
        if (st->onConnected) st->onConnected();
        if (st->ended || st->cancelled) co_return;
        // Weak, because the state owns the reply that holds these slots; a strong pointer would
        // form a cycle.
        std::weak_ptr<SseState> weak = st;
        auto pump = [weak] {
            if (auto s = weak.lock()) s->pump();
        };
        st->connections.push_back(QObject::connect(reply, &QNetworkReply::readyRead, pump));
        st->connections.push_back(QObject::connect(reply, &QNetworkReply::finished, pump));
        // Body bytes may have arrived before readyRead was connected, so one pass is made by hand.
        st->pump();
    } catch (...) {
        if (!st->cancelled) st->fail(std::current_exception());
    }
}

// The state of one advisor reply.
struct ReplyState : std::enable_shared_from_this<ReplyState> {
    // Waiting: no accepted head yet. Connected: events are delivered. Stopped: the events are over
    // and the post's answer is awaited. Ended: the outcome is settled or the listener has left.
    // The phase moves only forward.
    enum class Phase { Waiting, Connected, Stopped, Ended };

    StreamSink<CompletionEvent> sink;
    Stream<CompletionEventReader::Outcome> events;
    Subscription eventsSubscription;
    QPointer<ApiClient> client;
    boost::json::value postBody;
    Phase phase = Phase::Waiting;
    bool posted = false;
    bool refused = false;  // the event stream was answered with a refusal: nothing is posted
    bool postDone = false;
    std::exception_ptr postFailure;  // the pipeline failed: delivered in order or after the stop
    std::exception_ptr postRefusal;  // the envelope said no: delivered after the stop
    bool cancelled = false;

    // Sends the question once; the post holds the state until its answer has come.
    void post();

    // The question has to be posted before the phase changes, since the test asks for Waiting. A
    // post still running holds the state itself; its answer then finds the phase Ended and
    // delivers nothing.
    void cancel() {
        cancelled = true;
        // Stopped while the event stream still opens: the question is posted now and the stream
        // is closed at once, without waiting for its head.
        if (phase == Phase::Waiting && !refused) post();
        phase = Phase::Ended;
        events.cancel();
    }

    // The one exit for errors and for the normal end, which is a null error. The phase is set
    // before the event stream is cancelled and the sink called, so a nested call returns at the
    // first line.
    void endWith(std::exception_ptr error) {
        if (phase == Phase::Ended) return;
        phase = Phase::Ended;
        events.cancel();
        if (cancelled) return;
        if (error) {
            sink.addError(std::move(error));
        } else {
            sink.close();
        }
    }

    // Ends the events but not always the reply. If the finish event arrives while the post is
    // still open, the phase stays Stopped until onPostFinished calls finishAfterStop; with the
    // post already answered, the reply ends here.
    void stop() {
        if (phase != Phase::Connected) return;
        phase = Phase::Stopped;
        events.cancel();
        if (postDone) finishAfterStop();
    }

    void finishAfterStop() {
        if (postRefusal) {
            endWith(postRefusal);
        } else if (postFailure) {
            endWith(postFailure);
        } else {
            endWith(nullptr);
        }
    }

    void onConnected() {
        if (phase != Phase::Waiting) return;
        phase = Phase::Connected;
        post();
    }

    void onEvent(const CompletionEventReader::Outcome& o) {
        if (phase != Phase::Connected) return;
        if (o.failure) {
            endWith(o.failure);
            return;
        }
        // Copied out first, so o is not touched after the listener has run. If the listener
        // cancels inside sink.add, the phase is Ended and stop() does nothing.
        const bool finish = o.event->finish;
        if (!cancelled) sink.add(*o.event);
        if (finish) stop();
    }

    // After the stop an error of the event stream is ignored: only the post's result still counts.
    void onStreamError(std::exception_ptr e) {
        if (phase == Phase::Waiting || phase == Phase::Connected) endWith(std::move(e));
    }

    void onStreamDone() {
        if (phase == Phase::Waiting) {
            endWith(std::make_exception_ptr(
                HttpProtocolException(QStringLiteral("SSE connection closed before ready."))));
        } else {
            stop();
        }
    }

    // A failed request ends a connected reply at once, while a refusal waits for the stop, so
    // events still arriving are delivered first.
    void onPostFinished(std::exception_ptr failure, std::exception_ptr refusal) {
        postDone = true;
        postFailure = std::move(failure);
        postRefusal = std::move(refusal);
        if (phase == Phase::Connected && postFailure) {
            endWith(postFailure);  // after the events already delivered
        } else if (phase == Phase::Stopped) {
            finishAfterStop();
        }
    }
};

QCoro::Task<> postMessage(QPointer<ApiClient> client, boost::json::value body,
                          std::shared_ptr<ReplyState> st) {
    // Two kinds of bad outcome are kept apart: an exception from the request itself is a failure,
    // one from unwrapping a received answer is a refusal. At most one is set, and neither escapes,
    // since post() drops the task.
    std::exception_ptr failure;
    std::exception_ptr refusal;
    try {
        const boost::json::value answer =
            co_await client->postJson(QStringLiteral("/chat/create"), std::move(body));
        try {
            unwrapApiData(answer);
        } catch (...) {
            refusal = std::current_exception();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    st->onPostFinished(failure, refusal);
}

void ReplyState::post() {
    if (posted || !client) return;
    posted = true;
    postMessage(client, postBody, shared_from_this());
}

boost::json::array toJsonList(const QList<UploadedChatFile>& files) {
    boost::json::array out;
    for (const auto& f : files) out.push_back(f.toJson());
    return out;
}

// The event stream of `query` as a stream of T: `makeReader` gives the reader of the stream's
// event texts, which adds their events to the sink.
template <class T>
Stream<T> openSse(ApiClient& client, QueryMap query, std::function<void()> onConnected,
                  std::function<void()> onRefused,
                  std::function<std::function<bool(std::string_view)>(StreamSink<T>)> makeReader) {
    QPointer<ApiClient> guard(&client);
    return Stream<T>([guard, query, onConnected, onRefused,
                      makeReader](StreamSink<T> sink) -> std::function<void()> {
        auto st = std::make_shared<SseState>();
        st->read = makeReader(sink);
        st->addError = [sink](std::exception_ptr e) { sink.addError(std::move(e)); };
        st->close = [sink] { sink.close(); };
        st->onConnected = onConnected;
        st->onRefused = onRefused;
        if (!guard) {
            sink.addException(NetworkException(QStringLiteral("The connection was closed."),
                                               NetworkException::Reason::Closed));
            return {};
        }
        runSse(guard, query, st);
        // Holding st here keeps the state alive once runSse has returned, as the slots hold it
        // only weakly.
        return [st] {
            st->cancelled = true;
            st->end();
        };
    });
}

}  // namespace

Stream<boost::json::object> openSseJson(ApiClient& client, QueryMap query,
                                        std::function<void()> onConnected) {
    return openSse<boost::json::object>(client, std::move(query), std::move(onConnected), {},
                                        [](StreamSink<boost::json::object> sink) {
                                            // One parser serves the whole stream. It needs a reset
                                            // before each text, and release() hands the value
                                            // over, so v does not depend on the parser's next use.
                                            auto parser = std::make_shared<boost::json::parser>(
                                                boost::json::storage_ptr(), json::parseOptions());
                                            return [sink, parser](std::string_view t) {
                                                parser->reset();
                                                boost::json::error_code ec;
                                                parser->write(t.data(), t.size(), ec);
                                                if (ec) return false;  // not JSON: skipped
                                                const boost::json::value v = parser->release();
                                                if (v.is_object()) {
                                                    sink.add(v.get_object());
                                                } else if (v.is_array()) {
                                                    // An array is a batch: [{"a":1},2,{"b":3}] hands on
                                                    // two objects and skips the 2. Other JSON, such as a
                                                    // bare number, adds nothing but still counts as
                                                    // read.
                                                    for (const auto& e : v.get_array()) {
                                                        if (e.is_object()) sink.add(e.get_object());
                                                    }
                                                }
                                                return true;
                                            };
                                        });
}

Stream<CompletionEvent> streamAdvisorReply(ApiClient& client, QString assistantType,
                                           QString content, QString conversationId,
                                           QList<UploadedChatFile> files,
                                           QList<UploadedChatFile> images) {
    QPointer<ApiClient> guard(&client);
    return Stream<CompletionEvent>([guard, assistantType, content, conversationId, files, images](
                                       StreamSink<CompletionEvent> sink) -> std::function<void()> {
        if (!guard) {
            sink.addException(NetworkException(QStringLiteral("The connection was closed."),
                                               NetworkException::Reason::Closed));
            return {};
        }
        // Made inside the lambda, so each run takes a new key: microseconds since the epoch, where
        // one second is 1000000. It links the two requests, as messageKey in the posted body and
        // as key in the event stream's query.
        const qint64 messageKey = std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count();
        auto st = std::make_shared<ReplyState>();
        st->sink = sink;
        st->client = guard;

        boost::json::object extDetails;
        extDetails["assistantType"] = json::fromQString(assistantType);
        extDetails["files"] = toJsonList(files);
        extDetails["images"] = toJsonList(images);
        boost::json::object body;
        body["messageKey"] = messageKey;
        body["conversationId"] = json::idValue(conversationId);
        body["datasetId"] = -11;
        body["content"] = json::fromQString(content);
        body["extDetails"] = std::move(extDetails);
        st->postBody = std::move(body);

        // Weak in the callbacks, since st itself owns the event stream that holds them.
        std::weak_ptr<ReplyState> weak = st;
        auto onConnected = [weak] {
            if (auto s = weak.lock()) s->onConnected();
        };
        auto onRefused = [weak] {
            if (auto s = weak.lock()) s->refused = true;
        };
        // Records straight from the parser's events: no JSON value is built for an event.
        st->events = openSse<CompletionEventReader::Outcome>(
            *guard, {{QStringLiteral("key"), messageKey}}, onConnected, onRefused,
            [](StreamSink<CompletionEventReader::Outcome> events) {
                auto reader = std::make_shared<CompletionEventReader>();
                return [events, reader](std::string_view t) {
                    if (!reader->read(t)) return false;  // not JSON: skipped
                    for (auto& o : reader->outcomes()) events.add(std::move(o));
                    return true;
                };
            });
        st->eventsSubscription = st->events.listen(
            [weak](const CompletionEventReader::Outcome& o) {
                if (auto s = weak.lock()) s->onEvent(o);
            },
            [weak](std::exception_ptr e) {
                if (auto s = weak.lock()) s->onStreamError(std::move(e));
            },
            [weak] {
                if (auto s = weak.lock()) s->onStreamDone();
            });
        // The reply lives while its stream is listened to, and a posted question until its
        // answer has come.
        return [st] { st->cancel(); };
    });
}

}  // namespace vorlane
