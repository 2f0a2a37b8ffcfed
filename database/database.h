// The database that the database routines work on: the database library they call and the three
// handles that OpenAllTables sets. Every routine takes it as its first argument. The front ends
// create one for the program run and hand it to the transfer run and to Delete Rest; a test builds
// its own on a fake or a mock. Each instance is independent of any other, so two databases (and
// two runs on them) can live in one process.
#pragma once

#include "database/cvsdb_library.h"

struct Database {
    // The library is not owned: it must outlive every call of a database routine on this object.
    explicit Database(CvsdbLibrary& databaseLibrary) : library(databaseLibrary) {}
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    CvsdbLibrary& library;
    // 0 until OpenAllTables sets them; CloseAllTables leaves their values.
    DbHandle personnelList = 0;
    DbHandle personnelTable = 0;
    DbHandle idTable = 0;
};
