// vorlane-standin: a local backend for trying the program out (development aid).
//   vorlane-standin [--port N] [--account A] [--password P] [--reject-once PATH]
//                   [--hold PATH] [--hold-seconds N] [--html-error PATH[:STATUS]]
//                   [--malformed PATH] [--answer-bytes N] [--chunk-bytes N] [--chunk-rate N]
// The account, the password and the faults also come from VORLANE_STANDIN_ACCOUNT,
// VORLANE_STANDIN_PASSWORD, VORLANE_STANDIN_REJECT_ONCE, VORLANE_STANDIN_HOLD,
// VORLANE_STANDIN_HOLD_SECONDS, VORLANE_STANDIN_HTML_ERROR and VORLANE_STANDIN_MALFORMED; the
// command line wins.

#include "StandinRoutes.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <utility>

#include <pthread.h>

namespace {

// Goes to stdout for --help and to stderr for an unknown switch or a missing value. The defaults
// quoted here are plain text, so a change to the port in main or to the defaults in
// StandinSettings has to be repeated by hand.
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
           "  --hold PATH         hold every answer to PATH, an event stream's head\n"
           "                   included (default $VORLANE_STANDIN_HOLD)\n"
           "  --hold-seconds N    for N seconds (default $VORLANE_STANDIN_HOLD_SECONDS,\n"
           "                   else 8)\n"
           "  --html-error PATH[:STATUS]  answer the first request to PATH with STATUS\n"
           "                   (default 502) and a gateway's HTML page\n"
           "                   (default $VORLANE_STANDIN_HTML_ERROR)\n"
           "  --malformed PATH    answer every signed-in request to PATH with 200 and JSON\n"
           "                   that does not parse (default $VORLANE_STANDIN_MALFORMED)\n"
           "  --answer-bytes N    the streamed answer repeated to at least N bytes\n"
           "  --chunk-bytes N     the answer streamed in events of about N bytes\n"
           "  --chunk-rate N      N answer events a second (default one per 60 ms)\n";
}

// A variable that is set but empty counts as unset, so the environment can't blank out a fallback.
std::string fromEnv(const char* name, std::string fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::string(v) : fallback;
}

// A whole number from 1 to 100,000,000.
std::optional<long> positive(const std::string& value) {
    try {
        // stol stops at the first character that isn't part of the number and reports how far it
        // got. For "12x" it returns 12 with `used` 2, which differs from the size 3, so the text
        // is refused instead of being read as 12.
        std::size_t used = 0;
        const long n = std::stol(value, &used);
        if (used != value.size() || n < 1 || n > 100'000'000) return std::nullopt;
        return n;
    } catch (const std::exception&) {
        // stol throws both for text without a leading number, the empty string included, and for a
        // number too large for long; both become "no value" here.
        return std::nullopt;
    }
}

// "PATH" or "PATH:STATUS" with STATUS from 400 to 599.
bool readHtmlError(const std::string& value, vorlane::standin::StandinSettings& settings) {
    // The last colon splits the text, so a path may contain colons itself as long as a status
    // follows: "/a:b:503" gives "/a:b" and 503. "/a:b" alone is refused, because "b" is not a
    // number.
    const auto colon = value.rfind(':');
    if (colon == std::string::npos) {
        settings.htmlError = value;
        return true;
    }
    const auto status = positive(value.substr(colon + 1));
    // Checked before anything is stored, so a refused value leaves the settings as they were. An
    // empty status, as in "/x:", fails here too.
    if (!status || *status < 400 || *status > 599) return false;
    settings.htmlError = value.substr(0, colon);
    settings.htmlErrorStatus = int(*status);
    return true;
}

// One switch and its value into the settings; false (having said why) when the value is bad.
bool apply(const std::string& arg, const std::string& value, int& port,
           vorlane::standin::StandinSettings& settings) {
    if (arg == "--port") {
        try {
            std::size_t used = 0;
            port = std::stoi(value, &used);
            // Throwing here sends trailing text and out-of-range ports to the same message as text
            // stoi can't read. `port` has already been overwritten by then, so a caller must not
            // go on with it after false.
            if (used != value.size() || port < 1 || port > 65535) throw std::out_of_range(value);
        } catch (const std::exception&) {
            std::cerr << "vorlane-standin: bad port: " << value << "\n";
            return false;
        }
    } else if (arg == "--account") {
        settings.account = value;
    } else if (arg == "--password") {
        settings.password = value;
    } else if (arg == "--reject-once") {
        settings.rejectOnce = value;
    } else if (arg == "--hold") {
        settings.hold = value;
    } else if (arg == "--malformed") {
        settings.malformed = value;
    } else if (arg == "--html-error") {
        if (!readHtmlError(value, settings)) {
            std::cerr << "vorlane-standin: bad html-error (PATH or PATH:STATUS, STATUS 400 to "
                         "599): "
                      << value << "\n";
            return false;
        }
    } else if (arg == "--answer-bytes" || arg == "--chunk-bytes" || arg == "--chunk-rate" ||
               arg == "--hold-seconds") {
        // The four numeric switches share one check and one message; substr(2) drops the dashes,
        // so "--chunk-rate 0" reports "bad chunk-rate: 0".
        const auto number = positive(value);
        if (!number) {
            std::cerr << "vorlane-standin: bad " << arg.substr(2) << ": " << value << "\n";
            return false;
        }
        if (arg == "--answer-bytes") {
            settings.answerBytes = std::size_t(*number);
        } else if (arg == "--chunk-bytes") {
            settings.chunkBytes = std::size_t(*number);
        } else if (arg == "--chunk-rate") {
            settings.chunksPerSecond = double(*number);
        } else {
            // Only --hold-seconds is left at this point, since the outer condition admits just
            // four names. A switch added to that condition needs its own branch above, or it would
            // set the hold time.
            settings.holdFor = std::chrono::seconds(*number);
        }
    } else {
        usage(std::cerr);
        return false;
    }
    return true;
}

}  // namespace

// Settings are filled in rising priority: built-in defaults, environment, command line. The exit
// status is 0 after --help or a stop signal, 1 for an exception while the server is set up or
// running here, and 2 for bad arguments or environment values.
int main(int argc, char* argv[]) {
    int port = 18080;
    vorlane::standin::StandinSettings settings;
    settings.account = fromEnv("VORLANE_STANDIN_ACCOUNT", settings.account);
    settings.password = fromEnv("VORLANE_STANDIN_PASSWORD", settings.password);
    settings.rejectOnce = fromEnv("VORLANE_STANDIN_REJECT_ONCE", settings.rejectOnce);
    // These variables pass through apply under the matching switch name, so they get the same
    // checks as the command line. A bad one ends the program with a message naming the switch:
    // VORLANE_STANDIN_HOLD_SECONDS=0 prints "bad hold-seconds: 0".
    for (const auto& [name, arg] : {std::pair{"VORLANE_STANDIN_HOLD", "--hold"},
                                    std::pair{"VORLANE_STANDIN_HOLD_SECONDS", "--hold-seconds"},
                                    std::pair{"VORLANE_STANDIN_HTML_ERROR", "--html-error"},
                                    std::pair{"VORLANE_STANDIN_MALFORMED", "--malformed"}}) {
        const std::string value = fromEnv(name, "");
        if (!value.empty() && !apply(arg, value, port, settings)) return 2;
    }

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Tested before the value check below because help is the one switch that takes no value.
        if (arg == "--help" || arg == "-h") {
            usage(std::cout);
            return 0;
        }
        if (i + 1 >= argc) {
            usage(std::cerr);
            return 2;
        }
        // The increment consumes the value, so the loop steps on to the next switch. Whatever
        // follows a switch is its value, even if it starts with dashes, and a repeated switch
        // overwrites the earlier one.
        if (!apply(arg, argv[++i], port, settings)) return 2;
    }

    // The server threads inherit this mask, so only sigwait below sees the signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    // Has to run before `routes` is constructed, as a thread takes its mask from its creator at
    // the moment it starts. Blocking also keeps the default action of these signals from killing
    // the process before sigwait can collect them.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        // `routes` lives until the end of the try block, so it is destroyed after sigwait returns
        // and before main does. The log lines end in std::endl so that each is flushed at once,
        // even into a pipe or file.
        vorlane::standin::StandinRoutes routes(
            port, settings, [](const std::string& line) { std::cout << line << std::endl; });
        std::cout << "listening on http://127.0.0.1:" << port << "/api/admin" << std::endl;
        std::cout << "sign in as " << settings.account << std::endl;
        if (!settings.rejectOnce.empty()) {
            std::cout << "the first request to " << settings.rejectOnce << " is answered 401"
                      << std::endl;
        }
        if (!settings.hold.empty()) {
            std::cout << "every request to " << settings.hold << " is held "
                      << std::chrono::duration_cast<std::chrono::seconds>(settings.holdFor).count()
                      << " s" << std::endl;
        }
        if (!settings.htmlError.empty()) {
            std::cout << "the first request to " << settings.htmlError << " is answered "
                      << settings.htmlErrorStatus << " with an HTML page" << std::endl;
        }
        if (!settings.malformed.empty()) {
            std::cout << "every request to " << settings.malformed
                      << " is answered with JSON that does not parse" << std::endl;
        }
        int received = 0;
        // The main thread sleeps here for the whole run. Any of the three signals wakes it, and
        // all lead to the same normal exit.
        sigwait(&stopSignals, &received);
    } catch (const std::exception& e) {
        std::cerr << "vorlane-standin: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
