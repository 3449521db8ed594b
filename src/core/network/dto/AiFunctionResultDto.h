#pragma once

#include <QString>
#include <boost/json.hpp>

namespace vorlane {

// The answer of a submitted confirmation form.
struct AiFunctionResultDto {
    QString message;
    QString path;  // server path or URL of a produced file; "" when none

    static AiFunctionResultDto fromJson(const boost::json::object& o);
    bool operator==(const AiFunctionResultDto&) const = default;
};

}  // namespace vorlane
