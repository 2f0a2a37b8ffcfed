// The fixture of the database routines' tests: a database on a strict mock of the library, with
// three distinct handles as if its tables were open, and a record to fill.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "database/database.h"
#include "record/transfer_record.h"
#include "testing/mock_cvsdb_library.h"

class MockLibraryTest : public ::testing::Test {
  protected:
    static constexpr DbHandle kList = 0x0101;
    static constexpr DbHandle kPersonnel = 0x0202;
    static constexpr DbHandle kId = 0x0303;

    MockLibraryTest() {
        database.personnelList = kList;
        database.personnelTable = kPersonnel;
        database.idTable = kId;
        Record_Clear(record);
    }

    // Expects exactly one report with two empty trailing texts.
    void ExpectReport(DbCode code, const char* context, const char* operation) {
        using ::testing::StrEq;
        EXPECT_CALL(lib,
                    dbReportError(code, StrEq(context), StrEq(operation), StrEq(""), StrEq("")));
    }

    // Forgets every expectation, so a loop can run several cases on one fixture.
    void NextCase() { ::testing::Mock::VerifyAndClearExpectations(&lib); }

    ::testing::StrictMock<MockCvsdbLibrary> lib;
    Database database{lib};
    TransferRecord record;
};

// Copies `text` into a fixed-width record field, cut to its width.
template <std::size_t N>
void SetField(char (&field)[N], const char* text) {
    const std::size_t length = std::min(std::strlen(text), N - 1);
    std::memcpy(field, text, length);
    field[length] = '\0';
}
