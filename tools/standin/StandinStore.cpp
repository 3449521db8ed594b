/*
 * Keeps project folders and conversations in memory for the life of one store object and answers
 * requests about them as JSON or as a StoreAnswer. The constructor fills in sample data, and later
 * calls change it in place. Folders form a tree through parentId, while a conversation names its
 * folder in folderId, with an empty id meaning top level or unfiled. The public methods of
 * StandinStore lock m_mutex before touching either list; findFolder, orderedChildren and
 * folderJson take no lock and rely on the caller holding it. badRequest answers an argument that
 * is missing or malformed, refused one that does not fit the stored state. Lists of conversations
 * and turns leave through pageOf.
 */
#include "StandinStore.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <set>
#include <string_view>
#include <utility>

namespace vorlane::standin {

namespace bj = boost::json;

namespace {

// Goes with refused, for an id that matches no folder; kNoFolderId goes with badRequest, for an
// empty id.
constexpr const char* kNoFolder = "项目不存在";
constexpr const char* kNoFolderId = "缺少项目 id";

// Milliseconds since the Unix epoch, the same scale as the sample pin times, so that new and
// sample pins can be compared. The system clock may be set back, which setFolderPinned allows for.
long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The first `n` characters of UTF-8 text.
std::string firstCharacters(const std::string& s, std::size_t n) {
    // Here `i` is a byte offset that rests on the start of a character, and `count` counts
    // characters. Text shorter than `n` characters comes back whole.
    std::size_t i = 0;
    for (std::size_t count = 0; i < s.size() && count < n; ++count) {
        // Steps over the lead byte, then over the continuation bytes (10xxxxxx), so a character is
        // not cut in half. For "年度" and n = 1, `i` goes from 0 to 3 and the result is "年".
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
    return s.substr(0, i);
}

// The turns of a long conversation: questions and answers of a few hundred to a few thousand
// characters, with headings, lists, tables, code and quotes in turn.
std::vector<std::string> longTurn(int i) {
    // The text depends on `i` alone, so each run builds the same conversation. The week number
    // shown starts at 1.
    const std::string n = std::to_string(i + 1);
    std::string question = "第 " + n + " 周的经营数据怎么看？重点说说毛利和库存。";
    std::string answer = "## 第 " + n + " 周复盘\n\n";
    answer += "本周销售额比上周";
    answer += (i % 3 == 0) ? "上升" : "下降";
    answer += " " + std::to_string(2 + i % 9) +
              "%，主要来自**华东区**的门店活动和线上渠道的复购。毛利率保持在 " +
              std::to_string(38 + i % 7) + "% 左右，库存周转天数为 " + std::to_string(30 + i % 11) +
              " 天。\n\n";
    // Picks the blocks of the answer: 0 a table, 1 a numbered list, 2 both, 3 a code block.
    const int kind = i % 4;
    if (kind == 0 || kind == 2) {
        answer += "| 指标 | 本周 | 上周 |\n| --- | --- | --- |\n";
        // Only kinds 0 and 2 get here, so the table has 3 or 5 rows.
        for (int r = 0; r < 3 + i % 4; ++r)
            answer += "| 指标 " + std::to_string(r + 1) + " | " +
                      std::to_string(100 + r * 7 + i % 13) + " | " +
                      std::to_string(96 + r * 5 + i % 17) + " |\n";
        answer += "\n";
    }
    if (kind == 1 || kind == 2) {
        answer +=
            "下一步：\n\n1. 复核滞销品，按库龄分三档处理\n2. 把促销预算向高毛利品类倾斜\n"
            "3. 与两家主要供应商确认下月的交货节奏\n\n";
    }
    if (kind == 3) {
        answer +=
            "```text\n周转天数 = 平均库存 / 日均销售成本\n毛利率 = (销售额 - 销售成本) / "
            "销售额\n```\n\n";
    }
    // One to five copies of the paragraph vary the length: i = 0 gives one, i = 4 gives five.
    for (int p = 0; p < 1 + i % 5; ++p)
        answer +=
            "从门店反馈看，顾客对新品礼盒的关注度在提高，但客单价仍然偏低。建议在周末"
            "安排试吃和满减，同时把会员积分的兑换门槛降低一档，观察两周的转化变化。\n\n";
    answer += "> 小结：先稳住毛利，再用活动带动周转。";
    return {question, answer};
}

}  // namespace

// Local time as fixed-width text with the largest unit first, so comparing two such strings
// compares their times; searchFolder sorts by updateTime that way.
std::string nowText() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    // localtime_r fills the caller's own struct, whereas localtime shares one static buffer
    // between the server threads.
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// Cuts one page out of a complete list and reports the values really used, after clamping.
// `current` counts from 1. With 45 entries and a size of 20, page 3 takes indexes 40 to 44, and
// page 4 is empty but still reports a total of 45.
bj::object pageOf(bj::array all, long long current, long long size, long long maxSize) {
    const auto total = std::int64_t(all.size());
    current = std::max(1LL, current);
    // std::clamp needs its lower bound not to exceed the upper one, so `maxSize` must be at least
    // 1.
    size = std::clamp(size, 1LL, maxSize);
    bj::array records;
    for (long long i = (current - 1) * size; i < total && i < current * size; ++i) {
        // `all` was passed by value, so its entries can be moved out instead of copied; `total`
        // was read beforehand.
        records.push_back(std::move(all[std::size_t(i)]));
    }
    return bj::object{
        {"records", std::move(records)}, {"total", total}, {"current", current}, {"size", size}};
}

// Removes ASCII white space and the full-width space of Chinese text from both ends. One piece
// goes per round and the checks then start again, so any mix of the two kinds is removed. Text
// made only of spaces ends up empty, which callers treat as missing.
std::string trimmed(std::string s) {
    static const std::string kIdeographicSpace = "\xE3\x80\x80";
    for (;;) {
        if (!s.empty() && std::string_view(" \t\r\n\f\v").find(s.front()) != std::string::npos) {
            s.erase(0, 1);
        } else if (!s.empty() &&
                   std::string_view(" \t\r\n\f\v").find(s.back()) != std::string::npos) {
            // The full-width space is three bytes long and is matched as a whole below. Adding its
            // bytes to this set instead would damage other characters that share them.
            s.pop_back();
        } else if (s.starts_with(kIdeographicSpace)) {
            s.erase(0, kIdeographicSpace.size());
        } else if (s.ends_with(kIdeographicSpace)) {
            s.resize(s.size() - kIdeographicSpace.size());
        } else {
            return s;
        }
    }
}

StandinStore::StandinStore() {
    // Three levels: a pinned project with a pinned sub-project, a sub-project with its own.
    m_folders = {
        {"2001", "年度经营规划", "", 1765600000000LL, 2, "2026-11-02 10:00:00"},
        {"2011", "第一季度目标", "2001", 0, 2, "2026-11-03 09:12:00"},
        {"2111", "华东区销售拆解", "2011", 0, 1, "2026-11-05 14:40:00"},
        {"2012", "预算与现金流", "2001", 1765650000000LL, 1, "2026-11-03 09:20:00"},
        {"2002", "新品上市", "", 0, 4, "2026-11-08 16:30:00"},
        {"2021", "礼盒装定价", "2002", 0, 2, "2026-11-09 11:05:00"},
        {"2022", "渠道铺货", "2002", 0, 1, "2026-11-09 11:20:00"},
        {"2003", "合同与合规", "", 0, 3, "2026-11-12 15:00:00"},
        {"2004", "门店运营", "", 0, 1, "2026-11-20 08:45:00"},
    };

    // The order of this list is the order in which sessionPage shows conversations. The folder ids
    // used here must exist in the list above. An empty custom name and an absent one (604) both
    // occur, and summaryJson sends them differently.
    m_conversations = {
        {"501",
         "1001",
         "ORVS_FINANCE",
         "ORVS",
         "下季度现金流怎么排",
         "",
         1765700000000LL,
         3,
         "2026-12-14 09:30:00",
         "",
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
         "ORVS",
         "新品定价方案",
         "",
         0,
         2,
         "2026-12-12 16:05:00",
         "",
         {{"9003", "新出的礼盒装定多少钱合适？",
           "## 定价思路\n\n1. **成本线**：单盒成本 68 元，毛利目标 45%，底价约 124 元\n"
           "2. **对标线**：同类礼盒集中在 128–168 元\n3. **心理价位**：建议 139 "
           "元，节日搭配满减\n\n"
           "先小批量试卖两周，再按转化率调整。",
           "2026-12-12 16:05:00"}}},
        {"503",
         "1003",
         "ORVS_COMPLIANCE",
         "ORVS",
         "经销合同的风险点",
         "",
         0,
         1,
         "2026-12-10 11:42:00",
         "",
         {{"9004", "和新经销商签合同，要注意哪些条款？",
           "## 重点条款\n\n- **区域与独家**：写清楚区域范围和是否独家\n"
           "- **价格管控**：约定最低零售价时注意反垄断风险\n- **退换货**：明确比例上限和费用承担\n"
           "- "
           "**违约责任**：违约金不宜过高，约定争议解决地\n\n```"
           "text\n建议：签约前由法务逐条复核。\n```",
           "2026-12-10 11:42:00"}}},

        // Filed in projects.
        {"601",
         "1101",
         "ORVS_FINANCE",
         "ORVS",
         "年度预算怎么编",
         "全年预算模板",
         1765710000000LL,
         2,
         "2026-12-09 10:15:00",
         "2012",
         {{"9101", "明年的预算按什么顺序编？",
           "## 编制顺序\n\n1. 先定**收入目标**，按月拆开\n2. 再排固定成本和人员计划\n"
           "3. 最后留出 10% 的机动资金",
           "2026-12-09 10:15:00"}}},
        {"602",
         "1102",
         "ORVS_DECISION",
         "ORVS",
         "明年的增长目标定多少",
         "",
         0,
         1,
         "2026-12-08 17:30:00",
         "2001",
         {{"9102", "明年营收增长定 30% 现实吗？",
           "先看三件事：\n\n- 今年的**自然增长**有多少\n- 新品和新渠道能贡献多少\n"
           "- 团队和资金撑不撑得住\n\n三项加起来不到 30%，就把目标拆成保底和冲刺两档。",
           "2026-12-08 17:30:00"}}},
        {"603",
         "1103",
         "SZYG_PPT",
         "SZYG",
         "年度规划汇报幻灯片",
         "董事会汇报稿",
         1765720000000LL,
         0,
         "2026-12-11 20:05:00",
         "2001",
         {{"9103", "做一份 12 页的年度规划汇报",
           "已生成大纲：\n\n1. 年度回顾\n2. 明年目标\n3. 重点项目\n4. 预算与风险",
           "2026-12-11 20:05:00"}}},
        {"604",
         "1104",
         "ORVS_SALES_CHAMPION",
         "ORVS",
         "华东区季度销售怎么拆",
         std::nullopt,
         0,
         0,
         "2026-12-06 09:00:00",
         "2111",
         {{"9104", "华东区一季度 800 万的目标怎么拆到城市？",
           "按**去年同期占比**先分一遍，再按新开门店数上调：\n\n"
           "| 城市 | 占比 | 目标 |\n| --- | --- | --- |\n| 上海 | 40% | 320 万 |\n"
           "| 杭州 | 25% | 200 万 |\n| 南京 | 20% | 160 万 |\n| 其他 | 15% | 120 万 |",
           "2026-12-06 09:00:00"}}},
        {"605",
         "1105",
         "ORVS_PRODUCT",
         "ORVS",
         "礼盒装的卖点提炼",
         "",
         0,
         0,
         "2026-12-05 15:20:00",
         "2021",
         {{"9105", "礼盒装主打什么卖点？",
           "建议主打三点：**原产地直采**、**可定制贺卡**、**节前准时送达**。",
           "2026-12-05 15:20:00"}}},
        {"606",
         "1106",
         "SZYG_IMAGE",
         "SZYG",
         "铺货海报设计",
         "",
         0,
         0,
         "2026-12-04 13:10:00",
         "2022",
         {{"9106", "画一张经销商铺货海报，红色喜庆", "已生成 4 张海报草图，可在下载管理中查看。",
           "2026-12-04 13:10:00"}}},
        {"607",
         "1107",
         "ORVS_COMPLIANCE",
         "ORVS",
         "经销协议审核要点",
         "",
         0,
         0,
         "2026-12-03 11:00:00",
         "2003",
         {{"9107", "经销协议里最容易漏掉什么？",
           "最常漏的是**终止条款**：写清楚终止后的库存回购价格和期限。", "2026-12-03 11:00:00"}}},
    };

    // The longest: 1000 questions with their answers, 2000 messages.
    Conversation weekly{
        "504", "1004", "ORVS_DECISION", "ORVS", "每周经营复盘", "", 0, 0, "2026-12-13 18:00:00",
        "",    {}};
    weekly.records.reserve(1000);
    for (int i = 0; i < 1000; ++i) {
        std::vector<std::string> turn = longTurn(i);
        // Oldest first, eight hours apart, from 2026-01-01 00:00 on.
        const int hours = i * 8;
        // Day of the year, counted from 0. The last turn, i = 999, falls on day 333, which is 30
        // November, so the dates stay within 2026 and the month table needs no leap day.
        const int day = hours / 24;
        static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        int month = 0;
        // Takes off whole months until the rest fits. For i = 100 there are 800 hours, so day 33
        // at 8 o'clock; less the 31 days of January, 2 remain, giving 2026-02-03 08:00.
        int dayOfMonth = day;
        while (month < 11 && dayOfMonth >= kMonthDays[month]) dayOfMonth -= kMonthDays[month++];
        char time[32];
        std::snprintf(time, sizeof time, "2026-%02d-%02d %02d:00:00", month + 1, dayOfMonth + 1,
                      hours % 24);
        weekly.records.push_back(
            {std::to_string(20000 + i), std::move(turn[0]), std::move(turn[1]), time});
    }
    // Fourth place, behind the three other unfiled conversations and ahead of the filed ones.
    m_conversations.insert(m_conversations.begin() + 3, std::move(weekly));
}

// Returns null for an unknown id. The pointer leads into m_folders, so it holds only until a
// folder is added or removed, and only while the lock is held.
const StandinStore::Folder* StandinStore::findFolder(const std::string& id) const {
    const auto it = std::find_if(m_folders.begin(), m_folders.end(),
                                 [&id](const Folder& f) { return f.id == id; });
    return it == m_folders.end() ? nullptr : &*it;
}

StandinStore::Folder* StandinStore::findFolder(const std::string& id) {
    // as_const selects the const overload; without it this function would call itself without end.
    // Casting const away is valid because this overload runs on a non-const store.
    return const_cast<Folder*>(std::as_const(*this).findFolder(id));
}

// Direct children of one folder in display order; an empty `parentId` gives the top level. The
// pointers have the same short life as those from findFolder.
std::vector<const StandinStore::Folder*> StandinStore::orderedChildren(
    const std::string& parentId) const {
    std::vector<const Folder*> out;
    for (const Folder& f : m_folders) {
        if (f.parentId == parentId) out.push_back(&f);
    }
    // Pinned folders come first, the latest pin on top, then the larger sortOrder; equal ones keep
    // their order in m_folders. In the sample data 2001 leads the top level with sortOrder 2
    // because it is pinned, followed by 2002 (4), 2003 (3) and 2004 (1).
    std::stable_sort(out.begin(), out.end(), [](const Folder* a, const Folder* b) {
        const bool aPinned = a->pinTime > 0;
        const bool bPinned = b->pinTime > 0;
        if (aPinned != bPinned) return aPinned;
        if (aPinned && a->pinTime != b->pinTime) return a->pinTime > b->pinTime;
        return a->sortOrder > b->sortOrder;
    });
    return out;
}

// Calls itself for each child, so the answer holds the whole subtree. This ends because a folder
// is only ever created below an existing one and parentId is not changed afterwards, so no cycle
// can form.
bj::object StandinStore::folderJson(const Folder& folder) const {
    bj::array children;
    for (const Folder* child : orderedChildren(folder.id)) children.push_back(folderJson(*child));
    bj::value parent = nullptr;
    if (!folder.parentId.empty()) parent = bj::string(folder.parentId);
    return bj::object{{"id", folder.id},
                      {"folderName", folder.name},
                      {"parentId", std::move(parent)},
                      {"pinTime", folder.pinTime},
                      {"sortOrder", folder.sortOrder},
                      {"createTime", folder.createTime},
                      {"children", std::move(children)}};
}

// A custom name that was never set leaves its key out, while an empty one is sent as "". An
// unfiled conversation has a null folderId, not an empty string.
bj::object StandinStore::summaryJson(const Conversation& c) {
    bj::object o{{"id", c.id},
                 {"conversationId", c.conversationId},
                 {"assistantType", c.assistantType},
                 {"businessCategory", c.businessCategory},
                 {"sessionName", c.sessionName}};
    if (c.customName) o["customName"] = *c.customName;
    o["pinTime"] = c.pinTime;
    o["sortOrder"] = c.sortOrder;
    bj::value folder = nullptr;
    if (!c.folderId.empty()) folder = bj::string(c.folderId);
    o["folderId"] = std::move(folder);
    o["updateTime"] = c.updateTime;
    o["createTime"] = c.updateTime;
    return o;
}

// The tree is built from the top down, so a folder whose parent no longer existed would not
// appear. removeFolder therefore removes whole subtrees.
bj::array StandinStore::folderTree() const {
    std::lock_guard lock(m_mutex);
    bj::array out;
    for (const Folder* f : orderedChildren("")) out.push_back(folderJson(*f));
    return out;
}

// A missing or empty `parentId` creates a top-level project. The name is stored trimmed, and two
// projects may share one.
StoreAnswer StandinStore::createFolder(const std::optional<std::string>& name,
                                       const std::optional<std::string>& parentId) {
    if (!name) return StoreAnswer::badRequest("缺少参数 folderName");
    std::string folderName = trimmed(*name);
    if (folderName.empty()) return StoreAnswer::badRequest("项目名称不能为空");
    const std::string parent = parentId ? *parentId : std::string();
    std::lock_guard lock(m_mutex);
    // Checked under the same lock that covers the insertion, so the parent cannot be removed in
    // between.
    if (!parent.empty() && findFolder(parent) == nullptr) {
        return StoreAnswer::refused("上级项目不存在");
    }
    long long top = 0;
    // Finds the largest sortOrder among the siblings, pinned ones included. Under 2001, whose
    // children have 2 and 1, the new folder gets 3; in an empty folder it gets 1.
    for (const Folder& f : m_folders) {
        if (f.parentId == parent) top = std::max(top, f.sortOrder);
    }
    // The newest comes first among the unpinned.
    m_folders.push_back(Folder{std::to_string(m_nextFolderId++), std::move(folderName), parent, 0,
                               top + 1, nowText()});
    return StoreAnswer::ok(folderJson(m_folders.back()));
}

// Only the name changes. Sub-projects and filed conversations refer to the id and so stay
// attached.
StoreAnswer StandinStore::renameFolder(const std::string& id,
                                       const std::optional<std::string>& name) {
    if (id.empty()) return StoreAnswer::badRequest(kNoFolderId);
    if (!name) return StoreAnswer::badRequest("缺少参数 folderName");
    std::string folderName = trimmed(*name);
    if (folderName.empty()) return StoreAnswer::badRequest("项目名称不能为空");
    std::lock_guard lock(m_mutex);
    Folder* folder = findFolder(id);
    if (folder == nullptr) return StoreAnswer::refused(kNoFolder);
    folder->name = std::move(folderName);
    return StoreAnswer::ok();
}

// Removes a folder with its whole subtree. The conversations filed there are kept and become
// unfiled. Removing 2001 also takes 2011, 2111 and 2012, and releases conversations 601 to 604.
StoreAnswer StandinStore::removeFolder(const std::string& id) {
    if (id.empty()) return StoreAnswer::badRequest(kNoFolderId);
    std::lock_guard lock(m_mutex);
    if (findFolder(id) == nullptr) return StoreAnswer::refused(kNoFolder);
    // The set never holds an empty id, since that was turned away above. Top-level folders and
    // unfiled conversations, whose ids are empty, therefore never match it by accident.
    std::set<std::string> gone{id};
    // Parents may be listed after their children: repeat until nothing new joins.
    for (bool grew = true; grew;) {
        grew = false;
        for (const Folder& f : m_folders) {
            // `second` is true only for an id that was not yet in the set. Without that test,
            // children already collected would set `grew` in each pass and the loop would not end.
            if (gone.contains(f.parentId) && gone.insert(f.id).second) grew = true;
        }
    }
    std::erase_if(m_folders, [&gone](const Folder& f) { return gone.contains(f.id); });
    for (Conversation& c : m_conversations) {
        if (gone.contains(c.folderId)) c.folderId.clear();
    }
    return StoreAnswer::ok();
}

// Pinning a pinned folder again gives it a new time and so moves it to the top. Unpinning leaves
// sortOrder alone, so the folder returns to its place among the unpinned.
StoreAnswer StandinStore::setFolderPinned(const std::string& id, bool pinned) {
    if (id.empty()) return StoreAnswer::badRequest(kNoFolderId);
    std::lock_guard lock(m_mutex);
    Folder* folder = findFolder(id);
    if (folder == nullptr) return StoreAnswer::refused(kNoFolder);
    if (pinned) {
        // Strictly later than the previous pin, so the latest is always on top.
        m_lastPinTime = std::max(nowMs(), m_lastPinTime + 1);
        // With the clock at 5000 for two pins in a row, the first gets 5000 and the second 5001.
        folder->pinTime = m_lastPinTime;
    } else {
        folder->pinTime = 0;
    }
    return StoreAnswer::ok();
}

// Places one folder directly before or after a sibling by renumbering the whole level. Pins still
// win in orderedChildren, so an unpinned folder put before a pinned one is still listed after it.
StoreAnswer StandinStore::sortFolder(const std::string& currentId, const std::string& targetId,
                                     const std::string& position) {
    if (currentId.empty()) return StoreAnswer::badRequest("缺少参数 currentId");
    if (targetId.empty()) return StoreAnswer::badRequest("缺少参数 targetId");
    if (position != "before" && position != "after") {
        return StoreAnswer::badRequest("position 只能是 before 或 after");
    }
    std::lock_guard lock(m_mutex);
    const Folder* current = findFolder(currentId);
    const Folder* target = findFolder(targetId);
    if (current == nullptr || target == nullptr) return StoreAnswer::refused(kNoFolder);
    if (current == target) return StoreAnswer::refused("不能相对自己排序");
    if (current->parentId != target->parentId) {
        return StoreAnswer::refused("项目只能在同一层级内排序");
    }
    std::vector<std::string> level;
    // Starts from the displayed order, without the folder being moved. Moving 2004 before 2002
    // starts from 2001, 2002, 2003.
    for (const Folder* f : orderedChildren(current->parentId)) {
        if (f != current) level.push_back(f->id);
    }
    // The target is certain to be found: it has the same parent and is not the folder left out.
    // That also makes the step past it valid, at most to the end, where insert appends.
    auto at = std::find(level.begin(), level.end(), targetId);
    if (position == "after") ++at;
    level.insert(at, currentId);
    // Larger comes first: number the level from the top down.
    auto order = static_cast<long long>(level.size());
    // In the example the level is now 2001, 2004, 2002, 2003 and gets 4, 3, 2, 1. Each number is
    // used once, so no ties remain within the level.
    for (const std::string& id : level) findFolder(id)->sortOrder = order--;
    return StoreAnswer::ok();
}

// Looks the conversation up by `id` (such as 501), not by `conversationId` (1001), which addTurn
// and history use. A missing or empty `folderId` takes it out of its project. Its updateTime does
// not change.
StoreAnswer StandinStore::moveSession(const std::string& sessionId,
                                      const std::optional<std::string>& folderId) {
    if (sessionId.empty()) return StoreAnswer::badRequest("缺少会话 id");
    const std::string target = folderId ? *folderId : std::string();
    std::lock_guard lock(m_mutex);
    const auto it = std::find_if(m_conversations.begin(), m_conversations.end(),
                                 [&sessionId](const Conversation& c) { return c.id == sessionId; });
    if (it == m_conversations.end()) return StoreAnswer::refused("会话不存在");
    if (!target.empty() && findFolder(target) == nullptr) {
        return StoreAnswer::refused("目标项目不存在");
    }
    it->folderId = target;
    return StoreAnswer::ok();
}

// Searches the conversations filed directly in this folder, not those of its sub-projects. An
// empty keyword or category does not filter.
StoreAnswer StandinStore::searchFolder(const std::string& folderId, const std::string& keyword,
                                       const std::string& category, long long current,
                                       long long size) const {
    if (folderId.empty()) return StoreAnswer::badRequest(kNoFolderId);
    const std::string word = trimmed(keyword);
    std::lock_guard lock(m_mutex);
    if (findFolder(folderId) == nullptr) return StoreAnswer::refused(kNoFolder);
    std::vector<const Conversation*> hits;
    for (const Conversation& c : m_conversations) {
        if (c.folderId != folderId) continue;
        if (!category.empty() && c.businessCategory != category) continue;
        const std::string custom = c.customName ? trimmed(*c.customName) : std::string();
        // Only the title on display is searched. Conversation 601 has the custom name "全年预算模板", so
        // "预算" finds it, but "年度", which is only in its session name, does not.
        const std::string title = custom.empty() ? c.sessionName : custom;
        if (!word.empty() && title.find(word) == std::string::npos) continue;
        hits.push_back(&c);
    }
    // Pinned conversations first, latest pin on top; the rest have pinTime 0 and go by updateTime,
    // newest first.
    std::stable_sort(hits.begin(), hits.end(), [](const Conversation* a, const Conversation* b) {
        if (a->pinTime != b->pinTime) return a->pinTime > b->pinTime;
        return a->updateTime > b->updateTime;
    });
    bj::array records;
    for (const Conversation* c : hits) records.push_back(summaryJson(*c));
    // Paging comes after filtering and sorting, so `total` counts the matches and not the whole
    // folder.
    return StoreAnswer::ok(pageOf(std::move(records), current, size));
}

// Lists conversations in stored order without sorting, so neither a pin nor a later updateTime
// moves one up. With `excludeFiled`, the sample data gives 501, 502, 503 and 504.
bj::object StandinStore::sessionPage(const std::string& category, bool excludeFiled,
                                     long long current, long long size) const {
    std::lock_guard lock(m_mutex);
    bj::array records;
    for (const Conversation& c : m_conversations) {
        if (!category.empty() && c.businessCategory != category) continue;
        if (excludeFiled && !c.folderId.empty()) continue;
        records.push_back(summaryJson(c));
    }
    return pageOf(std::move(records), current, size);
}

// Appends a question with its answer, and starts the conversation if its id is new.
// `assistantType` is needed and used only in that case; an existing conversation keeps its own.
StoreAnswer StandinStore::addTurn(const std::string& conversationId,
                                  const std::string& assistantType, const std::string& recordId,
                                  const std::string& question, const std::string& answer) {
    if (conversationId.empty()) return StoreAnswer::badRequest("缺少参数 conversationId");
    const std::string now = nowText();
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(
        m_conversations.begin(), m_conversations.end(),
        [&conversationId](const Conversation& c) { return c.conversationId == conversationId; });
    if (it == m_conversations.end()) {
        if (assistantType.empty()) return StoreAnswer::badRequest("缺少参数 assistantType");
        Conversation c;
        c.id = std::to_string(m_nextConversationId++);
        c.conversationId = conversationId;
        c.assistantType = assistantType;
        c.businessCategory = "ORVS";
        const std::string title = trimmed(question);
        // The title is cut by characters, not bytes, so a Chinese question keeps up to 20 whole
        // characters. A blank question gets a fixed title.
        c.sessionName = title.empty() ? "新会话" : firstCharacters(title, 20);
        // Going in at the front makes the new conversation first in sessionPage. Inserting
        // invalidates the old iterator, so `it` must take the returned one for the lines below.
        it = m_conversations.insert(m_conversations.begin(), std::move(c));
    }
    // The turn and the conversation get the same time, so updateTime matches the createTime of the
    // latest turn.
    it->records.push_back(Record{recordId, question, answer, now});
    it->updateTime = now;
    return StoreAnswer::ok();
}

// Turns come in stored order, oldest first, so page 1 holds the start of the conversation and new
// turns appear on the last page. An unknown id gives an empty page with a total of 0, not an
// error.
bj::object StandinStore::history(const std::string& conversationId, long long current,
                                 long long size) const {
    std::lock_guard lock(m_mutex);
    bj::array records;
    for (const Conversation& c : m_conversations) {
        if (c.conversationId != conversationId) continue;
        for (const Record& r : c.records) {
            // Note that extDetails is sent as a string containing JSON, not as a nested object.
            records.push_back(bj::object{{"recordId", r.recordId},
                                         {"questionText", r.question},
                                         {"answerText", r.answer},
                                         {"assistantType", c.assistantType},
                                         {"extDetails", "{}"},
                                         {"websearchFlag", false},
                                         {"createTime", r.createTime}});
        }
    }
    return pageOf(std::move(records), current, size);
}

}  // namespace vorlane::standin
