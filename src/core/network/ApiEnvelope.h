#pragma once

#include <QString>
#include <boost/json.hpp>

namespace vorlane {

// The payload of a decoded body: the `data` of a successful envelope, anything that is not an
// envelope unchanged; a failed envelope raises ApiException with its `msg`.
boost::json::value unwrapApiData(const boost::json::value& value);

// `value` when it is an object/array; otherwise FormatException
// "Expected <label> to be a JSON object." / "... array.".
const boost::json::object& asJsonObject(const boost::json::value& value, const QString& label);
const boost::json::array& asJsonList(const boost::json::value& value, const QString& label);

}  // namespace vorlane
