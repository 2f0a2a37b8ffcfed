// zal-cli-crash: zal-cli for the crash tests, never installed. Called as
//   zal-cli-crash --crash-at <point>[:<line>] <zal-cli arguments>
// it runs zal-cli with an observer that kills the process with SIGKILL once the transfer's run
// reaches <point> (done, logged, group or summary) at line <line> or later.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "apps/cli/cli_app.h"
#include "apps/cli/exit_status.h"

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

class CrashObserver : public RunObserver {
  public:
    CrashObserver(RunPoint point, std::uint32_t line) : point_(point), line_(line) {}
    void reached(RunPoint point, std::uint32_t line) override {
        if (point == point_ && line >= line_) {
            std::raise(SIGKILL);
        }
    }

  private:
    RunPoint point_;
    std::uint32_t line_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || std::strcmp(argv[1], "--crash-at") != 0) {
        std::fprintf(stderr, "usage: zal-cli-crash --crash-at <point>[:<line>] <arguments>\n");
        return kExitUsage;
    }
    const std::string at = argv[2];
    const std::size_t colon = at.find(':');
    RunPoint point = RunPoint::LineDone;
    if (!ParsePoint(at.substr(0, colon), point)) {
        std::fprintf(stderr, "zal-cli-crash: unknown point %s\n", argv[2]);
        return kExitUsage;
    }
    const auto line = static_cast<std::uint32_t>(
        colon == std::string::npos ? 0 : std::strtoul(at.c_str() + colon + 1, nullptr, 10));
    CrashObserver observer(point, line);
    // The program's name stays first; the crash point is not an argument of zal-cli.
    argv[2] = argv[0];
    try {
        return Cli_Run(argc - 2, argv + 2, &observer);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zal-cli-crash: %s\n", error.what());
        return kExitFatal;
    }
}
