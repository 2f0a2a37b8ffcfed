/*
 * Runs DeleteRest_Run against a fake database and a sink that records its calls as short texts.
 * Comparing the whole list of calls checks the order of delete, next person and stop question as
 * well as the texts. Each test stores persons, puts the record on the first one with
 * Delete_GetFirst, and then compares the calls, the outcome and the persons left.
 */
#include "engine/delete_rest.h"

#include <initializer_list>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/database_tables.h"
#include "testing/fake_cvsdb_library.h"
#include "testing/recording_delete_sink.h"
#include "testing/table_text_provider.h"

namespace {

using ::testing::ElementsAre;

class DeleteRestTest : public ::testing::Test {
  protected:
    // The run needs open tables, and the record starts cleared before Delete_GetFirst fills it.
    void SetUp() override {
        ASSERT_EQ(OpenAllTables(database), msg::Success);
        Record_Clear(record);
    }

    void addPersons(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            FakeCvsdbLibrary::Person person;
            person.name = name;
            db.putPerson(person);
        }
    }
    // Reads the fake directly, so it shows what was really deleted and not what the run reported.
    std::vector<std::string> remaining() const {
        std::vector<std::string> names;
        for (const auto& person : db.persons()) {
            names.push_back(person.name);
        }
        return names;
    }
    DeleteRestOutcome run() { return DeleteRest_Run(database, record, sink, texts); }

    // Must stay above `database`, which is built on it.
    FakeCvsdbLibrary db;
    Database database{db};
    TransferRecord record{};
    RecordingDeleteSink sink;
    TableTextProvider texts = TableTextProvider::Visible();
};

TEST_F(DeleteRestTest, DeletesFromTheCurrentPersonToTheEndOfTheList) {
    addPersons({"Anna", "Bert", "Cleo", "Dora"});
    ASSERT_EQ(Delete_GetFirst(database, record), msg::Success);
    ASSERT_EQ(Delete_GetNext(database, record), msg::Success);  // the operator skipped Anna

    const DeleteRestOutcome outcome = run();

    // The pass for Dora has no "next", because the list ends there, but the stop is still asked
    // for. The number after each text is the running count, and the end text repeats the last one.
    EXPECT_THAT(sink.calls(), ElementsAre("deleted <5334 Bert> 1", "next Cleo", "stop?",
                                          "deleted <5334 Cleo> 2", "next Dora", "stop?",
                                          "deleted <5334 Dora> 3", "stop?", "end <5335 3>"));
    EXPECT_EQ(outcome.deletedCount, 3u);
    EXPECT_EQ(outcome.failedCount, 0u);
    EXPECT_FALSE(outcome.stopped());
    EXPECT_EQ(remaining(), std::vector<std::string>{"Anna"});
}

// A failed delete is shown with the name and the run goes on; the count holds only the persons
// actually deleted.
TEST_F(DeleteRestTest, AFailedDeleteIsReportedAndTheRunGoesOn) {
    addPersons({"Anna", "Bert"});
    // Only the next prDelete fails, so Anna stays and Bert is deleted. The library's code 99
    // reaches the sink as message 5492.
    db.failNext("prDelete", 99);
    ASSERT_EQ(Delete_GetFirst(database, record), msg::Success);

    const DeleteRestOutcome outcome = run();

    EXPECT_THAT(sink.calls(), ElementsAre("failure Anna 5492", "next Bert", "stop?",
                                          "deleted <5334 Bert> 1", "stop?", "end <5335 1>"));
    EXPECT_EQ(outcome.deletedCount, 1u);
    EXPECT_EQ(outcome.failedCount, 1u);
    EXPECT_FALSE(outcome.stopped());
    EXPECT_EQ(remaining(), std::vector<std::string>{"Anna"});
}

// The person in hand is finished; a stop confirmed while the last person was deleted still counts
// as a stop.
TEST_F(DeleteRestTest, AStopEndsTheRunAfterThePersonInHand) {
    // The number of the stop question that is answered with yes equals the number of persons
    // deleted, as one question follows each person. With 2, Anna and Bert are gone and Cleo is
    // left.
    const struct {
        int stopAtCall;
        std::uint32_t deleted;
        std::vector<std::string> remaining;
    } cases[] = {
        {1, 1, {"Bert", "Cleo"}},
        {2, 2, {"Cleo"}},
        {3, 3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stopAtCall);
        addPersons({"Anna", "Bert", "Cleo"});  // also puts back those of the case before
        // A new recorder forgets the calls of the case before, so that its stop questions are
        // counted from one again.
        sink = RecordingDeleteSink();
        sink.stopAtCall = c.stopAtCall;
        ASSERT_EQ(Delete_GetFirst(database, record), msg::Success);

        const DeleteRestOutcome outcome = run();

        // 5337 is the text of a stopped run, 5335 that of one that reached the end of the list.
        // The third case gets 5337 even though nobody is left.
        EXPECT_EQ(sink.calls().back(), "end <5337 " + std::to_string(c.deleted) + ">");
        EXPECT_EQ(outcome.deletedCount, c.deleted);
        EXPECT_TRUE(outcome.stopRequested);
        EXPECT_TRUE(outcome.stopped());
        EXPECT_EQ(remaining(), c.remaining);
    }
}

// A host without an operator ends the run at a list failure, without asking for a stop.
TEST_F(DeleteRestTest, AListFailureEndsTheRunWhenTheHostSaysSo) {
    addPersons({"Anna", "Bert"});
    // Set before Delete_GetFirst, but it strikes at the run's first move to the next person: Anna
    // is already deleted by then.
    db.failNext("prListGetNext", 4);
    ASSERT_EQ(Delete_GetFirst(database, record), msg::Success);

    const DeleteRestOutcome outcome = run();

    EXPECT_THAT(sink.calls(),
                ElementsAre("deleted <5334 Anna> 1", "list failure 5491", "end <5337 1>"));
    EXPECT_EQ(outcome.listFailure, msg::SelectFailed);
    EXPECT_FALSE(outcome.stopRequested);
    EXPECT_TRUE(outcome.stopped());
    EXPECT_EQ(remaining(), std::vector<std::string>{"Bert"});
}

// A host whose operator can stop the run has the same person tried again on the next pass.
TEST_F(DeleteRestTest, AListFailureTriesTheSamePersonAgainWhenTheHostGoesOn) {
    addPersons({"Anna", "Bert"});
    // Both failures fall into the first pass: Anna is not deleted and the list does not move on,
    // so the record still holds her. The second pass deletes her, and the list then goes on to
    // Bert.
    db.failNext("prDelete", 99);
    db.failNext("prListGetNext", 4);
    // The recorder ends the run at a list failure unless told otherwise.
    sink.endOnListFailure = false;
    ASSERT_EQ(Delete_GetFirst(database, record), msg::Success);

    const DeleteRestOutcome outcome = run();

    EXPECT_THAT(sink.calls(), ElementsAre("failure Anna 5492", "list failure 5491", "stop?",
                                          "deleted <5334 Anna> 1", "next Bert", "stop?",
                                          "deleted <5334 Bert> 2", "stop?", "end <5335 2>"));
    // Only a list failure that ends the run is kept in the outcome. The failed first try stays in
    // failedCount, although Anna was deleted later.
    EXPECT_EQ(outcome.listFailure, msg::Success);
    EXPECT_EQ(outcome.failedCount, 1u);
    EXPECT_FALSE(outcome.stopped());
    EXPECT_TRUE(remaining().empty());
}

}  // namespace
