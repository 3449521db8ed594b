#pragma once

#include <QString>
#include <boost/json.hpp>

namespace vorlane {

// The signed-in user.
struct AccountProfileDto {
    QString userId;
    QString username;
    QString name;
    QString nickname;
    QString phone;
    QString email;
    QString avatar;  // as sent; callers resolve it as a media URL

    // Reads the member "appUser" when it is an object, else `o` itself.
    static AccountProfileDto fromJson(const boost::json::object& o);

    // The first non-blank of nickname, name, username, phone, email, trimmed; else "Vorlane用户".
    QString displayName() const;

    bool operator==(const AccountProfileDto&) const = default;
};

}  // namespace vorlane
