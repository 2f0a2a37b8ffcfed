// The fixture of the database routines' tests: a strict mock bound as the library, three distinct
// handles, and a record to fill.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "database/database_tables.h"
#include "database/library_binding.h"
#include "record/transfer_record.h"
#include "testing/mock_cvsdb_library.h"

class MockLibraryTest : public ::testing::Test {
  protected:
    static constexpr DbHandle kList = 0x0101;
    static constexpr DbHandle kPersonnel = 0x0202;
    static constexpr DbHandle kId = 0x0303;

    MockLibraryTest() {
        Database_SetLibrary(&lib);
        personnelList = kList;
        personnelTable = kPersonnel;
        idTable = kId;
        Record_Clear(record);
    }
    ~MockLibraryTest() override {
        Database_SetLibrary(nullptr);
        personnelList = personnelTable = idTable = 0;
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
    TransferRecord record;
};

// Copies `text` into a fixed-width record field, cut to its width.
template <std::size_t N>
void SetField(char (&field)[N], const char* text) {
    const std::size_t length = std::min(std::strlen(text), N - 1);
    std::memcpy(field, text, length);
    field[length] = '\0';
}
