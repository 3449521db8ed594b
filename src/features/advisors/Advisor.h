#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vorlane {

// A clickable example on an advisor's welcome screen.
struct AdvisorAction {
    QString title;
    QString prompt;

    bool operator==(const AdvisorAction&) const = default;
};

// One AI advisor of the roster; `code` links advisors, requests and conversations.
struct Advisor {
    qint64 id = 0;
    QString code;
    QString name;
    QString avatarAsset;
    std::optional<QString> avatarUrl;  // shown instead of the asset when not blank
    QString tagline;
    QStringList detailLines;
    QList<AdvisorAction> actions;

    bool operator==(const Advisor&) const = default;
};

}  // namespace vorlane
