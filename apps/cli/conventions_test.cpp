// The conventions of the command line, for zal-cli and cvsdb: --help and --version on the
// program and on every command exit 0 with no settings, no login and no database; a wrong
// command line names what is wrong and exits 64, a status that no other outcome has.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/cli/cli_test_harness.h"
#include "engine/version.h"

namespace {

using cli_test::CommandResult;

// Runs zal-cli and cvsdb through cli_test::Run and checks exit status, stdout and stderr of each
// call. The program table feeds the help and version test, which tries every listed command; wrong
// command lines come from a table of their own. Both tests pass a settings path that they never
// create.
struct Program {
    const char* name;
    std::string path;
    std::vector<std::string> commands;
};

std::vector<Program> Programs() {
    return {
        {"zal-cli",
         cli_test::ZalCli(),
         {"transfer", "check", "watch", "delete", "mode", "input", "language"}},
        {"cvsdb", cli_test::Cvsdb(), {"init", "passwd", "add", "list", "upgrade", "copy"}},
    };
}

TEST(Conventions, HelpAndVersionOfEveryCommandNeedNothing) {
    TempDir scratch;
    const std::string noSettings = scratch.file("none");
    for (const Program& program : Programs()) {
        std::vector<std::vector<std::string>> calls = {{}};
        for (const std::string& command : program.commands) {
            calls.push_back({command});
        }
        for (const std::vector<std::string>& call : calls) {
            SCOPED_TRACE(std::string(program.name) + (call.empty() ? "" : " " + call.front()));
            std::vector<std::string> help = call;
            help.push_back("--help");
            const CommandResult helped = cli_test::Run(program.path, help, noSettings, scratch);
            EXPECT_EQ(helped.status, 0) << helped.err;
            EXPECT_NE(helped.out.find("Usage: " + std::string(program.name)), std::string::npos)
                << helped.out;
            EXPECT_EQ(helped.err, "");

            std::vector<std::string> version = call;
            version.push_back("--version");
            const CommandResult versioned =
                cli_test::Run(program.path, version, noSettings, scratch);
            EXPECT_EQ(versioned.status, 0) << versioned.err;
            // As sqlite3, psql and rsync do: the program's name, then its version.
            EXPECT_EQ(versioned.out, std::string(program.name) + " " + kZalVersion + "\n");
        }
    }
}

// A wrong command line: nothing runs, stderr says in the program's own name what the user typed
// and what would be allowed, never the parser's placeholders, and the status is 64.
TEST(Conventions, AWrongCommandLineNamesWhatIsWrongAndExits64) {
    struct Case {
        const char* program;
        std::vector<std::string> arguments;
        std::vector<const char*> named;  // what stderr must say
    };
    const std::vector<Case> cases = {
        {"zal-cli", {"-V"}, {"-V"}},
        {"zal-cli", {"--bogus"}, {"--bogus"}},
        {"zal-cli", {"--bogus", "transfer"}, {"--bogus"}},
        {"zal-cli", {"transfer", "--bogus"}, {"--bogus"}},
        {"zal-cli", {"sideways"}, {"sideways"}},
        {"zal-cli",
         {},
         {"no command given", "transfer", "check", "watch", "delete", "mode", "input", "language"}},
        {"zal-cli", {"watch", "--interval", "0"}, {"watch --interval", "1 to 86400"}},
        {"zal-cli", {"delete"}, {"delete needs --rest"}},
        {"zal-cli", {"--user"}, {"--user needs a value"}},
        {"zal-cli", {"mode", "sideways"}, {"mode: 'sideways' is not known", "manual or automatic"}},
        {"cvsdb", {"-V"}, {"-V"}},
        {"cvsdb", {"--bogus", "list", "persons"}, {"--bogus"}},
        {"cvsdb",
         {"list", "nosuch"},
         {"list: 'nosuch' is not known",
          "persons, ids, departments, access-levels, user-groups, "
          "languages or runs"}},
        {"cvsdb", {"list"}, {"list needs WHAT: persons"}},
        {"cvsdb", {"add"}, {"add needs KIND: department"}},
        {"cvsdb", {"add", "department"}, {"add needs NAME"}},
        {"cvsdb", {"copy"}, {"copy needs --to"}},
        {"cvsdb", {}, {"no command given", "init", "passwd", "add", "list", "history", "upgrade", "copy"}},
    };
    TempDir scratch;
    for (const Case& wrong : cases) {
        std::string call = wrong.program;
        for (const std::string& argument : wrong.arguments) {
            call += " " + argument;
        }
        SCOPED_TRACE(call);
        const std::string program =
            std::string(wrong.program) == "cvsdb" ? cli_test::Cvsdb() : cli_test::ZalCli();
        const CommandResult result =
            cli_test::Run(program, wrong.arguments, scratch.file("none"), scratch);
        EXPECT_EQ(result.status, 64);
        EXPECT_EQ(result.err.rfind(std::string(wrong.program) + ": ", 0), 0u) << result.err;
        for (const char* named : wrong.named) {
            EXPECT_NE(result.err.find(named), std::string::npos) << named << "\n" << result.err;
        }
        for (const char* internal : {"is required", "not in {", "what:", "kind is"}) {
            EXPECT_EQ(result.err.find(internal), std::string::npos) << result.err;
        }
        EXPECT_NE(result.err.find("--help"), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

}  // namespace
