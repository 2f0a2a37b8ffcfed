#include "database/library_binding.h"

#include <cstdio>
#include <cstdlib>

namespace {
CvsdbLibrary* boundLibrary = nullptr;
}  // namespace

void Database_SetLibrary(CvsdbLibrary* library) {
    boundLibrary = library;
}

CvsdbLibrary& Database_Library() {
    if (boundLibrary == nullptr) {
        // A front end that forgot to bind its library: no routine can do anything sensible.
        std::fputs("ZAL: database routine called with no database library bound\n", stderr);
        std::abort();
    }
    return *boundLibrary;
}

bool Database_HasLibrary() {
    return boundLibrary != nullptr;
}
