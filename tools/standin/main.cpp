// vorlane-standin: a local backend for trying the program out (development aid).
//   vorlane-standin [--port N] [--account A] [--password P] [--reject-once PATH]
//                   [--answer-bytes N] [--chunk-bytes N] [--chunk-rate N]
// The account, the password and the path also come from VORLANE_STANDIN_ACCOUNT,
// VORLANE_STANDIN_PASSWORD and VORLANE_STANDIN_REJECT_ONCE; the command line wins.

#include "StandinRoutes.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include <pthread.h>

namespace {

void usage(std::ostream& out) {
    out << "usage: vorlane-standin [--port N] [--account NAME] [--password TEXT]\n"
           "  --port N         port on 127.0.0.1 (default 18080)\n"
           "  --account NAME   sign-in account\n"
           "                   (default $VORLANE_STANDIN_ACCOUNT, else demo@vorlane.local)\n"
           "  --password TEXT  sign-in password\n"
           "                   (default $VORLANE_STANDIN_PASSWORD, else vorlane-demo)\n"
           "  --reject-once PATH  answer the first signed-in request to PATH (below\n"
           "                   /api/admin, e.g. /app-user-memory/list) with 401, as an\n"
           "                   expired session (default $VORLANE_STANDIN_REJECT_ONCE)\n"
           "  --answer-bytes N    the streamed answer repeated to at least N bytes\n"
           "  --chunk-bytes N     the answer streamed in events of about N bytes\n"
           "  --chunk-rate N      N answer events a second (default one per 60 ms)\n";
}

std::string fromEnv(const char* name, std::string fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::string(v) : fallback;
}

// A whole number from 1 to 100,000,000.
std::optional<long> positive(const std::string& value) {
    try {
        std::size_t used = 0;
        const long n = std::stol(value, &used);
        if (used != value.size() || n < 1 || n > 100'000'000) return std::nullopt;
        return n;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    int port = 18080;
    vorlane::standin::StandinSettings settings;
    settings.account = fromEnv("VORLANE_STANDIN_ACCOUNT", settings.account);
    settings.password = fromEnv("VORLANE_STANDIN_PASSWORD", settings.password);
    settings.rejectOnce = fromEnv("VORLANE_STANDIN_REJECT_ONCE", settings.rejectOnce);

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage(std::cout);
            return 0;
        }
        if (i + 1 >= argc) {
            usage(std::cerr);
            return 2;
        }
        const std::string value = argv[++i];
        if (arg == "--port") {
            try {
                std::size_t used = 0;
                port = std::stoi(value, &used);
                if (used != value.size() || port < 1 || port > 65535) {
                    throw std::out_of_range(value);
                }
            } catch (const std::exception&) {
                std::cerr << "vorlane-standin: bad port: " << value << "\n";
                return 2;
            }
        } else if (arg == "--account") {
            settings.account = value;
        } else if (arg == "--password") {
            settings.password = value;
        } else if (arg == "--reject-once") {
            settings.rejectOnce = value;
        } else if (arg == "--answer-bytes" || arg == "--chunk-bytes" || arg == "--chunk-rate") {
            const auto number = positive(value);
            if (!number) {
                std::cerr << "vorlane-standin: bad " << arg.substr(2) << ": " << value << "\n";
                return 2;
            }
            if (arg == "--answer-bytes") {
                settings.answerBytes = std::size_t(*number);
            } else if (arg == "--chunk-bytes") {
                settings.chunkBytes = std::size_t(*number);
            } else {
                settings.chunksPerSecond = double(*number);
            }
        } else {
            usage(std::cerr);
            return 2;
        }
    }

    // The server threads inherit this mask, so only sigwait below sees the signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        vorlane::standin::StandinRoutes routes(
            port, settings, [](const std::string& line) { std::cout << line << std::endl; });
        std::cout << "listening on http://127.0.0.1:" << port << "/api/admin" << std::endl;
        std::cout << "sign in as " << settings.account << std::endl;
        if (!settings.rejectOnce.empty()) {
            std::cout << "the first request to " << settings.rejectOnce << " is answered 401"
                      << std::endl;
        }
        int received = 0;
        sigwait(&stopSignals, &received);
    } catch (const std::exception& e) {
        std::cerr << "vorlane-standin: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
