// The schema version of a PostgreSQL database at its open, and the migration to the current one
// (pg_schema.h).
#pragma once

#include <string>

#include "database/cvsdb_library.h"
#include "product/cvsdb/cvsdb_access.h"
#include "product/cvsdb/pg_connection.h"

// Checks the version of the database that `connection` is on: dbcode::Ok for the current
// version; cvsdbcode::CannotOpen with `reason` for a database without this product's schema, one
// of a newer version, and, unless `access` is CvsdbAccess::Write, one of an older version (the
// reason names cvsdb upgrade). With CvsdbAccess::Write an older version is migrated: every step
// above it in one transaction, which locks the version row first (another program may migrate
// at the same time) and is rolled back whole when a step fails.
DbCode Pg_PrepareSchema(PgConnection& connection, CvsdbAccess access, std::string& reason);
