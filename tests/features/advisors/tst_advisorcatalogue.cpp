/*
 * Checks the built-in advisor roster and how agents sent by a server are merged with it.
 * remoteAdvisors turns a list of agents into advisors in the same order, filling gaps from a base
 * entry of the roster, and advisorIndex then finds the selected one by its code. Each merged
 * advisor is flattened to one line of text, so that a table row can state the whole result.
 */
#include "features/advisors/AdvisorCatalogue.h"

#include <QTest>

using namespace vorlane;

namespace {

// The avatar and content are absent by default, which differs from present but empty; the name is
// merely empty.
AgentDto agent(const QString& id, const QString& code, const QString& name = {},
               std::optional<QString> avatar = std::nullopt,
               std::optional<QString> content = std::nullopt) {
    AgentDto a;
    a.id = id;
    a.code = code;
    a.name = name;
    a.avatar = std::move(avatar);
    a.content = std::move(content);
    return a;
}

QString summary(const Advisor& a) {
    return QStringList{QString::number(a.id),
                       a.code,
                       a.name,
                       a.avatarAsset,
                       a.avatarUrl ? *a.avatarUrl : QStringLiteral("<none>"),
                       a.tagline,
                       QString::number(a.detailLines.size()),
                       QString::number(a.actions.size())}
        .join(u'|');
}

}  // namespace

// The expected values repeat the roster's texts on purpose, so a change of the roster has to be
// made here as well.
class TestAdvisorCatalogue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void builtInRoster() {
        const auto& all = vorlaneAdvisors();
        QCOMPARE(all.size(), 17);
        // The order matters: the position is the advisor's id and also picks the base for agents
        // with an unknown code.
        const QStringList codes{"ORVS_DESK",
                                "ORVS_DECISION",
                                "ORVS_FINANCE",
                                "ORVS_PRODUCT",
                                "ORVS_BRAND",
                                "ORVS_IP",
                                "ORVS_CAMPAIGN",
                                "ORVS_COPYWRITING",
                                "ORVS_SALES_CHAMPION",
                                "ORVS_SALES_MANAGEMENT",
                                "ORVS_CHANNEL",
                                "ORVS_CUSTOMER_SERVICE",
                                "ORVS_OPERATIONS_SUPPLY",
                                "ORVS_DATA_REVIEW",
                                "ORVS_HR",
                                "ORVS_ASSISTANT",
                                "ORVS_COMPLIANCE"};
        // The picture numbers in roster order; the 17 advisors share nine pictures.
        const QList<int> pictures{4, 4, 5, 1, 7, 8, 9, 1, 3, 2, 6, 7, 8, 9, 2, 5, 6};
        for (int i = 0; i < 17; ++i) {
            QCOMPARE(all.at(i).id, qint64(i));
            QCOMPARE(all.at(i).code, codes.at(i));
            QCOMPARE(all.at(i).avatarAsset,
                     QStringLiteral("assets/images/advisors/advisor_%1.png").arg(pictures.at(i)));
            QVERIFY(!all.at(i).avatarUrl);
            // Only the first and last entries have an action, and only the first has a detail
            // line; both are checked below.
            if (i != 0 && i != 16) {
                QVERIFY(all.at(i).detailLines.isEmpty());
                QVERIFY(all.at(i).actions.isEmpty());
            }
        }
        QCOMPARE(all.at(0).name, QStringLiteral("Vorlane总台"));
        QCOMPARE(all.at(0).tagline, QStringLiteral("老板一句话进入，自动分诊到最多两位军师"));
        QCOMPARE(all.at(0).detailLines,
                 QStringList{QStringLiteral("产品 · 客户 · 渠道 · 团队 · 财务")});
        // The size is checked first, since first() needs a non-empty list.
        QCOMPARE(all.at(0).actions.size(), 1);
        QCOMPARE(all.at(0).actions.first().title, QStringLiteral("开始分诊"));
        QCOMPARE(
            all.at(0).actions.first().prompt,
            QStringLiteral("直接说清现在最想解决的经营问题，总台会确定主责军师；涉及合同、用工、"
                           "宣传、税、资质或资金时自动加入法务复核。"));
        QCOMPARE(all.at(16).name, QStringLiteral("法务风控官"));
        QCOMPARE(all.at(16).tagline, QStringLiteral("这么干会不会出事，拥有一票否决权"));
        QVERIFY(all.at(16).detailLines.isEmpty());
        QCOMPARE(all.at(16).actions.first().title, QStringLiteral("风险速查"));
        QCOMPARE(all.at(16).actions.first().prompt,
                 QStringLiteral("说明业务主体、所在地区、发生时间、合同或行为、已有证据和你最担心的"
                                "结果，我会按严重度列出风险、缺失材料和下一步。"));
        QCOMPARE(all.at(15).tagline, QStringLiteral("前面十五个官都不接的活"));
        QCOMPARE(all.at(8).name, QStringLiteral("金牌销冠打造官"));
    }

    void merge_data() {
        QTest::addColumn<QList<AgentDto>>("agents");
        QTest::addColumn<QString>("selectedCode");
        QTest::addColumn<QStringList>("advisors");
        QTest::addColumn<int>("selectedIndex");

        // For a known code the id comes from the agent, while name, picture and tagline come from
        // the roster. The agent's own name for ORVS_FINANCE is therefore dropped.
        const QList<AgentDto> two{agent("7", "ORVS_FINANCE", "别名"), agent("9", "ORVS_HR")};
        const QStringList twoOut{
            "7|ORVS_FINANCE|财务资金官|assets/images/advisors/"
            "advisor_5.png|<none>|钱够不够、赚不赚、什么时候会断|0|0",
            "9|ORVS_HR|组织人事官|assets/images/advisors/"
            "advisor_2.png|<none>|人怎么招怎么用怎么留、钱怎么分|0|0"};
        QTest::newRow("known, selection kept") << two << QStringLiteral("ORVS_HR") << twoOut << 1;
        // ORVS_DESK is not among the merged advisors, so the lookup finds nothing and the test
        // falls back to index 0.
        QTest::newRow("known, selection lost") << two << QStringLiteral("ORVS_DESK") << twoOut << 0;

        // Leading zeros are fine: "0042" becomes 42. The roster's one detail line and one action
        // are kept.
        QTest::newRow("desk known keeps lines and actions")
            << QList<AgentDto>{agent("0042", "ORVS_DESK", "x")} << QStringLiteral("ORVS_DESK")
            << QStringList{"42|ORVS_DESK|Vorlane总台|assets/images/advisors/advisor_4.png|<none>|老板一句话进入，自动分诊到最多两位军师|1|1"}
            << 0;
        // The digits before the letter are not used; the id falls back to 5, the place of ORVS_IP
        // in the roster.
        QTest::newRow("bad id keeps base id")
            << QList<AgentDto>{agent("12a", "ORVS_IP")} << QString()
            << QStringList{"5|ORVS_IP|短视频IP策划官|assets/images/advisors/advisor_8.png|<none>|怎么让人认识你、内容怎么做|0|0"}
            << 0;
        // Ids are digits only, stricter than text::parseDecimalInt, which accepts a sign.
        QTest::newRow("plus sign keeps base id")
            << QList<AgentDto>{agent("+3", "ORVS_IP")} << QString()
            << QStringList{"5|ORVS_IP|短视频IP策划官|assets/images/advisors/advisor_8.png|<none>|怎么让人认识你、内容怎么做|0|0"}
            << 0;
        QTest::newRow("minus sign keeps base id")
            << QList<AgentDto>{agent("-3", "ORVS_IP")} << QString()
            << QStringList{"5|ORVS_IP|短视频IP策划官|assets/images/advisors/advisor_8.png|<none>|怎么让人认识你、内容怎么做|0|0"}
            << 0;
        // The code is compared with the roster before it is trimmed, so this one is unknown and
        // takes its base by position, here 0. It gets that entry's name, picture and tagline but
        // not its detail line or action. The trimmed code is what the selection then matches.
        QTest::newRow("code with spaces is unknown but trimmed")
            << QList<AgentDto>{agent("", " ORVS_HR ", "", std::nullopt, QString())}
            << QStringLiteral("ORVS_HR")
            << QStringList{"0|ORVS_HR|Vorlane总台|assets/images/advisors/advisor_4.png|<none>|老板一句话进入，自动分诊到最多两位军师|0|0"}
            << 0;
        // The second agent stands at position 1, so its blank code becomes ORVS_DECISION and its
        // unreadable id becomes 1. Its own name is kept, as its code did not match the roster.
        QTest::newRow("blank code takes the base code")
            << QList<AgentDto>{agent("3", "ORVS_DESK"), agent("x", "  ", "名")} << QStringLiteral("ORVS_DECISION")
            << QStringList{"3|ORVS_DESK|Vorlane总台|assets/images/advisors/advisor_4.png|<none>|老板一句话进入，自动分诊到最多两位军师|1|1",
                           "1|ORVS_DECISION|名|assets/images/advisors/advisor_4.png|<none>|老板该往哪走、该停什么|0|0"}
            << 1;
    }
    void merge() {
        QFETCH(QList<AgentDto>, agents);
        QFETCH(QString, selectedCode);
        QFETCH(QStringList, advisors);
        QFETCH(int, selectedIndex);
        const QList<Advisor> merged = remoteAdvisors(agents);
        QStringList got;
        for (const auto& a : merged) got << summary(a);
        QCOMPARE(got, advisors);
        // An empty result means that the selected code is gone; the first advisor then stands in
        // for it.
        QCOMPARE(advisorIndex(merged, selectedCode).value_or(0), selectedIndex);
    }

    void unknownTakesBaseByPosition() {
        // The position wraps around the roster: 20 % 17 = 3, which gives the picture of
        // ORVS_PRODUCT. Name, avatar and content are trimmed, and the content becomes the tagline.
        // The local picture is kept beside the URL.
        const Advisor a = remoteAdvisor(
            agent("120", "X_NEW", " 新军师 ", QStringLiteral(" https://cdn.test/a.png "),
                  QStringLiteral(" 介绍 ")),
            20);
        QCOMPARE(summary(a), QStringLiteral("120|X_NEW|新军师|assets/images/advisors/advisor_1.png|"
                                            "https://cdn.test/a.png|介绍|0|0"));
        // 34 % 17 = 0, so the gaps are filled from the first entry, again without its detail line
        // and action.
        const Advisor noAvatar = remoteAdvisor(agent("1", "X_NEW"), 34);
        QCOMPARE(summary(noAvatar),
                 QStringLiteral("1|X_NEW|Vorlane总台|assets/images/advisors/advisor_4.png|"
                                "<none>|老板一句话进入，自动分诊到最多两位军师|0|0"));
    }

    // The lookup neither folds case nor trims, so codes have to be cleaned before they get here.
    // An empty list gives no index rather than 0.
    void indexIsExact() {
        QCOMPARE(advisorIndex(vorlaneAdvisors(), QStringLiteral("ORVS_HR")),
                 std::optional<int>(14));
        QCOMPARE(advisorIndex(vorlaneAdvisors(), QStringLiteral("orvs_hr")), std::nullopt);
        QCOMPARE(advisorIndex(vorlaneAdvisors(), QStringLiteral(" ORVS_HR")), std::nullopt);
        QCOMPARE(advisorIndex({}, QStringLiteral("ORVS_HR")), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestAdvisorCatalogue)
#include "tst_advisorcatalogue.moc"
