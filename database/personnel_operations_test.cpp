/*
 * Checks the personnel operations call by call against the mock library: which setter or commit
 * runs, with what argument, in what order, and how its code becomes a MessageId and perhaps a
 * report. The fixture fills a record, and Steps() turns the expected setter sequence into a list,
 * so a test can let the steps before a chosen one succeed, fail that one and leave out the rest.
 * Expectations are set up before the routine under test is called, and the table loops end each
 * row with NextCase().
 */
#include "database/personnel_operations.h"

#include <functional>
#include <string>
#include <vector>

#include "testing/mock_library_test_fixture.h"

namespace {

using ::testing::InSequence;
using ::testing::Return;
using ::testing::StrEq;

class PersonnelOperationsTest : public MockLibraryTest {
  protected:
    // Each text differs from the others, so a setter handed the wrong field fails its matcher.
    // name and newName in particular must stay different, since they tell an add from an update.
    PersonnelOperationsTest() {
        SetField(record.recordType, "P");
        SetField(record.name, "Smith");
        SetField(record.newName, "Smythe");
        SetField(record.pcode, "P100");
        SetField(record.areaAccess1Code, "A");
        SetField(record.areaAccess2Code, "I");
        SetField(record.department, "Sales");
        SetField(record.accessLevel, "All");
        SetField(record.userGroup, "Staff");
        SetField(record.language, "English");
        SetField(record.password, "secret");
        SetField(record.comment, "note");
        // Set by hand, because the setters receive these numbers and nothing in this test converts
        // the code letters. The values differ so that a mix-up of the two shows.
        record.areaAccess1 = 1;
        record.areaAccess2 = 2;
    }

    // One setter step: its report text, and how to expect its call returning a code.
    struct Step {
        // Both area-access steps carry the same text, so a report alone does not tell them apart;
        // the sequence of calls does.
        const char* reportText;
        // The expectation is registered when this is called, not when the list is built, so inside
        // an InSequence the order in which a test calls the steps is the order it demands.
        std::function<void(DbCode)> expect;
    };

    // The ten setter steps in their order; step 1 passes name in an add, newName in an update.
    std::vector<Step> Steps(bool update) {
        const char* nameText = update ? "Smythe" : "Smith";
        return {
            {"prSetName",
             [=, this](DbCode c) {
                 // nameText is captured as a copied pointer to a string literal, so it stays valid
                 // after Steps() has returned.
                 EXPECT_CALL(lib, prSetName(StrEq(nameText), kPersonnel)).WillOnce(Return(c));
             }},
            {"prSetPcode",
             [this](DbCode c) {
                 EXPECT_CALL(lib, prSetPcode(StrEq("P100"), kPersonnel)).WillOnce(Return(c));
             }},
            {"prSetDepartment",
             [this](DbCode c) {
                 EXPECT_CALL(lib, prSetDepartment(StrEq("Sales"), kPersonnel)).WillOnce(Return(c));
             }},
            {"prSetAccessLevel",
             [this](DbCode c) {
                 EXPECT_CALL(lib, prSetAccessLevel(StrEq("All"), kPersonnel)).WillOnce(Return(c));
             }},
            {"prSetAreaAccess",
             [this](DbCode c) {
                 EXPECT_CALL(lib, prSetAreaAccess1(1, kPersonnel)).WillOnce(Return(c));
             }},
            {"prSetAreaAccess",
             [this](DbCode c) {
                 EXPECT_CALL(lib, prSetAreaAccess2(2, kPersonnel)).WillOnce(Return(c));
             }},
            {"prSetUserGroup",
             [this](DbCode c) {
                 EXPECT_CALL(lib, prSetUserGroup(StrEq("Staff"), kPersonnel)).WillOnce(Return(c));
             }},
            {"prSetLanguage",
             [this](DbCode c) {
                 EXPECT_CALL(lib, prSetLanguage(StrEq("English"), kPersonnel)).WillOnce(Return(c));
             }},
            {"prSetPassword",
             [this](DbCode c) {
                 EXPECT_CALL(lib, prSetPassword(StrEq("secret"), kPersonnel)).WillOnce(Return(c));
             }},
            {"prSetComment",
             [this](DbCode c) {
                 EXPECT_CALL(lib, prSetComment(StrEq("note"), kPersonnel)).WillOnce(Return(c));
             }},
        };
    }
};

// Must equal the number of entries Steps() returns, and the indexes below must follow its order,
// since the tests use them to skip entries.
constexpr int kSetterSteps = 10;
constexpr int kUserGroupStep = 6, kLanguageStep = 7, kPasswordStep = 8, kCommentStep = 9;

TEST_F(PersonnelOperationsTest, SelectPassesTheNameAndMapsItsCode) {
    // Codes are plain numbers here, so the table also pins the values behind the dbcode names. 19
    // and 23 have results of their own in other calls but are unexpected in a select, so they are
    // reported.
    const struct {
        DbCode code;
        MessageId result;
        bool reported;
    } cases[] = {
        {0, msg::Success, false},         {4, msg::SelectBusy, false},
        {20, msg::FieldName, false},      {21, msg::FieldName, false},
        {24, msg::PersonNotFound, false}, {19, msg::SelectFailed, true},
        {23, msg::SelectFailed, true},    {7, msg::SelectFailed, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Each row gets a new sequence that ends with the loop body, so rows do not chain to one
        // another.
        InSequence order;
        EXPECT_CALL(lib, prSelectByName(StrEq("Smith"), kPersonnel)).WillOnce(Return(c.code));
        if (c.reported) {
            ExpectReport(c.code, "ZAL:Personnel_Select", "prSelectByName");
        }
        EXPECT_EQ(Personnel_Select(database, record), c.result);
        NextCase();
    }
}

TEST_F(PersonnelOperationsTest, CommitsMapTheirCodesAndReportTheUnexpectedOnes) {
    // Each row pairs a commit with its own expectation and report text; the six codes below are
    // then run against all three, giving 18 combinations.
    const struct {
        const char* context;
        const char* text;
        std::function<void(DbCode)> expect;
        MessageId (*commit)(Database&);
    } commits[] = {
        {"ZAL:Personnel_Add", "prAdd",
         [this](DbCode c) { EXPECT_CALL(lib, prAdd(kPersonnel)).WillOnce(Return(c)); },
         Personnel_Add},
        {"ZAL:Personnel_Update", "prUpdate",
         [this](DbCode c) { EXPECT_CALL(lib, prUpdate(kPersonnel)).WillOnce(Return(c)); },
         Personnel_Update},
        {"ZAL:Personnel_Delete", "prDelete",
         [this](DbCode c) { EXPECT_CALL(lib, prDelete(kPersonnel)).WillOnce(Return(c)); },
         Personnel_Delete},
    };
    // 19 is the odd row: it has a result of its own and is still reported, whereas busy has one
    // and stays quiet.
    const struct {
        DbCode code;
        MessageId result;
        bool reported;
    } codes[] = {
        {0, msg::Success, false},        {4, msg::CommitBusy, false},
        {19, msg::CommitConflict, true}, {20, msg::CommitFailed, true},
        {23, msg::CommitFailed, true},   {30, msg::CommitFailed, true},
    };
    for (const auto& commit : commits) {
        for (const auto& c : codes) {
            SCOPED_TRACE(std::string(commit.text) + " " + std::to_string(c.code));
            InSequence order;
            commit.expect(c.code);
            if (c.reported) {
                ExpectReport(c.code, commit.context, commit.text);
            }
            EXPECT_EQ(commit.commit(database), c.result);
            NextCase();
        }
    }
}

TEST_F(PersonnelOperationsTest, CancelReportsOnlyAFailure) {
    EXPECT_CALL(lib, prCancel(kPersonnel)).WillOnce(Return(0));
    Personnel_Cancel(database);
    NextCase();

    // The sequence starts only now because the successful cancel above is a single call, while the
    // failing one has a call and a report to put in order.
    InSequence order;
    EXPECT_CALL(lib, prCancel(kPersonnel)).WillOnce(Return(5));
    ExpectReport(5, "ZAL:Personnel_Cancel", "prCancel");
    Personnel_Cancel(database);
}

TEST_F(PersonnelOperationsTest, SettersRunInOrderAndSucceed) {
    for (const bool update : {false, true}) {
        SCOPED_TRACE(update ? "update" : "add");
        InSequence order;
        for (const Step& step : Steps(update)) {
            step.expect(0);
        }
        EXPECT_EQ(update ? Personnel_SetUpdateFields(database, record)
                         : Personnel_SetAddFields(database, record),
                  0);
        NextCase();
    }
}

// For each setter and code: the result in an add and in an update, and whether it is reported.
// Every step before the failing one succeeds; no step after it runs.
TEST_F(PersonnelOperationsTest, EachSetterMapsItsCodes) {
    // Row {2, 24} reads: prSetName and prSetPcode return 0, prSetDepartment returns 24, and both
    // routines give DepartmentUnknown with no report. Code 22 shows the refusedToo flag at work:
    // quiet for the department, reported for the name.
    const struct {
        int step;
        DbCode code;
        // The two results differ only in rows of step 0, where the add reads name and the update
        // reads newName.
        MessageId addResult;
        MessageId updateResult;
        bool reported;
    } cases[] = {
        {0, 20, msg::FieldName, msg::FieldNewName, false},
        {0, 21, msg::FieldName, msg::FieldNewName, false},
        {0, 23, msg::NameInUse, msg::NameInUse, false},
        {0, 22, msg::FieldName, msg::FieldNewName, true},
        {0, 24, msg::FieldName, msg::FieldNewName, true},
        {1, 20, msg::FieldPcode, msg::FieldPcode, false},
        {1, 23, msg::PcodeInUse, msg::PcodeInUse, false},
        {1, 22, msg::FieldPcode, msg::FieldPcode, true},
        {2, 21, msg::FieldDepartment, msg::FieldDepartment, false},
        {2, 22, msg::FieldDepartment, msg::FieldDepartment, false},
        {2, 24, msg::DepartmentUnknown, msg::DepartmentUnknown, false},
        {2, 23, msg::FieldDepartment, msg::FieldDepartment, true},
        {3, 22, msg::FieldAccessLevel, msg::FieldAccessLevel, false},
        {3, 24, msg::AccessLevelUnknown, msg::AccessLevelUnknown, false},
        {3, 4, msg::FieldAccessLevel, msg::FieldAccessLevel, true},
        {4, 20, msg::FieldAreaAccess1, msg::FieldAreaAccess1, false},
        {4, 22, msg::FieldAreaAccess1, msg::FieldAreaAccess1, false},
        {4, 24, msg::FieldAreaAccess1, msg::FieldAreaAccess1, true},
        {5, 21, msg::FieldAreaAccess2, msg::FieldAreaAccess2, false},
        {5, 23, msg::FieldAreaAccess2, msg::FieldAreaAccess2, true},
        {6, 22, msg::FieldUserGroup, msg::FieldUserGroup, false},
        {6, 24, msg::UserGroupUnknown, msg::UserGroupUnknown, false},
        {6, 23, msg::FieldUserGroup, msg::FieldUserGroup, true},
        {7, 20, msg::FieldLanguage, msg::FieldLanguage, false},
        {7, 24, msg::LanguageUnknown, msg::LanguageUnknown, false},
        {7, 9, msg::FieldLanguage, msg::FieldLanguage, true},
        {8, 22, msg::FieldPassword, msg::FieldPassword, false},
        {8, 24, msg::FieldPassword, msg::FieldPassword, true},
        {9, 21, msg::FieldComment, msg::FieldComment, false},
        {9, 22, msg::FieldComment, msg::FieldComment, true},
        {9, 24, msg::FieldComment, msg::FieldComment, true},
    };
    for (const bool update : {false, true}) {
        const std::vector<Step> steps = Steps(update);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(update ? "update " : "add ") + steps[c.step].reportText +
                         " code " + std::to_string(c.code));
            InSequence order;
            // Steps past c.step get no expectation, so a routine that carried on after the failure
            // would make a call the test did not ask for.
            for (int i = 0; i < c.step; ++i) {
                steps[i].expect(0);
            }
            steps[c.step].expect(c.code);
            if (c.reported) {
                // The context names the calling routine, not the setter, so the two directions
                // need different text.
                ExpectReport(c.code, update ? "ZAL:Personnel_Update" : "ZAL:Personnel_Add",
                             steps[c.step].reportText);
            }
            EXPECT_EQ(update ? Personnel_SetUpdateFields(database, record)
                             : Personnel_SetAddFields(database, record),
                      update ? c.updateResult : c.addResult);
            NextCase();
        }
    }
}

TEST_F(PersonnelOperationsTest, AddWithoutUserGroupSetsNeitherLanguageNorPassword) {
    // Only this field is emptied; language and password keep their texts, which shows that it is
    // the group that holds them back.
    SetField(record.userGroup, "");
    const std::vector<Step> steps = Steps(false);
    InSequence order;
    for (int i = 0; i < kSetterSteps; ++i) {
        // Seven calls remain, and prSetComment at index 9 is still one of them though it follows
        // the three skipped.
        if (i != kUserGroupStep && i != kLanguageStep && i != kPasswordStep) {
            steps[i].expect(0);
        }
    }
    EXPECT_EQ(Personnel_SetAddFields(database, record), 0);
}

TEST_F(PersonnelOperationsTest, AddPassesEmptyFieldsAndIgnoresTheMarker) {
    // An add has no unchanged marker: "&" and empty texts go to the setters as they stand.
    Record_Clear(record);
    SetField(record.name, "Smith");
    SetField(record.pcode, "&");
    // A text that is not empty lets the three dependent steps run, so "&" here leads to the full
    // ten calls.
    SetField(record.userGroup, "&");
    InSequence order;
    EXPECT_CALL(lib, prSetName(StrEq("Smith"), kPersonnel)).WillOnce(Return(0));
    EXPECT_CALL(lib, prSetPcode(StrEq("&"), kPersonnel)).WillOnce(Return(0));
    EXPECT_CALL(lib, prSetDepartment(StrEq(""), kPersonnel)).WillOnce(Return(0));
    EXPECT_CALL(lib, prSetAccessLevel(StrEq(""), kPersonnel)).WillOnce(Return(0));
    // The cleared record's number is 0 and is passed on as such; an add has no check that would
    // skip it.
    EXPECT_CALL(lib, prSetAreaAccess1(0, kPersonnel)).WillOnce(Return(0));
    EXPECT_CALL(lib, prSetAreaAccess2(0, kPersonnel)).WillOnce(Return(0));
    EXPECT_CALL(lib, prSetUserGroup(StrEq("&"), kPersonnel)).WillOnce(Return(0));
    EXPECT_CALL(lib, prSetLanguage(StrEq(""), kPersonnel)).WillOnce(Return(0));
    EXPECT_CALL(lib, prSetPassword(StrEq(""), kPersonnel)).WillOnce(Return(0));
    EXPECT_CALL(lib, prSetComment(StrEq(""), kPersonnel)).WillOnce(Return(0));
    EXPECT_EQ(Personnel_SetAddFields(database, record), 0);
}

// Each guard field holding "&" skips exactly its own setter in an update.
TEST_F(PersonnelOperationsTest, UpdateSkipsEachStepWhoseGuardIsTheMarker) {
    // guard points into the fixture's record, so writing through it changes what the routine
    // reads; width bounds that write, and step is the entry to leave out.
    const struct {
        char* guard;
        std::size_t width;
        int step;
    } guards[] = {
        {record.newName, sizeof record.newName, 0},
        {record.pcode, sizeof record.pcode, 1},
        {record.department, sizeof record.department, 2},
        {record.accessLevel, sizeof record.accessLevel, 3},
        {record.areaAccess1Code, sizeof record.areaAccess1Code, 4},
        {record.areaAccess2Code, sizeof record.areaAccess2Code, 5},
        {record.userGroup, sizeof record.userGroup, kUserGroupStep},
        {record.language, sizeof record.language, kLanguageStep},
        {record.password, sizeof record.password, kPasswordStep},
        {record.comment, sizeof record.comment, kCommentStep},
    };
    const std::vector<Step> steps = Steps(true);
    for (const auto& g : guards) {
        SCOPED_TRACE(g.step);
        const std::string saved = g.guard;
        // strncpy fills the rest of the width with zeros, so nothing of the old text stays behind
        // the marker.
        std::strncpy(g.guard, "&", g.width);
        InSequence order;
        for (int i = 0; i < kSetterSteps; ++i) {
            if (i != g.step) {
                steps[i].expect(0);
            }
        }
        EXPECT_EQ(Personnel_SetUpdateFields(database, record), 0);
        NextCase();
        // Puts the text back so that the next row has one marker; without this the second row
        // would skip two steps.
        std::strncpy(g.guard, saved.c_str(), g.width);
    }
}

TEST_F(PersonnelOperationsTest, UpdateOnlyTreatsTheExactMarkerAsUnchanged) {
    // Empty fields and "&&" are values; the name goes nowhere, and an empty userGroup does not
    // hold back the language and the password.
    Record_Clear(record);
    SetField(record.name, "Smith");
    SetField(record.newName, "&&");
    SetField(record.pcode, "&");
    SetField(record.areaAccess1Code, "&");
    // Not the marker, so the second area-access step runs while the first is held back by "&". The
    // number sent is still 0, as nothing here converts "D".
    SetField(record.areaAccess2Code, "D");
    SetField(record.accessLevel, "&");
    SetField(record.userGroup, "");
    SetField(record.language, "&");
    SetField(record.password, "pw");
    SetField(record.comment, "&");
    // Five calls are left of ten: pcode, the first area access, accessLevel, language and comment
    // carry the marker.
    InSequence order;
    EXPECT_CALL(lib, prSetName(StrEq("&&"), kPersonnel)).WillOnce(Return(0));
    EXPECT_CALL(lib, prSetDepartment(StrEq(""), kPersonnel)).WillOnce(Return(0));
    EXPECT_CALL(lib, prSetAreaAccess2(0, kPersonnel)).WillOnce(Return(0));
    EXPECT_CALL(lib, prSetUserGroup(StrEq(""), kPersonnel)).WillOnce(Return(0));
    EXPECT_CALL(lib, prSetPassword(StrEq("pw"), kPersonnel)).WillOnce(Return(0));
    EXPECT_EQ(Personnel_SetUpdateFields(database, record), 0);
}

}  // namespace
