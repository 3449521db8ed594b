#pragma once

#include "core/async/AsyncEvent.h"
#include "core/errors/VorlaneError.h"
#include "media/VoiceRecorder.h"
#include "media/WavFile.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <memory>
#include <optional>

namespace vorlane::test {

// A recorder the test scripts. start() writes a WAV file of `samples` at the path it is given
// (exclusively, as the program's recorder does) and keeps it open until stop(); dispose() only
// closes it, so a test sees whether the voice input deletes it. A step with a hold waits until
// the test sets it. The control outlives the recorder, so a test can look after disposal.
class FakeVoiceRecorder : public VoiceRecorder {
public:
    struct Control {
        // The script.
        std::optional<bool> permission = true;
        bool permissionThrows = false;
        bool startThrows = false;
        bool startFailsLate = false;  // after the hold: removes its file and fails
        bool stopThrows = false;
        bool stopGivesNone = false;  // the file is complete, but stop() names no path
        bool losesFile = false;      // stop() names a path that has no file
        bool cancelThrows = false;   // cancel() fails and leaves the file
        QByteArray samples = QByteArray("\x01\x00\x02\x00\xff\x7f\x00\x80", 8);
        std::shared_ptr<AsyncEvent> holdStart;  // after the file is made
        std::shared_ptr<AsyncEvent> holdStop;

        // What happened.
        int permissionQueries = 0;
        int starts = 0;
        int stops = 0;
        int cancels = 0;
        int disposes = 0;
        QStringList startedPaths;
        std::optional<VoiceRecordingConfig> config;
        QByteArray fileBytes;  // the complete file as stop() left it
    };

    explicit FakeVoiceRecorder(std::shared_ptr<Control> control) : m_control(std::move(control)) {}
    ~FakeVoiceRecorder() override { dispose(); }

    QCoro::Task<std::optional<bool>> hasPermission() override {
        auto c = m_control;
        ++c->permissionQueries;
        if (c->permissionThrows) throw StateException(QStringLiteral("permission query failed"));
        co_return c->permission;
    }

    QCoro::Task<> start(VoiceRecordingConfig config, QString path) override {
        auto c = m_control;
        ++c->starts;
        c->config = config;
        if (c->startThrows) throw StateException(QStringLiteral("no microphone"));
        m_writer = std::make_unique<WavFileWriter>(
            path, PcmFormat{config.sampleRate, config.channels, config.bitsPerSample});
        m_writer->append(c->samples);
        c->startedPaths.append(path);
        if (c->holdStart) co_await c->holdStart->wait();
        if (c->startFailsLate) {
            QFile::remove(path);
            throw StateException(QStringLiteral("the device went away"));
        }
    }

    QCoro::Task<std::optional<QString>> stop() override {
        auto c = m_control;
        ++c->stops;
        if (c->holdStop) co_await c->holdStop->wait();
        if (c->stopThrows) throw StateException(QStringLiteral("stop failed"));
        if (!m_writer) co_return std::nullopt;
        const QString path = m_writer->path();
        m_writer->finish();
        m_writer.reset();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) c->fileBytes = file.readAll();
        if (c->losesFile) QFile::remove(path);
        if (c->stopGivesNone) co_return std::nullopt;
        co_return std::optional<QString>(path);
    }

    QCoro::Task<> cancel() override {
        auto c = m_control;
        ++c->cancels;
        if (c->cancelThrows) {
            m_writer.reset();
            throw StateException(QStringLiteral("cancel failed"));
        }
        if (m_writer) m_writer->discard();
        m_writer.reset();
        co_return;
    }

    void dispose() override {
        if (m_disposed) return;
        m_disposed = true;
        ++m_control->disposes;
        m_writer.reset();
    }

private:
    std::shared_ptr<Control> m_control;
    std::unique_ptr<WavFileWriter> m_writer;
    bool m_disposed = false;
};

}  // namespace vorlane::test
