// Which CvsdbLibrary the database routines call.
//
// The front ends bind the product's library (product/cvsdb) at start-up; tests bind a mock. The
// binding is not owned: the library must outlive every call of the database routines.
#pragma once

#include "database/cvsdb_library.h"

void Database_SetLibrary(CvsdbLibrary* library);

// The bound library. Calling a database routine with no library bound is a programming error.
CvsdbLibrary& Database_Library();

bool Database_HasLibrary();
