/*
 * Holds the built-in advisors and lays the backend's agents over them. remoteAdvisors() walks the
 * backend's list and hands each agent with its index to remoteAdvisor(), which looks for its code
 * among the built-in entries through advisorIndex(). The entry found, or one chosen by position,
 * is copied and serves as the base for whatever the agent leaves blank. The shared built-in list
 * itself is not changed.
 */
#include "features/advisors/AdvisorCatalogue.h"

#include "core/assets/AssetPaths.h"

namespace vorlane {

namespace {

Advisor advisor(qint64 id, const char* code, const char* name, const char* tagline,
                int avatarNumber, QStringList detailLines = {}, QList<AdvisorAction> actions = {}) {
    Advisor a;
    a.id = id;
    a.code = QString::fromUtf8(code);
    a.name = QString::fromUtf8(name);
    a.avatarAsset = advisorAsset(avatarNumber);
    a.tagline = QString::fromUtf8(tagline);
    a.detailLines = std::move(detailLines);
    a.actions = std::move(actions);
    return a;
}

QList<Advisor> builtIn() {
    // Order matters: each id equals its index, and an agent with an unknown code borrows from the
    // entry at its position. The avatar numbers repeat, so they do not identify an advisor.
    return {
        advisor(0, "ORVS_DESK", "Vorlane总台", "老板一句话进入，自动分诊到最多两位军师", 4,
                {QStringLiteral("产品 · 客户 · 渠道 · 团队 · 财务")},
                {AdvisorAction{
                    QStringLiteral("开始分诊"),
                    QStringLiteral("直接说清现在最想解决的经营问题，总台会确定主责军师；"
                                   "涉及合同、用工、宣传、税、资质或资金时自动加入法务复核。")}}),
        advisor(1, "ORVS_DECISION", "总裁决策官", "老板该往哪走、该停什么", 4),
        advisor(2, "ORVS_FINANCE", "财务资金官", "钱够不够、赚不赚、什么时候会断", 5),
        advisor(3, "ORVS_PRODUCT", "产品官", "做什么、卖多少钱、产品线怎么摆", 1),
        advisor(4, "ORVS_BRAND", "品牌战略定位官", "客户凭什么记住你、凭什么选你", 7),
        advisor(5, "ORVS_IP", "短视频IP策划官", "怎么让人认识你、内容怎么做", 8),
        advisor(6, "ORVS_CAMPAIGN", "活动策划官", "短期怎么把人聚起来、把货走掉", 9),
        advisor(7, "ORVS_COPYWRITING", "爆款文案变现官", "话怎么说才有人买", 1),
        advisor(8, "ORVS_SALES_CHAMPION", "金牌销冠打造官", "一单怎么谈成", 3),
        advisor(9, "ORVS_SALES_MANAGEMENT", "销售管理官", "销售队伍怎么带", 2),
        advisor(10, "ORVS_CHANNEL", "渠道招商官", "网怎么铺、代理怎么招怎么管", 6),
        advisor(11, "ORVS_CUSTOMER_SERVICE", "客户服务官", "来了怎么留住、怎么变回头客", 7),
        advisor(12, "ORVS_OPERATIONS_SUPPLY", "运营供应链官", "货怎么进、怎么存、怎么出", 8),
        advisor(13, "ORVS_DATA_REVIEW", "数据复盘官", "目标怎么落到人头上、怎么追怎么盘", 9),
        advisor(14, "ORVS_HR", "组织人事官", "人怎么招怎么用怎么留、钱怎么分", 2),
        advisor(15, "ORVS_ASSISTANT", "哈佛超级助理", "前面十五个官都不接的活", 5),
        advisor(16, "ORVS_COMPLIANCE", "法务风控官", "这么干会不会出事，拥有一票否决权", 6, {},
                {AdvisorAction{
                    QStringLiteral("风险速查"),
                    QStringLiteral("说明业务主体、所在地区、发生时间、合同或行为、已有证据"
                                   "和你最担心的结果，我会按严重度列出风险、缺失材料和下一步。")}}),
    };
}

// ASCII decimal digits and nothing else: no sign, no white space.
std::optional<qint64> decimalId(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') return std::nullopt;
    }
    bool ok = false;
    // Digits alone can still overflow: twenty nines exceed qint64, `ok` turns false and the caller
    // keeps the base id. Leading zeros are accepted, so "007" gives 7.
    const qint64 value = text.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
}

}  // namespace

const QList<Advisor>& vorlaneAdvisors() {
    // Built on first use and kept until exit, so references into the list stay valid.
    static const QList<Advisor> advisors = builtIn();
    return advisors;
}

QString advisorAsset(int n) { return advisorAssetPath(n); }

Advisor remoteAdvisor(const AgentDto& agent, int position) {
    const QList<Advisor>& builtIns = vorlaneAdvisors();
    const auto known = advisorIndex(builtIns, agent.code);
    const qsizetype count = builtIns.size();
    // The second modulo keeps a negative position in range: with 17 entries, 18 gives 1 and -1
    // gives 16.
    const qsizetype fallback = ((position % count) + count) % count;
    const Advisor& base = builtIns.at(known ? *known : fallback);

    Advisor a = base;
    // An id that is not a plain number, such as "a1", leaves the built-in id in place.
    a.id = decimalId(agent.id).value_or(base.id);
    const QString code = agent.code.trimmed();
    a.code = code.isEmpty() ? base.code : code;
    if (known) {
        // Without a URL the built-in picture is shown, even if the backend sent an avatar.
        a.avatarUrl.reset();
        return a;
    }
    const QString name = agent.name.trimmed();
    a.name = name.isEmpty() ? base.name : name;
    if (agent.avatar) {
        // May become an empty string here; views treat a blank URL like none and show the base
        // entry's picture.
        a.avatarUrl = agent.avatar->trimmed();
    } else {
        a.avatarUrl.reset();
    }
    const QString content = agent.content ? agent.content->trimmed() : QString();
    a.tagline = content.isEmpty() ? base.tagline : content;
    // The borrowed lines and example prompts describe another advisor, so they must not appear
    // under this name.
    a.detailLines.clear();
    a.actions.clear();
    return a;
}

QList<Advisor> remoteAdvisors(const QList<AgentDto>& agents) {
    QList<Advisor> out;
    out.reserve(agents.size());
    for (qsizetype i = 0; i < agents.size(); ++i) out.append(remoteAdvisor(agents.at(i), int(i)));
    return out;
}

std::optional<int> advisorIndex(const QList<Advisor>& advisors, const QString& code) {
    for (qsizetype i = 0; i < advisors.size(); ++i) {
        // Case and white space count, and the first of several equal codes wins.
        if (advisors.at(i).code == code) return int(i);
    }
    return std::nullopt;
}

}  // namespace vorlane
