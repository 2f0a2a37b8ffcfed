// SqliteCvsdb: the product's database library (CvsdbLibrary) on one SQLite file: the library's
// rules (cvsdb_rules.h) over the SQLite store (sqlite_store.h). The file is opened at the first
// call that needs it.
#pragma once

#include <string>

#include "product/cvsdb/cvsdb_rules.h"

class SqliteCvsdb : public CvsdbRules {
  public:
    SqliteCvsdb(std::string databasePath, CvsdbOptions options);
};
