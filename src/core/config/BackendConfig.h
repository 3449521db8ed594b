#pragma once

#include "core/json/Json.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>

namespace vorlane {

// What the backend client knows of its backend, fixed at build time.
struct BackendConfig {
    QString apiBaseUrl;
    QString oauthClientSecret;
    QString oauthClientId;
    QString oauthScope = QStringLiteral("server");
    QString ttsModel = QStringLiteral("doubao-tts");
    std::chrono::milliseconds requestTimeout{std::chrono::seconds(120)};

    // The values this program was built with.
    static const BackendConfig& fromBuild();

    bool isConfigured() const;
    bool isOAuthConfigured() const;
    bool isApplicationConfigured() const { return isConfigured() && isOAuthConfigured(); }

    // Absolute address of one REST request. Throws StateException when no base address is set
    // and FormatException when it has no scheme or host.
    QUrl resolve(const QString& path, const QueryMap& query = {}) const;

    // Absolute address of a media reference sent by the backend, or the trimmed text when it
    // cannot be resolved. Throws FormatException for text that is no URI reference at all.
    QString resolveMediaUrl(const QString& url) const;

    // The query text of `resolve`, also the body of form posts: UTF-8 percent escapes for
    // everything but letters, digits and "-._~", a space as "+", an empty value as the bare key.
    static QByteArray encodeForm(const QueryMap& entries);
};

}  // namespace vorlane
