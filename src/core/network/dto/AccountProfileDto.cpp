/*
 * Turns an account's JSON object into a flat record of texts and picks the name to show for it.
 * fromJson takes its fields from one source object, so values of the nested and the outer form are
 * not mixed.
 */
#include "core/network/dto/AccountProfileDto.h"

#include "core/network/dto/DtoFields.h"
#include "core/text/Text.h"

namespace vorlane {

AccountProfileDto AccountProfileDto::fromJson(const boost::json::object& o) {
    const auto* appUser = o.if_contains("appUser");
    const boost::json::object& source =
        (appUser != nullptr && appUser->is_object()) ? appUser->get_object() : o;
    AccountProfileDto p;
    p.userId = dto::text(source, "userId");
    p.username = dto::text(source, "username");
    p.name = dto::text(source, "name");
    p.nickname = dto::text(source, "nickname");
    p.phone = dto::text(source, "phone");
    p.email = dto::text(source, "email");
    p.avatar = dto::text(source, "avatar");
    return p;
}

QString AccountProfileDto::displayName() const {
    for (const QString* candidate : {&nickname, &name, &username, &phone, &email}) {
        const QString trimmed = text::trim(*candidate);
        if (!trimmed.isEmpty()) return trimmed;
    }
    // Reached when all five candidates trim to empty, so callers get a non-empty name in that case
    // too.
    return QStringLiteral("Vorlane用户");
}

}  // namespace vorlane
