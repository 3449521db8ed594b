#include "StandinRoutes.h"

#include <boost/json.hpp>

#include <cstdint>
#include <iterator>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace vorlane::standin {

namespace bj = boost::json;

namespace {

constexpr const char* kApi = "/api/admin";

std::string randomToken() {
    std::random_device rd;
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 32; ++i) out += kHex[rd() & 0xF];
    return out;
}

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

test::FakeBackend::Handler accepted() {
    return [](const httplib::Request&, httplib::Response& res) { sendData(res, nullptr); };
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string formDecode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 &&
                   hexValue(s[i + 2]) >= 0) {
            out += char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The fields of a form-encoded body.
std::map<std::string, std::string> parseForm(std::string_view body) {
    std::map<std::string, std::string> out;
    while (!body.empty()) {
        const auto amp = body.find('&');
        const std::string_view pair = body.substr(0, amp);
        const auto eq = pair.find('=');
        const std::string key = formDecode(pair.substr(0, eq));
        const std::string value =
            eq == std::string_view::npos ? std::string() : formDecode(pair.substr(eq + 1));
        out.emplace(key, value);
        if (amp == std::string_view::npos) break;
        body.remove_prefix(amp + 1);
    }
    return out;
}

// A member of a JSON request body as text; "" when the body or the member is missing.
std::string bodyText(const httplib::Request& req, const char* key) {
    bj::error_code ec;
    const bj::value v = bj::parse(req.body, ec);
    if (ec || !v.is_object()) return {};
    const auto* member = v.get_object().if_contains(key);
    if (member == nullptr || !member->is_string()) return {};
    return std::string(member->get_string());
}

struct Record {
    const char* recordId;
    const char* question;
    const char* answer;
    const char* createTime;
};

struct Conversation {
    const char* id;
    const char* conversationId;
    const char* assistantType;
    const char* sessionName;
    long long pinTime;
    int sortOrder;
    const char* updateTime;
    std::vector<Record> records;
};

const std::vector<Conversation>& conversations() {
    static const std::vector<Conversation> list = {
        {"501",
         "1001",
         "ORVS_FINANCE",
         "下季度现金流怎么排",
         1765700000000LL,
         3,
         "2026-12-14 09:30:00",
         {{"9001", "下季度有两笔大额货款要付，现金流会不会断？",
           "## 现金流排查\n\n先把**未来 13 周**的收支按周列出来：\n\n"
           "1. 固定支出：房租、工资、社保\n2. 大额货款：按合同付款日排进对应的周\n"
           "3. 预计回款：只算已签合同、按历史回款率打折\n\n"
           "| 周次 | 预计流入 | 预计流出 |\n| --- | --- | --- |\n| 第 3 周 | 12 万 | 30 万 |\n"
           "| 第 7 周 | 18 万 | 26 万 |\n\n> 缺口出现在第 3 "
           "周：提前和供应商谈分期，或把回款节点前移。",
           "2026-12-14 09:28:10"},
          {"9002", "如果和供应商谈分期，怎么开口？",
           "可以这样说：\n\n- 先讲**合作年限**和后续订单量\n- 再提出分两期付款，第一期不低于 50%\n"
           "- 给出明确的第二期日期，并愿意写进补充协议",
           "2026-12-14 09:30:00"}}},
        {"502",
         "1002",
         "ORVS_PRODUCT",
         "新品定价方案",
         0,
         2,
         "2026-12-12 16:05:00",
         {{"9003", "新出的礼盒装定多少钱合适？",
           "## 定价思路\n\n1. **成本线**：单盒成本 68 元，毛利目标 45%，底价约 124 元\n"
           "2. **对标线**：同类礼盒集中在 128–168 元\n3. **心理价位**：建议 139 "
           "元，节日搭配满减\n\n"
           "先小批量试卖两周，再按转化率调整。",
           "2026-12-12 16:05:00"}}},
        {"503",
         "1003",
         "ORVS_COMPLIANCE",
         "经销合同的风险点",
         0,
         1,
         "2026-12-10 11:42:00",
         {{"9004", "和新经销商签合同，要注意哪些条款？",
           "## 重点条款\n\n- **区域与独家**：写清楚区域范围和是否独家\n"
           "- **价格管控**：约定最低零售价时注意反垄断风险\n- **退换货**：明确比例上限和费用承担\n"
           "- "
           "**违约责任**：违约金不宜过高，约定争议解决地\n\n```"
           "text\n建议：签约前由法务逐条复核。\n```",
           "2026-12-10 11:42:00"}}},
    };
    return list;
}

bj::object summaryJson(const Conversation& c) {
    return bj::object{{"id", c.id},
                      {"conversationId", c.conversationId},
                      {"assistantType", c.assistantType},
                      {"sessionName", c.sessionName},
                      {"customName", ""},
                      {"pinTime", c.pinTime},
                      {"sortOrder", c.sortOrder},
                      {"updateTime", c.updateTime},
                      {"createTime", c.updateTime}};
}

bj::object page(bj::array records) {
    const auto total = std::int64_t(records.size());
    return bj::object{{"records", std::move(records)}, {"total", total}, {"current", 1}};
}

// The streamed answer: reasoning, one tool run, the Markdown text in pieces, the end.
const std::vector<const char*>& reasoningPieces() {
    static const std::vector<const char*> pieces = {
        "先弄清问题的关键：目标、约束和时间。",
        "再对照常见做法，挑出最稳妥的两三条路。",
        "最后把建议整理成马上能动手的步骤。",
    };
    return pieces;
}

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

std::string event(bj::object o) { return "data: " + bj::serialize(o) + "\n\n"; }

bj::object toolEvent(const char* label, const char* phase, int percent) {
    return bj::object{{"statusEvent", bj::object{{"tool", "knowledge_search"},
                                                 {"label", label},
                                                 {"phase", phase},
                                                 {"percent", percent}}}};
}

}  // namespace

StandinRoutes::StandinRoutes(int port, StandinSettings settings, LogSink log)
    : m_settings(std::move(settings)),
      m_token(randomToken()),
      m_log(std::move(log)),
      m_server(std::make_unique<test::FakeBackend>("127.0.0.1", port)) {
    install();
}

void StandinRoutes::log(const std::string& line) {
    if (!m_log) return;
    std::lock_guard lock(m_logMutex);
    m_log(line);
}

bool StandinRoutes::authorized(const httplib::Request& req) const {
    return req.get_header_value("Authorization") == "Bearer " + m_token;
}

StandinRoutes::Handler StandinRoutes::wrap(Handler handler, bool needsToken) {
    return [this, handler = std::move(handler), needsToken](const httplib::Request& req,
                                                            httplib::Response& res) {
        if (needsToken && !authorized(req)) {
            refuse(res, 401, 401, "登录已失效，请重新登录");
        } else {
            handler(req, res);
        }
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
    for (const char* method : {"GET", "POST", "PUT", "DELETE", "PATCH", "OPTIONS"}) {
        m_server->onPrefix(
            method, "/",
            wrap([](const httplib::Request&,
                    httplib::Response& res) { refuse(res, 404, 404, "演示后端没有这个接口"); },
                 false));
    }

    // Account.
    route(
        "POST", "/oauth2/token",
        [this](const httplib::Request& req, httplib::Response& res) { signIn(req, res); }, false);
    route("GET", "/appUserExtend/info", [this](const httplib::Request&, httplib::Response& res) {
        sendData(res, bj::object{{"appUser", bj::object{{"userId", "10001"},
                                                        {"username", m_settings.account},
                                                        {"name", "演示账号"},
                                                        {"nickname", "维澜体验官"},
                                                        {"phone", ""},
                                                        {"email", m_settings.account},
                                                        {"avatar", ""}}}});
    });
    auto codeSent = [this](const httplib::Request&, httplib::Response& res) {
        log("verification code: " + m_settings.verificationCode);
        sendData(res, nullptr);
    };
    routePrefix("GET", "/appUserExtend/register/code/", codeSent, false);
    routePrefix("GET", "/appUserExtend/forget/code/", codeSent, false);
    auto codeChecked = [this](const httplib::Request& req, httplib::Response& res) {
        if (bodyText(req, "code") != m_settings.verificationCode) {
            refuse(res, 200, 1, "验证码错误");
        } else {
            sendData(res, nullptr);
        }
    };
    route("POST", "/appUserExtend/register", codeChecked, false);
    route("POST", "/appUserExtend/resetPassword", codeChecked, false);
    route("POST", "/appUserExtend/updateInfo", accepted());
    route("POST", "/appUserExtend/updatePassword", accepted());
    route(
        "GET", "/version/check",
        [](const httplib::Request& req, httplib::Response& res) {
            long long code = 0;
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
          [](const httplib::Request&, httplib::Response& res) {
              bj::array records;
              for (const auto& c : conversations()) records.push_back(summaryJson(c));
              sendData(res, page(std::move(records)));
          });
    route("GET", "/front/aiAgent/session/history",
          [](const httplib::Request& req, httplib::Response& res) {
              const std::string id = req.get_param_value("conversationId");
              bj::array records;
              for (const auto& c : conversations()) {
                  if (id != c.conversationId) continue;
                  for (const auto& r : c.records) {
                      records.push_back(bj::object{{"recordId", r.recordId},
                                                   {"questionText", r.question},
                                                   {"answerText", r.answer},
                                                   {"assistantType", c.assistantType},
                                                   {"extDetails", "{}"},
                                                   {"websearchFlag", false},
                                                   {"createTime", r.createTime}});
                  }
              }
              sendData(res, page(std::move(records)));
          });
    route("GET", "/front/aiAgent/attachment/all/page",
          [](const httplib::Request&, httplib::Response& res) { sendData(res, page({})); });
    route("PUT", "/front/aiAgent/session/update", accepted());
    route("POST", "/session/user/sort", accepted());
    routePrefix("PUT", "/session/user/", [](const httplib::Request& req, httplib::Response& res) {
        const std::string& p = req.path;
        const bool known = p.ends_with("/name") || p.ends_with("/pin") || p.ends_with("/unpin");
        if (known) {
            sendData(res, nullptr);
        } else {
            refuse(res, 404, 404, "演示后端没有这个接口");
        }
    });
    routePrefix("DELETE", "/front/aiAgent/session/", accepted());
    routePrefix("DELETE", "/front/aiAgent/record/", accepted());

    // The streamed answer and the question it answers.
    route("GET", "/chat/msg/list",
          [this](const httplib::Request& req, httplib::Response& res) { replyStream(req, res); });
    route("POST", "/chat/create", accepted());
}

void StandinRoutes::signIn(const httplib::Request& req, httplib::Response& res) const {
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
    sendJson(res, 200,
             bj::object{{"access_token", m_token},
                        {"token_type", "bearer"},
                        {"expires_in", 43199},
                        {"scope", "server"}});
}

void StandinRoutes::replyStream(const httplib::Request& req, httplib::Response& res) {
    const std::string key = req.get_param_value("key");
    const auto pause = m_settings.eventPause;
    std::vector<std::pair<std::chrono::milliseconds, std::string>> chunks;
    auto add = [&](std::chrono::milliseconds delay, bj::object o) {
        o["messageKey"] = key;
        chunks.emplace_back(delay, event(std::move(o)));
    };
    for (const char* piece : reasoningPieces()) add(pause, bj::object{{"reasoningContent", piece}});
    add(pause, toolEvent("检索经营知识库", "running", 40));
    add(pause * 5, toolEvent("检索完成", "done", 100));
    for (const char* piece : answerPieces()) add(pause, bj::object{{"message", piece}});
    add(pause, bj::object{{"message", ""}, {"finish", true}});
    chunks.emplace_back(std::chrono::milliseconds(0), "data: [DONE]\n\n");
    chunks.front().first = std::chrono::milliseconds(0);
    m_server->streamed(std::move(chunks))(req, res);
}

}  // namespace vorlane::standin
