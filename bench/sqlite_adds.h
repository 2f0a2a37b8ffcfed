// The add workload of the SQLite benchmarks: a new database with the names that the lines use,
// and a transfer file of "P" and "C" add lines.
#pragma once

#include <cstdio>
#include <string>

#include "product/cvsdb/cvsdb_admin.h"

// A new SQLite database at `path` with the department, access level, user group and language
// that the add lines name.
inline bool Bench_MakeDatabase(const std::string& path) {
    std::string error;
    const bool ok = CvsdbAdmin_Init(path, "Bench-1", error) &&
                    CvsdbAdmin_AddNames(path, LookupTable::Department, {"Sales"}, error) &&
                    CvsdbAdmin_AddNames(path, LookupTable::AccessLevel, {"Staff"}, error) &&
                    CvsdbAdmin_AddNames(path, LookupTable::UserGroup, {"Day shift"}, error) &&
                    CvsdbAdmin_AddNames(path, LookupTable::Language, {"English"}, error);
    if (!ok) {
        std::fprintf(stderr, "bench: %s\n", error.c_str());
    }
    return ok;
}

// Line i of the add workload: "P" on even i, "C" with ID number i on odd i.
inline void Bench_WriteAddLine(std::FILE* out, long i) {
    std::fprintf(out,
                 "%s,A,Person %07ld,,Person%07ld,A,D,Sales,Staff,Day shift,English,,Comment %ld",
                 i % 2 == 0 ? "P" : "C", i, i, i);
    if (i % 2 != 0) {
        std::fprintf(out, ",1,%ld,1234,1,20240101,0800,20251231,1800", i);
    }
    std::fputs("\r\n", out);
}

// `lines` add lines, half "P" and half "C", without passwords.
inline bool Bench_WriteAdds(const std::string& path, long lines) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    for (long i = 0; i < lines; ++i) {
        Bench_WriteAddLine(out, i);
    }
    return std::fclose(out) == 0;
}
