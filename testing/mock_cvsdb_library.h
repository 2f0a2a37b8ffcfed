// A GoogleMock of the database library interface, for tests that check the exact calls, their
// arguments, their order and the reports. It derives from the null library, so a call that the
// interface gains answers as the null library does until it is mocked here.
#pragma once

#include <gmock/gmock.h>

#include "database/cvsdb_library.h"
#include "testing/null_cvsdb_library.h"

// A mocked method no longer reaches the null library: without an action it returns GoogleMock's
// default, zero for numbers. The dry run and run journal calls are not mocked, so they keep the
// null answers and even a strict mock does not notice them. `override` makes a changed interface
// signature fail to compile here.
class MockCvsdbLibrary : public NullCvsdbLibrary {
  public:
    // Text arguments are plain pointers, so an expectation needs StrEq to compare the characters;
    // a bare literal compares addresses.
    MOCK_METHOD(DbCode, dbCheckSupervisorPassword, (const char* password), (override));
    // Unlike the null library, the mocked open calls store no handle unless the expectation's
    // action writes one through the pointer.
    MOCK_METHOD(DbCode, prListOpen, (DbHandle * list), (override));
    MOCK_METHOD(DbCode, prOpenAcess, (DbHandle * table, std::int16_t accessMode), (override));
    MOCK_METHOD(DbCode, idOpenAcess, (DbHandle * table, std::int16_t accessMode), (override));
    MOCK_METHOD(DbCode, prListClose, (DbHandle list), (override));
    MOCK_METHOD(DbCode, prCloseAccess, (DbHandle table), (override));
    MOCK_METHOD(DbCode, idCloseAccess, (DbHandle table), (override));
    // The name buffer is filled only by an expectation's action. The default result is 0, not
    // EndOfList, so a test that walks the list has to supply the end itself.
    MOCK_METHOD(DbCode, prListGetFirst, (char* name, DbHandle list), (override));
    MOCK_METHOD(DbCode, prListGetNext, (char* name, DbHandle list), (override));
    MOCK_METHOD(DbCode, prSelectByName, (const char* name, DbHandle table), (override));
    // Number comes before type. Both are integers, so swapped arguments would compile, and
    // matching both values is what catches the mistake.
    MOCK_METHOD(DbCode, idSelectByNumberAndType,
                (std::int32_t number, std::int16_t type, DbHandle table), (override));
    MOCK_METHOD(DbCode, prSetName, (const char* text, DbHandle table), (override));
    MOCK_METHOD(DbCode, prSetPcode, (const char* text, DbHandle table), (override));
    MOCK_METHOD(DbCode, prSetDepartment, (const char* text, DbHandle table), (override));
    MOCK_METHOD(DbCode, prSetAccessLevel, (const char* text, DbHandle table), (override));
    MOCK_METHOD(DbCode, prSetUserGroup, (const char* text, DbHandle table), (override));
    MOCK_METHOD(DbCode, prSetLanguage, (const char* text, DbHandle table), (override));
    MOCK_METHOD(DbCode, prSetPassword, (const char* text, DbHandle table), (override));
    MOCK_METHOD(DbCode, prSetComment, (const char* text, DbHandle table), (override));
    MOCK_METHOD(DbCode, prSetAreaAccess1, (std::int16_t value, DbHandle table), (override));
    MOCK_METHOD(DbCode, prSetAreaAccess2, (std::int16_t value, DbHandle table), (override));
    MOCK_METHOD(DbCode, idSetOwner, (const char* name, DbHandle table), (override));
    MOCK_METHOD(DbCode, idSetType, (std::int16_t type, DbHandle table), (override));
    MOCK_METHOD(DbCode, idSetNumber, (std::int32_t number, DbHandle table), (override));
    MOCK_METHOD(DbCode, idSetPIN, (const char* pin, DbHandle table), (override));
    MOCK_METHOD(DbCode, idSetValidity, (std::int16_t validity, DbHandle table), (override));
    // Both bounds have the same type, so an expectation should match each of them to notice a
    // swap.
    MOCK_METHOD(DbCode, idSetValidityPeriod, (TimeValue from, TimeValue to, DbHandle table),
                (override));
    MOCK_METHOD(DbCode, idGetOwner, (char* name, DbHandle table), (override));
    // The two period getters return the time itself, not a code, so the default 0 reads as a time
    // here.
    MOCK_METHOD(TimeValue, idGetValidFrom, (DbHandle table), (override));
    MOCK_METHOD(TimeValue, idGetValidTo, (DbHandle table), (override));
    // Expectations match in any order unless a test puts them in a sequence, which it needs to
    // prove that the setters ran before the commit.
    MOCK_METHOD(DbCode, prAdd, (DbHandle table), (override));
    MOCK_METHOD(DbCode, prUpdate, (DbHandle table), (override));
    MOCK_METHOD(DbCode, prDelete, (DbHandle table), (override));
    MOCK_METHOD(DbCode, prCancel, (DbHandle table), (override));
    MOCK_METHOD(DbCode, idAdd, (DbHandle table), (override));
    MOCK_METHOD(DbCode, idUpdate, (DbHandle table), (override));
    MOCK_METHOD(DbCode, idDelete, (DbHandle table), (override));
    MOCK_METHOD(DbCode, idCancel, (DbHandle table), (override));
    MOCK_METHOD(void, dbReportError,
                (DbCode code, const char* context, const char* operation, const char* text1,
                 const char* text2),
                (override));
    MOCK_METHOD(DbCode, dbFlush, (), (override));
    MOCK_METHOD(DbCode, dbBeginLine, (), (override));
    MOCK_METHOD(DbCode, dbCommitLine, (), (override));
    MOCK_METHOD(DbCode, dbRollbackLine, (), (override));
    // Returns a bool, not a code; the default, false, is also the null library's answer.
    MOCK_METHOD(bool, prHashAhead, (const char*), (override));
    MOCK_METHOD(DbCode, dbBeginGroup, (), (override));
    MOCK_METHOD(DbCode, dbCommitGroup, (), (override));
    MOCK_METHOD(DbCode, dbRollbackGroup, (), (override));
};
