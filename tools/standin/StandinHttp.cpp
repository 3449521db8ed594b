/*
 * Turns request text into JSON and numbers, and store answers into responses. Replies go out
 * through sendJson, and success and refusal carry the same three keys, code, msg and data.
 * Malformed input gives an empty object or a fallback here, so it is up to the caller to refuse
 * it.
 */
#include "StandinHttp.h"

#include <string>

namespace vorlane::standin {

namespace bj = boost::json;

void sendJson(httplib::Response& res, int status, const bj::value& body) {
    res.status = status;
    res.set_content(bj::serialize(body), "application/json;charset=UTF-8");
}

void sendData(httplib::Response& res, bj::value data) {
    sendJson(res, 200, bj::object{{"code", 0}, {"msg", "ok"}, {"data", std::move(data)}});
}

void refuse(httplib::Response& res, int status, int code, const char* msg) {
    sendJson(res, status, bj::object{{"code", code}, {"msg", msg}, {"data", nullptr}});
}

void send(httplib::Response& res, const StoreAnswer& answer) {
    if (answer.refusal) {
        refuse(res, answer.refusal->status, answer.refusal->code, answer.refusal->message.c_str());
    } else {
        sendData(res, answer.data);
    }
}

bj::object bodyObject(const httplib::Request& req) {
    bj::parse_options options;
    options.max_depth = 32;
    bj::error_code ec;
    bj::value v = bj::parse(req.body, ec, {}, options);
    if (ec || !v.is_object()) return {};
    return std::move(v.get_object());
}

long long intParam(const httplib::Request& req, const char* key, long long fallback) {
    try {
        std::size_t used = 0;
        const std::string text = req.get_param_value(key);
        const long long n = std::stoll(text, &used);
        // stoll stops at the first character it cannot use: "12abc" gives used 2 against size 5
        // and falls back, and an empty text throws.
        return used == text.size() ? n : fallback;
    } catch (...) {
        return fallback;
    }
}

}  // namespace vorlane::standin
