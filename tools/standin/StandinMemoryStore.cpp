/*
 * Holds the memories in a vector and lists, corrects, deletes and settles them under one mutex.
 * Methods that take input check its form before they lock, then look up the id and change the list
 * in one locked step, so nobody sees half a change. A conflict is a one-way link: the newer memory
 * has status "CONFLICT" and the older one's id in conflictWithId, while the older one knows
 * nothing of it. These two fields must change together, which is why update, remove and resolve
 * reset both.
 */
#include "StandinMemoryStore.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace vorlane::standin {

namespace bj = boost::json;

namespace {

constexpr const char* kNoMemory = "记忆不存在";
// Counted in characters, not bytes: 500 Chinese characters take 1500 bytes in UTF-8 and still
// pass.
constexpr std::size_t kMaxContentChars = 500;

// ASCII letters in lower case; other bytes (Chinese text included) unchanged.
std::string lowerAscii(std::string s) {
    // The cast matters because char may be signed, and tolower is undefined for negative values
    // other than EOF.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Characters of a UTF-8 text: the bytes that do not continue a sequence.
std::size_t characterCount(const std::string& s) {
    // Continuation bytes have the form 10xxxxxx. "用户a" is 3 + 3 + 1 = 7 bytes, four of them
    // continuations, so the count is 3.
    return std::size_t(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

// Fills the list without locking, since no other thread can have the object yet.
StandinMemoryStore::StandinMemoryStore() {
    // id, content, category, importance, hit count, creation time; newest first.
    struct Seed {
        const char* id;
        const char* content;
        const char* category;
        long long importance;
        long long hitCount;
        const char* createTime;
    };
    static const Seed kSeeds[] = {
        {"7001", "用户希望汇报材料控制在 10 页以内，每页一个结论", "偏好", 8, 4,
         "2026-12-15 09:40:00"},
        {"7002", "用户的门店已经扩展到 5 家，新店在杭州滨江", "公司", 8, 2, "2026-12-14 18:05:00"},
        {"7003", "用户计划明年一季度上线会员储值卡", "项目", 7, 3, "2026-12-13 11:20:00"},
        {"7004", "用户的财务负责人姓周，负责审批 5 万元以上的支出", "团队", 6, 1,
         "2026-12-12 16:45:00"},
        {"7005", "用户希望分析报告写得详细一些，列出全部数据来源", "偏好", 6, 0,
         "2026-12-12 10:10:00"},
        {"7006", "用户已确认礼盒装定价 139 元，节日期间满 300 减 30", "决策", 9, 5,
         "2026-12-11 15:30:00"},
        {"7007", "用户的主要客户是写字楼白领，午餐时段订单占六成", "客户", 7, 6,
         "2026-12-10 12:15:00"},
        {"7008", "用户习惯在周一上午复盘上周经营数据", "习惯", 5, 2, "2026-12-09 08:50:00"},
        {"7009", "用户关注外卖平台抽佣上涨对毛利的影响", "目标", 7, 3, "2026-12-08 20:30:00"},
        {"7010", "用户正在招聘一名店长，要求有连锁餐饮经验", "团队", 5, 1, "2026-12-07 14:00:00"},
        {"7011", "用户希望回复使用简体中文，少用英文缩写", "偏好", 6, 8, "2026-12-06 09:05:00"},
        {"7012", "用户今年的营收目标是 1200 万元", "目标", 9, 7, "2026-12-05 17:40:00"},
        {"7013", "用户使用企业微信管理会员社群", "工具", 4, 2, "2026-12-04 11:35:00"},
        {"7014", "用户对预制菜持谨慎态度，只在早餐档试点", "决策", 6, 1, "2026-12-03 19:20:00"},
        {"7015", "用户的公司注册在上海徐汇区，一般纳税人", "公司", 5, 1, "2026-12-02 10:00:00"},
        {"7016", "用户擅长成本核算，能自己看懂利润表", "能力", 5, 2, "2026-12-01 15:15:00"},
        {"7017", "用户每月的房租支出约 18 万元", "公司", 6, 3, "2026-11-29 13:25:00"},
        {"7018", "用户偏好先给结论，再给理由和数据", "偏好", 8, 9, "2026-11-27 09:30:00"},
        {"7019", "用户在考虑进入社区团购，但担心配送成本", "项目", 5, 1, "2026-11-25 21:10:00"},
        {"7020", "用户的供应商以本地农场为主，每周两次配送", "公司", 4, 0, "2026-11-23 07:45:00"},
        {"7021", "用户喜欢用表格对比方案", "偏好", 6, 4, "2026-11-21 16:05:00"},
        {"7022", "用户的核心团队有 12 人，厨师长跟随创业多年", "团队", 5, 2, "2026-11-19 11:50:00"},
        {"7023", "用户已决定停止与原外包设计公司的合作", "决策", 6, 1, "2026-11-17 14:35:00"},
        {"7024", "用户对短视频探店推广感兴趣，预算每月 2 万元", "兴趣", 5, 2,
         "2026-11-15 20:00:00"},
        {"7025", "用户经营 3 家餐饮门店，都在上海", "公司", 8, 6, "2026-11-12 10:30:00"},
        {"7026", "用户的身份是创始人兼总经理", "身份", 7, 5, "2026-11-10 09:00:00"},
        {"7027", "用户的餐厅主打江浙家常菜，客单价约 65 元", "公司", 7, 4, "2026-11-08 18:20:00"},
        {"7028", "用户关注食品安全合规，每季度做一次内审", "目标", 6, 1, "2026-11-05 15:40:00"},
        {"7029", "用户常在晚上十点后处理经营问题", "习惯", 3, 1, "2026-11-02 22:15:00"},
        {"7030", "用户希望内容表达专业、直接，重点清晰", "偏好", 8, 10, "2026-10-30 10:20:00"},
        {"7031", "用户去年开始尝试中央厨房统一配送半成品", "项目", 5, 2, "2026-10-26 14:10:00"},
        {"7032", "用户的会员人数约 2.3 万，复购率 38%", "客户", 7, 3, "2026-10-21 11:00:00"},
    };
    for (const Seed& s : kSeeds) {
        // The values are matched to the fields of Memory by position, so reordering that struct
        // means reordering this line. The two empty strings are conflictWithId and expiresAt.
        m_memories.push_back(Memory{s.id, s.content, s.category, "conversation", s.importance,
                                    s.hitCount, "ACTIVE", "", "", s.createTime});
    }
    // Two newer facts that contradict older ones, waiting for the user.
    find("7002")->memoryStatus = "CONFLICT";
    // 7002 speaks of five stores where 7025 says three. find gives null for an unknown id, so the
    // ids used here must stay in kSeeds.
    find("7002")->conflictWithId = "7025";
    find("7005")->memoryStatus = "CONFLICT";
    // 7005 asks for detailed reports where 7030 wants them direct and focused.
    find("7005")->conflictWithId = "7030";
    // The one seed with an expiry. The date is only reported in the JSON; no method here compares
    // it with the clock.
    find("7024")->expiresAt = "2027-06-30 23:59:59";
}

bj::object StandinMemoryStore::memoryJson(const Memory& m) {
    bj::object o{{"id", m.id},
                 {"content", m.content},
                 {"category", m.category},
                 {"source", m.source},
                 {"importance", m.importance},
                 {"hitCount", m.hitCount},
                 {"memoryStatus", m.memoryStatus}};
    // An empty string stands for "none" inside the store and goes out as JSON null, so the key is
    // present either way.
    o["conflictWithId"] =
        m.conflictWithId.empty() ? bj::value(nullptr) : bj::value(m.conflictWithId);
    o["expiresAt"] = m.expiresAt.empty() ? bj::value(nullptr) : bj::value(m.expiresAt);
    o["createTime"] = m.createTime;
    return o;
}

// Callers hold m_mutex. The pointer leads into the vector, so adding or erasing memories can
// invalidate it.
StandinMemoryStore::Memory* StandinMemoryStore::find(const std::string& id) {
    const auto it = std::find_if(m_memories.begin(), m_memories.end(),
                                 [&id](const Memory& m) { return m.id == id; });
    return it == m_memories.end() ? nullptr : &*it;
}

StoreAnswer StandinMemoryStore::list(const std::optional<std::string>& content,
                                     const std::optional<std::string>& orderBy) const {
    const std::string order = orderBy ? *orderBy : std::string("newest");
    if (order != "newest" && order != "oldest") {
        return StoreAnswer::badRequest("orderBy 只能是 newest 或 oldest");
    }
    // Blank or missing content leaves an empty word, which lets every memory through the filter
    // below.
    const std::string word = lowerAscii(trimmed(content ? *content : std::string()));
    std::lock_guard lock(m_mutex);
    // Pointers avoid copying the memories while sorting; they stay valid because the lock is held
    // until the JSON is built.
    std::vector<const Memory*> hits;
    for (const Memory& m : m_memories) {
        if (!word.empty() && lowerAscii(m.content).find(word) == std::string::npos &&
            lowerAscii(m.category).find(word) == std::string::npos) {
            continue;
        }
        hits.push_back(&m);
    }
    // "yyyy-MM-dd HH:mm:ss" sorts as text.
    std::stable_sort(hits.begin(), hits.end(), [&order](const Memory* a, const Memory* b) {
        // For "newest", 7004 at "2026-12-12 16:45:00" comes before 7005 at "2026-12-12 10:10:00".
        // Equal times keep their order in the vector, as the sort is stable.
        return order == "newest" ? a->createTime > b->createTime : a->createTime < b->createTime;
    });
    bj::array out;
    for (const Memory* m : hits) out.push_back(memoryJson(*m));
    return StoreAnswer::ok(std::move(out));
}

bj::object StandinMemoryStore::settings() const {
    std::lock_guard lock(m_mutex);
    return bj::object{{"memoryEnabled", m_memoryEnabled}, {"historyEnabled", m_historyEnabled}};
}

StoreAnswer StandinMemoryStore::updateSettings(const bj::object& body) {
    const auto* memory = body.if_contains("memoryEnabled");
    const auto* history = body.if_contains("historyEnabled");
    // Both values are checked before either is stored, so a bad request changes neither switch.
    if (memory == nullptr || !memory->is_bool() || history == nullptr || !history->is_bool()) {
        return StoreAnswer::badRequest("memoryEnabled 和 historyEnabled 必须是布尔值");
    }
    std::lock_guard lock(m_mutex);
    m_memoryEnabled = memory->get_bool();
    m_historyEnabled = history->get_bool();
    return StoreAnswer::ok();
}

StoreAnswer StandinMemoryStore::update(const std::string& id, const bj::object& body) {
    if (id.empty()) return StoreAnswer::badRequest("缺少记忆 id");
    const auto* content = body.if_contains("content");
    if (content == nullptr || !content->is_string()) {
        return StoreAnswer::badRequest("缺少参数 content");
    }
    // Trimming comes before both length checks: blanks alone count as empty, and outer blanks do
    // not use up the limit.
    std::string text = trimmed(std::string(content->get_string()));
    if (text.empty()) return StoreAnswer::badRequest("记忆内容不能为空");
    if (characterCount(text) > kMaxContentChars) {
        return StoreAnswer::badRequest("记忆内容不能超过 500 个字");
    }
    std::lock_guard lock(m_mutex);
    Memory* memory = find(id);
    if (memory == nullptr) return StoreAnswer::refused(kNoMemory);
    memory->content = std::move(text);
    // A correction also settles a conflict, but the older memory it pointed to stays. createTime
    // is kept, so the memory does not move in the list.
    memory->source = "user_correction";
    memory->memoryStatus = "ACTIVE";
    memory->conflictWithId.clear();
    return StoreAnswer::ok(memoryJson(*memory));
}

StoreAnswer StandinMemoryStore::remove(const std::string& id) {
    if (id.empty()) return StoreAnswer::badRequest("缺少记忆 id");
    std::lock_guard lock(m_mutex);
    // Without this check, erasing an unknown id would do nothing and still answer ok.
    if (find(id) == nullptr) return StoreAnswer::refused(kNoMemory);
    std::erase_if(m_memories, [&id](const Memory& m) { return m.id == id; });
    // Clears links to the deleted memory, which would otherwise name an id that no longer exists.
    // Deleting 7025 turns 7002 back to "ACTIVE" with no conflict.
    for (Memory& m : m_memories) {
        if (m.conflictWithId == id) {
            m.conflictWithId.clear();
            m.memoryStatus = "ACTIVE";
        }
    }
    return StoreAnswer::ok();
}

StoreAnswer StandinMemoryStore::resolve(const std::string& id, const bj::object& body) {
    if (id.empty()) return StoreAnswer::badRequest("缺少记忆 id");
    const auto* resolution = body.if_contains("resolution");
    // A missing or non-string resolution becomes an empty choice and is refused with the other
    // unknown values.
    const std::string choice = resolution != nullptr && resolution->is_string()
                                   ? std::string(resolution->get_string())
                                   : std::string();
    if (choice != "accept" && choice != "dismiss") {
        return StoreAnswer::badRequest("resolution 只能是 accept 或 dismiss");
    }
    std::lock_guard lock(m_mutex);
    Memory* memory = find(id);
    if (memory == nullptr) return StoreAnswer::refused(kNoMemory);
    // Settling works once: after "accept" the status is "ACTIVE", so a second call for the same id
    // ends here.
    if (memory->memoryStatus != "CONFLICT") return StoreAnswer::refused("这条记忆没有冲突");
    if (choice == "accept") {
        // The id is copied because the field is cleared before the erase. The erase also shifts
        // elements, so memory must not be used after it. Accepting 7002 removes 7025.
        const std::string former = memory->conflictWithId;
        memory->memoryStatus = "ACTIVE";
        memory->conflictWithId.clear();
        std::erase_if(m_memories, [&former](const Memory& m) { return m.id == former; });
    } else {
        // The older memory needs no change, as the link was stored only in the one being dropped.
        std::erase_if(m_memories, [&id](const Memory& m) { return m.id == id; });
    }
    return StoreAnswer::ok();
}

StoreAnswer StandinMemoryStore::clear() {
    std::lock_guard lock(m_mutex);
    // Only the memories go; the two switches keep their values.
    m_memories.clear();
    return StoreAnswer::ok();
}

}  // namespace vorlane::standin
