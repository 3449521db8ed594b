/*
 * Builds the texts of the error types; the base keeps each message both as QString and as UTF-8.
 */
#include "core/errors/VorlaneError.h"

#include <utility>

namespace vorlane {

// The UTF-8 copy backs the pointer that what() returns. It is made from m_message, which must stay
// declared first.
VorlaneError::VorlaneError(QString message)
    : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

QString VorlaneError::toString() const { return kind() + QStringLiteral(": ") + m_message; }

ApiException::ApiException(QString message, std::optional<int> statusCode)
    : VorlaneError(std::move(message)), m_statusCode(statusCode) {}

QString ApiException::toString() const {
    QString out = QStringLiteral("ApiException");
    if (m_statusCode) out += QStringLiteral(" (HTTP %1)").arg(*m_statusCode);
    return out + QStringLiteral(": ") + message();
}

NetworkException::NetworkException(QString message, Reason reason)
    : VorlaneError(std::move(message)), m_reason(reason) {}

}  // namespace vorlane
