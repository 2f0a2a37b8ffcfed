// The change history's record of what one commit changed (the history table's `changes`,
// database_schema.h), and the comparison of two records that gives it.
//
// A change is a field, its old and its new value; a value is text or none. Encoded as one text
// per change: the field's letter, the old value, 0x1F, the new value, 0x1E; a value of none is
// the single byte 0x1D. The values the library stores never hold a byte below 0x20, so these
// bytes need no escaping. References (department, access level, user group, language) are the
// lookup row's id in decimal, areas, type, number, validity and period bounds decimal too, an
// ID's owner its name. A password is "set" or none, and "changed" as the new value when a
// password was replaced by another; its hashes are never part of it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "product/cvsdb/cvsdb_store.h"

enum class HistoryField : char {
    Name = 'n',
    Pcode = 'c',
    Department = 'd',
    AccessLevel = 'a',
    UserGroup = 'g',
    Language = 'l',
    AreaAccess1 = '1',
    AreaAccess2 = '2',
    Password = 'p',
    Comment = 'm',
    Owner = 'o',
    Type = 't',
    Number = '#',
    Pin = 'i',
    Validity = 'v',
    ValidFrom = 'f',
    ValidTo = 'e',
};

// The field's name as `cvsdb history` shows it; nullptr for a letter that names no field.
const char* HistoryField_Name(char field);

struct HistoryChange {
    HistoryField field;
    std::optional<std::string> before;
    std::optional<std::string> after;

    bool operator==(const HistoryChange&) const = default;
};

std::string History_Encode(const std::vector<HistoryChange>& changes);
// False for a text that is not an encoding of changes (then `changes` holds those before it).
bool History_Decode(std::string_view text, std::vector<HistoryChange>& changes);

// The changes from `before` to `after` (either may be absent: an add has no before, a delete no
// after): only the fields that differ, every field of an add or a delete.
std::vector<HistoryChange> History_PersonChanges(const PersonRecord* before,
                                                 const PersonRecord* after);
std::vector<HistoryChange> History_IdChanges(const IdRecord* before, const IdRecord* after);

// The insert of `rows` history entries in one statement, its parameters numbered in column
// order with `marker` ('?' for SQLite, '$' for PostgreSQL): run_id (0: NULL), line, at, action,
// record, subject, id_type, id_number, changes, secret.
std::string HistoryInsertSql(std::size_t rows, char marker);
