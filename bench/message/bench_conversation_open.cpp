// A conversation of 400 messages (questions and answers of 1 to 4 KB with lists, tables, code,
// sources and file cards) opened at 1440x900 to the first painted frame, as 400 ChatMessageViews
// in a scroll area's column, against the same text in one word-wrapped plain QLabel. Each probe
// runs in a child process of its own (this program with "views" or "label") and reports its time
// and its peak memory (VmHWM). Gates: at most 2 times the label's time, and at most 40 MiB more
// peak memory than the label probe.
#include "MessageText.h"
#include "features/chat/presentation/ChatMessageView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cstdio>

using namespace vorlane;

namespace {

const int kMessages = qEnvironmentVariableIsSet("BENCH_MESSAGES")
                          ? qEnvironmentVariableIntValue("BENCH_MESSAGES")
                          : 400;

QList<ChatMessage> conversation() {
    QList<ChatMessage> out;
    QRandomGenerator rng(400);
    for (int i = 0; i < kMessages; ++i) {
        const QString id = QStringLiteral("m%1").arg(i);
        if (i % 2 == 0) {
            ChatMessage q = ChatMessage::complete(
                id, MessageRole::user,
                QStringLiteral("问题 %1：请解释一下这个表格里的数字，并给出下一步的建议？").arg(i));
            if (i % 10 == 0) {
                ChatAttachment file;
                file.id = id + QStringLiteral("-f");
                file.name = QStringLiteral("report-%1.pdf").arg(i);
                file.url = QStringLiteral("https://files.example/report-%1.pdf").arg(i);
                file.fileSize = 120000 + i;
                q.attachments = {file};
            }
            out.append(q);
            continue;
        }
        ChatMessage a = ChatMessage::complete(id, MessageRole::assistant,
                                              bench::answerOf(1024 + rng.bounded(3072), i));
        a.sources = {
            {QStringLiteral("来源 %1").arg(i), QStringLiteral("https://s.example/%1").arg(i)},
            {QStringLiteral("Docs"), QStringLiteral("https://docs.example/%1").arg(i)}};
        if (i % 4 == 1) {
            for (int k = 0; k < 2; ++k) {
                ChatAttachment file;
                file.id = id + QStringLiteral("-f%1").arg(k);
                file.name = QStringLiteral("table-%1-%2.xlsx").arg(i).arg(k);
                file.url = QStringLiteral("https://files.example/table-%1-%2.xlsx").arg(i).arg(k);
                file.fileSize = 40000 + k;
                a.attachments.append(file);
            }
        }
        out.append(a);
    }
    return out;
}

// The shown text of the conversation, as one plain text.
QString plainText(const QList<ChatMessage>& messages) {
    QString out;
    for (const ChatMessage& m : messages) {
        out += m.content.toString() + u'\n';
        for (const ChatAttachment& file : m.attachments) out += file.name + u'\n';
        for (const ChatSourceLink& source : m.sources) out += source.name + u'\n';
        out += u'\n';
    }
    return out;
}

// Sees the first paint of anything in the scroll area.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* area) : m_area(area) {}
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            (watched == m_area || m_area->isAncestorOf(static_cast<QWidget*>(watched))))
            painted = true;
        return false;
    }

private:
    QWidget* m_area;
};

qint64 peakKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

int probe(bool views) {
    const QList<ChatMessage> messages = conversation();
    const QString text = views ? QString() : plainText(messages);
    QElapsedTimer clock;
    clock.start();
    QScrollArea area;
    area.resize(1440, 900);
    area.setWidgetResizable(true);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(24);
    if (views) {
        for (const ChatMessage& m : messages) {
            auto* view = new ChatMessageView(nullptr, ChatMessageCallbacks{}, column);
            view->setMessage(m);
            layout->addWidget(view);
        }
    } else {
        auto* label = new QLabel(column);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setText(text);
        layout->addWidget(label);
    }
    layout->addStretch(1);
    area.setWidget(column);
    FirstPaint first(&area);
    qApp->installEventFilter(&first);
    area.show();
    while (!first.painted) QApplication::processEvents();
    // The frame that showed the first paint is complete.
    QApplication::processEvents();
    const qint64 ns = clock.nsecsElapsed();
    std::printf("%lld %lld\n", static_cast<long long>(ns), static_cast<long long>(peakKiB()));
    std::fflush(stdout);
    return 0;
}

struct Probe {
    double ms = 0;
    double peakMiB = 0;
};

// Runs a probe in a child process: its time and peak memory; best of `rounds`.
Probe runProbe(const QString& kind, int rounds) {
    Probe best{1e18, 1e18};
    for (int i = 0; i < rounds; ++i) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {kind});
        if (!child.waitForFinished(600000) || child.exitCode() != 0) {
            std::fprintf(stderr, "the %s probe failed\n", qPrintable(kind));
            std::exit(2);
        }
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
        best.ms = std::min(best.ms, fields.value(0).toDouble() / 1e6);
        best.peakMiB = std::min(best.peakMiB, fields.value(1).toDouble() / 1024);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 1) return probe(args.at(1) == u"views");

    constexpr double kTimeGate = 2.0;
    constexpr double kMemoryGateMiB = 40;
    const QList<ChatMessage> messages = conversation();
    qsizetype chars = 0;
    for (const ChatMessage& m : messages) chars += m.content.size();
    // Best of three runs of each, so one slow moment of a shared machine does not count.
    const Probe label = runProbe(QStringLiteral("label"), 3);
    const Probe views = runProbe(QStringLiteral("views"), 3);
    const double ratio = views.ms / label.ms;
    const double extraMiB = views.peakMiB - label.peakMiB;
    const bool timeOk = ratio <= kTimeGate;
    const bool memoryOk = extraMiB <= kMemoryGateMiB;
    std::printf("conversation of %d messages, %lld characters of text\n", kMessages,
                static_cast<long long>(chars));
    std::printf("one plain label: first frame %.1f ms, peak %.1f MiB\n", label.ms, label.peakMiB);
    std::printf("message views:   first frame %.1f ms, peak %.1f MiB\n", views.ms, views.peakMiB);
    std::printf("time ratio %.2f (gate %.1f) %s\n", ratio, kTimeGate,
                timeOk ? "within the gate" : "ABOVE the gate");
    std::printf("peak memory +%.1f MiB, %.1f KiB per message (gate +%.0f MiB) %s\n", extraMiB,
                extraMiB * 1024 / kMessages, kMemoryGateMiB,
                memoryOk ? "within the gate" : "ABOVE the gate");
    return timeOk && memoryOk ? 0 : 1;
}
