/*
 * Carries out the administrative commands on one SQLite database file, opening a connection of its
 * own for each call. Input texts are checked against Windows-1252 before the file is created or
 * opened, so a bad value costs no change. Both password calls go through StoreSupervisor(), which
 * stores a hash and not the text. The writing calls finish with Checkpoint() on the connection.
 * Listings pair a header line with a SELECT, and CvsdbAdmin_List() formats a few columns by
 * position, so the two must be changed together.
 */
#include "product/cvsdb/cvsdb_admin.h"

#include <cstdio>
#include <set>

#include <fmt/format.h>

#include "base/cvtime.h"
#include "platform/cp1252.h"
#include "product/cvsdb/cvsdb_codes.h"
#include "product/cvsdb/password_hash.h"
#include "product/cvsdb/sqlite_connection.h"

namespace {

constexpr int kAdminBusyTimeoutMs = 5000;
constexpr std::size_t kNameWidth = 20;

// The fixed id 1 makes a second insert conflict with the first, which turns it into an update; one
// statement therefore serves both a new database and a password change.
const char* const kSetSupervisorSql =
    "INSERT INTO supervisor (id, password_hash) VALUES (1, ?1) "
    "ON CONFLICT (id) DO UPDATE SET password_hash = excluded.password_hash";

// The texts that the product's calls take: Windows-1252, 1 to `width` characters.
// A password (`secret`) is never quoted in an error text.
bool CheckWindowsText(std::string_view utf8, std::size_t width, const char* what, bool secret,
                      std::string& error) {
    // The width is counted after the conversion, where each character is one byte: "Entwürfe" is 9
    // bytes in UTF-8 but counts as 8.
    std::string text;
    if (!Cp1252_FromUtf8(utf8, text)) {
        error = secret ? fmt::format("{} holds characters that Windows-1252 cannot hold", what)
                       : fmt::format("{} \"{}\" holds characters that Windows-1252 cannot hold",
                                     what, utf8);
        return false;
    }
    if (text.empty() || text.size() > width) {
        error = fmt::format("{} must have 1 to {} characters", what, width);
        return false;
    }
    // The bytes must be read as unsigned, because with a signed char "ü" (0xFC) would be negative
    // and fall under the 0x20 test.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            error = fmt::format("{} must not hold control characters", what);
            return false;
        }
    }
    return true;
}

bool Open(const std::string& path, std::unique_ptr<SqliteConnection>& connection,
          std::string& error) {
    if (SqliteConnection::Open(path, kAdminBusyTimeoutMs, connection, error) != dbcode::Ok) {
        return false;
    }
    return true;
}

// Expects a password that has passed CheckWindowsText(). The hash is made from the UTF-8 text, the
// same form that dbCheckSupervisorPassword() compares.
bool StoreSupervisor(SqliteConnection& connection, std::string_view password, std::string& error) {
    const auto hash = Password_Hash(password, PasswordCost::Supervisor);
    if (!hash) {
        error = "the password hash cannot be computed (out of memory)";
        return false;
    }
    Query query(connection, kSetSupervisorSql);
    query.bind(1, std::string_view(*hash));
    const int rc = query.step();
    if (rc != SQLITE_DONE) {
        // The SQLite result is handed to the connection first, and only then is lastError() read
        // for the message.
        connection.failure(rc);
        error = fmt::format("the supervisor password cannot be stored in {}: {}", connection.path(),
                            connection.lastError());
        return false;
    }
    return true;
}

// Working byte by byte does not damage UTF-8, since the bytes of a multi-byte character are all
// 0x80 or above. The backslash is escaped as well, so that a real tab (\t) and a backslash
// followed by t (\\t) stay distinct.
std::string Escaped(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Seconds are dropped, so 2 March 2024, 04:05:00 gives "2024-03-02 04:05".
std::string TimeText(TimeValue value) {
    const CivilTime t = tmBreakTime(value);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute);
}

// The tab-separated names in `header` must match the columns of `sql` in number and order; nothing
// checks this at run time.
struct Listing {
    const char* header;
    const char* sql;
};

Listing ListingOf(ListKind kind) {
    switch (kind) {
        case ListKind::Persons:
            // The left joins keep persons without a department, access level, user group or
            // language, whose columns then come out NULL. The hash is reduced to a yes/no value
            // inside the SELECT, so it never reaches the output; that column has index 8, which
            // CvsdbAdmin_List() relies on.
            return {
                "name\tpcode\tdepartment\taccess_level\tuser_group\tlanguage\tarea_access1\t"
                "area_access2\thas_password\tcomment",
                "SELECT p.name, p.pcode, d.name, a.name, g.name, l.name, p.area_access1, "
                "p.area_access2, p.password_hash IS NOT NULL, p.comment FROM person p "
                "LEFT JOIN department d ON d.id = p.department_id "
                "LEFT JOIN access_level a ON a.id = p.access_level_id "
                "LEFT JOIN user_group g ON g.id = p.user_group_id "
                "LEFT JOIN language l ON l.id = p.language_id ORDER BY p.name"};
        case ListKind::Ids:
            // Columns 5 and 6 are raw time values here and become text in CvsdbAdmin_List().
            return {"owner\ttype\tnumber\tpin\tvalidity\tvalid_from\tvalid_to",
                    "SELECT p.name, i.type, i.number, i.pin, i.validity, i.valid_from, "
                    "i.valid_to FROM person_id i JOIN person p ON p.id = i.person_id "
                    "ORDER BY p.name, i.type, i.number"};
        case ListKind::Departments:
            return {"name", "SELECT name FROM department ORDER BY name"};
        case ListKind::AccessLevels:
            return {"name", "SELECT name FROM access_level ORDER BY name"};
        case ListKind::UserGroups:
            return {"name", "SELECT name FROM user_group ORDER BY name"};
        case ListKind::Languages:
            return {"name", "SELECT name FROM language ORDER BY name"};
        case ListKind::Runs:
            // strftime() gives NULL for a run without a finish time, which coalesce() replaces by
            // "unfinished"; nullif() turns process id 0 into NULL, which is listed as an empty
            // field.
            return {
                "id\tname\tsize\tsha256\tstarted\tupdated\tfinished\tlast_line\tlines\t"
                "rejected\thost\tpid",
                "SELECT id, name, size, sha256, "
                "strftime('%Y-%m-%d %H:%M:%S UTC', started_at, 'unixepoch'), "
                "strftime('%Y-%m-%d %H:%M:%S UTC', updated_at, 'unixepoch'), "
                "coalesce(strftime('%Y-%m-%d %H:%M:%S UTC', finished_at, 'unixepoch'), "
                "'unfinished'), last_line, line_count, error_count, host, nullif(pid, 0) "
                "FROM run ORDER BY id"};
    }
    // Every enumerator returns above; the line covers a ListKind value outside the enumeration, so
    // the function cannot end without a result.
    return {"name", "SELECT name FROM department ORDER BY name"};
}

}  // namespace

bool CvsdbAdmin_CheckSupervisorPassword(std::string_view password, std::string& error) {
    return CheckWindowsText(password, kNameWidth, "the supervisor password", true, error);
}

bool CvsdbAdmin_Init(const std::string& path, std::string_view password, std::string& error) {
    if (!CvsdbAdmin_CheckSupervisorPassword(password, error)) {
        return false;
    }
    std::unique_ptr<SqliteConnection> connection;
    // A failure here returns without the cleanup below, because a file at `path` may then be a
    // database that existed before the call.
    if (SqliteConnection::Create(path, kAdminBusyTimeoutMs, connection, error) != dbcode::Ok) {
        return false;
    }
    if (!StoreSupervisor(*connection, password, error) || connection->Checkpoint() != dbcode::Ok) {
        // StoreSupervisor() writes its own error text, whereas a failed Checkpoint() leaves only
        // the connection's.
        if (error.empty()) {
            error = connection->lastError();
        }
        // The connection has to be closed before its files are removed. The empty suffix stands
        // for the database itself, the other two for the side files SQLite keeps in WAL mode; it
        // does not matter if one of them is absent.
        connection.reset();
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::remove((path + suffix).c_str());
        }
        return false;
    }
    return true;
}

bool CvsdbAdmin_SetPassword(const std::string& path, std::string_view password,
                            std::string& error) {
    if (!CvsdbAdmin_CheckSupervisorPassword(password, error)) {
        return false;
    }
    std::unique_ptr<SqliteConnection> connection;
    if (!Open(path, connection, error) || !StoreSupervisor(*connection, password, error)) {
        return false;
    }
    if (connection->Checkpoint() != dbcode::Ok) {
        error = connection->lastError();
        return false;
    }
    return true;
}

bool CvsdbAdmin_AddNames(const std::string& path, LookupTable table,
                         const std::vector<std::string>& names, std::string& error) {
    const std::string what = fmt::format("a name of table {}", LookupTable_SqlName(table));
    std::set<std::string> seen;
    for (const std::string& name : names) {
        if (!CheckWindowsText(name, kNameWidth, what.c_str(), false, error)) {
            return false;
        }
        // Duplicates are found by exact bytes, so "Sales" and "sales" count as two names at this
        // point.
        if (!seen.insert(name).second) {
            error = fmt::format("\"{}\" is given twice", name);
            return false;
        }
    }
    std::unique_ptr<SqliteConnection> connection;
    if (!Open(path, connection, error)) {
        return false;
    }
    // The table name comes from the fixed list of lookup tables, never from the command line.
    static const std::string kInsertSql[] = {
        "INSERT INTO department (name) VALUES (?1)",
        "INSERT INTO access_level (name) VALUES (?1)",
        "INSERT INTO user_group (name) VALUES (?1)",
        "INSERT INTO language (name) VALUES (?1)",
    };
    // The enumerator's value is the index, so the statements must stay in the order of
    // LookupTable, and a new table needs its entry at the matching place.
    const char* insertSql = kInsertSql[static_cast<int>(table)].c_str();
    // IMMEDIATE takes the write lock at once, so a competing writer is met here and not halfway
    // through the names.
    if (connection->exec("BEGIN IMMEDIATE") != dbcode::Ok) {
        error = fmt::format("{} cannot be changed: {}", path, connection->lastError());
        return false;
    }
    for (const std::string& name : names) {
        Query query(*connection, insertSql);
        query.bind(1, std::string_view(name));
        const int rc = query.step();
        if (rc != SQLITE_DONE) {
            const DbCode code = connection->failure(rc);
            // InUse means that the table already holds the name. The text is put together before
            // ROLLBACK, so it describes the failed insert; ROLLBACK then takes back the names
            // inserted before it.
            error = code == dbcode::InUse
                        ? fmt::format("{} \"{}\" exists already", LookupTable_SqlName(table), name)
                        : fmt::format("{} cannot be changed: {}", path, connection->lastError());
            connection->exec("ROLLBACK");
            return false;
        }
    }
    if (connection->exec("COMMIT") != dbcode::Ok || connection->Checkpoint() != dbcode::Ok) {
        error = fmt::format("{} cannot be changed: {}", path, connection->lastError());
        connection->exec("ROLLBACK");
        return false;
    }
    return true;
}

// Rows are appended to `out` as they are read, so after a failure in the middle it holds a partial
// listing; use it only when the result is true.
bool CvsdbAdmin_List(const std::string& path, ListKind kind, std::string& out, std::string& error) {
    std::unique_ptr<SqliteConnection> connection;
    if (!Open(path, connection, error)) {
        return false;
    }
    const Listing listing = ListingOf(kind);
    out = listing.header;
    out += '\n';
    Query query(*connection, listing.sql);
    const int columns = sqlite3_column_count(connection->statement(listing.sql));
    int rc = SQLITE_ROW;
    while ((rc = query.step()) == SQLITE_ROW) {
        for (int column = 0; column < columns; ++column) {
            if (column > 0) {
                out += '\t';
            }
            std::string value;
            if (kind == ListKind::Persons && column == 8) {
                value = query.integer(column) ? "yes" : "no";
            } else if (kind == ListKind::Ids && (column == 5 || column == 6)) {
                value = TimeText(static_cast<TimeValue>(query.integer(column)));
            } else {
                // Other columns, numbers included, are fetched as text, and NULL becomes an empty
                // field, which keeps the number of tabs per line constant.
                value = query.optionalText(column).value_or("");
            }
            out += Escaped(value);
        }
        out += '\n';
    }
    // The loop also ends on an error, and only SQLITE_DONE tells a complete listing from a broken
    // one.
    if (rc != SQLITE_DONE) {
        connection->failure(rc);
        error = fmt::format("{} cannot be read: {}", path, connection->lastError());
        return false;
    }
    return true;
}
