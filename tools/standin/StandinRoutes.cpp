/*
 * Sets up a local back end on the fake server: sign-in, advisors, conversations, folders, files,
 * memories, studios and a streamed answer. The constructor draws the run's token and registers the
 * routes. Handlers pass through wrap(), which applies the configured faults, checks the token
 * where asked and logs the outcome. They read the request with the helpers at the top and leave
 * lasting state to the stores. An answer takes two requests: postQuestion() files the turn with
 * the full answer text, and replyStream() sends the same text in timed events.
 */
#include "StandinRoutes.h"

#include "StandinHttp.h"

#include <boost/json.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace vorlane::standin {

namespace bj = boost::json;

namespace {

constexpr const char* kApi = "/api/admin";

// Draws 32 hex digits, four random bits for each. A client that still holds the token of an
// earlier run has to sign in again.
std::string randomToken() {
    std::random_device rd;
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 32; ++i) out += kHex[rd() & 0xF];
    return out;
}

// For routes whose effect is not kept: the answer is a success with null data, whatever was asked.
test::FakeBackend::Handler accepted() {
    return [](const httplib::Request&, httplib::Response& res) { sendData(res, nullptr); };
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent escapes decoded; in a form '+' also stands for a space, in a path it does not.
std::string percentDecode(std::string_view s, bool plusIsSpace) {
    // Example: "a%2Fb+c" becomes "a/b c" in a form and "a/b+c" in a path.
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (plusIsSpace && s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 &&
                   hexValue(s[i + 2]) >= 0) {
            out += char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            // A percent sign without two hex digits after it, as in "100%" or "%zz", is copied as
            // it stands, so decoding cannot fail.
            out += s[i];
        }
    }
    return out;
}

// The fields of a form-encoded body.
std::map<std::string, std::string> parseForm(std::string_view body) {
    std::map<std::string, std::string> out;
    // Splits at '&' and '=' before decoding, so an escaped "%26" or "%3D" ends up inside a value
    // and does not divide it. A field without '=' gets an empty value.
    while (!body.empty()) {
        const auto amp = body.find('&');
        const std::string_view pair = body.substr(0, amp);
        const auto eq = pair.find('=');
        const std::string key = percentDecode(pair.substr(0, eq), true);
        const std::string value =
            eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1), true);
        // emplace() leaves an existing key alone, so the first of two fields with the same name
        // counts.
        out.emplace(key, value);
        if (amp == std::string_view::npos) break;
        body.remove_prefix(amp + 1);
    }
    return out;
}

// A member of a JSON request body as text; "" when the body or the member is missing.
std::string bodyText(const httplib::Request& req, const char* key) {
    const bj::object body = bodyObject(req);
    const auto* member = body.if_contains(key);
    if (member == nullptr || !member->is_string()) return {};
    return std::string(member->get_string());
}

// An id sent as text or as an integer; "" for anything else.
std::string idText(const bj::object& o, const char* key) {
    // Ids reach the stores as text, whichever form the client used: 42 and "42" both give "42",
    // while 42.5 gives "". Boost.JSON holds integers above the signed 64-bit range as uint64,
    // hence the second number case.
    const auto* v = o.if_contains(key);
    if (v == nullptr) return {};
    if (v->is_string()) return std::string(v->get_string());
    if (v->is_int64()) return std::to_string(v->get_int64());
    if (v->is_uint64()) return std::to_string(v->get_uint64());
    return {};
}

// The request body as any JSON value; none when it does not parse.
std::optional<bj::value> bodyValue(const httplib::Request& req) {
    bj::parse_options options;
    // Nesting deeper than 32 levels is a parse error and so gives none, as does an empty body.
    options.max_depth = 32;
    bj::error_code ec;
    bj::value v = bj::parse(req.body, ec, {}, options);
    if (ec) return std::nullopt;
    return v;
}

// Standard, padded Base64; none when `text` is not that.
std::optional<std::string> base64Decoded(std::string_view text) {
    // Maps a Base64 character to its six bits and anything else, '=' included, to -1. Padding is
    // thus accepted just where the loop below handles it itself.
    const auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + std::size_t(k)];
            // Padding may stand just in the last two places of the last group. Once one '=' is
            // seen, padding > 0 rejects another character after it, so "QQ==" passes and "QQ=A"
            // does not. The zero put in v[k] gives the sum below a defined value.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++padding;
            } else if (padding > 0 || (v[k] = value(c)) < 0) {
                return std::nullopt;
            }
        }
        // Four 6-bit values make 24 bits, written as three bytes, less one for each '='. For
        // "QQ==", Q is 16, n is 16 << 18 | 16 << 12 = 4259840, and n >> 16 gives 65, the single
        // byte 'A'.
        const unsigned n =
            unsigned(v[0]) << 18 | unsigned(v[1]) << 12 | unsigned(v[2]) << 6 | unsigned(v[3]);
        out += char(n >> 16 & 0xFF);
        if (padding < 2) out += char(n >> 8 & 0xFF);
        if (padding < 1) out += char(n & 0xFF);
    }
    return out;
}

// What the speech service hears in every WAV recording.
constexpr const char* kTranscript = "请帮我梳理一下下个季度的经营重点。";

// The body is one JSON string, the Base64 of the recording; only RIFF/WAVE audio is taken.
StoreAnswer transcribed(const httplib::Request& req) {
    const auto body = bodyValue(req);
    if (!body || !body->is_string()) return StoreAnswer::badRequest("请求体应为 Base64 编码的音频");
    const auto audio = base64Decoded(body->get_string());
    if (!audio) return StoreAnswer::refused("音频数据不是有效的 Base64");
    // A WAVE file has "RIFF" at byte 0, a four-byte length and then "WAVE" at byte 8. The size
    // test must come first, because compare() throws when its start lies beyond the end. Empty
    // Base64 decodes to an empty string and is turned away here.
    if (audio->size() < 12 || audio->compare(0, 4, "RIFF") != 0 ||
        audio->compare(8, 4, "WAVE") != 0) {
        return StoreAnswer::refused("只支持 WAV 格式的录音");
    }
    return StoreAnswer::ok(kTranscript);
}

// The prompt, trimmed, with the studio's finishing words.
StoreAnswer polished(const httplib::Request& req, const char* finish) {
    // Trimming comes before the test, so a prompt of blanks alone is refused too.
    const std::string prompt = trimmed(bodyText(req, "prompt"));
    if (prompt.empty()) return StoreAnswer::badRequest("提示词不能为空");
    return StoreAnswer::ok(bj::string(prompt + finish));
}

std::optional<std::string> param(const httplib::Request& req, const char* key) {
    // Keeps an absent parameter apart from one sent empty, where get_param_value() would give ""
    // for both. The stores receive that difference.
    if (!req.has_param(key)) return std::nullopt;
    return req.get_param_value(key);
}

// The percent-decoded segments of the request path below `apiPrefix` (which ends in "/"), from
// the raw target so that an escaped "/" stays inside its segment.
std::vector<std::string> segmentsBelow(const httplib::Request& req, std::string_view apiPrefix) {
    std::string_view path = req.target;
    // The query is cut off first and each segment is decoded after the split:
    // "/api/admin/session/user/a%2Fb/pin?x=1" below "/session/user/" gives "a/b" and "pin".
    path = path.substr(0, path.find('?'));
    const std::string prefix = std::string(kApi) + std::string(apiPrefix);
    // A target that does not start with the prefix as written gives an empty list, which the
    // callers' size checks turn into a 404.
    if (!path.starts_with(prefix)) return {};
    path.remove_prefix(prefix.size());
    std::vector<std::string> out;
    for (;;) {
        const auto slash = path.find('/');
        // A trailing slash, or nothing at all after the prefix, gives an empty last segment, so
        // the number of segments alone does not prove there is an id.
        out.push_back(percentDecode(path.substr(0, slash), false));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return out;
}

// Whether `req` is to `apiPath` below the API path; an empty `apiPath` matches nothing.
bool isTo(const httplib::Request& req, const std::string& apiPath) {
    return !apiPath.empty() && req.path == kApi + apiPath;
}

// The page nginx sends for a failed upstream.
void sendGatewayPage(httplib::Response& res, int status) {
    const char* reason = status == 500   ? "Internal Server Error"
                         : status == 502 ? "Bad Gateway"
                         : status == 503 ? "Service Temporarily Unavailable"
                         : status == 504 ? "Gateway Time-out"
                                         : "Error";
    const std::string title = std::to_string(status) + " " + reason;
    res.status = status;
    res.set_content("<html>\r\n<head><title>" + title +
                        "</title></head>\r\n<body>\r\n<center><h1>" + title +
                        "</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n",
                    "text/html");
}

void notFound(httplib::Response& res) { refuse(res, 404, 404, "演示后端没有这个接口"); }

// The streamed answer: reasoning, one tool run, the Markdown text in pieces, the end.
const std::vector<const char*>& reasoningPieces() {
    static const std::vector<const char*> pieces = {
        "先弄清问题的关键：目标、约束和时间。",
        "再对照常见做法，挑出最稳妥的两三条路。",
        "最后把建议整理成马上能动手的步骤。",
    };
    return pieces;
}

// Joined in order, the pieces form the complete Markdown. The table and some list items span
// several of them, so a client sees unfinished Markdown between events.
const std::vector<const char*>& answerPieces() {
    static const std::vector<const char*> pieces = {
        "## 演示回答\n\n",
        "这是本地演示后端给出的**示例回答**，",
        "用来查看流式输出的效果。\n\n",
        "### 建议的三步\n\n",
        "1. **先摸清现状**：把近三个月的收入、",
        "成本和现金余额列成一张表。\n",
        "2. **找出关键约束**：资金、人手还是渠道？\n",
        "3. **定一个小目标**：两周内能验证的一件事，",
        "做完再复盘。\n\n",
        "| 项目 | 现在 | 目标 |\n| --- | --- | --- |\n",
        "| 毛利率 | 32% | 38% |\n",
        "| 回款周期 | 45 天 | 30 天 |\n\n",
        "> 这段内容是固定的示例文本，",
        "接入真实后端后才有真正的分析。",
    };
    return pieces;
}

// A server-sent event: one data line and a blank line to end it. Serialized JSON escapes line
// breaks within strings, so the payload cannot end the event early.
std::string event(bj::object o) { return "data: " + bj::serialize(o) + "\n\n"; }

// The answer's text: the fixed pieces, repeated until the text has `bytes` bytes.
std::string answerText(std::size_t bytes) {
    std::string answer;
    // Runs at least once, so 0 bytes still gives the full text. Whole rounds are added and nothing
    // is cut, so the result is as long as asked or longer. The blank line keeps the quote at the
    // end of one round from running into the next heading.
    do {
        for (const char* piece : answerPieces()) answer += piece;
        if (answer.size() < bytes) answer += "\n\n";
    } while (answer.size() < bytes);
    return answer;
}

// The answer in the events it streams in: its pieces, or cuts of about `bytes` bytes that never
// split a UTF-8 character.
std::vector<std::string> answerChunks(const StandinSettings& settings) {
    std::vector<std::string> out;
    // With neither size set, the pieces go out as they are. Joined they equal answerText(0), so
    // stream and history agree in this case as well.
    if (settings.answerBytes == 0 && settings.chunkBytes == 0) {
        for (const char* piece : answerPieces()) out.emplace_back(piece);
        return out;
    }
    const std::string answer = answerText(settings.answerBytes);
    const std::size_t size = settings.chunkBytes > 0 ? settings.chunkBytes : 64;
    // In UTF-8 a byte of the form 10xxxxxx continues a character, so a cut before one would split
    // it. The end of the text counts as a boundary, which also stops the forward search below.
    const auto inside = [&answer](std::size_t i) {
        return i < answer.size() && (static_cast<unsigned char>(answer[i]) & 0xC0) == 0x80;
    };
    for (std::size_t at = 0; at < answer.size();) {
        std::size_t end = std::min(answer.size(), at + size);
        // Back to the start of a character cut in two; a cut shorter than one, after it.
        std::size_t cut = end;
        while (cut > at && inside(cut)) --cut;
        // The text starts with "## " and a three-byte character at bytes 3 to 5. With 4-byte
        // chunks the first end, 4, falls inside it and steps back to 3, giving "## ". With 1-byte
        // chunks the cut after byte 3 steps back to 3 itself, so it moves on to 6 instead and the
        // character goes out whole. Each chunk thus holds at least one byte, and the loop ends.
        if (cut == at) {
            cut = end;
            while (inside(cut)) ++cut;
        }
        out.push_back(answer.substr(at, cut - at));
        at = cut;
    }
    return out;
}

// The pause before answer event `i`: `chunksPerSecond` events a second on fixed due times, so
// whole milliseconds add up to the rate.
std::chrono::milliseconds answerPause(const StandinSettings& settings, std::size_t i) {
    if (settings.chunksPerSecond <= 0) return settings.eventPause;
    // due(n) is the rounded time in milliseconds by which n events should be out. At 30 a second
    // it gives 0, 33, 67 and 100, so the pauses are 33, 34 and 33; a fixed 33 would drift by a
    // millisecond in three events.
    const auto due = [&](std::size_t n) {
        return static_cast<long long>(std::llround(1000.0 * double(n) / settings.chunksPerSecond));
    };
    return std::chrono::milliseconds(due(i + 1) - due(i));
}

bj::object toolEvent(const char* label, const char* phase, int percent) {
    return bj::object{{"statusEvent", bj::object{{"tool", "knowledge_search"},
                                                 {"label", label},
                                                 {"phase", phase},
                                                 {"percent", percent}}}};
}

}  // namespace

// m_account reads the account from m_settings because the parameter has been moved from by then.
// Members are built in the order the class declares them, so m_settings has to stand before
// m_account there. The routes are registered last, when the server object exists.
StandinRoutes::StandinRoutes(int port, StandinSettings settings, LogSink log)
    : m_settings(std::move(settings)),
      m_token(randomToken()),
      m_log(std::move(log)),
      m_account(m_settings.account),
      m_server(std::make_unique<test::FakeBackend>("127.0.0.1", port)) {
    install();
}

void StandinRoutes::log(const std::string& line) {
    if (!m_log) return;
    // The lock lets one line at a time through, so a sink need not cope with two handlers calling
    // it at once.
    std::lock_guard lock(m_logMutex);
    m_log(line);
}

bool StandinRoutes::authorized(const httplib::Request& req) const {
    return req.get_header_value("Authorization") == "Bearer " + m_token;
}

bool StandinRoutes::rejectedOnce(const httplib::Request& req) {
    // Requests elsewhere must not touch the flag. exchange() sets it and returns the old value in
    // one step, so of several simultaneous requests exactly one is rejected.
    if (m_settings.rejectOnce.empty() || req.path != kApi + m_settings.rejectOnce) return false;
    return !m_rejected.exchange(true);
}

bool StandinRoutes::htmlErrorOnce(const httplib::Request& req) {
    return isTo(req, m_settings.htmlError) && !m_htmlErrorSent.exchange(true);
}

StandinRoutes::Handler StandinRoutes::wrap(Handler handler, bool needsToken) {
    // The order of the branches matters. The hold comes first and, when pause() returns true, lets
    // the request go on to the later checks; a false result ends it with 503. The HTML error
    // ignores the token. rejectedOnce() is asked after authorized() succeeds, so a request with a
    // bad token does not use up the single rejection.
    return [this, handler = std::move(handler), needsToken](const httplib::Request& req,
                                                            httplib::Response& res) {
        // The head is sent once the handler has returned, so a held stream has not begun.
        if (isTo(req, m_settings.hold) && !m_server->pause(m_settings.holdFor)) {
            res.status = 503;
        } else if (htmlErrorOnce(req)) {
            sendGatewayPage(res, m_settings.htmlErrorStatus);
        } else if (needsToken && (!authorized(req) || rejectedOnce(req))) {
            refuse(res, 401, 401, "登录已失效，请重新登录");
        } else if (isTo(req, m_settings.malformed)) {
            // Broken JSON under a 200 status and a JSON content type, so the fault shows up when
            // the client parses the body and not before. Unlike the one-time faults, it repeats on
            // later requests.
            res.status = 200;
            res.set_content(R"({"code": 0, "msg": "ok", "data":,}])",
                            "application/json;charset=UTF-8");
        } else {
            handler(req, res);
        }
        // Follows each branch, so faults are logged too. For a streamed answer this line is
        // written before the events go out.
        log(req.method + " " + req.target + " " + std::to_string(res.status));
    };
}

void StandinRoutes::route(const std::string& method, const std::string& apiPath, Handler handler,
                          bool needsToken) {
    m_server->onApi(method, apiPath, wrap(std::move(handler), needsToken));
}

void StandinRoutes::routePrefix(const std::string& method, const std::string& apiPrefix,
                                Handler handler, bool needsToken) {
    m_server->onPrefix(method, kApi + apiPrefix, wrap(std::move(handler), needsToken));
}

void StandinRoutes::install() {
    // A catch-all for the listed methods: a path that no other route takes gets the refusal and a
    // log line, which shows what the program asked for. No token is needed, so an unknown path
    // reads as 404 and not as 401.
    for (const char* method : {"GET", "POST", "PUT", "DELETE", "PATCH", "OPTIONS"}) {
        m_server->onPrefix(
            method, "/",
            wrap([](const httplib::Request&, httplib::Response& res) { notFound(res); }, false));
    }

    // Account.
    route(
        "POST", "/oauth2/token",
        [this](const httplib::Request& req, httplib::Response& res) { signIn(req, res); }, false);
    route("GET", "/appUserExtend/info", [this](const httplib::Request&, httplib::Response& res) {
        sendData(res, m_account.profile());
    });
    // Nothing is sent out: the code appears in the log, where the person running the server can
    // read it, and is the same for registering and for a forgotten password.
    auto codeSent = [this](const httplib::Request&, httplib::Response& res) {
        log("verification code: " + m_settings.verificationCode);
        sendData(res, nullptr);
    };
    routePrefix("GET", "/appUserExtend/register/code/", codeSent, false);
    routePrefix("GET", "/appUserExtend/forget/code/", codeSent, false);
    // Checks the code and stores nothing, so registering or resetting a password leaves the one
    // account from the settings as it was.
    auto codeChecked = [this](const httplib::Request& req, httplib::Response& res) {
        if (bodyText(req, "code") != m_settings.verificationCode) {
            refuse(res, 200, 1, "验证码错误");
        } else {
            sendData(res, nullptr);
        }
    };
    route("POST", "/appUserExtend/register", codeChecked, false);
    route("POST", "/appUserExtend/resetPassword", codeChecked, false);
    route("POST", "/appUserExtend/updateInfo",
          [this](const httplib::Request& req, httplib::Response& res) {
              send(res, m_account.updateInfo(bodyObject(req)));
          });
    // Acknowledged without effect: signIn() goes on comparing with the password in the settings.
    route("POST", "/appUserExtend/updatePassword", accepted());
    route(
        "GET", "/version/check",
        [](const httplib::Request& req, httplib::Response& res) {
            long long code = 0;
            // stoll() throws on a missing, non-numeric or too large value, and the code then stays
            // 0. A valid one is sent back unchanged, in line with the answer that there is no
            // update.
            try {
                code = std::stoll(req.get_param_value("versionCode"));
            } catch (...) {
            }
            sendData(res, bj::object{{"hasUpdate", false},
                                     {"forceUpdate", false},
                                     {"versionCode", code},
                                     {"updateDesc", "当前已是最新版本"}});
        },
        false);

    // Advisors and conversations.
    route("GET", "/front/aiAgent/list", [](const httplib::Request&, httplib::Response& res) {
        bj::array agents;
        // Entry i goes with names[i]. The loop runs over the roster, so names must be at least as
        // long. The ids have gaps and cannot be derived from the index.
        const std::pair<const char*, const char*> roster[] = {
            {"0", "ORVS_DESK"},    {"1", "ORVS_DECISION"},    {"2", "ORVS_FINANCE"},
            {"3", "ORVS_PRODUCT"}, {"7", "ORVS_COPYWRITING"}, {"16", "ORVS_COMPLIANCE"},
        };
        const char* names[] = {"Vorlane总台", "总裁决策官",     "财务资金官",
                               "产品官",      "爆款文案变现官", "法务风控官"};
        for (std::size_t i = 0; i < std::size(roster); ++i) {
            agents.push_back(bj::object{{"id", roster[i].first},
                                        {"code", roster[i].second},
                                        {"name", names[i]},
                                        {"avatar", ""}});
        }
        sendData(res, std::move(agents));
    });
    route("GET", "/front/aiAgent/session/page",
          [this](const httplib::Request& req, httplib::Response& res) {
              sendData(res,
                       m_store.sessionPage(req.get_param_value("businessCategory"),
                                           req.get_param_value("excludeFolder") == "true",
                                           intParam(req, "current", 1), intParam(req, "size", 10)));
          });
    route("GET", "/front/aiAgent/session/history",
          [this](const httplib::Request& req, httplib::Response& res) {
              sendData(res,
                       m_store.history(req.get_param_value("conversationId"),
                                       intParam(req, "current", 1), intParam(req, "size", 10)));
          });
    route("GET", "/front/aiAgent/attachment/all/page",
          [](const httplib::Request&, httplib::Response& res) {
              sendData(res, bj::object{{"records", bj::array()}, {"total", 0}, {"current", 1}});
          });
    route("PUT", "/front/aiAgent/session/update", accepted());
    route("POST", "/session/user/sort", accepted());
    routePrefix("PUT", "/session/user/",
                [this](const httplib::Request& req, httplib::Response& res) {
                    const auto segments = segmentsBelow(req, "/session/user/");
                    // segments[0] is read just when the action is known, which means there were
                    // two segments; a path of another length leaves the action empty and ends in
                    // 404. Filing in a folder goes to the store, while renaming and pinning a
                    // conversation are acknowledged and not kept.
                    const std::string action = segments.size() == 2 ? segments[1] : "";
                    if (action == "folder") {
                        send(res, m_store.moveSession(segments[0], param(req, "folderId")));
                    } else if (action == "name" || action == "pin" || action == "unpin") {
                        sendData(res, nullptr);
                    } else {
                        notFound(res);
                    }
                });
    routePrefix("DELETE", "/front/aiAgent/session/", accepted());
    routePrefix("DELETE", "/front/aiAgent/record/", accepted());

    // Project folders and the conversations filed in them.
    route("GET", "/conversationFolder/list",
          [this](const httplib::Request&, httplib::Response& res) {
              sendData(res, m_store.folderTree());
          });
    route("POST", "/conversationFolder/create",
          [this](const httplib::Request& req, httplib::Response& res) {
              send(res, m_store.createFolder(param(req, "folderName"), param(req, "parentId")));
          });
    route("POST", "/conversationFolder/sort",
          [this](const httplib::Request& req, httplib::Response& res) {
              const bj::object body = bodyObject(req);
              // A position that is missing or not text reaches the store as an empty string, and
              // so do ids that are neither text nor integers.
              const auto* position = body.if_contains("position");
              send(res, m_store.sortFolder(idText(body, "currentId"), idText(body, "targetId"),
                                           position != nullptr && position->is_string()
                                               ? std::string(position->get_string())
                                               : std::string()));
          });
    routePrefix(
        "PUT", "/conversationFolder/", [this](const httplib::Request& req, httplib::Response& res) {
            const auto segments = segmentsBelow(req, "/conversationFolder/");
            if (segments.size() == 1) {
                send(res, m_store.renameFolder(segments[0], param(req, "folderName")));
            } else if (segments.size() == 2 && (segments[1] == "pin" || segments[1] == "unpin")) {
                send(res, m_store.setFolderPinned(segments[0], segments[1] == "pin"));
            } else {
                notFound(res);
            }
        });
    routePrefix("DELETE", "/conversationFolder/",
                [this](const httplib::Request& req, httplib::Response& res) {
                    const auto segments = segmentsBelow(req, "/conversationFolder/");
                    if (segments.size() == 1) {
                        send(res, m_store.removeFolder(segments[0]));
                    } else {
                        notFound(res);
                    }
                });
    routePrefix("GET", "/session/user/folder/",
                [this](const httplib::Request& req, httplib::Response& res) {
                    const auto segments = segmentsBelow(req, "/session/user/folder/");
                    if (segments.size() == 2 && segments[1] == "search") {
                        send(res, m_store.searchFolder(segments[0], req.get_param_value("keyword"),
                                                       req.get_param_value("businessCategory"),
                                                       intParam(req, "current", 1),
                                                       intParam(req, "size", 10)));
                    } else {
                        notFound(res);
                    }
                });

    // Uploads (avatars, chat attachments) and the files they become. The fake server hands a
    // multipart body over as its parts' contents, and the program sends one part, so the body is
    // the file; its name comes with the query.
    route("POST", "/sys-file/upload/url",
          [this](const httplib::Request& req, httplib::Response& res) {
              send(res, m_account.upload(param(req, "dir"), param(req, "fileName"), req.body));
          });
    m_server->onPrefix("GET", "/files/",
                       wrap(
                           [this](const httplib::Request& req, httplib::Response& res) {
                               // Studio files are looked up first, then uploads; a path known to
                               // neither gives a plain-text 404. No token is asked for, so the
                               // addresses also load where no header can be sent.
                               auto file = m_studio.file(req.path);
                               if (!file) file = m_account.file(req.path);
                               if (!file) {
                                   res.status = 404;
                                   res.set_content("not found", "text/plain");
                                   return;
                               }
                               res.status = 200;
                               res.set_header("X-Content-Type-Options", "nosniff");
                               res.set_content(file->bytes, file->contentType.c_str());
                           },
                           false));

    // Memories and the two memory switches.
    route("GET", "/app-user-memory/list",
          [this](const httplib::Request& req, httplib::Response& res) {
              send(res, m_memories.list(param(req, "content"), param(req, "orderBy")));
          });
    route("GET", "/app-user-memory/setting",
          [this](const httplib::Request&, httplib::Response& res) {
              sendData(res, m_memories.settings());
          });
    route("PUT", "/app-user-memory/setting",
          [this](const httplib::Request& req, httplib::Response& res) {
              send(res, m_memories.updateSettings(bodyObject(req)));
          });
    // If the DELETE prefix route below handled this path, "clear" would be taken for a memory id;
    // the same holds for "setting" under PUT. Both need exact routes of their own.
    route(
        "DELETE", "/app-user-memory/clear",
        [this](const httplib::Request&, httplib::Response& res) { send(res, m_memories.clear()); });
    routePrefix("PUT", "/app-user-memory/",
                [this](const httplib::Request& req, httplib::Response& res) {
                    const auto segments = segmentsBelow(req, "/app-user-memory/");
                    if (segments.size() == 1) {
                        send(res, m_memories.update(segments[0], bodyObject(req)));
                    } else if (segments.size() == 2 && segments[1] == "resolve") {
                        send(res, m_memories.resolve(segments[0], bodyObject(req)));
                    } else {
                        notFound(res);
                    }
                });
    routePrefix("DELETE", "/app-user-memory/",
                [this](const httplib::Request& req, httplib::Response& res) {
                    const auto segments = segmentsBelow(req, "/app-user-memory/");
                    if (segments.size() == 1) {
                        send(res, m_memories.remove(segments[0]));
                    } else {
                        notFound(res);
                    }
                });

    // The material log, the studios' jobs, prompt polishing and the material library.
    using Kind = StandinStudioStore::Kind;
    route(
        "GET", "/aiMaterialLog/page", [this](const httplib::Request& req, httplib::Response& res) {
            sendData(res,
                     m_studio.materialPage(param(req, "materialType"), intParam(req, "current", 1),
                                           intParam(req, "size", 20)));
        });
    route("DELETE", "/aiMaterialLog", [this](const httplib::Request& req, httplib::Response& res) {
        // The ids come as a bare JSON list, so the body is read as any value and not as an object.
        // One that does not parse is refused here; its shape is left to the store.
        const auto body = bodyValue(req);
        send(res, body ? m_studio.removeMaterials(*body)
                       : StoreAnswer::badRequest("请求体应为记录 id 的列表"));
    });
    for (const auto& [name, kind, finish] :
         {std::tuple{"image", Kind::image,
                     "，主体居中，柔和的自然光，背景简洁，细节清晰，高清质感。"},
          std::tuple{"video", Kind::video, "，镜头缓慢推进，光线柔和，画面稳定流畅，节奏舒缓。"}}) {
        // The bindings refer to a list that is gone after the loop, while the handlers live on, so
        // plain copies are captured. words can stay a pointer, because it points to a string
        // literal.
        const std::string kindName = name;
        const Kind k = kind;
        const char* const words = finish;
        route("GET", "/aiMaterialLog/" + kindName + "/status",
              [this, k](const httplib::Request& req, httplib::Response& res) {
                  send(res, m_studio.status(k, param(req, "taskId")));
              });
        route("POST", "/completions/" + kindName,
              [this, k](const httplib::Request& req, httplib::Response& res) {
                  send(res, m_studio.create(k, bodyObject(req)));
              });
        route("POST", "/completions/" + kindName + "/polish",
              [words](const httplib::Request& req, httplib::Response& res) {
                  send(res, polished(req, words));
              });
    }
    route("GET", "/storage/files", [this](const httplib::Request& req, httplib::Response& res) {
        sendData(res, m_studio.storageFiles(param(req, "fileType"), intParam(req, "current", 1),
                                            intParam(req, "size", 50)));
    });
    route("POST", "/storage/file", [this](const httplib::Request& req, httplib::Response& res) {
        // The test passed in accepts a path found in either store, the same two that the "/files/"
        // route serves from.
        send(res, m_studio.addStorageFile(bodyObject(req), [this](const std::string& path) {
            return m_studio.file(path).has_value() || m_account.file(path).has_value();
        }));
    });
    routePrefix("DELETE", "/storage/file/",
                [this](const httplib::Request& req, httplib::Response& res) {
                    const auto segments = segmentsBelow(req, "/storage/file/");
                    // The second test catches a request that ends right after the prefix, which
                    // yields one empty segment.
                    if (segments.size() == 1 && !segments[0].empty()) {
                        send(res, m_studio.removeStorageFile(segments[0]));
                    } else {
                        notFound(res);
                    }
                });

    // Speech to text.
    route("POST", "/chat/audio",
          [](const httplib::Request& req, httplib::Response& res) { send(res, transcribed(req)); });

    // The music studio's tasks and their files.
    m_music.install(*m_server, [this](Handler h, bool token) { return wrap(std::move(h), token); });

    // Conversation exports and their files.
    m_exports.install(*m_server,
                      [this](Handler h, bool token) { return wrap(std::move(h), token); });

    // The slides studio.
    m_ppt.install(*m_server, [this](Handler h, bool token) { return wrap(std::move(h), token); });

    // The streamed answer and the question it answers.
    route("GET", "/chat/msg/list",
          [this](const httplib::Request& req, httplib::Response& res) { replyStream(req, res); });
    route("POST", "/chat/create",
          [this](const httplib::Request& req, httplib::Response& res) { postQuestion(req, res); });
}

void StandinRoutes::signIn(const httplib::Request& req, httplib::Response& res) const {
    // The sign-in body is form-encoded, not JSON, and a missing field reads as empty.
    const auto form = parseForm(req.body);
    const auto field = [&form](const char* key) {
        const auto it = form.find(key);
        return it == form.end() ? std::string() : it->second;
    };
    if (field("grant_type") != "password") {
        refuse(res, 400, 400, "不支持的授权方式");
        return;
    }
    if (field("username") != m_settings.account || field("password") != m_settings.password) {
        refuse(res, 400, 1, "账号或密码错误");
        return;
    }
    // Every sign-in of a run gets the same token, drawn in the constructor. The lifetime is told
    // to the client but not enforced, since authorized() compares the token alone.
    sendJson(res, 200,
             bj::object{{"access_token", m_token},
                        {"token_type", "bearer"},
                        {"expires_in", 43199},
                        {"scope", "server"}});
}

void StandinRoutes::postQuestion(const httplib::Request& req, httplib::Response& res) {
    const bj::object body = bodyObject(req);
    // The key ties the stored turn to the stream: it arrives here as messageKey and in
    // replyStream() as the query's key, which is stamped on the JSON events. A turn without one is
    // refused before anything is stored.
    const std::string key = idText(body, "messageKey");
    if (key.empty()) {
        refuse(res, 400, 400, "缺少参数 messageKey");
        return;
    }
    std::string assistantType;
    if (const auto* ext = body.if_contains("extDetails"); ext != nullptr && ext->is_object()) {
        if (const auto* type = ext->get_object().if_contains("assistantType");
            type != nullptr && type->is_string()) {
            assistantType = std::string(type->get_string());
        }
    }
    const auto* content = body.if_contains("content");
    const std::string question =
        content != nullptr && content->is_string() ? std::string(content->get_string()) : "";
    // Stored in full now, from the same setting that answerChunks() uses, so the history shows the
    // text the stream delivers.
    const std::string answer = answerText(m_settings.answerBytes);
    send(res,
         m_store.addTurn(idText(body, "conversationId"), assistantType, key, question, answer));
}

void StandinRoutes::replyStream(const httplib::Request& req, httplib::Response& res) {
    // The key is echoed and not looked up, so the stream does not depend on postQuestion() having
    // come first.
    const std::string key = req.get_param_value("key");
    const auto pause = m_settings.eventPause;
    std::vector<std::pair<std::chrono::milliseconds, std::string>> chunks;
    // Events are collected with the pause that precedes each, then handed to streamed() together.
    // The key goes into each JSON object but not into the closing [DONE] line, which is added
    // directly.
    auto add = [&](std::chrono::milliseconds delay, bj::object o) {
        o["messageKey"] = key;
        chunks.emplace_back(delay, event(std::move(o)));
    };
    for (const char* piece : reasoningPieces()) add(pause, bj::object{{"reasoningContent", piece}});
    add(pause, toolEvent("检索经营知识库", "running", 40));
    add(pause * 5, toolEvent("检索完成", "done", 100));
    const std::vector<std::string> pieces = answerChunks(m_settings);
    for (std::size_t i = 0; i < pieces.size(); ++i)
        add(answerPause(m_settings, i), bj::object{{"message", pieces[i]}});
    // An empty message with finish set closes the answer. With no sizes set, the stream has three
    // reasoning events, two tool events, fourteen pieces, this event and the [DONE] line, 21
    // entries in all.
    add(pause, bj::object{{"message", ""}, {"finish", true}});
    chunks.emplace_back(std::chrono::milliseconds(0), "data: [DONE]\n\n");
    // The first event goes out at once. This has to happen before chunks is moved from in the next
    // line.
    chunks.front().first = std::chrono::milliseconds(0);
    m_server->streamed(std::move(chunks))(req, res);
}

}  // namespace vorlane::standin
