/*
 * Table-driven checks of two navigation value types: the number and text of a destination, and
 * what a sidebar history row shows and allows for a conversation, a generation job or a music
 * task. Qt Test calls a _data slot first to fill a table of typed columns, then runs the slot of
 * the same name once per row, which reads the columns back by name. The slots share no state.
 */
#include "app/shell/SidebarHistoryEntry.h"
#include "core/navigation/AppDestination.h"

#include <QTest>

using namespace vorlane;

// addColumn and QFETCH carry values through Qt's meta-type system, so both types are declared to
// it, at global scope as the macro requires.
Q_DECLARE_METATYPE(vorlane::AppDestination)
Q_DECLARE_METATYPE(vorlane::SidebarHistoryEntry)

class TestNavigation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Pinning the number as well as the text makes a reordered enum fail here even when its texts
    // still match.
    void destinationTextForm_data() {
        QTest::addColumn<AppDestination>("destination");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::newRow("chat") << AppDestination::chat << 0 << "AppDestination.chat";
        QTest::newRow("image") << AppDestination::imageEmployee << 1
                               << "AppDestination.imageEmployee";
        QTest::newRow("video") << AppDestination::videoEmployee << 2
                               << "AppDestination.videoEmployee";
        QTest::newRow("music") << AppDestination::musicEmployee << 3
                               << "AppDestination.musicEmployee";
        QTest::newRow("ppt") << AppDestination::pptEmployee << 4 << "AppDestination.pptEmployee";
        QTest::newRow("downloads")
            << AppDestination::downloadManager << 5 << "AppDestination.downloadManager";
        QTest::newRow("projects") << AppDestination::projectDocument << 6
                                  << "AppDestination.projectDocument";
    }
    void destinationTextForm() {
        QFETCH(AppDestination, destination);
        QFETCH(int, index);
        QFETCH(QString, text);
        QCOMPARE(int(destination), index);
        QCOMPARE(destinationText(destination), text);
    }

    // The five booleans in a row are positional and share one type, so swapping two still compiles
    // but tests something else.
    void historyRows_data() {
        QTest::addColumn<SidebarHistoryEntry>("entry");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<bool>("canPin");
        QTest::addColumn<bool>("canExport");
        QTest::addColumn<bool>("canReorder");
        const auto conversation = [](bool open, bool pinned, std::optional<QString> serverId) {
            return SidebarHistoryEntry::forConversation("c1", "周报", open, pinned, serverId);
        };
        QTest::newRow("local conversation") << conversation(false, false, std::nullopt) << "周报"
                                            << false << false << false << true << false;
        // An optional that holds a null string counts like no server id: export stays on, pinning
        // and reordering stay off.
        QTest::newRow("empty server id") << conversation(true, false, QString()) << "周报" << true
                                         << false << false << true << false;
        QTest::newRow("on the server")
            << conversation(false, false, "88") << "周报" << false << false << true << true << true;
        // Once pinned, the row can no longer be reordered, though canPin stays true.
        QTest::newRow("pinned on the server")
            << conversation(true, true, "88") << "周报" << true << true << true << true << false;
        QTest::newRow("generation job") << SidebarHistoryEntry::forGenerationJob("c1", "海报", true)
                                        << "海报" << true << false << false << false << false;
        QTest::newRow("music task") << SidebarHistoryEntry::forMusicTask("c1", "夏日海风", false)
                                    << "夏日海风" << false << false << false << false << false;
        // An empty prompt yields a fixed fallback title, not a blank row.
        QTest::newRow("music task without prompt")
            << SidebarHistoryEntry::forMusicTask("c1", "", true) << "音乐创作" << true << false
            << false << false << false;
    }
    void historyRows() {
        QFETCH(SidebarHistoryEntry, entry);
        QFETCH(QString, title);
        QFETCH(bool, selected);
        QFETCH(bool, pinned);
        QFETCH(bool, canPin);
        QFETCH(bool, canExport);
        QFETCH(bool, canReorder);
        QCOMPARE(entry.id(), QStringLiteral("c1"));
        // The key depends on the id alone, whichever of the three factories made the entry.
        QCOMPARE(entry.key(), QStringLiteral("history-c1"));
        QCOMPARE(entry.title(), title);
        QCOMPARE(entry.selected(), selected);
        QCOMPARE(entry.pinned(), pinned);
        QCOMPARE(entry.canPin(), canPin);
        QCOMPARE(entry.canExport(), canExport);
        QCOMPARE(entry.canReorder(), canReorder);
    }
};

QTEST_GUILESS_MAIN(TestNavigation)
#include "tst_navigation.moc"
