// Stores for a database that cannot be reached at all (the PostgreSQL plugin is missing or of
// another build): every call fails, the open with `reason`, and nothing is ever changed.
#pragma once

#include <memory>
#include <string>

#include "product/cvsdb/admin_store.h"
#include "product/cvsdb/cvsdb_store.h"

std::unique_ptr<CvsdbStore> UnavailableStore_Create(std::string reason);
// `name` is the database as messages name it (never with a password).
std::unique_ptr<AdminStore> UnavailableAdminStore_Create(std::string reason, std::string name);
