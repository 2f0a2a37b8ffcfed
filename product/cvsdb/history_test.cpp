// The change history: what each commit records, on both stores, what is kept of it, and how
// `cvsdb history` shows it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "database/database_tables.h"
#include "engine/delete_rest.h"
#include "product/cvsdb/history_codec.h"
#include "testing/cvsdb_test_fixture.h"
#include "testing/recording_delete_sink.h"
#include "testing/table_text_provider.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr std::int64_t kAt = 1700000000;  // 2023-11-14 22:13:20 UTC

class HistoryTest : public CvsdbStoreTest {
  protected:
    void SetUp() override {
        CvsdbStoreTest::SetUp();
        reopen(true);
    }

    // The library anew, recording history or not, with the clock at `at`.
    void reopen(bool history) {
        lib.reset();
        CvsdbOptions options;
        options.clock = &FixedNow;
        options.history = history;
        options.wallClock = [this] { return at; };
        if (postgres()) {
            lib = std::make_unique<CvsdbRules>(std::make_unique<PgStore>(path, 2000), options);
        } else {
            lib = std::make_unique<SqliteCvsdb>(path, options);
        }
        ASSERT_EQ(lib->prListOpen(&list), 0);
        ASSERT_EQ(lib->prOpenAcess(&persons, kDbAccessReadWrite), 0);
        ASSERT_EQ(lib->idOpenAcess(&ids, kDbAccessReadWrite), 0);
    }

    // `cvsdb history` as text, without the header and the time column.
    std::vector<std::string> history(const HistoryFilter& filter = {}) {
        std::string out;
        std::string error;
        EXPECT_TRUE(CvsdbAdmin_History(
            path, filter, false,
            [&](std::string_view line) {
                out += line;
                return true;
            },
            error))
            << error;
        std::vector<std::string> lines;
        std::size_t start = out.find('\n') + 1;
        while (start < out.size()) {
            const std::size_t end = out.find('\n', start);
            const std::string line = out.substr(start, end - start);
            lines.push_back(line.substr(line.find('\t') + 1));
            start = end + 1;
        }
        return lines;
    }

    std::int64_t at = kAt;
};

TEST_P(HistoryTest, AddUpdateAndDeleteRecordEveryChangedFieldWithItsOldAndNewValue) {
    lib->dbHistoryContext(0, 0);
    ASSERT_EQ(lib->prSetName("Anna", persons), 0);
    ASSERT_EQ(lib->prSetPcode("P-1", persons), 0);
    ASSERT_EQ(lib->prSetDepartment("Sales", persons), 0);
    ASSERT_EQ(lib->prSetPassword("secret-1", persons), 0);
    ASSERT_EQ(lib->prAdd(persons), 0);
    ASSERT_EQ(addId("Anna", 1, 10004), 0);
    ASSERT_EQ(addId("Anna", 2, 77), 0);

    // A line of a run: the department, the comment and the password change, the name stays.
    lib->dbHistoryContext(42, 7);
    ASSERT_EQ(lib->dbBeginLine(), 0);
    ASSERT_EQ(lib->prSelectByName("Anna", persons), 0);
    ASSERT_EQ(lib->prSetDepartment("Stock", persons), 0);
    ASSERT_EQ(lib->prSetComment("moved", persons), 0);
    ASSERT_EQ(lib->prSetPassword("secret-2", persons), 0);
    ASSERT_EQ(lib->prUpdate(persons), 0);
    ASSERT_EQ(lib->idSelectByNumberAndType(10004, 1, ids), 0);
    ASSERT_EQ(lib->idSetPIN("1234", ids), 0);
    ASSERT_EQ(lib->idUpdate(ids), 0);
    // An update that changes nothing records nothing.
    ASSERT_EQ(lib->idSelectByNumberAndType(77, 2, ids), 0);
    ASSERT_EQ(lib->idUpdate(ids), 0);
    ASSERT_EQ(lib->dbCommitLine(), 0);
    const std::vector<std::string> hashBefore =
        rows("SELECT password_hash FROM person WHERE name = 'Anna'");

    lib->dbHistoryContext(42, 8);
    ASSERT_EQ(lib->dbBeginLine(), 0);
    ASSERT_EQ(lib->prSelectByName("Anna", persons), 0);
    ASSERT_EQ(lib->prDelete(persons), 0);
    ASSERT_EQ(lib->dbCommitLine(), 0);

    // run, kind, file, line, action, record, person, id, field, old, new (no run 42 in the
    // journal: its kind and file are unknown).
    EXPECT_THAT(
        history(),
        ElementsAre("42\ttransfer\t\t8\tdelete\tperson\tAnna\t\tname\tAnna\t",
                    "42\ttransfer\t\t8\tdelete\tperson\tAnna\t\tpcode\tP-1\t",
                    "42\ttransfer\t\t8\tdelete\tperson\tAnna\t\tdepartment\tStock\t",
                    "42\ttransfer\t\t8\tdelete\tperson\tAnna\t\tarea_access1\t0\t",
                    "42\ttransfer\t\t8\tdelete\tperson\tAnna\t\tarea_access2\t0\t",
                    "42\ttransfer\t\t8\tdelete\tperson\tAnna\t\tpassword\tset\t",
                    "42\ttransfer\t\t8\tdelete\tperson\tAnna\t\tcomment\tmoved\t",
                    "42\ttransfer\t\t8\tdelete\tid\tAnna\t2:77\tpin\t\t",
                    "42\ttransfer\t\t8\tdelete\tid\tAnna\t2:77\tvalidity\t0\t",
                    "42\ttransfer\t\t8\tdelete\tid\tAnna\t2:77\tvalid_from\t2024-05-06 07:08\t",
                    "42\ttransfer\t\t8\tdelete\tid\tAnna\t2:77\tvalid_to\t9999-12-31 23:59\t",
                    "42\ttransfer\t\t8\tdelete\tid\tAnna\t1:10004\tpin\t1234\t",
                    "42\ttransfer\t\t8\tdelete\tid\tAnna\t1:10004\tvalidity\t0\t",
                    "42\ttransfer\t\t8\tdelete\tid\tAnna\t1:10004\tvalid_from\t2024-05-06 07:08\t",
                    "42\ttransfer\t\t8\tdelete\tid\tAnna\t1:10004\tvalid_to\t9999-12-31 23:59\t",
                    "42\ttransfer\t\t7\tupdate\tid\tAnna\t1:10004\tpin\t\t1234",
                    "42\ttransfer\t\t7\tupdate\tperson\tAnna\t\tdepartment\tSales\tStock",
                    "42\ttransfer\t\t7\tupdate\tperson\tAnna\t\tpassword\tset\tchanged",
                    "42\ttransfer\t\t7\tupdate\tperson\tAnna\t\tcomment\t\tmoved",
                    "\t\t\t0\tadd\tid\tAnna\t2:77\tpin\t\t",
                    "\t\t\t0\tadd\tid\tAnna\t2:77\tvalidity\t\t0",
                    "\t\t\t0\tadd\tid\tAnna\t2:77\tvalid_from\t\t2024-05-06 07:08",
                    "\t\t\t0\tadd\tid\tAnna\t2:77\tvalid_to\t\t9999-12-31 23:59",
                    "\t\t\t0\tadd\tid\tAnna\t1:10004\tpin\t\t",
                    "\t\t\t0\tadd\tid\tAnna\t1:10004\tvalidity\t\t0",
                    "\t\t\t0\tadd\tid\tAnna\t1:10004\tvalid_from\t\t2024-05-06 07:08",
                    "\t\t\t0\tadd\tid\tAnna\t1:10004\tvalid_to\t\t9999-12-31 23:59",
                    "\t\t\t0\tadd\tperson\tAnna\t\tname\t\tAnna",
                    "\t\t\t0\tadd\tperson\tAnna\t\tpcode\t\tP-1",
                    "\t\t\t0\tadd\tperson\tAnna\t\tdepartment\t\tSales",
                    "\t\t\t0\tadd\tperson\tAnna\t\tarea_access1\t\t0",
                    "\t\t\t0\tadd\tperson\tAnna\t\tarea_access2\t\t0",
                    "\t\t\t0\tadd\tperson\tAnna\t\tpassword\t\tset",
                    "\t\t\t0\tadd\tperson\tAnna\t\tcomment\t\t"));

    // The removed hash is kept for an undo, and never in the changes.
    EXPECT_EQ(rows("SELECT secret FROM history WHERE action = 3 AND record = 1"), hashBefore);
    EXPECT_EQ(rows("SELECT count(*) FROM history WHERE changes LIKE '%$argon2%'"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(rows("SELECT count(*) FROM history WHERE action = 2 AND record = 1 AND "
                   "secret LIKE '%$argon2%$argon2%'"),
              std::vector<std::string>{"1"});
}

TEST_P(HistoryTest, ARolledBackLineADryRunAndAFailedCommitKeepNothing) {
    ASSERT_EQ(addPerson("Anna"), 0);
    const std::vector<std::string> before = rows("SELECT count(*) FROM history");

    ASSERT_EQ(lib->dbBeginLine(), 0);
    ASSERT_EQ(addPerson("Bert"), 0);
    ASSERT_EQ(lib->dbRollbackLine(), 0);

    ASSERT_EQ(lib->dbBeginDryRun(), 0);
    ASSERT_EQ(lib->dbBeginLine(), 0);
    ASSERT_EQ(addPerson("Cleo"), 0);
    ASSERT_EQ(lib->dbCommitLine(), 0);
    ASSERT_EQ(addPerson("Dora"), 0);  // outside a line, inside the dry run
    ASSERT_EQ(lib->dbEndDryRun(), 0);

    // A commit that fails (the name is taken meanwhile) records nothing either.
    ASSERT_EQ(lib->prSetName("Emil", persons), 0);
    exec(
        "INSERT INTO person (name, area_access1, area_access2, comment, version) "
        "VALUES ('Emil', 0, 0, '', 1)");
    EXPECT_EQ(lib->prAdd(persons), dbcode::InUse);

    EXPECT_EQ(rows("SELECT count(*) FROM history"), before);
    EXPECT_EQ(rows("SELECT name FROM person ORDER BY name"),
              (std::vector<std::string>{"Anna", "Emil"}));
}

// In a group the entries of its kept lines are committed with it, those of a line undone never.
TEST_P(HistoryTest, AGroupKeepsTheEntriesOfItsKeptLinesOnly) {
    ASSERT_EQ(lib->dbBeginGroup(), 0);
    for (const char* name : {"Anna", "Bert", "Cleo"}) {
        ASSERT_EQ(lib->dbBeginLine(), 0);
        ASSERT_EQ(addPerson(name), 0);
        if (std::string(name) == "Bert") {
            ASSERT_EQ(lib->dbRollbackLine(), 0);
        } else {
            ASSERT_EQ(lib->dbCommitLine(), 0);
        }
    }
    ASSERT_EQ(addPerson("Dora"), 0);  // outside a line, in the group
    EXPECT_EQ(rows("SELECT count(*) FROM history"), std::vector<std::string>{"0"})
        << "nothing is committed before the group";
    ASSERT_EQ(lib->dbCommitGroup(), 0);
    EXPECT_EQ(rows("SELECT DISTINCT subject FROM history ORDER BY subject"),
              (std::vector<std::string>{"Anna", "Cleo", "Dora"}));

    ASSERT_EQ(lib->dbBeginGroup(), 0);
    ASSERT_EQ(lib->dbBeginLine(), 0);
    ASSERT_EQ(addPerson("Emil"), 0);
    ASSERT_EQ(lib->dbCommitLine(), 0);
    ASSERT_EQ(lib->dbRollbackGroup(), 0);
    ASSERT_EQ(lib->dbCommitGroup(), 0);
    EXPECT_EQ(rows("SELECT count(*) FROM history WHERE subject = 'Emil'"),
              std::vector<std::string>{"0"});
}

TEST_P(HistoryTest, HistoryOffRecordsNothing) {
    reopen(false);
    ASSERT_EQ(addPerson("Anna", "P-1"), 0);
    ASSERT_EQ(addId("Anna", 1, 5), 0);
    ASSERT_EQ(lib->prSelectByName("Anna", persons), 0);
    ASSERT_EQ(lib->prDelete(persons), 0);
    EXPECT_EQ(rows("SELECT count(*) FROM history"), std::vector<std::string>{"0"});
}

TEST_P(HistoryTest, PruneRemovesTheEntriesBeforeItsTimeInATransactionOfItsOwn) {
    for (const char* name : {"A", "B", "C"}) {
        ASSERT_EQ(addPerson(name), 0);
        at += 100;
    }
    ASSERT_EQ(lib->dbBeginLine(), 0);
    EXPECT_EQ(lib->dbHistoryPrune(kAt + 150), dbcode::Refused);
    ASSERT_EQ(lib->dbCommitLine(), 0);
    EXPECT_EQ(rows("SELECT count(DISTINCT subject) FROM history"), std::vector<std::string>{"3"});

    EXPECT_EQ(lib->dbHistoryPrune(kAt + 150), 0);
    EXPECT_EQ(rows("SELECT DISTINCT subject FROM history"), std::vector<std::string>{"C"});
    EXPECT_EQ(lib->dbHistoryPrune(kAt + 1000), 0);
    EXPECT_EQ(rows("SELECT count(*) FROM history"), std::vector<std::string>{"0"});
    EXPECT_EQ(lib->dbHistoryPrune(kAt + 1000), 0) << "nothing left to prune";
}

TEST_P(HistoryTest, TheFiltersAndTheJsonLinesOfCvsdbHistory) {
    ASSERT_EQ(addPerson("Anna"), 0);
    lib->dbHistoryContext(5, 2);
    ASSERT_EQ(addPerson("Bert", "", "Stock"), 0);
    ASSERT_EQ(addId("Bert", 6, 99), 0);

    HistoryFilter byPerson;
    byPerson.by = HistoryFilter::By::Person;
    byPerson.person = "Anna";
    EXPECT_EQ(history(byPerson).size(), 4u);  // name, two areas, comment
    HistoryFilter byRun;
    byRun.by = HistoryFilter::By::Run;
    byRun.runId = 5;
    EXPECT_EQ(history(byRun).size(), 9u);
    HistoryFilter byId;
    std::string error;
    ASSERT_TRUE(CvsdbAdmin_ParseIdKey("6:99", byId, error)) << error;
    // An entry's fields in the order recorded.
    EXPECT_THAT(history(byId), ElementsAre(HasSubstr("\tpin\t"), HasSubstr("\tvalidity\t"),
                                           HasSubstr("\tvalid_from\t"), HasSubstr("\tvalid_to\t")));

    std::string json;
    ASSERT_TRUE(CvsdbAdmin_History(
        path, byId, true,
        [&](std::string_view line) {
            json += line;
            return true;
        },
        error));
    EXPECT_EQ(json,
              "{\"when\":\"2023-11-14 22:13:20 UTC\",\"run\":5,\"kind\":\"transfer\",\"file\":\"\","
              "\"line\":2,\"action\":\"add\",\"record\":\"id\",\"person\":\"Bert\",\"id\":\"6:99\","
              "\"changes\":[{\"field\":\"pin\",\"old\":null,\"new\":\"\"},{\"field\":\"validity\","
              "\"old\":null,\"new\":\"0\"},{\"field\":\"valid_from\",\"old\":null,\"new\":"
              "\"2024-05-06 07:08\"},{\"field\":\"valid_to\",\"old\":null,\"new\":"
              "\"9999-12-31 23:59\"}]}\n");
}

// Its end prunes what HistoryKeep (400 days by default) no longer keeps: the adds of long ago.
TEST_P(HistoryTest, DeleteRestIsARunOfItsOwnKindWithALinePerPersonAndPrunesAtItsEnd) {
    for (const char* name : {"Anna", "Bert", "Cleo"}) {
        ASSERT_EQ(addPerson(name), 0);
    }
    ASSERT_EQ(addId("Cleo", 1, 3), 0);
    at = static_cast<std::int64_t>(std::time(nullptr));
    Database database(*lib);
    ASSERT_EQ(OpenAllTables(database), 0);
    TransferRecord record{};
    ASSERT_EQ(Delete_GetFirst(database, record), 0);
    ASSERT_EQ(Delete_GetNext(database, record), 0);  // Anna stays
    RecordingDeleteSink sink;
    TableTextProvider texts;
    const DeleteRestOutcome outcome = DeleteRest_Run(database, record, sink, texts);
    EXPECT_EQ(outcome.deletedCount, 2u);

    const std::vector<std::string> runs = rows(
        "SELECT id, kind, line_count, error_count, CASE WHEN finished_at IS NULL THEN 0 "
        "ELSE 1 END FROM run");
    ASSERT_EQ(runs.size(), 1u);
    const std::string runId = runs[0].substr(0, runs[0].find('|'));
    EXPECT_EQ(runs[0], runId + "|delete-rest|2|0|1");
    EXPECT_EQ(rows("SELECT run_id, line, action, record, subject FROM history ORDER BY id"),
              (std::vector<std::string>{runId + "|1|3|1|Bert", runId + "|2|3|2|Cleo",
                                        runId + "|2|3|1|Cleo"}));
}

INSTANTIATE_TEST_SUITE_P(Stores, HistoryTest, kBothStores, StoreKindName);

// The encoding of the changes: what goes in comes out, and a damaged text is refused.
TEST(HistoryCodec, EncodesAndDecodesEveryKindOfValue) {
    const std::vector<HistoryChange> changes = {
        {HistoryField::Name, "Anna", "Anne"},
        {HistoryField::Pcode, std::nullopt, "P-1"},
        {HistoryField::Comment, "", std::nullopt},
        {HistoryField::Password, "set", "changed"},
    };
    std::vector<HistoryChange> decoded;
    ASSERT_TRUE(History_Decode(History_Encode(changes), decoded));
    EXPECT_EQ(decoded, changes);
    for (const char* bad : {"n", "nAnna\x1e",
                            "zA\x1f"
                            "B\x1e",
                            "\x1e"}) {
        EXPECT_FALSE(History_Decode(bad, decoded)) << bad;
    }
    EXPECT_TRUE(History_Decode("", decoded));
    EXPECT_TRUE(decoded.empty());
}

TEST(HistoryCodec, AnIdKeyNeedsATypeAndANumberInRange) {
    struct Case {
        const char* text;
        bool ok;
    };
    for (const Case& c :
         {Case{"1:10004", true}, Case{"6:0", true}, Case{"0:99999999", true}, Case{"5:1", false},
          Case{"7:1", false}, Case{"1:100000000", false}, Case{"1", false}, Case{":1", false},
          Case{"1:", false}, Case{"1:-2", false}, Case{"x:1", false}, Case{"1:2:3", false}}) {
        HistoryFilter filter;
        std::string error;
        EXPECT_EQ(CvsdbAdmin_ParseIdKey(c.text, filter, error), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_THAT(error, HasSubstr("names no ID")) << c.text;
        }
    }
}

}  // namespace
