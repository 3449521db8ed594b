#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace vorlane {

// Base of every error the program raises; what() is the message in UTF-8.
class VorlaneError : public std::exception {
public:
    explicit VorlaneError(QString message);
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }
    // "<Kind>: <message>"
    virtual QString toString() const;
    virtual QString kind() const { return QStringLiteral("Error"); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A failed backend call: an HTTP status outside 200..299 or an envelope failure.
class ApiException : public VorlaneError {
public:
    explicit ApiException(QString message = QStringLiteral("Backend request failed"),
                          std::optional<int> statusCode = std::nullopt);
    std::optional<int> statusCode() const { return m_statusCode; }
    QString toString() const override;
    QString kind() const override { return QStringLiteral("ApiException"); }

private:
    std::optional<int> m_statusCode;
};

// Data of the wrong shape, or an answer without the expected member.
class FormatException : public VorlaneError {
public:
    using VorlaneError::VorlaneError;
    QString kind() const override { return QStringLiteral("FormatException"); }
};

// A missing build setting or an operation impossible in this configuration.
class StateException : public VorlaneError {
public:
    using VorlaneError::VorlaneError;
    QString kind() const override { return QStringLiteral("StateException"); }
};

// A build setting that the operation needs is missing (the sign-in client, for one).
class ConfigurationException : public StateException {
public:
    using StateException::StateException;
};

// The system's protected storage (the keyring) refused or failed an operation.
class SecureStorageException : public StateException {
public:
    using StateException::StateException;
};

// A fault of the HTTP exchange itself (redirects, the event stream).
class HttpProtocolException : public VorlaneError {
public:
    using VorlaneError::VorlaneError;
    QString kind() const override { return QStringLiteral("HttpProtocolException"); }
};

// A step that did not finish within its time limit.
class TimeoutException : public VorlaneError {
public:
    using VorlaneError::VorlaneError;
    QString kind() const override { return QStringLiteral("TimeoutException"); }
};

// A connection, name-resolution, socket or TLS failure.
class NetworkException : public VorlaneError {
public:
    enum class Reason { Connection, Tls, Closed };
    explicit NetworkException(QString message, Reason reason = Reason::Connection);
    Reason reason() const { return m_reason; }
    QString kind() const override { return QStringLiteral("NetworkException"); }

private:
    Reason m_reason;
};

}  // namespace vorlane
