// zal-cli-crash: zal-cli for the crash tests, never installed. Called as
//   zal-cli-crash [OPTION...] <zal-cli arguments>
// with the options
//   --crash-at <point>[:<line>]      SIGKILL once the run reaches <point> at line <line> or later
//   --interrupt-at <point>[:<line>]  SIGINT there, once (the operator's abort)
//   --terminate-at <point>[:<line>]  SIGTERM there, once
//   --log-room <bytes>               the log's file system is full once the log has that size
// it runs zal-cli with an observer that sends the signal when a transfer's run (transfer, watch)
// reaches <point> (done, logged, group or summary), and with a file system that fills up.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "apps/cli/cli_app.h"
#include "apps/cli/exit_status.h"
#include "testing/fault_file_system.h"

namespace {

bool ParsePoint(const std::string& name, RunPoint& point) {
    static constexpr struct {
        const char* name;
        RunPoint point;
    } kPoints[] = {{"done", RunPoint::LineDone},
                   {"logged", RunPoint::EntryLogged},
                   {"group", RunPoint::GroupCommitted},
                   {"summary", RunPoint::SummaryWritten}};
    for (const auto& known : kPoints) {
        if (name == known.name) {
            point = known.point;
            return true;
        }
    }
    return false;
}

struct SignalAt {
    int signal = 0;
    RunPoint point = RunPoint::LineDone;
    std::uint32_t line = 0;
    bool once = false;  // SIGKILL ends the process; the others are sent once
    bool sent = false;
};

class SignalObserver : public RunObserver {
  public:
    void add(const SignalAt& at) { points_.push_back(at); }
    void reached(RunPoint point, std::uint32_t line) override {
        for (SignalAt& at : points_) {
            if (point == at.point && line >= at.line && !at.sent) {
                at.sent = at.once;
                std::raise(at.signal);
            }
        }
    }

  private:
    std::vector<SignalAt> points_;
};

bool ParseSignalAt(const std::string& value, int signal, SignalAt& at) {
    const std::size_t colon = value.find(':');
    at.signal = signal;
    at.once = signal != SIGKILL;
    at.line = static_cast<std::uint32_t>(
        colon == std::string::npos ? 0 : std::strtoul(value.c_str() + colon + 1, nullptr, 10));
    return ParsePoint(value.substr(0, colon), at.point);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: zal-cli-crash [--crash-at|--interrupt-at|--terminate-at "
                 "<point>[:<line>]] [--log-room <bytes>] <arguments>\n");
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    SignalObserver observer;
    std::optional<FaultFileSystem> files;
    int at = 1;
    while (at + 1 < argc) {
        const std::string option = argv[at];
        const std::string value = argv[at + 1];
        const int signal = option == "--crash-at"       ? SIGKILL
                           : option == "--interrupt-at" ? SIGINT
                           : option == "--terminate-at" ? SIGTERM
                                                        : 0;
        if (signal != 0) {
            SignalAt point;
            if (!ParseSignalAt(value, signal, point)) {
                std::fprintf(stderr, "zal-cli-crash: unknown point %s\n", value.c_str());
                return kExitUsage;
            }
            observer.add(point);
        } else if (option == "--log-room") {
            files.emplace();
            files->setRoom(std::strtoull(value.c_str(), nullptr, 10));
        } else {
            break;
        }
        at += 2;
    }
    if (at == 1 || at >= argc) {
        return Usage();
    }
    // The program's name stays first; the options of this program are not zal-cli's.
    argv[at - 1] = argv[0];
    try {
        return Cli_Run(argc - (at - 1), argv + (at - 1), &observer, files ? &*files : nullptr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zal-cli-crash: %s\n", error.what());
        return kExitFatal;
    }
}
