// The program as main() starts it (runProgram: the heap and video set-up, the style, the theme,
// the root view), for a user whose sign-in is kept: the token store hands out the token that
// bench_startup took from the stand-in, and the backend is the stand-in at VORLANE_PROBE_API.
// Prints "painted <peak RSS in KiB>" once the main window's first paint has finished. Without
// arguments it then quits; with --stay it waits for lines on standard input: "pages" visits
// every page of the main window and prints "visited" once they have settled, "quit" quits.
#include "Probe.h"
#include "app/ProgramMain.h"
#include "app/VorlaneApp.h"
#include "app/shell/ChatPage.h"
#include "core/navigation/AppDestination.h"
#include "core/network/AccessTokenStore.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>
#include <cstdio>
#include <cstring>

namespace {

class KeptToken final : public vorlane::AccessTokenPersistence {
public:
    QCoro::Task<std::optional<QString>> read() override {
        co_return qEnvironmentVariable("VORLANE_PROBE_TOKEN");
    }
    QCoro::Task<> write(QString) override { co_return; }
    QCoro::Task<> remove() override { co_return; }
};

// Each page in turn, a second apart, then the first again.
void visitPages(vorlane::ChatPage* page) {
    using vorlane::AppDestination;
    static const AppDestination pages[] = {
        AppDestination::imageEmployee,   AppDestination::videoEmployee,
        AppDestination::musicEmployee,   AppDestination::pptEmployee,
        AppDestination::downloadManager, AppDestination::chat,
    };
    int delay = 0;
    for (const AppDestination destination : pages) {
        QTimer::singleShot(delay, page,
                           [page, destination] { page->selectDestination(destination); });
        delay += 1000;
    }
    QTimer::singleShot(delay + 1000, page, [] {
        std::printf("visited\n");
        std::fflush(stdout);
    });
}

}  // namespace

int main(int argc, char* argv[]) {
    const bool stay = argc > 1 && std::strcmp(argv[1], "--stay") == 0;
    vorlane::VorlaneAppEnvironment env;
    vorlane::BackendConfig config;
    config.apiBaseUrl = qEnvironmentVariable("VORLANE_PROBE_API");
    config.oauthClientId = QStringLiteral("vorlane-client");
    env.config = config;
    env.tokenPersistence = [] { return std::make_unique<KeptToken>(); };
    env.tokenRemovalMarker = qEnvironmentVariable("VORLANE_PROBE_MARKER");
    return vorlane::runProgram(argc, argv, std::move(env), [stay](vorlane::VorlaneApp& root) {
        auto* firstPaint = new probe::FirstPaint(&root, !stay);
        // The main window comes once the kept sign-in has been restored.
        const auto watch = [&root, firstPaint] {
            if (auto* page = root.findChild<vorlane::ChatPage*>())
                page->installEventFilter(firstPaint);
        };
        watch();
        QObject::connect(&root, &vorlane::VorlaneApp::rebuilt, &root, watch);
        if (!stay) return;
        auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &root);
        QObject::connect(input, &QSocketNotifier::activated, &root, [&root, input] {
            char line[64] = {};
            const ssize_t n = ::read(STDIN_FILENO, line, sizeof line - 1);
            if (n <= 0 || std::strncmp(line, "quit", 4) == 0) {
                input->setEnabled(false);
                QCoreApplication::exit(0);
            } else if (std::strncmp(line, "pages", 5) == 0) {
                if (auto* page = root.findChild<vorlane::ChatPage*>()) visitPages(page);
            }
        });
    });
}
