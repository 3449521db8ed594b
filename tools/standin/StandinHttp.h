// Reading requests and writing the backend's envelope, shared by the stand-in's routes.
#pragma once

#include "StandinStore.h"

#include <httplib.h>
#include <boost/json.hpp>

namespace vorlane::standin {

void sendJson(httplib::Response& res, int status, const boost::json::value& body);
// The envelope with code 0 around `data`.
void sendData(httplib::Response& res, boost::json::value data);
// The failure envelope.
void refuse(httplib::Response& res, int status, int code, const char* msg);
// A store's answer: its data in the envelope, or its refusal.
void send(httplib::Response& res, const StoreAnswer& answer);

// The request body as a JSON object; empty when it is missing or not one.
boost::json::object bodyObject(const httplib::Request& req);
// A whole-number query parameter; `fallback` when it is missing or not one.
long long intParam(const httplib::Request& req, const char* key, long long fallback);

}  // namespace vorlane::standin
