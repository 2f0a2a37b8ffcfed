// Whole transfer runs into a real database file: the engine, the database routines and this
// library together, checked in the database and in the log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "database/database_tables.h"
#include "database/record_dispatch.h"
#include "engine/transfer_run.h"
#include "product/cvsdb/password_hash.h"
#include "testing/cvsdb_test_fixture.h"
#include "testing/recording_sink.h"
#include "testing/table_text_provider.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// One transfer line from its fields.
std::string Line(const std::vector<std::string>& fields) {
    // Fields are joined as they are, without quoting, so a comma inside a field would split it in
    // two. Empty fields still get their comma, which keeps the later ones in position.
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        line += (i ? "," : "") + fields[i];
    }
    return line;
}

// Each test feeds lines through transfer(), then compares logEntries() and the rows in the
// database with what it expects. `database` refers to the library object in `lib`, so it has to go
// before `lib` does; as a member of the derived class it is also destroyed before the members of
// the base.
class CvsdbEndToEndTest : public CvsdbTest {
  protected:
    // The base must run first, because `*lib` is used right after it. A failed ASSERT leaves this
    // method early, with `run` still null.
    void SetUp() override {
        CvsdbTest::SetUp();
        database.emplace(*lib);
        ASSERT_EQ(OpenAllTables(*database), 0);
        run = std::make_unique<TransferRun>();
    }
    // Dereferences `database`, so a test that resets it has to fill it again before it ends.
    void TearDown() override { (void)CloseAllTables(*database); }

    // Writes the lines to NewData.ZAL and runs the engine on that file; the log is then read from
    // NewData.LOG in the same folder. Line numbers in the log count from 1 and include comment
    // lines.
    void transfer(const std::vector<std::string>& lines) {
        std::string bytes;
        for (const std::string& line : lines) {
            bytes += line + "\r\n";
        }
        input = dir.write("NewData.ZAL", bytes);
        std::snprintf(run->inputPath, sizeof run->inputPath, "%s", input.c_str());
        sink.recordPumps = false;
        Transfer_Run(*run, *database, sink, texts);
    }

    // The error entries of the log, without the copied lines.
    std::vector<std::string> logEntries() {
        // Keeps two kinds of entry. One with 5338 names a rejected line, as in `10|Bert|<5367>`:
        // line number, name, message. The one with 5332 closes the run with the last line number
        // and the number of rejected lines, so `24|12` means 24 lines read and 12 refused.
        std::vector<std::string> entries;
        const std::string log = dir.read("NewData.LOG");
        std::size_t start = 0;
        while (start < log.size()) {
            const std::size_t end = log.find("\r\n", start);
            const std::string line = log.substr(start, end - start);
            // rfind with position 0 can match only at the start, so this is a prefix test that
            // does not search the rest of the line.
            if (line.rfind("& <5338 ", 0) == 0 || line.rfind("& <5332 ", 0) == 0) {
                entries.push_back(line);
            }
            // A last line without a line break gives npos: substr has then taken the rest of the
            // text, and moving to the end stops the loop.
            start = end == std::string::npos ? log.size() : end + 2;
        }
        return entries;
    }

    std::optional<Database> database;  // on lib, which a test may replace
    std::unique_ptr<TransferRun> run;
    RecordingSink sink;
    TableTextProvider texts = TableTextProvider::Visible();
    std::string input;
};

// The transfers on both stores.
class CvsdbStoresEndToEndTest : public CvsdbEndToEndTest,
                                public ::testing::WithParamInterface<StoreKind> {
  protected:
    StoreKind store() const override { return GetParam(); }
};

// Runs each TEST_P of this fixture once for every store in kBothStores; the TEST_F tests of the
// parent fixture are not repeated.
INSTANTIATE_TEST_SUITE_P(Stores, CvsdbStoresEndToEndTest, kBothStores, StoreKindName);

// Takes day, month, year, whereas the transfer lines write the date as year, month, day. Expected
// periods go through tmMakeTime instead of being typed in as minute counts.
std::string Minutes(int day, int month, int year, int hour, int minute) {
    return std::to_string(tmMakeTime(day, month, year, hour, minute, 0));
}

TEST_F(CvsdbEndToEndTest, EveryRecordTypeAndActionWithItsConflicts) {
    const std::string e;  // an empty field
    const std::string m = "&";
    transfer({
        "& transfer of the test",
        Line({"P", "A", "Anna", e, "P1", "A", "D", "Sales", "Staff", "Group A", "English", "pw1",
              "First"}),
        Line({"P", "A", "Bert", e, "P2", "I", "A", "Stock", e, e, e, e, e}),
        Line({"C", "A", "Carl", e,     "P3",   "D", "D",        "Sales", e,          e,     e,
              e,   e,   "1",    "100", "1234", "1", "20240101", "0800",  "20251231", "1800"}),
        Line({"C", "A", "Dora", e, "P4", "D", "D", e, e, e, e, e, e, "2", "200", e, e, e, e, e, e}),
        Line({"I", "A", "Anna", "3", "300", "FFFF", "0", e, e, "20301231", "2359"}),
        Line({"P", "U", "Anna", "Anne", m, m, "I", m, m, m, m, m, m}),
        Line({"I", "U", "Carl", "1", "100", m, "0", m, m, "20260101", "0000"}),
        Line({"C", "U", "Dora", m,     "P44",  m, m, m, m, m, m,
              m,   m,   "2",    "200", "9999", m, m, m, m, m}),
        Line({"I", "D", "Bert", "3", "300", e, e, e, e, e, e}),  // 10: Anne's ID
        Line({"P", "D", "Bert", e, e, e, e, e, e, e, e, e, e}),
        Line({"C", "D", "Carl", e, e, e, e, e, e, e, e, e, e, "9", "x", e, e, e, e, e, e}),
        Line({"P", "A", "Anne", e, "P9", "A", "A", e, e, e, e, e, e}),           // 13: name taken
        Line({"P", "A", "Eve", e, "P1", "A", "A", e, e, e, e, e, e}),            // 14: pcode taken
        Line({"P", "A", "Finn", e, "P10", "A", "A", "Nowhere", e, e, e, e, e}),  // 15
        Line({"C", "A", "Gina", e,     "P11", "A", "A", e, e, e, e,
              e,   e,   "2",    "200", e,     e,   e,   e, e, e}),           // 16: ID taken
        Line({"P", "U", "Nobody", m, m, m, m, m, m, m, m, m, m}),            // 17
        Line({"I", "A", "Zed", "1", "500", e, e, e, e, e, e}),               // 18: no owner
        "X,A,Who",                                                           // 19
        Line({"P", "A", "Bad&Name", e, e, "A", "A", e, e, e, e, e, e}),      // 20
        Line({"I", "I", "Ivo", "1", "1", e, e, e, e, e, e}),                 // ignored
        Line({"P", "A", "Hugo", e, e, "A", "A", e, e, "Group B", e, e, e}),  // 22
        Line({"I", "A", "Anne", "4", "400", e, e, "20240101", "0800", "20230101", "0800"}),  // 23
        Line({"P", "U", "Anne", m, m, m, m, m, m, "Group A", "Deutsch", m, m}),              // 24
    });

    EXPECT_THAT(
        logEntries(),
        ElementsAre("& <5338 10|Bert|<5367>>", "& <5338 13|Anne|<5348>>", "& <5338 14|Eve|<5349>>",
                    "& <5338 15|Finn|<5353>>", "& <5338 16|Gina|<5350>>",
                    "& <5338 17|Nobody|<5351>>", "& <5338 18|Zed|<5351>>", "& <5338 19||<5393>>",
                    "& <5338 20|Bad&Name|<5395>>", "& <5338 22|Hugo|<5355>>",
                    "& <5338 23|Anne|<5414>>", "& <5338 24|Anne|<5357>>", "& <5332 24|12>"));

    // Anne keeps what the update marked unchanged; Gina's line was undone whole when her ID was
    // refused.
    EXPECT_EQ(rows("SELECT p.name, pcode, d.name, a.name, g.name, l.name, area_access1, "
                   "area_access2, password_hash IS NOT NULL, comment FROM person p "
                   "LEFT JOIN department d ON d.id = department_id "
                   "LEFT JOIN access_level a ON a.id = access_level_id "
                   "LEFT JOIN user_group g ON g.id = user_group_id "
                   "LEFT JOIN language l ON l.id = language_id ORDER BY p.name"),
              (std::vector<std::string>{"Anne|P1|Sales|Staff|Group A|English|1|2|1|First",
                                        "Dora|P44|NULL|NULL|NULL|NULL|0|0|0|"}));
    // Carl's ID went with him; the defaults of the period are the moment of the add and the
    // far end.
    EXPECT_EQ(rows("SELECT p.name, type, number, pin, validity, valid_from, valid_to FROM "
                   "person_id i JOIN person p ON p.id = i.person_id ORDER BY number"),
              (std::vector<std::string>{"Dora|2|200|9999|0|" + std::to_string(FixedNow()) + "|" +
                                            std::to_string(Cvsdb_FarEnd()),
                                        "Anne|3|300|FFFF|0|" + std::to_string(FixedNow()) + "|" +
                                            Minutes(31, 12, 2030, 23, 59)}));
}

// Passwords of the lines ahead are hashed meanwhile; each stored hash is of its own line's
// password, and a rejected line's password leaves nothing behind.
TEST_P(CvsdbStoresEndToEndTest, PasswordsHashedAheadBelongToTheirOwnLines) {
    // The seven lines are more than groupLines, so the input does not fit into one group of three.
    run->config.groupLines = 3;
    run->config.groupMillis = 60000;
    const std::string e;
    // Only the name, code, department and password vary; the other fields are the same for
    // everybody, so a rejection can come only from what the caller passes.
    const auto add = [&](const char* name, const char* pcode, const char* department,
                         const char* password) {
        return Line({"P", "A", name, e, pcode, "A", "D", department, "Staff", "Group A", "English",
                     password, "c"});
    };
    transfer({
        add("Anna", "P1", "Sales", "pw-anna"),
        add("Anna", "P2", "Sales", "pw-lost"),    // 2: name taken, after its password was hashed
        add("Bert", "P3", "Nowhere", "pw-bert"),  // 3: unknown department
        add("Carl", "P4", "Sales", "pw-lost"),    // the rejected line's text, for another person
        "& a comment",
        add("Dora", "P5", "Sales", "pw-dora"),
        add("Emil", "P6", "Sales", ""),
    });
    EXPECT_THAT(logEntries(),
                ElementsAre("& <5338 2|Anna|<5348>>", "& <5338 3|Bert|<5353>>", "& <5332 7|2>"));
    const std::vector<std::string> stored = rows("SELECT name FROM person ORDER BY name");
    EXPECT_EQ(stored, (std::vector<std::string>{"Anna", "Carl", "Dora", "Emil"}));
    // Gives an empty string both for a NULL hash and for a missing person. The check of the names
    // above is what proves that Emil exists.
    const auto hashOf = [&](const char* name) {
        const std::vector<std::string> found =
            rows(std::string("SELECT coalesce(password_hash, '') FROM person WHERE name = '") +
                 name + "'");
        return found.empty() ? std::string() : found[0];
    };
    EXPECT_TRUE(Password_Matches("pw-anna", hashOf("Anna")));
    EXPECT_TRUE(Password_Matches("pw-lost", hashOf("Carl")));
    EXPECT_TRUE(Password_Matches("pw-dora", hashOf("Dora")));
    // Guards against hashes slipping by one line: Carl's password comes just before Dora's, with
    // only the comment between them.
    EXPECT_FALSE(Password_Matches("pw-lost", hashOf("Dora")));
    EXPECT_EQ(hashOf("Emil"), "");
    // Anna, Carl and Dora make three. This also shows that Emil's empty password is stored as
    // NULL, which hashOf cannot tell from an empty text.
    EXPECT_EQ(rows("SELECT count(*) FROM person WHERE password_hash IS NOT NULL"),
              std::vector<std::string>{"3"});
}

TEST_F(CvsdbEndToEndTest, UpdateOfAnIdKeepsTheMarkedHalfOfThePeriod) {
    const std::string e;
    const std::string m = "&";
    transfer({
        Line({"C", "A", "Carl", e,     "P3",   "D", "D",        e,      e,          e,     e,
              e,   e,   "1",    "100", "1234", "1", "20240101", "0800", "20251231", "1800"}),
        Line({"I", "U", "Carl", "1", "100", m, "0", m, m, "20260101", "0000"}),
        Line({"I", "U", "carl", "1", "100", "1", m, m, m, m, m}),  // owner differs in case
    });
    EXPECT_THAT(logEntries(), ElementsAre("& <5338 3|carl|<5367>>", "& <5332 3|1>"));
    EXPECT_EQ(rows("SELECT pin, validity, valid_from, valid_to FROM person_id"),
              std::vector<std::string>{"1234|0|" + Minutes(1, 1, 2024, 8, 0) + "|" +
                                       Minutes(1, 1, 2026, 0, 0)});
}

// Periods far beyond 2038 are stored as the minutes written and listed back as written.
TEST_F(CvsdbEndToEndTest, PeriodsUpTo9999AreStoredAndListedAsWritten) {
    const std::string e;
    transfer({
        Line({"C", "A", "Ida", e,     "P1",   "A", "A",        e,      e,          e,     e,
              e,   e,   "1",   "100", "1234", "1", "20390101", "0800", "20401231", "1800"}),
        Line({"I", "A", "Ida", "2", "200", e, "1", "20240101", "0000", "99991231", "2359"}),
        Line({"I", "A", "Ida", "3", "300", e, "1", "20400101", "0000", "21000228", "2359"}),
        Line({"I", "A", "Ida", "4", "400", e, "1", "19691231", "2359", "20400101", "0000"}),
        Line({"I", "A", "Ida", "4", "400", e, "1", "20240101", "0000", "21000229", "0000"}),
        Line({"I", "U", "Ida", "3", "300", "&", "&", "&", "&", "21001231", "0000"}),
    });
    EXPECT_THAT(logEntries(),
                ElementsAre("& <5338 4|Ida|<5410>>", "& <5338 5|Ida|<5412>>", "& <5332 6|2>"));
    // The end 4260188159 is 2958463 days of 1440 minutes plus 1439, the last minute of 9999-12-31
    // counted from the start of 1900. It is above the signed 32-bit limit of 2147483647, so a
    // narrower type on the way would spoil it. No row of type 4 appears, since both lines that
    // would add one were refused.
    EXPECT_EQ(rows("SELECT type, valid_from, valid_to FROM person_id ORDER BY type"),
              (std::vector<std::string>{
                  "1|" + Minutes(1, 1, 2039, 8, 0) + "|" + Minutes(31, 12, 2040, 18, 0),
                  "2|" + Minutes(1, 1, 2024, 0, 0) + "|4260188159",
                  "3|" + Minutes(1, 1, 2040, 0, 0) + "|" + Minutes(31, 12, 2100, 0, 0)}));

    // Read back through the library, and listed by the administration command.
    ASSERT_EQ(lib->idSelectByNumberAndType(100, 1, ids), 0);
    // Turns the stored minutes back into a date, so the check covers the way out of the database
    // as well as the way in.
    const CivilTime end = tmBreakTime(lib->idGetValidTo(ids));
    EXPECT_EQ(std::vector<int>({end.year, end.month, end.day, end.hour, end.minute}),
              std::vector<int>({2040, 12, 31, 18, 0}));
    // A successful select leaves an edit pending on the handle; the cancel ends it before the
    // listing is made.
    ASSERT_EQ(lib->idCancel(ids), 0);
    std::string listing;
    std::string error;
    // The listing opens the database by its path, not through `lib`. An ID without a pin shows as
    // two tabs in a row.
    ASSERT_TRUE(CvsdbAdmin_List(path, ListKind::Ids, listing, error)) << error;
    EXPECT_EQ(listing,
              "owner\ttype\tnumber\tpin\tvalidity\tvalid_from\tvalid_to\n"
              "Ida\t1\t100\t1234\t1\t2039-01-01 08:00\t2040-12-31 18:00\n"
              "Ida\t2\t200\t\t1\t2024-01-01 00:00\t9999-12-31 23:59\n"
              "Ida\t3\t300\t\t1\t2040-01-01 00:00\t2100-12-31 00:00\n");
}

// A "C" line whose ID part fails leaves the database as it was, so that the line in the log can
// be corrected and fed again.
TEST_F(CvsdbEndToEndTest, ALineWhoseIdPartFailsChangesNothing) {
    // Anna and Bert each own an ID before the run, so the lines below can clash with the ID of
    // another person.
    ASSERT_EQ(addPerson("Anna", "P1", "Sales"), 0);
    ASSERT_EQ(addId("Anna", 1, 100), 0);
    ASSERT_EQ(addPerson("Bert", "P2"), 0);
    ASSERT_EQ(addId("Bert", 2, 200), 0);
    const std::string e;
    const std::string m = "&";
    const std::string carl = Line({"C", "A", "Carl", e,     "P3",   "A", "A", "Stock", e, e, e,
                                   e,   "c", "1",    "100", "1234", "1", e,   e,       e, e});
    transfer({
        carl,  // 1: the ID is Anna's: 5350
        // 2: the period ends before it starts: 5414
        Line({"C", "U",   "Anna", m,     "P9",   "D", m,          "Stock", m,          m,     m,
              m,   "new", "1",    "100", "4321", m,   "20260101", "0800",  "20250101", "0800"}),
        // 3: the ID is Bert's: 5367
        Line({"C", "U",   "Anna", "Anne", "P9",   "D", m, "Stock", m, m, m,
              m,   "new", "2",    "200",  "4321", m,   m, m,       m, m}),
        // 4: corrected, the first line goes in
        Line({"C", "A", "Carl", e,     "P3",   "A", "A", "Stock", e, e, e,
              e,   "c", "3",    "300", "1234", "1", e,   e,       e, e}),
    });
    EXPECT_THAT(logEntries(), ElementsAre("& <5338 1|Carl|<5350>>", "& <5338 2|Anna|<5414>>",
                                          "& <5338 3|Anna|<5367>>", "& <5332 4|3>"));
    EXPECT_EQ(
        rows("SELECT p.name, pcode, d.name, area_access1, comment FROM person p "
             "LEFT JOIN department d ON d.id = department_id ORDER BY p.name"),
        (std::vector<std::string>{"Anna|P1|Sales|0|", "Bert|P2|NULL|0|", "Carl|P3|Stock|1|c"}));
    EXPECT_EQ(rows("SELECT p.name, type, number, pin FROM person_id i "
                   "JOIN person p ON p.id = i.person_id ORDER BY number"),
              (std::vector<std::string>{"Anna|1|100|", "Bert|2|200|", "Carl|3|300|1234"}));
    // A refused line must also close its transaction, or later work on this connection would land
    // inside it.
    EXPECT_FALSE(lib->transactionOpen());
}

// Another program writes to the database and holds its write lock for a second while the transfer
// starts: each line waits for the lock (up to the busy timeout of 5 s) instead of failing with 4.
TEST_F(CvsdbEndToEndTest, ATransferBesideAnotherProgramsWriteWaitsForItsLock) {
    // The other program's process must not inherit an open connection of this one.
    (void)CloseAllTables(*database);
    // `database` goes first because it was built on `*lib`.
    database.reset();
    lib.reset();
    WriteLockHolderProcess other(path, "Depot", 1000);
    ASSERT_TRUE(other.holding());
    // Proves that the lock is really held at this point; otherwise the test could pass without any
    // waiting.
    ASSERT_FALSE(WriteLockIsFree(path));
    // Opens a new connection once the other process has started, with the fixed clock so that
    // stored times stay predictable.
    lib = std::make_unique<SqliteCvsdb>(path, CvsdbOptions{.clock = &FixedNow});
    database.emplace(*lib);
    ASSERT_EQ(OpenAllTables(*database), 0);

    const std::string e;
    transfer({
        Line({"P", "A", "Anna", e, "P1", "A", "A", "Sales", e, e, e, e, e}),
        Line({"C", "A", "Bert", e,     "P2", "A", "A", "Stock", e, e, e,
              e,   e,   "1",    "100", e,    e,   e,   e,       e, e}),
        Line({"P", "U", "Anna", "&", "&", "&", "&", "Stock", "&", "&", "&", "&", "&"}),
        Line({"I", "D", "Bert", "1", "100", e, e, e, e, e, e}),
    });
    EXPECT_TRUE(other.finish()) << "the other program's write went in";
    // Four lines read and none refused, so waiting for the lock cost no line.
    EXPECT_THAT(logEntries(), ElementsAre("& <5332 4|0>"));
    EXPECT_EQ(rows("SELECT p.name, d.name FROM person p JOIN department d "
                   "ON d.id = department_id ORDER BY p.name"),
              (std::vector<std::string>{"Anna|Stock", "Bert|Stock"}));
    EXPECT_EQ(rows("SELECT count(*) FROM person_id"), std::vector<std::string>{"0"});
    // The other program's own row must survive beside the transfer's changes.
    EXPECT_EQ(rows("SELECT count(*) FROM department WHERE name = 'Depot'"),
              std::vector<std::string>{"1"});
}

TEST_F(CvsdbEndToEndTest, BackupComesAfterTheChangesAreInTheDatabaseFile) {
    std::vector<std::string> lines;
    // All fifty people have an empty code. They can stand side by side only because it is stored
    // as NULL, as equal texts would break the UNIQUE rule on pcode.
    for (int i = 0; i < 50; ++i) {
        lines.push_back(Line({"P", "A", "Person " + std::to_string(i), "", "", "A", "A", "Sales",
                              "", "", "", "", ""}));
    }
    transfer(lines);
    // The flush and the renaming belong together: the input may leave its place only when its
    // changes no longer depend on the log. The next check confirms that the file is gone from its
    // old name.
    ASSERT_EQ(Transfer_FlushAndRenameInput(HeldInput{}, *run, *database), 0);
    EXPECT_FALSE(std::ifstream(input).good());
    // The database file alone, without its log, holds every line of the backed-up file.
    const std::string copy = dir.write("copy.db", ReadWholeFile(path));
    EXPECT_EQ(RawRows(copy, "SELECT count(*) FROM person"), std::vector<std::string>{"50"});
}

// Walks through the people as a delete dialog would, removing each one before asking for the next.
TEST_F(CvsdbEndToEndTest, DeleteDialogWalkRemovesEveryPerson) {
    for (const char* name : {"A", "B", "C"}) {
        ASSERT_EQ(addPerson(name), 0);
    }
    // Gives one person an ID, so that the final check also covers the rows that hang on a person.
    ASSERT_EQ(addId("B", 1, 1), 0);
    TransferRecord record{};
    std::vector<std::string> deleted;
    // Zero means that a person was found, and another value ends the walk. Delete_GetNext is
    // called after the current person has been deleted, so it must find its way without that row.
    for (MessageId id = Delete_GetFirst(*database, record); id == 0;
         id = Delete_GetNext(*database, record)) {
        deleted.emplace_back(record.name);
        ASSERT_EQ(Record_Delete(*database, record), 0) << record.name;
    }
    // Shows that the walk goes by name and that deleting during it neither skips nor repeats
    // anybody.
    EXPECT_THAT(deleted, ElementsAre("A", "B", "C"));
    // The union gives a row for anything left in either table, so an empty result covers people
    // and IDs at once.
    EXPECT_TRUE(rows("SELECT 1 FROM person UNION ALL SELECT 1 FROM person_id").empty());
}

}  // namespace
