#include "engine/transfer_run.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/database_tables.h"
#include "engine/log_archive.h"
#include "platform/shared_file.h"
#include "testing/fake_cvsdb_library.h"
#include "testing/file_holder_process.h"
#include "testing/other_account.h"
#include "testing/recording_sink.h"
#include "testing/table_text_provider.h"
#include "testing/temp_dir.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Lines of the three record types that the fake database accepts.
const std::string kAddSmith =
    "C,A,Smith,,P001,A,A,Sales,Staff,Day,English,secret,first,1,12345,1234,1,20240101,0800,"
    "20251231,1800";
// A person line without ID fields: applying it touches the person table alone. Jones gets P002
// here, which the tests use as the plain line that succeeds.
const std::string kAddJones = "P,A,Jones,,P002,A,D,,,,,,";
// An "I" line is counted as applied but opens no line of the database, so it changes nothing
// there.
const std::string kIgnore = "I,I,Nobody,1,99,,,,,,";
// The type is valid and the action is not, so the name is already known when the line is rejected:
// its entry shows Brown.
const std::string kBadAction = "P,X,Brown,,,A,A,,,,,,";  // 5394
const std::string kBadType = "X,A,Green";                // 5393, before any field is stored

// Fixture for one run on NewData.ZAL. The log path is worked out here by hand, and the run has to
// derive the same one from inputPath. Tests that look at a second file beside it, such as
// NewData.BAK, name it through dir.
class TransferRunTest : public ::testing::Test {
  protected:
    // The parentheses of make_unique value-initialize the run, which zeroes the members without an
    // initializer: the observer and the file system are null, dryRun is false and the journal use
    // is Resume. A run made without that would start with garbage in them.
    void SetUp() override {
        ASSERT_EQ(OpenAllTables(database), msg::Success);
        run = std::make_unique<TransferRun>();
        inputPath = dir.file("NewData.ZAL");
        logPath = dir.file("NewData.LOG");
        setInput(inputPath);
    }
    // The length must be below the buffer size, not equal to it, to leave room for the terminating
    // NUL; otherwise snprintf would cut the path and the run would look at another file. A failed
    // ASSERT leaves only this helper, not the calling test.
    void setInput(const std::string& path) {
        ASSERT_LT(path.size(), sizeof run->inputPath);
        std::snprintf(run->inputPath, sizeof run->inputPath, "%s", path.c_str());
    }
    void write(const std::string& bytes) { dir.write("NewData.ZAL", bytes); }
    // The HeldInput that the run returns is dropped at the end of this statement, which lets go of
    // the transfer file. Tests that make the backup afterwards therefore pass an empty HeldInput.
    void runTransfer() { Transfer_Run(*run, database, sink, texts); }
    std::string log() const { return ReadWholeFile(logPath); }
    // The sink's calls as text in the order they came, without the pumps; describe(true) includes
    // those.
    std::vector<std::string> shown() const { return sink.describe(); }

    TempDir dir;
    // Declared before database, which is built on it and must be destroyed first. Tests reset it
    // by assigning a new fake to the same object, so database goes on using it, but its tables
    // then have to be opened again.
    FakeCvsdbLibrary db;
    Database database{db};
    RecordingSink sink;
    TableTextProvider texts = TableTextProvider::Visible();
    std::unique_ptr<TransferRun> run;
    std::string inputPath;
    std::string logPath;
};

TEST_F(TransferRunTest, AppliesGoodLinesAndLogsRejectedOnes) {
    write("& header\r\n\r\n" + kBadAction + "\r\n" + kAddSmith + "\r\n" + kIgnore + "\r\n" +
          kAddJones + "\r\n" + kBadType);
    runTransfer();

    EXPECT_EQ(run->lineCount, 7);
    EXPECT_EQ(run->errorCount, 2);
    // Each rejected line is copied behind a "& " entry. As "&" begins a comment line, the log can
    // itself be given to a run, which then sees only the rejected lines as data.
    EXPECT_EQ(log(), "& <5338 3|Brown|<5394>>\r\n" + kBadAction +
                         "\r\n"
                         "& <5338 7||<5393>>\r\n" +
                         kBadType +
                         "\r\n"
                         "& <5332 7|2>\r\n"
                         "& <5344>\r\n");
    // The counts are shown once when a line is read and a second time only when it is rejected:
    // "counts 3/0" is followed by the error and "counts 3/1". An applied line shows a status
    // instead, and a comment or empty line shows nothing more.
    EXPECT_THAT(shown(), ElementsAre("counts 0/0", "counts 1/0", "counts 2/0", "counts 3/0",
                                     "error <5338 3|Brown|<5394>>", "counts 3/1", "counts 4/1",
                                     "status <5328 Smith>", "counts 5/1", "status <5331 Nobody>",
                                     "counts 6/1", "status <5328 Jones>", "counts 7/1",
                                     "error <5338 7||<5393>>", "counts 7/2", "status <5344>",
                                     "note <5345>"));
    EXPECT_THAT(sink.numbers(RecordingSink::Kind::Pump), ::testing::Each(100u));
    EXPECT_EQ(sink.numbers(RecordingSink::Kind::Pump).size(), 7u) << "one pump after each line";

    ASSERT_NE(db.person("Smith"), nullptr);
    EXPECT_EQ(db.person("Smith")->pcode, "P001");
    // The C line carries a person and an ID in one: type 1, number 12345 and PIN 1234 follow the
    // comment field, and the ID is stored with the person as its owner.
    ASSERT_NE(db.id(1, 12345), nullptr);
    EXPECT_EQ(db.id(1, 12345)->owner, "Smith");
    EXPECT_NE(db.person("Jones"), nullptr);
    EXPECT_EQ(db.person("Brown"), nullptr);
    EXPECT_TRUE(run->inputOpened);
    EXPECT_TRUE(SharedFile_IsAvailable(inputPath.c_str())) << "closed after the run";
    // One line of the database for each line that reached it, none for "I" and comments.
    EXPECT_EQ(db.calls("dbBeginLine"), 2);
    EXPECT_EQ(db.calls("dbCommitLine"), 2);
    // Both rejected lines failed before a line of the database was begun, so there was nothing to
    // roll back.
    EXPECT_EQ(db.calls("dbRollbackLine"), 0);
}

// A line whose part fails leaves the database as it was before the line.
struct WholeLineCase {
    // One failure in the middle of a line. The functions are plain pointers, so their lambdas
    // capture nothing and see only the fake they are handed; prepare runs on a fresh fake with its
    // tables open, and check after the whole run.
    const char* name;
    void (*prepare)(FakeCvsdbLibrary& db);
    std::string line;
    MessageId result;
    void (*check)(const FakeCvsdbLibrary& db);
};

// Each case writes the failing line and then a good one for Miller. Exactly one error shows that
// the failure stayed with its line, and Miller in the table shows that no half-open line blocked
// the next one.
TEST_F(TransferRunTest, ALineIsAppliedWholeOrNotAtAll) {
    // "&" in a field keeps the stored value. The line therefore changes the pcode to P999, the
    // comment to "changed" and the PIN to 4321, and each check looks whether such a new value was
    // left behind.
    const std::string updateSmith = "C,U,Smith,&,P999,&,&,&,&,&,&,&,changed,1,12345,4321,&,&,&,&,&";
    const WholeLineCase cases[] = {
        {"C add whose ID is taken: the person is not added",
         [](FakeCvsdbLibrary& db) {
             // ID 1/12345 already belongs to Jones, so the ID part of the line for Smith must
             // fail, and the person part must not remain without it.
             db.putPerson({.name = "Jones"});
             db.putId({.type = 1, .number = 12345, .owner = "Jones"});
         },
         kAddSmith, msg::IdExists,
         [](const FakeCvsdbLibrary& db) {
             EXPECT_EQ(db.person("Smith"), nullptr);
             EXPECT_EQ(db.id(1, 12345)->owner, "Jones");
         }},
        {"C update whose ID is another person's: the old values stay",
         [](FakeCvsdbLibrary& db) {
             db.putPerson({.name = "Smith", .pcode = "P001", .comment = "first"});
             db.putPerson({.name = "Jones"});
             db.putId({.type = 1, .number = 12345, .owner = "Jones", .pin = "1234"});
         },
         updateSmith, msg::IdOwnedByOther,
         [](const FakeCvsdbLibrary& db) {
             EXPECT_EQ(db.person("Smith")->pcode, "P001");
             EXPECT_EQ(db.person("Smith")->comment, "first");
             EXPECT_EQ(db.id(1, 12345)->pin, "1234");
         }},
        {"C update whose person fails after its ID was stored: the ID's old values stay",
         [](FakeCvsdbLibrary& db) {
             db.putPerson({.name = "Smith", .pcode = "P001", .comment = "first"});
             // A stored ID always has its period, which the "&" dates of the line keep.
             db.putId({.type = 1,
                       .number = 12345,
                       .owner = "Smith",
                       .pin = "1234",
                       .validFrom = FakeCvsdbLibrary::kNewIdValidFrom,
                       .validTo = FakeCvsdbLibrary::kNewIdValidTo});
             // The ID is updated before the person, so a failure of prUpdate arrives when the new
             // PIN 4321 is already stored. Only the rollback of the line brings 1234 back; the
             // idUpdate count of 1 below proves that the ID really had been written.
             db.failNext("prUpdate", dbcode::Busy);
         },
         updateSmith, msg::CommitBusy,
         [](const FakeCvsdbLibrary& db) {
             EXPECT_EQ(db.calls("idUpdate"), 1);
             EXPECT_EQ(db.id(1, 12345)->pin, "1234");
             EXPECT_EQ(db.person("Smith")->pcode, "P001");
         }},
        {"the line cannot begin: nothing is tried",
         [](FakeCvsdbLibrary& db) { db.failNext("dbBeginLine", dbcode::Busy); }, kAddSmith,
         msg::CommitBusy,
         [](const FakeCvsdbLibrary& db) {
             // The one call belongs to the Miller line. Had the run gone on after the refused
             // begin, Smith's line would have made it two, and its changes would have had no line
             // to undo them.
             EXPECT_EQ(db.calls("prSetName"), 1) << "only by the next line";
             EXPECT_EQ(db.person("Smith"), nullptr);
             // A line that never began must not be rolled back.
             EXPECT_EQ(db.calls("dbRollbackLine"), 0);
         }},
        {"the line cannot be kept: nothing of it stays",
         [](FakeCvsdbLibrary& db) { db.failNext("dbCommitLine", dbcode::Changed); }, kAddSmith,
         msg::CommitConflict,
         [](const FakeCvsdbLibrary& db) {
             // The ID had been added when the commit was refused, so the missing person and ID
             // below are the result of undoing the line and not of skipping it.
             EXPECT_EQ(db.calls("idAdd"), 1);
             EXPECT_EQ(db.person("Smith"), nullptr);
             EXPECT_EQ(db.id(1, 12345), nullptr);
             // An ASSERT, since the next two checks read the first element and would go past the
             // end of an empty list.
             ASSERT_EQ(db.reports().size(), 1u);
             EXPECT_EQ(db.reports()[0].context, "ZAL:Record_ApplyLine");
             EXPECT_EQ(db.reports()[0].operation, "dbCommitLine");
         }},
    };
    for (const WholeLineCase& c : cases) {
        SCOPED_TRACE(c.name);
        sink.clear();
        // A fresh fake also empties the journal. Several cases write the same bytes, and with the
        // old entries a run would find its content applied before.
        db = FakeCvsdbLibrary();
        ASSERT_EQ(OpenAllTables(database), msg::Success);
        c.prepare(db);
        write(c.line + "\r\nP,A,Miller,,P003,A,D,,,,,,\r\n");
        runTransfer();
        EXPECT_EQ(run->errorCount, 1u);
        // The name stands in the entry although the database, not the parser, refused the line: by
        // then the record was filled. The inner number is the message that the database code was
        // turned into.
        EXPECT_THAT(sink.texts(RecordingSink::Kind::Error),
                    ElementsAre("<5338 1|Smith|<" + std::to_string(c.result) + ">>"));
        c.check(db);
        EXPECT_NE(db.person("Miller"), nullptr) << "the next line is applied";
        EXPECT_FALSE(db.lineOpen());
    }
}

// A database refusal rejects its line like a parser or validation failure.
TEST_F(TransferRunTest, DatabaseFailureRejectsTheLine) {
    // With Jones stored beforehand, the add of Jones fails as a name in use.
    db.putPerson({.name = "Jones"});
    write(kAddJones + "\r\n");
    runTransfer();
    EXPECT_EQ(run->errorCount, 1);
    EXPECT_EQ(log(), "& <5338 1|Jones|<5348>>\r\n" + kAddJones +
                         "\r\n"
                         "& <5332 1|1>\r\n"
                         "& <5344>\r\n");
    // The summary and end text written after the line do not replace its result.
    EXPECT_EQ(run->lastResult, msg::NameInUse);
}

// The bytes of a whole file with the counts expected of it; noteShown says whether the closing
// note appears.
struct CountCase {
    const char* name;
    std::string bytes;
    unsigned lines;
    unsigned errors;
    bool noteShown;
};

// The note appears when at least one line was not rejected, and comments are enough: 3 lines with
// 0 errors show it, 2 lines with 2 errors do not, and neither does an empty file. CR LF counts as
// one line end, so the mixed case has 5 lines, the last of them empty.
TEST_F(TransferRunTest, CountsAndTheAppliedNote) {
    const CountCase cases[] = {
        {"empty file", "", 0, 0, false},
        {"comments only", "& one\r\n&two\r\n\r\n", 3, 0, true},
        {"every line rejected", kBadAction + "\r\n" + kBadType + "\r\n", 2, 2, false},
        {"final CR LF is no extra line", kAddJones + "\r\n", 1, 0, true},
        {"final line without CR LF is processed", "&\r\n" + kAddJones, 2, 0, true},
        {"CR alone ends lines", "&a\r&b\r&c\r", 3, 0, true},
        {"LF alone ends lines", "&a\n" + kAddJones + "\n" + kBadAction + "\n", 3, 1, true},
        {"mixed line ends", "&a\r\n&b\n&c\r" + kAddJones + "\n\n", 5, 0, true},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        sink.clear();
        db = FakeCvsdbLibrary();
        ASSERT_EQ(OpenAllTables(database), msg::Success);
        write(c.bytes);
        runTransfer();
        EXPECT_EQ(run->lineCount, c.lines);
        EXPECT_EQ(run->errorCount, c.errors);
        EXPECT_EQ(sink.texts(RecordingSink::Kind::Note).size(), c.noteShown ? 1u : 0u);
        EXPECT_THAT(sink.numbers(RecordingSink::Kind::Failure), IsEmpty());
        const std::string summary =
            "& <5332 " + std::to_string(c.lines) + "|" + std::to_string(c.errors) + ">\r\n";
        const std::string text = log();
        // The 10 is the length of the end text "& <5344>" with its CR LF. Without this check a log
        // that is too short would make the subtraction below wrap around, and substr would throw.
        ASSERT_GE(text.size(), summary.size() + 10);
        EXPECT_EQ(text.substr(text.size() - summary.size() - 10), summary + "& <5344>\r\n");
    }
}

TEST_F(TransferRunTest, EmptyFileGivesSummaryAndEndTextOnly) {
    write("");
    runTransfer();
    EXPECT_EQ(log(), "& <5332 0|0>\r\n& <5344>\r\n");
    EXPECT_THAT(shown(), ElementsAre("counts 0/0", "status <5344>"));
}

TEST_F(TransferRunTest, LogKeepsLinesThatCannotBeRecordsWhole) {
    const std::string longLine = "P,A," + std::string(100000, 'x');
    // The explicit length of 23 takes in the NUL after "Nul"; without it the string would end
    // there.
    const std::string withNul = std::string("P,A,Nul\0ler,,,A,A,,,,,,", 23);
    write(kAddSmith + "\r\n" + longLine + "\r\n" + withNul + "\r\n" + std::string(5000, '\0') +
          "\r\n&" + std::string(2000, 'c') + "\r\n" + kAddJones + "\r\n");
    runTransfer();

    EXPECT_EQ(run->lineCount, 6);
    EXPECT_EQ(run->errorCount, 3);
    EXPECT_EQ(log(), "& <5338 2||<5392>>\r\n" + longLine + "\r\n& <5338 3||<5392>>\r\n" + withNul +
                         "\r\n& <5338 4||<5392>>\r\n" + std::string(5000, '\0') +
                         "\r\n& <5332 6|3>\r\n& <5344>\r\n");
    EXPECT_NE(db.person("Jones"), nullptr) << "the line after them is read and applied";
    EXPECT_EQ(db.persons().size(), 2u) << "no part of them became a record";
}

TEST_F(TransferRunTest, BinaryGarbageGivesEveryLineItsEntry) {
    std::string bytes;
    unsigned seed = 7;
    for (int i = 0; i < 20000; ++i) {
        // A generator with a fixed seed, so that each run of the test gets the same bytes.
        // Unsigned overflow is defined to wrap, and the cast below takes bits 16 to 23 of the
        // value.
        seed = seed * 1103515245u + 12345u;
        bytes += static_cast<char>(seed >> 16);
    }
    write(bytes);
    runTransfer();
    EXPECT_GT(run->lineCount, 0);
    // Read back as a transfer file, the log holds the same data lines; every entry names its line.
    const std::vector<std::string> errors = sink.texts(RecordingSink::Kind::Error);
    // CR and LF occur in the bytes wherever chance puts them, so no line count is written down
    // here; shown errors, counted errors and log entries are compared with each other instead.
    EXPECT_EQ(errors.size(), run->errorCount);
    const std::string text = log();
    for (const std::string& entry : errors) {
        EXPECT_NE(text.find("& " + entry + "\r\n"), std::string::npos) << entry;
    }
    EXPECT_EQ(text.substr(text.size() - 10), "& <5344>\r\n");
}

TEST_F(TransferRunTest, EntryOfAnEarlyFailureShowsNoOldName) {
    const std::vector<std::string> early = {kBadType, "\"a\"b,A,Quote", "CC,A,Two"};
    for (const std::string& line : early) {
        SCOPED_TRACE(line);
        sink.clear();
        write(kAddJones + "\r\n" + line + "\r\n");
        db = FakeCvsdbLibrary();
        ASSERT_EQ(OpenAllTables(database), msg::Success);
        runTransfer();
        const std::vector<std::string> errors = sink.texts(RecordingSink::Kind::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_THAT(errors[0], ::testing::StartsWith("<5338 2||")) << "not Jones";
    }
}

TEST_F(TransferRunTest, AbortDrainsTheRemainingLines) {
    write(kAddJones + "\r\n" + kAddSmith + "\r\n& comment\r\n\r\n" + kBadAction + "\r\nlast");
    sink.onPump = [this](int) { return run->lineCount == 2; };
    runTransfer();

    EXPECT_EQ(run->lineCount, 6);
    EXPECT_EQ(run->errorCount, 4);
    EXPECT_NE(db.person("Smith"), nullptr) << "the line in hand is finished";
    EXPECT_EQ(db.person("Brown"), nullptr);
    // Drained lines are copied without an entry of their own, and the empty line is counted but
    // leaves no copy. The summary is message 5333 instead of 5332, the form for an aborted run.
    EXPECT_EQ(log(), "& <5346>\r\n& <5347>\r\n& comment\r\n" + kBadAction +
                         "\r\nlast\r\n"
                         "& <5333 6|4>\r\n"
                         "& <5344>\r\n");
    // The pumps tell the two phases apart: 100 passes after a line of the line loop, 1 pass after
    // a drained line.
    EXPECT_THAT(sink.describe(true),
                ElementsAre("counts 0/0", "counts 1/0", "status <5328 Jones>", "pump 100",
                            "counts 2/0", "status <5328 Smith>", "pump 100", "status <5346>",
                            "counts 3/1", "pump 1", "counts 4/2", "pump 1", "counts 5/3", "pump 1",
                            "counts 6/4", "pump 1", "status <5344>", "note <5345>"));
}

// With group commit the lines done are committed together; each line stays whole on its own.
TEST_F(TransferRunTest, LinesAreCommittedInGroupsAndAFailingLineUndoesOnlyItself) {
    run->config.groupLines = 3;
    // A minute is far longer than the test takes, so a group ends by its number of lines and not
    // by time.
    run->config.groupMillis = 60000;
    db.putPerson({.name = "Jones"});
    db.putId({.type = 1, .number = 12345, .owner = "Jones"});
    // Line 2 adds Smith, whose ID is Jones's: its person part is undone, its neighbours stay.
    write("P,A,Adams,,,A,A,,,,,,\r\n" + kAddSmith + "\r\nP,A,Baker,,,A,A,,,,,,\r\n" + kBadAction +
          "\r\n& comment\r\nP,A,Clark,,,A,A,,,,,,\r\nP,A,Dixon,,,A,A,,,,,,\r\n");
    // The pump runs other code between two lines. A group may be open at that point, but no single
    // line may be.
    sink.onPump = [this](int) {
        EXPECT_FALSE(db.lineOpen());
        return false;
    };
    runTransfer();

    EXPECT_EQ(run->errorCount, 2u);
    EXPECT_FALSE(run->stopped);
    for (const char* name : {"Adams", "Baker", "Clark", "Dixon"}) {
        EXPECT_NE(db.person(name), nullptr) << name;
    }
    EXPECT_EQ(db.person("Smith"), nullptr);
    EXPECT_EQ(db.id(1, 12345)->owner, "Jones");
    // Six data lines done: two full groups; the comment line touches no group.
    EXPECT_EQ(db.calls("dbBeginGroup"), 2);
    EXPECT_EQ(db.calls("dbCommitGroup"), 2);
    EXPECT_FALSE(db.groupOpen());
    ASSERT_EQ(db.runs().size(), 1u);
    // The number of the line in the file, where the comment line counts, and not the number of
    // data lines done, which is 6.
    EXPECT_EQ(db.runs()[0].lastLine, 7u);
    EXPECT_NE(db.runs()[0].finishedAt, 0);
}

TEST_F(TransferRunTest, AGroupLeftOpenAtTheEndIsCommittedBeforeTheSummary) {
    struct EndCase {
        const char* name;
        std::string bytes;
        // The line count at which the pump answers that the run is aborted.
        int abortAfter;  // 0: no abort
        unsigned lastLine;
    };
    const EndCase cases[] = {
        {"end of the file", kAddJones + "\r\n" + kBadAction + "\r\n", 0, 2},
        {"abort: the line in hand is finished and committed before the drain",
         kAddJones + "\r\nP,A,Adams,,,A,A,,,,,,\r\n" + kBadAction + "\r\nlast\r\n", 2, 2},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        sink.clear();
        db = FakeCvsdbLibrary();
        ASSERT_EQ(OpenAllTables(database), msg::Success);
        // No case has 100 lines, so a group is still open when the line loop ends and only the end
        // of the loop can commit it.
        run->config.groupLines = 100;
        run->config.groupMillis = 60000;
        write(c.bytes);
        bool drained = false;
        sink.onPump = [&](int passes) {
            // One pass marks a pump of the drain. If the group were still open then, a failed
            // commit would come after drained lines had already gone into the log.
            if (passes == 1) {
                drained = true;
                EXPECT_FALSE(db.groupOpen()) << "a drained line is written after the commit";
            }
            return c.abortAfter != 0 && run->lineCount == static_cast<unsigned>(c.abortAfter);
        };
        runTransfer();
        EXPECT_EQ(drained, c.abortAfter != 0);
        EXPECT_EQ(db.calls("dbCommitGroup"), 1);
        EXPECT_FALSE(db.groupOpen());
        ASSERT_EQ(db.runs().size(), 1u);
        EXPECT_EQ(db.runs()[0].lastLine, c.lastLine);
    }
}

// A group that cannot be committed, or whose journal entry cannot be written, loses its lines:
// the run stops there, unfinished, and the journal stays at the last line committed, so that a
// resume applies the group again.
TEST_F(TransferRunTest, AGroupThatCannotBeCommittedStopsTheRunUnfinished) {
    // The number of rollbacks shows the order of the steps. The journal entry is written inside
    // the group, so when it fails the run rolls the group back itself; a failed commit has already
    // ended the group, and there is nothing left to roll back.
    const struct {
        const char* name;
        const char* failing;
        MessageId failure;
        int rollbacks;
    } cases[] = {
        {"the commit fails", "dbCommitGroup", msg::CommitFailed, 0},
        {"the journal entry fails", "dbRunProgress", msg::JournalFailed, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sink.clear();
        db = FakeCvsdbLibrary();
        ASSERT_EQ(OpenAllTables(database), msg::Success);
        run->config.groupLines = 2;
        run->config.groupMillis = 60000;
        db.failNext(c.failing, dbcode::Ok);  // the first group commits
        db.failNext(c.failing, 99);
        write("P,A,Adams,,,A,A,,,,,,\r\n" + kBadAction + "\r\nP,A,Baker,,,A,A,,,,,,\r\n" +
              "P,A,Clark,,,A,A,,,,,,\r\nP,A,Dixon,,,A,A,,,,,,\r\n");
        runTransfer();

        EXPECT_TRUE(run->stopped);
        EXPECT_THAT(sink.numbers(RecordingSink::Kind::Failure), ElementsAre(c.failure));
        EXPECT_EQ(run->lastResult, c.failure);
        EXPECT_EQ(db.calls("dbRollbackGroup"), c.rollbacks);
        EXPECT_FALSE(db.groupOpen());
        EXPECT_NE(db.person("Adams"), nullptr);
        EXPECT_EQ(db.person("Baker"), nullptr);
        EXPECT_EQ(db.person("Clark"), nullptr);
        EXPECT_EQ(db.person("Dixon"), nullptr) << "nothing is applied after the failure";
        ASSERT_EQ(db.runs().size(), 1u);
        EXPECT_EQ(db.runs()[0].lastLine, 2u);
        EXPECT_EQ(db.runs()[0].errorCount, 1u);
        EXPECT_EQ(db.runs()[0].finishedAt, 0);
        EXPECT_EQ(log().find("<5332"), std::string::npos) << "no summary";
        EXPECT_FALSE(Transfer_HasBackupToMake(*run));
    }
}

TEST_F(TransferRunTest, AbortOnTheLastLineFindsNothingToDrain) {
    write(kAddJones + "\r\n" + kBadAction + "\r\n");
    // The abort arrives after the last line. The run still counts as aborted and logs both abort
    // texts and the 5333 summary, but there is no line to add to the errors, so they stay at 1.
    sink.onPump = [this](int) { return run->lineCount == 2; };
    runTransfer();
    EXPECT_EQ(run->lineCount, 2);
    EXPECT_EQ(run->errorCount, 1);
    EXPECT_EQ(log(), "& <5338 2|Brown|<5394>>\r\n" + kBadAction +
                         "\r\n& <5346>\r\n& <5347>\r\n& <5333 2|1>\r\n& <5344>\r\n");
}

TEST_F(TransferRunTest, AnAbortFromAnEarlierRunIsCleared) {
    write(kAddJones + "\r\n");
    // Stands for the flag that an aborted run leaves behind. Were it kept, the log would end with
    // the summary of an aborted run instead of 5332.
    run->abortRequested = true;
    runTransfer();
    EXPECT_FALSE(run->abortRequested);
    EXPECT_EQ(log(), "& <5332 1|0>\r\n& <5344>\r\n");
}

// A run that does not get past its start shows nothing of the run before it in the same
// TransferRun: counts, applied lines, content, end and archived log all start afresh.
TEST_F(TransferRunTest, NothingOfTheRunBeforeIsLeftInTheNext) {
    // Keeping archives, together with the old log below, makes the first run fill archivedLog. The
    // ASSERTs after that run make sure the fields really held something, since a zero after the
    // second run proves nothing if it was zero before.
    run->config.archiveKeep = 3;
    dir.write("NewData.LOG", "an old log\r\n");
    write(kAddJones + "\r\n" + kBadAction + "\r\n");
    runTransfer();
    ASSERT_EQ(Transfer_End(*run), RunEnd::Finished);
    ASSERT_EQ(run->appliedAdd, 1u);
    ASSERT_NE(run->sha256[0], '\0');
    ASSERT_NE(run->archivedLog[0], '\0');

    // Without its file the second run fails at the start, before it could overwrite the old
    // results with new ones.
    std::filesystem::remove(inputPath);
    runTransfer();
    EXPECT_EQ(Transfer_End(*run), RunEnd::NotStarted);
    EXPECT_EQ(run->lastResult, msg::InputNotAvailable);
    const TransferOutcome outcome = Transfer_Outcome(*run);
    EXPECT_EQ(outcome.lineCount, 0u);
    EXPECT_EQ(outcome.errorCount, 0u);
    EXPECT_EQ(outcome.appliedAdd, 0u);
    EXPECT_EQ(outcome.sha256, "");
    EXPECT_EQ(outcome.size, 0u);
    EXPECT_EQ(outcome.archivedLog, "");
    EXPECT_FALSE(outcome.started);
    EXPECT_FALSE(outcome.resumed);
}

// A directory, FIFO or device at the transfer file's path is "not available", exactly as a missing
// file: nothing is read, the old log is not emptied, and the run waits for nothing. An automatic
// run, which starts only for a file that its poll found, leaves the log alone: whichever run took
// the file meanwhile owns it.
TEST_F(TransferRunTest, StartFailuresAppendAZeroSummaryToAnOldLog) {
    const struct {
        const char* what;
        // Returns 0 on success, as mkdir, mkfifo and symlink do. Opening a FIFO without a writer
        // would normally block, and /dev/zero would give bytes without end, so a run that simply
        // opened and read these would hang the test.
        int (*make)(const std::string& path);
    } cases[] = {
        {"no transfer file", [](const std::string&) { return 0; }},
        {"a directory", [](const std::string& path) { return mkdir(path.c_str(), 0755); }},
        {"a FIFO", [](const std::string& path) { return mkfifo(path.c_str(), 0600); }},
        {"a device", [](const std::string& path) { return symlink("/dev/zero", path.c_str()); }},
    };
    for (const JournalUse use : {JournalUse::Resume, JournalUse::SkipApplied}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) +
                         (use == JournalUse::SkipApplied ? ", automatic" : ""));
            sink.clear();
            // Removes what the case before made, and does nothing when the path is empty. For the
            // device it removes the link and not /dev/zero.
            std::filesystem::remove(inputPath);
            ASSERT_EQ(c.make(inputPath), 0);
            // Written anew for each case, because a run that is not automatic appends its zero
            // summary to it.
            dir.write("NewData.LOG", "& old run\r\n");
            run->journal = use;
            runTransfer();
            EXPECT_THAT(shown(), ElementsAre("counts 0/0", "failure 5458", "status <5344>"));
            EXPECT_EQ(log(), use == JournalUse::SkipApplied
                                 ? "& old run\r\n"
                                 : "& old run\r\n& <5332 0|0>\r\n& <5344>\r\n");
            EXPECT_FALSE(run->inputOpened);
            EXPECT_EQ(run->lastResult, msg::InputNotAvailable);
        }
    }
}

TEST_F(TransferRunTest, StartFailureWithoutALogWritesNothing) {
    // No log exists yet, and a failed start must not create one just to hold a zero summary.
    runTransfer();
    EXPECT_FALSE(SharedFile_Exists(logPath.c_str()));

    sink.clear();
    setInput("");
    runTransfer();
    EXPECT_THAT(shown(), ElementsAre("counts 0/0", "failure 5458", "status <5344>"));
    // The run before left a path here, so the empty string shows that it is derived again even
    // when the input path is empty.
    EXPECT_STREQ(run->logPath, "");
}

TEST_F(TransferRunTest, FileHeldByAnotherProgramIsNotRead) {
    write(kAddJones + "\r\n");
    dir.write("NewData.LOG", "& old run\r\n");
    {
        // The holder is a process of its own, because the question is whether another program has
        // the file open. The block ends it before the results are looked at.
        FileHolderProcess writer(inputPath, O_WRONLY);
        ASSERT_TRUE(writer.holding());
        runTransfer();
    }
    EXPECT_THAT(sink.numbers(RecordingSink::Kind::Failure), ElementsAre(msg::InputNotAvailable));
    EXPECT_EQ(db.person("Jones"), nullptr);
    EXPECT_EQ(log(), "& old run\r\n& <5332 0|0>\r\n& <5344>\r\n");
}

// A run under an account that can tell nothing about a file another account wrote (no lease, no
// complete scan) takes it only as the host's pickup saw it unchanged for an interval: with that
// stamp, and only while the file still has it.
TEST_F(TransferRunTest, AFileThatCannotBeToldIsTakenOnlyAsThePickupSawItStayUnchanged) {
    if (const std::string why = OtherAccount_Unavailable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    // The run below has another uid and must be able to create files in this directory.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);  // the run's account writes the log here
    write(kAddJones + "\r\n");
    ASSERT_TRUE(OtherAccount_Give(inputPath, kWriterAccount));
    // Taken after the file has changed its owner, so that it describes the file as the run will
    // find it.
    const FileStamp seen = SharedFile_CheckHolders(inputPath.c_str()).stamp;
    FileStamp beforeAChange = seen;
    // Differs from the true stamp by one byte of size, as if the pickup had seen the file before
    // its last byte was written.
    beforeAChange.size -= 1;
    const struct {
        const char* name;
        FileStamp quietStamp;
        bool started;
    } cases[] = {
        {"no quiet interval seen", FileStamp{}, false},
        {"unchanged since the pickup saw it", seen, true},
        {"changed since", beforeAChange, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log of the case before would otherwise answer the check for a log at the end of this
        // pass.
        std::filesystem::remove(logPath);
        // The run happens in a child process with another uid, and what it changes in run, db and
        // sink stays there. The four values therefore come back as text: "1 1 1 0" is started, one
        // line read, Jones stored and no failure shown.
        const std::optional<std::string> result = OtherAccount_Run(kCheckerAccount, [&] {
            run->quietStamp = c.quietStamp;
            runTransfer();
            return std::to_string(run->started) + " " + std::to_string(run->lineCount) + " " +
                   std::to_string(db.person("Jones") != nullptr) + " " +
                   std::to_string(sink.numbers(RecordingSink::Kind::Failure).size());
        });
        if (!result) {
            GTEST_SKIP() << "a child may not take on uid " << kCheckerAccount << " here";
        }
        EXPECT_EQ(*result, c.started ? "1 1 1 0" : "0 0 0 1");
        EXPECT_EQ(SharedFile_Exists(logPath.c_str()), c.started);
    }
}

TEST_F(TransferRunTest, LogThatCannotBeCreatedStopsTheRunAndFreesTheFile) {
    write(kAddJones + "\r\n");
    // A directory at the log's path makes creating the log fail even for root, which missing
    // permissions would not. The system's reason, "Is a directory", has to reach the failure text
    // along with the path.
    ASSERT_EQ(mkdir(logPath.c_str(), 0755), 0);
    runTransfer();
    EXPECT_THAT(shown(), ElementsAre("counts 0/0",
                                     "failure 5460 <5460> <5468 " + logPath + "|Is a directory>",
                                     "status <5344>"));
    EXPECT_EQ(db.person("Jones"), nullptr);
    EXPECT_TRUE(SharedFile_IsAvailable(inputPath.c_str())) << "the transfer file was closed";
    // Success here means that there was nothing to do: the file stays in place and the database is
    // not flushed.
    EXPECT_EQ(Transfer_FlushAndRenameInput(HeldInput{}, *run, database), msg::Success);
    EXPECT_TRUE(SharedFile_Exists(inputPath.c_str())) << "a run that failed to start stays";
    EXPECT_EQ(db.flushes(), 0);
}

// A regular file that cannot be read: this process's memory, which has nothing at address 0.
TEST_F(TransferRunTest, ReadFailureIsReportedAndTheSummaryWritten) {
    ASSERT_EQ(symlink("/proc/self/mem", inputPath.c_str()), 0);
    // Whether the run may take this file depends on the account and the system. If its holders
    // cannot be told, the run would refuse it at the start and the read failure would not be
    // reached.
    if (SharedFile_CheckHolders(inputPath.c_str()).holders == FileHolders::Unknown) {
        GTEST_SKIP() << "no lease on this file, and this account may not read every process's "
                        "open files (the tests run as root in CI): the run cannot take it";
    }
    runTransfer();
    EXPECT_THAT(shown(),
                ElementsAre("counts 0/0", "failure 5454", "status <5344>", "note <5561 0>"))
        << "where the run stopped, and not that every line was applied";
    EXPECT_EQ(log(), "& <5332 0|0>\r\n& <5344>\r\n");
    EXPECT_EQ(run->lastResult, msg::InputReadFailed);
    // What could not be read is in no log, so the file is not moved away.
    EXPECT_EQ(Transfer_FlushAndRenameInput(HeldInput{}, *run, database), msg::Success);
    EXPECT_TRUE(SharedFile_Exists(inputPath.c_str()));
    EXPECT_FALSE(SharedFile_Exists(dir.file("NewData.BAK").c_str()));
}

// The log takes the transfer file's bits as far as the umask allows them, never execute bits, and
// never write permission for group or others.
TEST_F(TransferRunTest, LogTakesThePermissionBitsOfTheTransferFile) {
    // The expected bits are the input's without those in the umask, limited to 0644. With 0666 and
    // umask 002 the umask leaves 0664, and the limit then drops the group's write bit: 0644.
    const struct {
        unsigned input;
        mode_t umask;
        unsigned log;
    } cases[] = {
        {0600, 022, 0600}, {0640, 022, 0640}, {0644, 022, 0644}, {0666, 022, 0644},
        {0666, 002, 0644}, {0777, 0, 0644},   {0644, 077, 0600},
    };
    // The log of the case before may still be there: it has 0600 after the first case, where the
    // second one expects 0640, so keeping the bits of an existing log would fail.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        write(kBadAction + "\r\n");
        ASSERT_EQ(chmod(inputPath.c_str(), c.input), 0);
        // The umask belongs to the whole process, so it is changed around the run alone and put
        // back before anything else creates a file.
        const mode_t before = umask(c.umask);
        runTransfer();
        umask(before);
        EXPECT_EQ(SharedFile_Mode(logPath.c_str(), 0), c.log);
    }
}

// A symbolic link, a directory or a FIFO at the log's path is never written through, emptied or
// given other bits: the run stops before any line, and the transfer file stays.
TEST_F(TransferRunTest, LogThatIsNoRegularFileStopsTheRun) {
    const std::string victim = dir.write("victim", "another file");
    // Fixed bits, so that a run which set the log's permissions through the link would show in the
    // check below.
    ASSERT_EQ(chmod(victim.c_str(), 0640), 0);
    const struct {
        const char* what;
        int (*make)(const std::string& logPath, const std::string& victim);
    } cases[] = {
        {"link to a file",
         [](const std::string& log, const std::string& target) {
             return symlink(target.c_str(), log.c_str());
         }},
        {"link to nowhere",
         [](const std::string& log, const std::string& target) {
             // Creating a file through a dangling link makes the file it points to. The check for
             // "victim.new" below catches a run that opens its log this way.
             return symlink((target + ".new").c_str(), log.c_str());
         }},
        {"FIFO",
         [](const std::string& log, const std::string&) { return mkfifo(log.c_str(), 0600); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sink.clear();
        write(kAddJones + "\r\n");
        // unlink removes the link itself and leaves its target alone. On the first pass there is
        // no log yet, which ENOENT allows.
        ASSERT_EQ(unlink(logPath.c_str()) == 0 || errno == ENOENT, true);
        ASSERT_EQ(c.make(logPath, victim), 0);
        runTransfer();
        EXPECT_THAT(sink.numbers(RecordingSink::Kind::Failure), ElementsAre(msg::LogCreateFailed));
        EXPECT_EQ(db.person("Jones"), nullptr);
        EXPECT_EQ(dir.read("victim"), "another file");
        EXPECT_EQ(SharedFile_Mode(victim.c_str(), 0), 0640u);
        EXPECT_FALSE(SharedFile_Exists((victim + ".new").c_str()));
        EXPECT_EQ(Transfer_FlushAndRenameInput(HeldInput{}, *run, database), msg::Success);
        EXPECT_TRUE(SharedFile_Exists(inputPath.c_str()));
    }
}

// A UTF-8 file (by its byte-order mark, or by the Encoding the host sets) reaches the parser in
// Windows-1252. Its rejected lines, those that are not UTF-8 or not Windows-1252 included, go to a
// UTF-8 log in the file's own bytes, behind the mark when the file had one; fed again, the log
// rejects the same lines for the same reasons.
TEST_F(TransferRunTest, Utf8FileIsConvertedAndItsLogKeepsItsBytes) {
    const std::string mark = "\xEF\xBB\xBF";
    // C3 BC is the letter ü in UTF-8; in Windows-1252 it is the single byte FC. The file holds the
    // first form, and the person must be stored under the second.
    const std::string mueller = "P,A,M\xC3\xBCller,,P9,A,A,,,,,,";
    const std::string juergen = "P,X,J\xC3\xBCrgen,,,A,A,,,,,,";
    // A lone FC byte is not valid UTF-8, so this line cannot be converted and is rejected before
    // it has a name.
    const std::string notUtf8 = "P,A,M\xFCller,,,A,A,,,,,,";
    // C5 81 is valid UTF-8 for Ł, a letter that Windows-1252 does not have. The line fails as the
    // one before it does, for another cause.
    const std::string polish = "P,A,\xC5\x81ukasz,,,A,A,,,,,,";
    const std::string rejected = "& <5338 2|J\xC3\xBCrgen|<5394>>\r\n" + juergen +
                                 "\r\n& <5338 3||<5392>>\r\n" + notUtf8 +
                                 "\r\n& <5338 4||<5392>>\r\n" + polish + "\r\n";
    const struct {
        const char* what;
        TextEncoding setting;
        std::string mark;
    } cases[] = {
        {"byte-order mark", TextEncoding::Windows1252, mark},
        {"Encoding utf-8", TextEncoding::Utf8, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        db = FakeCvsdbLibrary();
        ASSERT_EQ(OpenAllTables(database), msg::Success);
        run->config.encoding = c.setting;
        write(c.mark + mueller + "\n" + juergen + "\n" + notUtf8 + "\n" + polish + "\n");
        runTransfer();

        EXPECT_NE(db.person("M\xFCller"), nullptr);
        EXPECT_EQ(run->lineCount, 4);
        EXPECT_EQ(run->errorCount, 3);
        EXPECT_EQ(log(), c.mark + rejected + "& <5332 4|3>\r\n& <5344>\r\n");

        // The run's own log becomes the next transfer file. It holds no copy of the applied line,
        // so the second run finds just the three rejected lines among comments.
        dir.write("NewData.ZAL", log());
        runTransfer();
        // Notes, copies and summary are 8 lines: the copies are lines 2, 4 and 6.
        EXPECT_EQ(log(), c.mark + "& <5338 2|J\xC3\xBCrgen|<5394>>\r\n" + juergen +
                             "\r\n& <5338 4||<5392>>\r\n" + notUtf8 + "\r\n& <5338 6||<5392>>\r\n" +
                             polish + "\r\n& <5332 8|3>\r\n& <5344>\r\n");
    }
}

// The full entry has 408 characters: 200, the 8 of "1|Brown|" and another 200. The sink gets the
// first 255. In the log the limit of 255 covers the whole line with "& " and CR LF, which leaves
// 251 for the text.
TEST_F(TransferRunTest, LongComposedTextsAreCut) {
    texts.set(msg::ErrorEntry, std::string(200, 'f') + "%u|%s|%s");
    texts.set(msg::FieldAction, std::string(200, 'r'));
    write(kBadAction + "\r\n");
    runTransfer();
    const std::vector<std::string> errors = sink.texts(RecordingSink::Kind::Error);
    ASSERT_EQ(errors.size(), 1u);
    const std::string full = std::string(200, 'f') + "1|Brown|" + std::string(200, 'r');
    EXPECT_EQ(errors[0], full.substr(0, 255));
    EXPECT_EQ(log().substr(0, 2 + 251 + 2 + kBadAction.size() + 2),
              "& " + full.substr(0, 251) + "\r\n" + kBadAction + "\r\n");
}

TEST_F(TransferRunTest, CountsAndLineNumbersGoPast65535) {
    // 70,000 lines: comments, but line 65,536 and line 65,537 are rejected and the last one is
    // applied.
    std::string bytes;
    for (int line = 1; line <= 70000; ++line) {
        bytes += line == 65536   ? kBadType
                 : line == 65537 ? kBadAction
                 : line == 70000 ? kAddJones
                                 : "&";
        bytes += "\r\n";
    }
    write(bytes);
    // Spares the sink a record for each of the 70,000 pumps, which this test does not look at.
    sink.recordPumps = false;
    runTransfer();
    EXPECT_EQ(run->lineCount, 70000u);
    EXPECT_EQ(run->errorCount, 2u);
    EXPECT_THAT(sink.texts(RecordingSink::Kind::Error),
                ElementsAre("<5338 65536||<5393>>", "<5338 65537|Brown|<5394>>"));
    EXPECT_EQ(log(), "& <5338 65536||<5393>>\r\n" + kBadType +
                         "\r\n& <5338 65537|Brown|<5394>>\r\n" + kBadAction +
                         "\r\n& <5332 70000|2>\r\n& <5344>\r\n");
    EXPECT_THAT(sink.texts(RecordingSink::Kind::Note), ElementsAre("<5345>"));
    EXPECT_NE(db.person("Jones"), nullptr);
    // The last counts shown, as the dialog and the terminal get them.
    const std::vector<RecordingSink::Call>& calls = sink.calls();
    // Searched from the end, since a note and a status follow the last counts. The ASSERT below
    // guards the iterator before it is used.
    const auto lastCounts = std::find_if(calls.rbegin(), calls.rend(), [](const auto& call) {
        return call.kind == RecordingSink::Kind::Counts;
    });
    ASSERT_NE(lastCounts, calls.rend());
    EXPECT_EQ(lastCounts->first, 70000u);
    EXPECT_EQ(lastCounts->second, 2u);
}

// The flush comes before the move. A file under its backup name counts as done, so its changes
// must be durable first.
TEST_F(TransferRunTest, BackupAfterARunFlushesAndMovesTheFile) {
    write(kAddJones + "\r\n");
    runTransfer();
    EXPECT_EQ(Transfer_FlushAndRenameInput(HeldInput{}, *run, database), msg::Success);
    EXPECT_EQ(db.flushes(), 1);
    EXPECT_FALSE(SharedFile_Exists(inputPath.c_str()));
    EXPECT_EQ(dir.read("NewData.BAK"), kAddJones + "\r\n");
}

TEST_F(TransferRunTest, BackupIsNotMadeWhenTheFlushFails) {
    write(kAddJones + "\r\n");
    runTransfer();
    // Queued after the run, so it meets the flush of the backup step. Unlike a busy line, which
    // gives CommitBusy, a busy flush is reported as CommitFailed.
    db.failNext("dbFlush", dbcode::Busy);
    EXPECT_EQ(Transfer_FlushAndRenameInput(HeldInput{}, *run, database), msg::CommitFailed);
    EXPECT_TRUE(SharedFile_Exists(inputPath.c_str()));
    EXPECT_FALSE(SharedFile_Exists(dir.file("NewData.BAK").c_str()));
}

// An aborted run is unfinished: its file stays for the run that resumes it.
TEST_F(TransferRunTest, NoBackupAfterAnAbortNorAfterAStartFailure) {
    write(kAddJones + "\r\n" + kAddSmith + "\r\n");
    sink.onPump = [](int) { return true; };  // aborted at its first pump
    runTransfer();
    EXPECT_EQ(Transfer_FlushAndRenameInput(HeldInput{}, *run, database), msg::Success);
    EXPECT_FALSE(SharedFile_Exists(dir.file("NewData.BAK").c_str()));
    ASSERT_EQ(db.runs().size(), 1u);
    EXPECT_EQ(db.runs()[0].finishedAt, 0);
    EXPECT_EQ(db.runs()[0].lastLine, 1u);

    sink.onPump = nullptr;
    runTransfer();  // resumes after line 1
    EXPECT_EQ(run->resumedAfter, 1u);
    EXPECT_EQ(Transfer_FlushAndRenameInput(HeldInput{}, *run, database), msg::Success);
    EXPECT_TRUE(SharedFile_Exists(dir.file("NewData.BAK").c_str()));

    runTransfer();  // the transfer file is gone now
    EXPECT_EQ(Transfer_FlushAndRenameInput(HeldInput{}, *run, database), msg::Success);
    // The backup is the whole file, not the part applied after the resume, and the failed third
    // run has not replaced it.
    EXPECT_EQ(dir.read("NewData.BAK"), kAddJones + "\r\n" + kAddSmith + "\r\n");
}

TEST_F(TransferRunTest, BackupFailuresAreReturned) {
    write(kAddJones + "\r\n");
    runTransfer();
    const std::string backup = dir.write("NewData.BAK", "old");
    {
        // Another process has the old backup open, so it may not be replaced: the step fails and
        // the transfer file keeps its name.
        FileHolderProcess other(backup, O_RDONLY);
        ASSERT_TRUE(other.holding());
        EXPECT_EQ(Transfer_FlushAndRenameInput(HeldInput{}, *run, database), msg::InputOpenFailed);
    }
    EXPECT_TRUE(SharedFile_Exists(inputPath.c_str()));
    // With the transfer file gone the rename itself fails, which gives a system error number to
    // pass out.
    ASSERT_TRUE(SharedFile_Delete(inputPath.c_str()));
    int error = 0;
    EXPECT_EQ(Transfer_FlushAndRenameInput(HeldInput{}, *run, database, &error),
              msg::BackupRenameFailed);
    EXPECT_EQ(error, ENOENT) << "the system's reason is passed out";

    // The hosts' backup names the file and the system's reason.
    sink.clear();
    EXPECT_EQ(Transfer_ArchiveAndBackUpInput(HeldInput{}, *run, database, sink, texts),
              msg::BackupRenameFailed);
    EXPECT_EQ(run->failure.id, msg::BackupRenameFailed);
    EXPECT_EQ(run->failure.path, inputPath);
    EXPECT_FALSE(run->failure.reason.empty());
    const std::vector<std::string> failures = sink.texts(RecordingSink::Kind::Failure);
    ASSERT_EQ(failures.size(), 1U);
    EXPECT_NE(failures[0].find(inputPath), std::string::npos) << failures[0];
}

// One run's side: its database on its own fake, its values, its sink and its transfer file.
struct RunSide {
    // The members are complete when this body runs, in the order they are declared: dir can be
    // written to, and database already stands on library.
    explicit RunSide(const std::string& bytes) {
        input = dir.write("NewData.ZAL", bytes);
        std::snprintf(run.inputPath, sizeof run.inputPath, "%s", input.c_str());
        EXPECT_EQ(OpenAllTables(database), msg::Success);
    }
    // The order is the library's own, by name, and not that of the file: Anna comes before Jones
    // although Jones was added first.
    std::vector<std::string> persons() const {
        std::vector<std::string> names;
        for (const auto& person : library.persons()) {
            names.push_back(person.name);
        }
        return names;
    }
    std::string log() const { return dir.read("NewData.LOG"); }

    TempDir dir;
    FakeCvsdbLibrary library;
    Database database{library};
    TransferRun run{};
    RecordingSink sink;
    std::string input;
};

// Two runs in one process, each with its own values and its own database: the second runs whole
// inside the first one's sink, while the first is in the middle of its file (and has more than a
// block of it still to read). Each database gets exactly its own file's lines, each log its own
// rejected lines and its own kind of text.
TEST(TwoTransferRuns, EachDatabaseGetsExactlyItsOwnFilesLines) {
    const TableTextProvider texts = TableTextProvider::Visible();
    const std::string longComment = "&" + std::string(1500, 'x');
    RunSide first(kAddJones + "\r\n" + longComment + "\r\n" + kBadAction + "\r\n" +
                  "P,A,Anna,,P010,A,D,,,,,,\r\n");
    RunSide second(std::string(kUtf8ByteOrderMark) + "P,A,J\xC3\xBCrgen,,P020,A,D,,,,,,\n" +
                   kBadType + "\nP,A,Cleo,,P021,A,D,,,,,,\n");
    int secondRuns = 0;
    first.sink.onPump = [&](int) {
        if (secondRuns++ == 0) {
            Transfer_Run(second.run, second.database, second.sink, texts);
        }
        return false;
    };
    Transfer_Run(first.run, first.database, first.sink, texts);

    ASSERT_EQ(secondRuns, 4) << "the first run pumped once a line";
    EXPECT_THAT(first.persons(), ElementsAre("Anna", "Jones"));
    EXPECT_THAT(second.persons(), ElementsAre("Cleo", "J\xFCrgen"));
    EXPECT_EQ(first.run.lineCount, 4u);
    EXPECT_EQ(first.run.errorCount, 1u);
    EXPECT_EQ(second.run.lineCount, 3u);
    EXPECT_EQ(second.run.errorCount, 1u);
    EXPECT_THAT(first.sink.texts(RecordingSink::Kind::Error), ElementsAre("<5338 3|Brown|<5394>>"));
    EXPECT_THAT(second.sink.texts(RecordingSink::Kind::Error), ElementsAre("<5338 2||<5393>>"));

    // Each log copies its own rejected line; only the second one's is UTF-8, with the mark.
    EXPECT_THAT(first.log(), ::testing::HasSubstr(kBadAction));
    EXPECT_THAT(first.log(), ::testing::Not(::testing::HasSubstr(kBadType)));
    EXPECT_FALSE(first.log().starts_with(kUtf8ByteOrderMark));
    EXPECT_THAT(second.log(), ::testing::HasSubstr(kBadType));
    EXPECT_THAT(second.log(), ::testing::Not(::testing::HasSubstr(kBadAction)));
    EXPECT_TRUE(second.log().starts_with(kUtf8ByteOrderMark));
    EXPECT_TRUE(first.library.reports().empty());
    EXPECT_TRUE(second.library.reports().empty());

    // Both files are free again, and each backup flushes only its own database.
    EXPECT_EQ(Transfer_FlushAndRenameInput(HeldInput{}, first.run, first.database), msg::Success);
    // One flush here and none in the other library shows that the backup step uses the database it
    // was given.
    EXPECT_EQ(first.library.flushes(), 1);
    EXPECT_EQ(second.library.flushes(), 0);
    EXPECT_EQ(Transfer_FlushAndRenameInput(HeldInput{}, second.run, second.database), msg::Success);
    EXPECT_EQ(second.library.flushes(), 1);
    EXPECT_TRUE(SharedFile_Exists(first.dir.file("NewData.BAK").c_str()));
    EXPECT_TRUE(SharedFile_Exists(second.dir.file("NewData.BAK").c_str()));
}

}  // namespace

// A check applies every line as a run would, each on the state that the lines before it left,
// logs where the host says, and leaves the database, the journal and the transfer file's folder
// as they were.
TEST(TransferRunCheck, ChecksEachLineOnTheStateOfTheLinesBeforeItAndKeepsNothing) {
    TempDir dir;
    FakeCvsdbLibrary db;
    Database database{db};
    ASSERT_EQ(OpenAllTables(database), msg::Success);
    RecordingSink sink;
    const TableTextProvider texts = TableTextProvider::Visible();
    // A person who is not in the file: undoing the check must bring back the old state and not
    // just empty the tables.
    db.putPerson({.name = "Keep", .pcode = "K1"});
    // The update and the delete find Jones only because the add before them made him.
    dir.write("NewData.ZAL", kAddJones + "\r\nP,U,Jones,&,P009,&,&,&,&,&,&,&,&\r\n" + kBadType +
                                 "\r\nP,D,Jones,,,,,,,,,,\r\nP,U,Jones,&,P010,&,&,&,&,&,&,&,&\r\n" +
                                 kIgnore + "\r\n");
    // In a folder other than the transfer file's, so that a log written beside the file by mistake
    // would be found under its own name.
    const std::string checkLog = dir.file("elsewhere/check.LOG");
    std::filesystem::create_directories(dir.file("elsewhere"));
    auto run = std::make_unique<TransferRun>();
    std::snprintf(run->inputPath, sizeof run->inputPath, "%s", dir.file("NewData.ZAL").c_str());
    // A check does not derive this path as a run does, so the host has to fill it in beforehand.
    std::snprintf(run->logPath, sizeof run->logPath, "%s", checkLog.c_str());
    run->dryRun = true;

    Transfer_Run(*run, database, sink, texts);

    EXPECT_EQ(run->lineCount, 6u);
    EXPECT_EQ(run->errorCount, 2u);  // the bad type, and the update after the delete
    EXPECT_EQ(run->appliedAdd, 1u);
    EXPECT_EQ(run->appliedUpdate, 1u);
    EXPECT_EQ(run->appliedDelete, 1u);
    EXPECT_EQ(run->appliedIgnore, 1u);
    EXPECT_EQ(ReadWholeFile(checkLog), "& <5338 3||<5393>>\r\n" + kBadType +
                                           "\r\n& <5338 5|Jones|<5351>>\r\n"
                                           "P,U,Jones,&,P010,&,&,&,&,&,&,&,&\r\n"
                                           "& <5332 6|2>\r\n& <5344>\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("NewData.LOG")));
    EXPECT_EQ(db.person("Jones"), nullptr);
    ASSERT_NE(db.person("Keep"), nullptr);
    EXPECT_FALSE(db.dryRunOpen());
    EXPECT_EQ(db.calls("dbBeginDryRun"), 1);
    EXPECT_EQ(db.calls("dbEndDryRun"), 1);
    EXPECT_THAT(db.runs(), IsEmpty()) << "a check writes no journal entry";
    // The journal is not even asked whether this content was applied before, so an earlier run
    // cannot make the check skip or resume lines.
    EXPECT_EQ(db.calls("dbRunFind"), 0);
    EXPECT_TRUE(SharedFile_IsAvailable(run->inputPath)) << "closed after the check";
}

// A library that refuses the dry run stops the check before any line; busy says so.
TEST(TransferRunCheck, ALibraryThatRefusesTheDryRunFailsTheStart) {
    // The code with which the library refuses, and the message that the failed start must leave in
    // lastResult.
    struct Case {
        DbCode code;
        MessageId shown;
    };
    for (const Case& refusal :
         {Case{dbcode::Refused, msg::CommitFailed}, Case{dbcode::Busy, msg::CommitBusy}}) {
        SCOPED_TRACE(refusal.code);
        TempDir dir;
        FakeCvsdbLibrary db;
        Database database{db};
        ASSERT_EQ(OpenAllTables(database), msg::Success);
        RecordingSink sink;
        const TableTextProvider texts = TableTextProvider::Visible();
        dir.write("NewData.ZAL", kAddJones + "\r\n");
        auto run = std::make_unique<TransferRun>();
        std::snprintf(run->inputPath, sizeof run->inputPath, "%s", dir.file("NewData.ZAL").c_str());
        std::snprintf(run->logPath, sizeof run->logPath, "%s", dir.file("check.LOG").c_str());
        run->dryRun = true;
        // Queued after the tables were opened, so that the start of the check is what fails.
        db.failNext("dbBeginDryRun", refusal.code);

        Transfer_Run(*run, database, sink, texts);

        EXPECT_FALSE(run->started);
        EXPECT_EQ(run->lastResult, refusal.shown);
        EXPECT_EQ(db.calls("dbBeginLine"), 0);
        EXPECT_EQ(db.person("Jones"), nullptr);
        // The refused start leaves no log at the path the host set, nor one beside the transfer
        // file.
        EXPECT_FALSE(std::filesystem::exists(dir.file("check.LOG")));
        EXPECT_FALSE(std::filesystem::exists(dir.file("NewData.LOG")));
    }
}

// A log given as the transfer file would be emptied for its own log: the run and the check
// refuse it before they open it, and it stays as it was.
TEST(TransferRunLogAsInput, IsRefusedBeforeAnythingIsReadOrWritten) {
    for (const bool dryRun : {false, true}) {
        SCOPED_TRACE(dryRun ? "check" : "run");
        TempDir dir;
        FakeCvsdbLibrary db;
        Database database{db};
        ASSERT_EQ(OpenAllTables(database), msg::Success);
        RecordingSink sink;
        const TableTextProvider texts = TableTextProvider::Visible();
        const std::string log = "& <5338 1|Jones|<5351>>\r\n" + kAddJones + "\r\n";
        // The input path ends in .LOG, so the log path derived from it would be the same file, and
        // opening the log would destroy the input.
        const std::string logPath = dir.write("NewData.LOG", log);
        auto run = std::make_unique<TransferRun>();
        std::snprintf(run->inputPath, sizeof run->inputPath, "%s", logPath.c_str());
        run->dryRun = dryRun;
        // The check would write its log elsewhere and not overwrite the input, but it must refuse
        // the file as the run does.
        if (dryRun) {
            std::snprintf(run->logPath, sizeof run->logPath, "%s", dir.file("check.LOG").c_str());
        }

        Transfer_Run(*run, database, sink, texts);

        EXPECT_FALSE(run->inputOpened);
        EXPECT_FALSE(run->started);
        EXPECT_EQ(run->lastResult, msg::InputIsLog);
        EXPECT_THAT(sink.describe(), ::testing::Contains("failure 5541 <5541>"));
        EXPECT_EQ(ReadWholeFile(logPath), log);
        EXPECT_EQ(db.person("Jones"), nullptr);
        EXPECT_THAT(db.runs(), IsEmpty());
        EXPECT_FALSE(std::filesystem::exists(dir.file("check.LOG")));
        // Refusing comes before archiving too: moving the old log away would have moved the input
        // itself.
        EXPECT_FALSE(std::filesystem::exists(dir.file("archive")));
    }
}
