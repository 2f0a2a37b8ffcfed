// Golden-file tests of zal-cli transfer: a transfer file goes in; the exit status, stdout, stderr,
// the log and the database afterwards are compared with the case's expected files.
//
// ZAL_CLI_UPDATE_GOLDEN=1 writes the actual results as the expected files instead (then review
// them before committing).
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/cli/cli_test_harness.h"

namespace {

using cli_test::CommandResult;
using cli_test::Installation;
using cli_test::TestData;

struct GoldenCase {
    const char* name;                    // folder under cli/testdata
    std::vector<std::string> arguments;  // after the login options; <DIR> is the installation
    int status;                          // expected exit status
    const char* log;                     // the log's name in the product directory
    bool backedUp;                       // the transfer file is moved to NewData.BAK
    const char* zalIniEntry = nullptr;   // a further line of ZAL.INI
};

void PrintTo(const GoldenCase& golden, std::ostream* out) {
    *out << golden.name;
}

class TransferGolden : public ::testing::TestWithParam<GoldenCase> {
  protected:
    // Compares `actual` with the case's expected file, or writes it when updating.
    void expectFile(const std::string& expectedName, const std::string& actual) {
        const std::string path = TestData(std::string(GetParam().name) + "/" + expectedName);
        if (std::getenv("ZAL_CLI_UPDATE_GOLDEN") != nullptr) {
            cli_test::WriteFile(path, actual);
            return;
        }
        bool ok = false;
        const std::string expected = ReadWholeFile(path, &ok);
        ASSERT_TRUE(ok) << "missing " << path;
        EXPECT_EQ(actual, expected) << "differs from " << path;
    }
};

TEST_P(TransferGolden, MatchesExpectedFiles) {
    const GoldenCase& golden = GetParam();
    Installation install;
    if (golden.zalIniEntry != nullptr) {
        cli_test::WriteFile(install.windowsDir() + "/ZAL.INI",
                            install.zalIni() + golden.zalIniEntry + "\r\n");
    }
    namespace fs = std::filesystem;
    for (const auto& entry : fs::directory_iterator(TestData(golden.name))) {
        if (entry.path().extension() == ".ZAL") {
            fs::copy_file(entry.path(), install.product(entry.path().filename().string()));
        }
    }
    std::vector<std::string> arguments;
    for (const std::string& argument : golden.arguments) {
        arguments.push_back(cli_test::ReplaceAll(argument, "<DIR>", install.root()));
    }

    const CommandResult result = install.zal(arguments);

    EXPECT_EQ(result.status, golden.status) << result.err;
    expectFile("expected.out", install.masked(result.out));
    expectFile("expected.err", install.masked(result.err));
    bool hasLog = false;
    const std::string log = ReadWholeFile(install.product(golden.log), &hasLog);
    if (golden.status == 1) {
        EXPECT_FALSE(hasLog) << "a run that could not start created " << golden.log;
    } else {
        ASSERT_TRUE(hasLog);
        expectFile("expected.log", log);
    }
    expectFile("expected.persons", install.persons());
    expectFile("expected.ids", install.ids());
    EXPECT_EQ(fs::exists(install.product("NewData.BAK")), golden.backedUp);
    if (golden.backedUp) {
        EXPECT_FALSE(fs::exists(install.product("NewData.ZAL")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransferGolden,
    ::testing::Values(
        GoldenCase{"all_actions", {"transfer"}, 0, "NewData.LOG", false},
        GoldenCase{"rejected_lines", {"transfer"}, 2, "NewData.LOG", false},
        GoldenCase{"widths_and_dates", {"transfer"}, 2, "NewData.LOG", false},
        GoldenCase{"missing_file", {"transfer"}, 1, "NewData.LOG", false},
        GoldenCase{"backup", {"transfer", "--backup"}, 0, "NewData.LOG", true},
        GoldenCase{"explicit_file", {"transfer", "<DIR>/product/Other.ZAL"}, 2, "Other.LOG", false},
        GoldenCase{"empty_file", {"transfer"}, 0, "NewData.LOG", false},
        GoldenCase{"comments_only", {"transfer"}, 0, "NewData.LOG", false},
        // UTF-8 files, by the byte-order mark and by the setting, with every kind of line end.
        GoldenCase{"utf8_mark", {"transfer"}, 2, "NewData.LOG", false},
        GoldenCase{"utf8_setting", {"transfer"}, 2, "NewData.LOG", false, "Encoding=utf-8"},
        GoldenCase{"whole_lines", {"transfer"}, 2, "NewData.LOG", false}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

// The log, read as a transfer file, yields exactly the rejected lines again: transferring it
// rejects each of them once more for the same reason, in the same order.
TEST(TransferCommand, LogIsATransferFileOfTheRejectedLines) {
    Installation install;
    std::filesystem::copy_file(TestData("rejected_lines/NewData.ZAL"),
                               install.product("NewData.ZAL"));
    const CommandResult first = install.zal({"transfer"});
    ASSERT_EQ(first.status, 2);
    std::filesystem::copy_file(install.product("NewData.LOG"), install.product("Again.ZAL"));

    const CommandResult again = install.zal({"transfer", install.product("Again.ZAL")});

    EXPECT_EQ(again.status, 2);
    // The entries are "<5338 line|name|text>"; the line numbers differ, the rest must not.
    const auto withoutLineNumbers = [](const std::string& entries) {
        std::string kept;
        std::size_t at = 0;
        while ((at = entries.find("<5338 ", at)) != std::string::npos) {
            const std::size_t end = entries.find('\n', at);
            kept += entries.substr(entries.find('|', at), end - entries.find('|', at)) + "\n";
            at = end;
        }
        return kept;
    };
    EXPECT_FALSE(withoutLineNumbers(first.err).empty());
    EXPECT_EQ(withoutLineNumbers(again.err), withoutLineNumbers(first.err));
}

// A setting that would lead the run astray is refused with its file and key before anything is
// read or written: an Input that leads out of the product directory, an unknown Encoding.
TEST(TransferCommand, RefusedSettingsTouchNothing) {
    const struct {
        const char* input;
        const char* entry;  // a further line of ZAL.INI
        const char* err;
    } cases[] = {
        {"../outside/victim.ZAL", "Mode=1",
         "<5385>: <5444>\nzal-cli: ZAL.INI [ZAL] Input: not a file name in the product directory "
         "(no \"/\", \"\\\" or \"..\")\n"},
        {"NewData.ZAL", "Encoding=latin-1",
         "<5385>: <5444>\nzal-cli: ZAL.INI [ZAL] Encoding: not an encoding; it must be "
         "windows-1252 or utf-8\n"},
    };
    for (const auto& c : cases) {
        Installation install;
        std::filesystem::create_directory(install.root() + "/outside");
        const std::string victim = install.root() + "/outside/victim.ZAL";
        cli_test::WriteFile(victim, "P,A,Outsider,,PC900,A,A,Office,Staff,,,,\r\n");
        cli_test::WriteFile(install.root() + "/outside/victim.BAK", "old backup");
        cli_test::WriteFile(install.product("NewData.ZAL"),
                            "P,A,Insider,,PC901,A,A,Office,Staff,,,,\r\n");
        cli_test::WriteFile(install.product("NewData.LOG"), "& old run\r\n");
        install.writeZalIni(1, "ZAL_TEST.DLL", c.input);
        cli_test::WriteFile(install.windowsDir() + "/ZAL.INI", install.zalIni() + c.entry + "\r\n");

        const CommandResult result = install.zal({"transfer", "--backup"});

        EXPECT_EQ(result.status, 1) << c.input << " " << c.entry;
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(ReadWholeFile(install.product("NewData.LOG")), "& old run\r\n");
        EXPECT_TRUE(std::filesystem::exists(install.product("NewData.ZAL")));
        EXPECT_EQ(ReadWholeFile(install.root() + "/outside/victim.BAK"), "old backup");
        EXPECT_TRUE(std::filesystem::exists(victim));
        EXPECT_FALSE(std::filesystem::exists(install.root() + "/outside/victim.LOG"));
        EXPECT_EQ(install.persons().find("sider"), std::string::npos) << install.persons();
    }
}

// A backup that fails is fatal, and the transfer file stays where it is.
TEST(TransferCommand, BackupFailureIsFatalAndLeavesTheFile) {
    Installation install;
    std::filesystem::copy_file(TestData("backup/NewData.ZAL"), install.product("NewData.ZAL"));
    // An old backup that cannot be deleted.
    std::filesystem::create_directory(install.product("NewData.BAK"));

    const CommandResult result = install.zal({"transfer", "--backup"});

    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "<5385>: <5452>\n");
    EXPECT_TRUE(std::filesystem::exists(install.product("NewData.ZAL")));
    EXPECT_NE(install.persons().find("Backed Up"), std::string::npos);
}

// A database locked by another program: the run cannot claim the file in the journal, so it
// applies nothing and its outcome is fatal: the file was fine, the database was not.
TEST(TransferCommand, DatabaseFailureIsFatal) {
    Installation install;
    cli_test::WriteFile(install.product("NewData.ZAL"),
                        "P,A,Locked Out,,PC1,A,A,Office,Staff,,,,\r\n");
    const std::string script = install.root() + "/scratch/lock.sql";
    cli_test::WriteFile(script,
                        "BEGIN EXCLUSIVE;\nINSERT INTO department(name) VALUES('Locked');\n"
                        "SELECT 'locked';\n.shell sleep 20\n");
    cli_test::Process locker("/usr/bin/sqlite3", {install.database()}, install.windowsDir(), script,
                             install.root() + "/scratch/lock.err");
    ASSERT_TRUE(locker.readUntil("locked\n"));

    const CommandResult result = install.zal({"transfer"});

    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("<5474>"), std::string::npos) << result.err;
    EXPECT_TRUE(std::filesystem::exists(install.product("NewData.ZAL")));
}

// Four persons stored, then a transfer file that deletes three of them, beside the log of an
// earlier run.
void PrepareThreeDeletes(const Installation& install, const std::string& zalIniEntry) {
    std::string adds;
    std::string deletes;
    for (const char* name : {"Anna", "Bert", "Carl", "Dora"}) {
        adds += std::string("P,A,") + name + ",,PC" + name + ",A,A,Office,Staff,,,,\r\n";
    }
    for (const char* name : {"Anna", "Bert", "Carl"}) {
        deletes += std::string("P,D,") + name + ",,,,,,,,,,\r\n";
    }
    cli_test::WriteFile(install.product("NewData.ZAL"), adds);
    ASSERT_EQ(install.zal({"transfer"}).status, 0);
    cli_test::WriteFile(install.product("NewData.ZAL"), deletes);
    cli_test::WriteFile(install.product("NewData.LOG"), "& old run\r\n");
    cli_test::WriteFile(install.windowsDir() + "/ZAL.INI", install.zalIni() + zalIniEntry + "\r\n");
}

// A file that deletes more persons than MaxDeletes allows is refused before anything is applied
// or written, unless --max-deletes gives a limit that it keeps.
TEST(TransferCommand, TheDeleteGuardRefusesAFileOverTheLimitUnlessGivenALimit) {
    const std::string hint =
        "zal-cli: --max-deletes N applies the file, with up to N deletes, in this run\n";
    const std::string overKey = "<5385>: <5340 3|2|ZAL.INI [ZAL] MaxDeletes>\n";
    const struct {
        const char* entry;
        std::vector<std::string> arguments;
        int status;
        std::string err;
    } cases[] = {
        {"MaxDeletes=2", {"transfer"}, 1, overKey + hint},
        {"MaxDeletes=2", {"transfer", "--max-deletes", "3"}, 0, ""},
        {"MaxDeletes=2",
         {"transfer", "--max-deletes", "2"},
         1,
         "<5385>: <5340 3|2|--max-deletes>\n"},
        {"MaxDeletes=3", {"transfer"}, 0, ""},
        {"MaxDeletes=0", {"transfer"}, 0, ""},
        {"", {"transfer"}, 0, ""},  // 500 when the key is missing
        // Of four persons stored, 50% are two and 75% are three.
        {"MaxDeletes=50%", {"transfer"}, 1, overKey + hint},
        {"MaxDeletes=75%", {"transfer"}, 0, ""},
        {"MaxDeletes=lots",
         {"transfer"},
         1,
         "<5385>: <5444>\nzal-cli: ZAL.INI [ZAL] MaxDeletes: not a limit; it must be a count of "
         "persons (0 for no limit) or a percentage of the persons stored from 1% to 100%\n"},
        {"MaxDeletes=lots", {"transfer", "--max-deletes", "0"}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " " + c.arguments.back());
        Installation install;
        PrepareThreeDeletes(install, c.entry);

        const CommandResult result = install.zal(c.arguments);

        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
        const bool applied = c.status == 0;
        EXPECT_EQ(install.persons().find("Anna") == std::string::npos, applied);
        EXPECT_NE(install.persons().find("Dora"), std::string::npos);
        EXPECT_TRUE(std::filesystem::exists(install.product("NewData.ZAL")));
        if (!applied) {
            EXPECT_EQ(ReadWholeFile(install.product("NewData.LOG")), "& old run\r\n")
                << "no log emptied";
        }
    }
}

// The second run moves the first run's log into archive/ and says where; the second backup moves
// the first one there too. A bad ArchiveKeep stops the run before it touches anything.
TEST(TransferCommand, OldLogsAndBackupsGoToTheArchive) {
    Installation install;
    const std::string file = "P,A,Archived,,PC300,A,A,Office,Staff,,,,\r\nX,A,Rejected\r\n";
    cli_test::WriteFile(install.product("NewData.ZAL"), file);
    ASSERT_EQ(install.zal({"transfer", "--backup"}).status, 2);
    const std::string firstLog = ReadWholeFile(install.product("NewData.LOG"));
    cli_test::WriteFile(install.product("NewData.ZAL"), "X,A,Rejected again\r\n");

    const CommandResult second = install.zal({"transfer", "--backup"});

    EXPECT_EQ(second.status, 2) << second.err;
    // The archived backup and the archived log, by their extensions.
    std::string backup;
    std::string log;
    int count = 0;
    const std::regex name("NewData-[0-9]{8}T[0-9]{6}Z\\.(BAK|LOG)");
    for (const auto& entry : std::filesystem::directory_iterator(install.product("archive"))) {
        const std::string found = entry.path().filename().string();
        EXPECT_TRUE(std::regex_match(found, name)) << found;
        (found.ends_with(".BAK") ? backup : log) = found;
        ++count;
    }
    EXPECT_EQ(count, 2);
    EXPECT_EQ(ReadWholeFile(install.product("archive/" + backup)), file);
    EXPECT_EQ(ReadWholeFile(install.product("archive/" + log)), firstLog);
    EXPECT_NE(install.masked(second.out).find("<5339 <DIR>/product/archive/" + log + ">\n"),
              std::string::npos)
        << second.out;
    EXPECT_EQ(ReadWholeFile(install.product("NewData.BAK")), "X,A,Rejected again\r\n");

    cli_test::WriteFile(install.product("NewData.ZAL"), file);
    cli_test::WriteFile(install.windowsDir() + "/ZAL.INI",
                        install.zalIni() + "ArchiveKeep=all\r\n");
    const std::string lastLog = ReadWholeFile(install.product("NewData.LOG"));

    const CommandResult refused = install.zal({"transfer"});

    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "<5385>: <5444>\nzal-cli: ZAL.INI [ZAL] ArchiveKeep: not a count; it must be a whole "
              "number, 0 for no archive\n");
    EXPECT_EQ(ReadWholeFile(install.product("NewData.LOG")), lastLog);
}

// A group commit setting that is not a whole number in its range is not guessed at: no run.
TEST(TransferCommand, ARefusedGroupSettingStopsTheRunBeforeItTouchesAnything) {
    const struct {
        const char* entry;
        const char* refusal;
    } cases[] = {
        {"GroupLines=0", "ZAL.INI [ZAL] GroupLines: not a whole number from 1 to 100000"},
        {"GroupMillis=fast", "ZAL.INI [ZAL] GroupMillis: not a whole number from 1 to 60000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        Installation install;
        cli_test::WriteFile(install.product("NewData.ZAL"),
                            "P,A,Grouped,,PC500,A,A,Office,Staff,,,,\r\n");
        cli_test::WriteFile(install.product("NewData.LOG"), "& old run\r\n");
        cli_test::WriteFile(install.windowsDir() + "/ZAL.INI", install.zalIni() + c.entry + "\r\n");

        const CommandResult refused = install.zal({"transfer"});

        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, std::string("<5385>: <5444>\nzal-cli: ") + c.refusal + "\n");
        EXPECT_EQ(ReadWholeFile(install.product("NewData.LOG")), "& old run\r\n");
        EXPECT_EQ(install.persons().find("Grouped"), std::string::npos);
    }
}

// An archive folder that is a symbolic link stops the run before it applies anything; the old
// log stays, and nothing goes through the link.
TEST(TransferCommand, AnArchiveThatIsALinkStopsTheRun) {
    Installation install;
    std::filesystem::create_directory(install.root() + "/elsewhere");
    std::filesystem::create_directory_symlink(install.root() + "/elsewhere",
                                              install.product("archive"));
    cli_test::WriteFile(install.product("NewData.ZAL"),
                        "P,A,Linked,,PC400,A,A,Office,Staff,,,,\r\n");
    cli_test::WriteFile(install.product("NewData.LOG"), "& old run\r\n");

    const CommandResult result = install.zal({"transfer"});

    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(install.masked(result.err), "<5385>: <5455 <DIR>/product/archive|Not a directory>\n");
    EXPECT_EQ(install.persons().find("Linked"), std::string::npos);
    EXPECT_EQ(ReadWholeFile(install.product("NewData.LOG")).rfind("& old run\r\n", 0), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(install.root() + "/elsewhere"));
}

// On a terminal the run is one line that is redrawn; the figures are those of the whole run. The
// bar goes to stderr, and only when stderr is the terminal: with stderr in a file (a service's
// journal) the terminal on stdout gets the summary and no bar at all.
TEST(TransferCommand, ShowsAProgressBarOnlyWhenStderrIsATerminal) {
    for (const bool stderrOnTerminal : {true, false}) {
        SCOPED_TRACE(stderrOnTerminal ? "stderr on the terminal" : "stderr in a file");
        Installation install;
        std::filesystem::copy_file(TestData("rejected_lines/NewData.ZAL"),
                                   install.product("NewData.ZAL"));
        int terminal = -1;
        int child = -1;
        ASSERT_EQ(openpty(&terminal, &child, nullptr, nullptr, nullptr), 0);
        const std::string stdinFile = install.root() + "/scratch/stdin";
        const std::string stderrFile = install.root() + "/scratch/stderr";
        cli_test::WriteFile(stdinFile, "");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, stdinFile.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, child, 1);
        if (stderrOnTerminal) {
            posix_spawn_file_actions_adddup2(&actions, child, 2);
        } else {
            posix_spawn_file_actions_addopen(&actions, 2, stderrFile.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        std::vector<std::string> arguments = {cli_test::ZalCli(),     "--user",
                                              "Supervisor",           "--password-file",
                                              install.passwordFile(), "transfer"};
        std::vector<char*> argv = cli_test::Pointers(arguments);
        std::vector<std::string> environment = cli_test::ChildEnvironment(install.windowsDir());
        std::vector<char*> envp = cli_test::Pointers(environment);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(child);
        std::string screen;
        char block[4096];
        for (ssize_t count; (count = read(terminal, block, sizeof block)) > 0;) {
            screen.append(block, static_cast<std::size_t>(count));
        }
        close(terminal);
        int waitStatus = 0;
        waitpid(pid, &waitStatus, 0);

        EXPECT_EQ(cli_test::ExitStatus(waitStatus), 2);
        EXPECT_NE(screen.find("<5332 22|17>"), std::string::npos);
        if (stderrOnTerminal) {
            // The last drawing of the bar before its line ends (the terminal turns \n into \r\n).
            EXPECT_NE(screen.find("\r\033[K[####################] 100%  <5302> 22/22  <5303> 17  "),
                      std::string::npos)
                << screen;
        } else {
            const std::string err = ReadWholeFile(stderrFile);
            EXPECT_EQ(screen.find('\033'), std::string::npos) << screen;
            EXPECT_EQ(err.find('\033'), std::string::npos) << err;
            EXPECT_NE(err.find("<5338 4||<5393>>\n"), std::string::npos) << err;
        }
    }
}

}  // namespace

namespace {

// What a run changes is in the history as that run's, line by line.
TEST(TransferCommand, TheHistoryNamesTheRunAndTheLineOfEachChange) {
    Installation install;
    cli_test::WriteFile(install.product("NewData.ZAL"),
                        "& a comment\r\n"
                        "P,A,History One,,PH1,A,A,Office,Staff,,,,\r\n"
                        "P,U,History One,&,&,&,&,&,&,&,&,&,moved\r\n");
    ASSERT_EQ(install.zal({"transfer"}).status, 0);
    const std::string history = install.cvsdb({"history", "--run", "1"}).out;
    EXPECT_NE(history.find("\t1\ttransfer\t" + install.product("NewData.ZAL") + "\t2\tadd\tperson"),
              std::string::npos)
        << history;
    EXPECT_NE(history.find("\t3\tupdate\tperson\tHistory One\t\tcomment\t\tmoved"),
              std::string::npos)
        << history;
    // Nothing of the run is outside it.
    EXPECT_EQ(install.cvsdb({"history", "--run", "2"}).out.find("History One"), std::string::npos);
}

}  // namespace
