#pragma once

#include "core/errors/VorlaneError.h"

#include <QString>
#include <boost/json.hpp>

#include <qcoro/qcorotask.h>

namespace vorlane {

class ApiClient;

// An argument outside what an operation accepts; raised before anything is sent.
class InvalidArgumentException : public VorlaneError {
public:
    InvalidArgumentException(QString message, QString name, QString value)
        : VorlaneError(std::move(message)), m_name(std::move(name)), m_value(std::move(value)) {}
    // The argument's name and the rejected value.
    const QString& name() const { return m_name; }
    const QString& value() const { return m_value; }
    QString kind() const override { return QStringLiteral("InvalidArgumentException"); }

private:
    QString m_name;
    QString m_value;
};

// Image and video generation jobs and prompt polishing.
class CompletionApi {
public:
    explicit CompletionApi(ApiClient& client) : m_client(client) {}

    // The unwrapped data, whatever its shape.
    QCoro::Task<boost::json::value> createImage(boost::json::object body);
    QCoro::Task<boost::json::value> createVideo(boost::json::object body);
    // `kind` is "image", "video", "music" or "advisor"; the polished text, unchanged ("" for
    // null data). An answer that is no envelope, or whose data is an object or a list, fails with
    // a format error, so that no such text takes the place of a prompt.
    QCoro::Task<QString> polish(QString kind, QString prompt);
    // Resolves a media reference of a job's answers against the backend.
    QString resolveMediaUrl(const QString& url) const;

private:
    ApiClient& m_client;
};

}  // namespace vorlane
