// The database library that does nothing and accepts everything, and the base of the other
// doubles of the interface (the fake and the mock): each overrides only what it needs, and a call
// that the interface gains needs a default here and nothing in them.
//
// Every call succeeds (dbcode::Ok), the open calls hand out non-zero handles, the personnel list
// is always empty (dbcode::EndOfList at once), the validity period getters return 0, the run
// journal is always empty and reports go nowhere. On its own, for benchmarks and tests that
// exercise the engine around the database without caring what it stores.
#pragma once

#include "database/cvsdb_library.h"

class NullCvsdbLibrary : public CvsdbLibrary {
  public:
    // The handles the open calls store.
    static constexpr DbHandle kListHandle = 1;
    static constexpr DbHandle kPersonnelHandle = 2;
    static constexpr DbHandle kIdHandle = 3;

    DbCode dbCheckSupervisorPassword(const char*) override { return dbcode::Ok; }

    DbCode prListOpen(DbHandle* list) override {
        *list = kListHandle;
        return dbcode::Ok;
    }
    DbCode prOpenAcess(DbHandle* table, std::int16_t) override {
        *table = kPersonnelHandle;
        return dbcode::Ok;
    }
    DbCode idOpenAcess(DbHandle* table, std::int16_t) override {
        *table = kIdHandle;
        return dbcode::Ok;
    }
    DbCode prListClose(DbHandle) override { return dbcode::Ok; }
    DbCode prCloseAccess(DbHandle) override { return dbcode::Ok; }
    DbCode idCloseAccess(DbHandle) override { return dbcode::Ok; }

    DbCode prListGetFirst(char*, DbHandle) override { return dbcode::EndOfList; }
    DbCode prListGetNext(char*, DbHandle) override { return dbcode::EndOfList; }

    DbCode prSelectByName(const char*, DbHandle) override { return dbcode::Ok; }
    DbCode idSelectByNumberAndType(std::int32_t, std::int16_t, DbHandle) override {
        return dbcode::Ok;
    }

    DbCode prSetName(const char*, DbHandle) override { return dbcode::Ok; }
    DbCode prSetPcode(const char*, DbHandle) override { return dbcode::Ok; }
    DbCode prSetDepartment(const char*, DbHandle) override { return dbcode::Ok; }
    DbCode prSetAccessLevel(const char*, DbHandle) override { return dbcode::Ok; }
    DbCode prSetUserGroup(const char*, DbHandle) override { return dbcode::Ok; }
    DbCode prSetLanguage(const char*, DbHandle) override { return dbcode::Ok; }
    DbCode prSetPassword(const char*, DbHandle) override { return dbcode::Ok; }
    DbCode prSetComment(const char*, DbHandle) override { return dbcode::Ok; }
    DbCode prSetAreaAccess1(std::int16_t, DbHandle) override { return dbcode::Ok; }
    DbCode prSetAreaAccess2(std::int16_t, DbHandle) override { return dbcode::Ok; }

    DbCode idSetOwner(const char*, DbHandle) override { return dbcode::Ok; }
    DbCode idSetType(std::int16_t, DbHandle) override { return dbcode::Ok; }
    DbCode idSetNumber(std::int32_t, DbHandle) override { return dbcode::Ok; }
    DbCode idSetPIN(const char*, DbHandle) override { return dbcode::Ok; }
    DbCode idSetValidity(std::int16_t, DbHandle) override { return dbcode::Ok; }
    DbCode idSetValidityPeriod(TimeValue, TimeValue, DbHandle) override { return dbcode::Ok; }
    // Leaves the buffer as the caller filled it (the caller zeroes it).
    DbCode idGetOwner(char*, DbHandle) override { return dbcode::Ok; }
    TimeValue idGetValidFrom(DbHandle) override { return 0; }
    TimeValue idGetValidTo(DbHandle) override { return 0; }

    DbCode prAdd(DbHandle) override { return dbcode::Ok; }
    DbCode prUpdate(DbHandle) override { return dbcode::Ok; }
    DbCode prDelete(DbHandle) override { return dbcode::Ok; }
    DbCode prCancel(DbHandle) override { return dbcode::Ok; }
    DbCode idAdd(DbHandle) override { return dbcode::Ok; }
    DbCode idUpdate(DbHandle) override { return dbcode::Ok; }
    DbCode idDelete(DbHandle) override { return dbcode::Ok; }
    DbCode idCancel(DbHandle) override { return dbcode::Ok; }

    void dbReportError(DbCode, const char*, const char*, const char*, const char*) override {}

    DbCode dbFlush() override { return dbcode::Ok; }

    DbCode dbBeginLine() override { return dbcode::Ok; }
    DbCode dbCommitLine() override { return dbcode::Ok; }
    DbCode dbRollbackLine() override { return dbcode::Ok; }
    bool prHashAhead(const char*) override { return false; }
    DbCode dbBeginGroup() override { return dbcode::Ok; }
    DbCode dbCommitGroup() override { return dbcode::Ok; }
    DbCode dbRollbackGroup() override { return dbcode::Ok; }
    DbCode dbBeginDryRun() override { return dbcode::Ok; }
    DbCode dbEndDryRun() override { return dbcode::Ok; }

    // No journal: every file is new, and every write of it is accepted.
    DbCode dbRunFind(const char*, std::uint64_t, DbRun*) override { return dbcode::NotFound; }
    DbCode dbRunClaim(DbRun* run, const DbRun*) override {
        run->id = 1;
        return dbcode::Ok;
    }
    DbCode dbRunProgress(const DbRun&) override { return dbcode::Ok; }
    DbCode dbRunEnd(const DbRun&) override { return dbcode::Ok; }
    DbCode dbRunReject(const DbRun&, std::uint32_t, std::uint16_t) override { return dbcode::Ok; }
    DbCode dbRunDropRejects(const DbRun&, std::uint32_t) override { return dbcode::Ok; }
    DbCode dbRunRejects(std::int64_t, std::uint32_t, const DbRejectVisitor&) override {
        return dbcode::Ok;
    }
    DbCode dbRunFindFile(std::uint64_t, std::uint64_t, DbRun*) override { return dbcode::NotFound; }
    DbCode dbRunBackedUp(const DbRun&) override { return dbcode::Ok; }
};
