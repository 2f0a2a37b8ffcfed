// Start-up and login of zal-cli, through the built command: the fatal checks, every login refusal
// and the options that need no login.
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apps/cli/cli_test_harness.h"
#include "engine/version.h"

namespace {

using cli_test::CommandResult;
using cli_test::Installation;

struct LoginCase {
    const char* what;
    std::vector<std::string> arguments;  // <PW> is the good password file, <BAD> a wrong one
    int status;
    const char* err;  // the whole of stderr, or with a leading "~" a part of it
    void (*prepare)(const Installation&) = nullptr;  // changes the installation before the run
};

void PrintTo(const LoginCase& login, std::ostream* out) {
    *out << login.what;
}

class Login : public ::testing::TestWithParam<LoginCase> {};

TEST_P(Login, RefusesOrAdmitsAsTheLoginDialog) {
    const LoginCase& login = GetParam();
    Installation install;
    if (login.prepare != nullptr) {
        login.prepare(install);
    }
    const std::string wrong = install.root() + "/scratch/wrong";
    cli_test::WriteFile(wrong, "not the password\n", 0600);
    const std::string readable = install.root() + "/scratch/readable";
    cli_test::WriteFile(readable, std::string(Installation::kPassword) + "\n", 0640);
    const std::string empty = install.root() + "/scratch/empty";
    cli_test::WriteFile(empty, "\n", 0600);
    std::vector<std::string> arguments;
    for (const std::string& argument : login.arguments) {
        std::string value = cli_test::ReplaceAll(argument, "<PW>", install.passwordFile());
        value = cli_test::ReplaceAll(value, "<WRONG>", wrong);
        value = cli_test::ReplaceAll(value, "<READABLE>", readable);
        arguments.push_back(cli_test::ReplaceAll(value, "<EMPTY>", empty));
    }

    const CommandResult result = install.zalRaw(arguments);

    EXPECT_EQ(result.status, login.status) << result.err;
    const std::string expected = login.err;
    if (!expected.empty() && expected[0] == '~') {
        EXPECT_NE(result.err.find(expected.substr(1)), std::string::npos) << result.err;
    } else {
        EXPECT_EQ(result.err, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Login,
    ::testing::Values(
        LoginCase{"NoUserName", {"--password-file", "<PW>", "mode"}, 3, "<5384>: <5368>\n"},
        LoginCase{"EmptyUserName",
                  {"--user", "", "--password-file", "<PW>", "mode"},
                  3,
                  "<5384>: <5368>\n"},
        LoginCase{"Supervisor", {"--user", "Supervisor", "--password-file", "<PW>", "mode"}, 0, ""},
        LoginCase{
            "OtherLetterCase", {"--user", "sUPERVISOR", "--password-file", "<PW>", "mode"}, 0, ""},
        LoginCase{"OptionsAfterTheCommand",
                  {"mode", "--user", "supervisor", "--password-file", "<PW>"},
                  0,
                  ""},
        LoginCase{"TrailingBlank",
                  {"--user", "Supervisor ", "--password-file", "<PW>", "mode"},
                  3,
                  "<5384>: <5447>\n"},
        LoginCase{"LeadingBlank",
                  {"--user", " Supervisor", "--password-file", "<PW>", "mode"},
                  3,
                  "<5384>: <5447>\n"},
        // A name that is not the supervisor's is refused before the password is looked at: the
        // password file that would be refused is never opened.
        LoginCase{"OtherUserPasswordNotRead",
                  {"--user", "Admin", "--password-file", "<READABLE>", "mode"},
                  3,
                  "<5384>: <5447>\n"},
        LoginCase{"WrongPassword",
                  {"--user", "Supervisor", "--password-file", "<WRONG>", "mode"},
                  3,
                  "<5384>: <5404>\n"},
        LoginCase{"EmptyPassword",
                  {"--user", "Supervisor", "--password-file", "<EMPTY>", "mode"},
                  3,
                  "<5384>: <5404>\n"},
        LoginCase{"PasswordFileReadableByGroup",
                  {"--user", "Supervisor", "--password-file", "<READABLE>", "mode"},
                  3,
                  "~can be read or written by its group or others"},
        LoginCase{"PasswordFileMissing",
                  {"--user", "Supervisor", "--password-file", "<PW>.gone", "mode"},
                  3,
                  "~cannot read the password file"},
        LoginCase{"NoTerminalForThePrompt",
                  {"--user", "Supervisor", "mode"},
                  3,
                  "~no terminal to ask for the password"},
        // The password cannot be checked: that is no refusal but a fatal failure.
        LoginCase{"DatabaseDamaged",
                  {"--user", "Supervisor", "--password-file", "<PW>", "mode"},
                  1,
                  "~<5384>: <5491>\n",
                  [](const Installation& i) {
                      cli_test::WriteFile(i.database(), "not a database", 0600);
                  }},
        LoginCase{"DatabaseMissing",
                  {"--user", "Supervisor", "--password-file", "<PW>", "mode"},
                  1,
                  "~<5384>: <5491>\n",
                  [](const Installation& i) { std::filesystem::remove(i.database()); }},
        // A wrong user name is refused before the database is asked.
        LoginCase{"OtherUserWithDatabaseMissing",
                  {"--user", "Admin", "--password-file", "<PW>", "mode"},
                  3,
                  "<5384>: <5447>\n",
                  [](const Installation& i) { std::filesystem::remove(i.database()); }}),
    [](const ::testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.what); });

// Reads from the terminal's master side until `text` has come or the terminal closes.
bool ReadScreenUntil(int master, std::string& screen, const std::string& text) {
    char block[1024];
    while (text.empty() || screen.find(text) == std::string::npos) {
        pollfd waitFor{master, POLLIN, 0};
        if (poll(&waitFor, 1, 60000) <= 0) {
            return false;
        }
        const ssize_t count = read(master, block, sizeof block);
        if (count <= 0) {
            return text.empty();
        }
        screen.append(block, static_cast<std::size_t>(count));
    }
    return true;
}

// On a terminal the password is asked for with echo off, after the user name has passed.
TEST(Session, AsksForThePasswordOnTheTerminalWithoutEcho) {
    Installation install;
    std::string windows = "ZAL_WINDIR=" + install.windowsDir();
    std::vector<std::string> arguments = {cli_test::ZalCli(), "--user", "Supervisor", "mode"};
    std::vector<char*> argv = cli_test::Pointers(arguments);
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        putenv(windows.data());
        execv(argv[0], argv.data());
        _exit(127);
    }
    std::string screen;
    ASSERT_TRUE(ReadScreenUntil(master, screen, "<5297> ")) << screen;
    const std::string typed = std::string(Installation::kPassword) + "\n";
    ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    ReadScreenUntil(master, screen, "");
    close(master);
    int waitStatus = 0;
    waitpid(pid, &waitStatus, 0);

    EXPECT_EQ(cli_test::ExitStatus(waitStatus), 0) << screen;
    EXPECT_EQ(screen.find(Installation::kPassword), std::string::npos) << "the password was echoed";
    EXPECT_NE(screen.find("* manual"), std::string::npos) << screen;
}

TEST(Session, HelpAndVersionNeedNoLoginNorSettings) {
    TempDir scratch;
    const CommandResult version =
        cli_test::Run(cli_test::ZalCli(), {"--version"}, scratch.file("none"), scratch);
    EXPECT_EQ(version.status, 0);
    // The project's version, as CMake's project() line gives it.
    EXPECT_EQ(version.out, std::string("zal-cli ") + kZalVersion + "\n");
    EXPECT_THAT(kZalVersion, ::testing::MatchesRegex("[0-9]+\\.[0-9]+\\.[0-9]+"));

    const CommandResult help =
        cli_test::Run(cli_test::ZalCli(), {"--help"}, scratch.file("none"), scratch);
    EXPECT_EQ(help.status, 0);
    for (const char* part : {"transfer", "watch", "delete", "mode", "input", "language",
                             "Exit status:", "3  the login was refused"}) {
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    }
}

TEST(Session, WrongCommandLineIsAUsageError) {
    Installation install;
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {}, {"sideways"}, {"mode", "sideways"}, {"watch", "--interval", "0"}, {"delete"}}) {
        const CommandResult result = install.zal(arguments);
        EXPECT_EQ(result.status, 64) << (arguments.empty() ? "" : arguments.front());
        EXPECT_FALSE(result.err.empty());
    }
}

// The fatal checks run in their order before the login, each with its fixed text and then what it
// read and the system's reason.
TEST(Session, FatalStartupChecksStopBeforeTheLogin) {
    struct Check {
        const char* what;
        void (*breakIt)(const Installation&);
        const char* err;
    };
    const Check checks[] = {
        {"no ZAL.INI",
         [](const Installation& i) { std::filesystem::remove(i.windowsDir() + "/ZAL.INI"); },
         "Fatal Error !: ZAL.INI File Not Found\n"
         "zal-cli: <DIR>/windows/ZAL.INI: No such file or directory\n"},
        {"ZAL.INI without Language",
         [](const Installation& i) {
             cli_test::WriteFile(i.windowsDir() + "/ZAL.INI", "[ZAL]\r\nMode=1\r\n");
         },
         "Fatal Error !: ZAL.INI File Not Found\n"
         "zal-cli: ZAL.INI [ZAL] Language: no value\n"},
        {"no CORVN.INI",
         [](const Installation& i) { std::filesystem::remove(i.windowsDir() + "/CORVN.INI"); },
         "Fatal Error !: CORVN.INI File Not Found\n"
         "zal-cli: <DIR>/windows/CORVN.INI: No such file or directory\n"},
        {"no language library",
         [](const Installation& i) { i.writeZalIni(1, "ZAL_NONE.DLL", "NewData.ZAL"); },
         "Fatal Error !: Could Not Load Language File\n"
         "zal-cli: ZAL.INI [ZAL] Language = ZAL_NONE.DLL: <DIR>/languages/ZAL_NONE.DLL: No such "
         "file or directory\n"},
        {"not a library",
         [](const Installation& i) {
             cli_test::WriteFile(i.root() + "/languages/ZAL_BAD.DLL", "MZ but nothing else");
             i.writeZalIni(1, "ZAL_BAD.DLL", "NewData.ZAL");
         },
         "Fatal Error !: Could Not Load Language File\n"
         "zal-cli: ZAL.INI [ZAL] Language = ZAL_BAD.DLL: <DIR>/languages/ZAL_BAD.DLL: not a "
         "resource library that can be read\n"},
        {"unreadable library",
         [](const Installation& i) {
             cli_test::WriteFile(i.root() + "/languages/ZAL_SHUT.DLL", "MZ", 0);
             i.writeZalIni(1, "ZAL_SHUT.DLL", "NewData.ZAL");
         },
         geteuid() == 0 ? nullptr
                        : "Fatal Error !: Could Not Load Language File\n"
                          "zal-cli: ZAL.INI [ZAL] Language = ZAL_SHUT.DLL: "
                          "<DIR>/languages/ZAL_SHUT.DLL: Permission denied\n"},
        // A value longer than its room is refused with its file and key, never cut (cut, this
        // one would make the product directory "/").
        {"overlong Router.Exe",
         [](const Installation& i) {
             cli_test::WriteFile(
                 i.windowsDir() + "/CORVN.INI",
                 "[Corvane-S v8]\r\nRouter.Exe=" + std::string(100000, '/') + "router.exe\r\n");
         },
         "Fatal Error !: CORVN.INI Executable Directory Not Found\n"
         "zal-cli: CORVN.INI [Corvane-S v8] Router.Exe: the value is longer than 259 characters; "
         "it is refused, not cut\n"},
    };
    for (const Check& check : checks) {
        Installation install;
        check.breakIt(install);
        // No password source is given: a check that let the login run would show that instead.
        const CommandResult result = install.zalRaw({"--user", "Supervisor", "mode"});
        EXPECT_EQ(result.status, 1) << check.what;
        if (check.err != nullptr) {  // root reads every file
            EXPECT_EQ(install.masked(result.err), check.err) << check.what;
        }
    }
}

}  // namespace

// A database that cannot be opened: after the language's text, the setting that names it and the
// system's reason.
TEST(Session, ADatabaseThatCannotBeOpenedIsNamedWithItsSetting) {
    Installation install;
    cli_test::WriteFile(install.windowsDir() + "/CORVN.INI",
                        "[Corvane-S v8]\r\nRouter.Exe=" + install.productDir() +
                            "/ROUTER.EXE\r\nDatabase=" + install.root() + "/nowhere.db\r\n");
    const CommandResult result = install.zal({"mode"});
    EXPECT_EQ(result.status, 1);
    const std::string err = install.masked(result.err);
    const std::string named =
        "zal-cli: CORVN.INI [Corvane-S v8] Database = <DIR>/nowhere.db: No such file or "
        "directory\n";
    ASSERT_GE(err.size(), named.size()) << err;
    EXPECT_EQ(err.substr(err.size() - named.size()), named) << err;
}

// A typed character that Windows-1252 cannot hold would reach the check as "?"; such a password
// is refused as wrong, never matched against a stored "?".
TEST(Session, PasswordWithACharacterOutsideWindows1252IsRefused) {
    Installation install;
    const std::string question = install.root() + "/scratch/question";
    cli_test::WriteFile(question, "a?b\n", 0600);
    ASSERT_EQ(install.cvsdb({"passwd", "--password-file", question}).status, 0);
    const std::string typed = install.root() + "/scratch/typed";
    cli_test::WriteFile(typed,
                        "a\xd0\x96"
                        "b\n",
                        0600);  // "aЖb"

    const CommandResult refused =
        install.zalRaw({"--user", "Supervisor", "--password-file", typed, "mode"});
    EXPECT_EQ(refused.status, 3);
    EXPECT_EQ(refused.err, "<5384>: <5404>\n");
    EXPECT_EQ(install.zalRaw({"--user", "Supervisor", "--password-file", question, "mode"}).status,
              0);
}
