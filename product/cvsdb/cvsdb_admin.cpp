/*
 * Creates, changes, lists and copies the product's database through the AdminStore interface, so
 * the same SQL serves SQLite and PostgreSQL. The writing calls check their texts first, then open
 * or create the store, work in one transaction and commit it at the end, so a refused input or a
 * failed statement leaves nothing half done. The listings and the history use a read-only store
 * and pass each row to a callback as it is read. There, false with an empty error means that the
 * callback stopped the output, while false with a text means a failure.
 */
#include "product/cvsdb/cvsdb_admin.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "base/cvtime.h"
#include "platform/cp1252.h"
#include "platform/process_info.h"
#include "product/cvsdb/admin_store.h"
#include "product/cvsdb/cvsdb_codes.h"
#include "product/cvsdb/history_codec.h"
#include "product/cvsdb/password_hash.h"
#include "product/cvsdb/pg_schema.h"

namespace {

// The limit for lookup names and for the supervisor password alike, counted in Windows-1252
// characters.
constexpr std::size_t kNameWidth = 20;

// The supervisor table is used as a single row with id 1. The upsert lets one statement serve both
// a new database, where the row is missing, and a password change, where it is replaced.
const char* const kSetSupervisorSql =
    "INSERT INTO supervisor (id, password_hash) VALUES (1, $1) "
    "ON CONFLICT (id) DO UPDATE SET password_hash = excluded.password_hash";

// The texts that the product's calls take: Windows-1252, 1 to `width` characters.
// A password (`secret`) is never quoted in an error text.
bool CheckWindowsText(std::string_view utf8, std::size_t width, const char* what, bool secret,
                      std::string& error) {
    // The length is measured on the converted text, where each character is one byte: 20 times "ä"
    // is 40 bytes of UTF-8 but 20 here, and so just fits.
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
    // The unsigned type matters: where char is signed, "ä" (0xE4) would be negative, compare below
    // 0x20 and be refused as a control character.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            error = fmt::format("{} must not hold control characters", what);
            return false;
        }
    }
    return true;
}

// Writes inside the transaction that the caller began with create() or begin(), and neither
// commits nor undoes it: on false the caller must discard or roll back. The password must have
// passed CvsdbAdmin_CheckSupervisorPassword already.
bool StoreSupervisor(AdminStore& store, std::string_view password, std::string& error) {
    const auto hash = Password_Hash(password, PasswordCost::Supervisor);
    if (!hash) {
        error = "the password hash cannot be computed (out of memory)";
        return false;
    }
    DbCode code = dbcode::Ok;
    std::string detail;
    if (!store.run(kSetSupervisorSql, {{*hash}}, nullptr, code, detail)) {
        error = fmt::format("the supervisor password cannot be stored: {}", detail);
        return false;
    }
    return true;
}

// Keeps a value within its column and its line of the tab-separated output. The backslash is
// doubled as well, so a reader can tell a real tab (written as backslash, t) from a backslash
// followed by the letter t (written as two backslashes, t).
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

// A time of the run journal: seconds since 1970 as "YYYY-MM-DD HH:MM:SS UTC".
std::string UtcText(const std::string& seconds) {
    char text[kUtcTextRoom];
    // std::stoll throws on a text that is not a number, so callers deal with NULL first, by
    // passing "0" or by not calling at all.
    Process_FormatUtc(std::stoll(seconds), text, sizeof text);
    return text;
}

// A file name of the run journal: PostgreSQL gives its bytes in hex ("\x2f73..."), SQLite as
// they are. A journal name is an absolute path, so it never begins with "\x" itself.
std::string JournalName(const std::string& value) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (value.rfind("\\x", 0) != 0) {
        return value;
    }
    std::string bytes;
    // Starts behind the two characters of the prefix and takes two hex digits per byte: "\x2f73"
    // gives 0x2F and 0x73, the text "/s".
    for (std::size_t i = 2; i + 1 < value.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(value.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// The value shown for column `column` of a row of the run journal.
std::string RunColumn(std::size_t column, const std::optional<std::string>& value) {
    // The numbers are the zero-based positions in the SELECT of ListKind::Runs: 1 is name, 4 and 5
    // are started_at and updated_at, 6 is finished_at and 11 is pid. A column added or moved there
    // must be followed here. A NULL finished_at marks a run that has not ended.
    switch (column) {
        case 1:
            return JournalName(value.value_or(""));
        case 4:
        case 5:
            return UtcText(value.value_or("0"));
        case 6:
            return value ? UtcText(*value) : "unfinished";
        case 11:
            // Nobody holds a run whose process id is 0.
            return value.value_or("0") == "0" ? "" : *value;
        default:
            return value.value_or("");
    }
}

// To the minute, for the validity periods of IDs. The times of the run journal and of the history
// go through UtcText instead, which has seconds and names its zone.
std::string TimeText(TimeValue value) {
    const CivilTime t = tmBreakTime(value);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute);
}

// The header names the result columns of the statement, in the same order and separated by tabs;
// nothing checks that the two agree.
struct Listing {
    const char* header;
    const char* sql;
};

// The joins for persons are LEFT JOINs so that a person without a department, level, group or
// language is still listed, with an empty column. Whether a password is set is worked out in the
// statement, so the hash itself is never fetched. CvsdbAdmin_List converts some columns by their
// position, so a change of a column list here needs a look there.
Listing ListingOf(ListKind kind) {
    switch (kind) {
        case ListKind::Persons:
            return {
                "name\tpcode\tdepartment\taccess_level\tuser_group\tlanguage\tarea_access1\t"
                "area_access2\thas_password\tcomment",
                "SELECT p.name, p.pcode, d.name, a.name, g.name, l.name, p.area_access1, "
                "p.area_access2, CASE WHEN p.password_hash IS NULL THEN 0 ELSE 1 END, p.comment "
                "FROM person p "
                "LEFT JOIN department d ON d.id = p.department_id "
                "LEFT JOIN access_level a ON a.id = p.access_level_id "
                "LEFT JOIN user_group g ON g.id = p.user_group_id "
                "LEFT JOIN language l ON l.id = p.language_id ORDER BY p.name"};
        case ListKind::Ids:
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
            return {
                "id\tname\tsize\tsha256\tstarted\tupdated\tfinished\tlast_line\tlines\t"
                "rejected\thost\tpid",
                // The times are formatted here, the same for both stores.
                "SELECT id, name, size, sha256, started_at, updated_at, finished_at, last_line, "
                "line_count, error_count, host, pid "
                "FROM run ORDER BY id"};
    }
    // Reached only by a value that has no case above.
    return {"name", "SELECT name FROM department ORDER BY name"};
}

}  // namespace

// Called before any store is opened, so a refused password neither creates nor changes a database.
// It passes `secret` as true, which keeps the password out of the error text.
bool CvsdbAdmin_CheckSupervisorPassword(std::string_view password, std::string& error) {
    return CheckWindowsText(password, kNameWidth, "the supervisor password", true, error);
}

// The schema and the supervisor's row go into the one transaction that create() begins, so no
// database without a supervisor password is left behind when a step fails.
bool CvsdbAdmin_Init(const std::string& path, std::string_view password, std::string& error) {
    if (!CvsdbAdmin_CheckSupervisorPassword(password, error)) {
        return false;
    }
    const auto store = AdminStore_For(path);
    if (!store->create(error)) {
        return false;
    }
    // The order counts: when the password cannot be stored, commit() is not reached, and the new
    // database is removed again.
    if (!StoreSupervisor(*store, password, error) || !store->commit(error)) {
        store->discard();
        return false;
    }
    return true;
}

// Works on an existing database, so a failure rolls back the transaction; discard() is for a
// database that create() has just made.
bool CvsdbAdmin_SetPassword(const std::string& path, std::string_view password,
                            std::string& error) {
    if (!CvsdbAdmin_CheckSupervisorPassword(password, error)) {
        return false;
    }
    const auto store = AdminStore_For(path);
    if (!store->open(error) || !store->begin(error)) {
        return false;
    }
    if (!StoreSupervisor(*store, password, error) || !store->commit(error)) {
        store->rollback();
        return false;
    }
    return true;
}

// Adds all the names or none. The whole list is checked before the database is opened, and a name
// that fails to go in rolls back those inserted before it. An empty list succeeds without adding
// anything.
bool CvsdbAdmin_AddNames(const std::string& path, LookupTable table,
                         const std::vector<std::string>& names, std::string& error) {
    const std::string what = fmt::format("a name of table {}", LookupTable_SqlName(table));
    std::set<std::string> seen;
    for (const std::string& name : names) {
        if (!CheckWindowsText(name, kNameWidth, what.c_str(), false, error)) {
            return false;
        }
        // Finds repeats within the list itself. Without this, the second insert would fail and be
        // reported as a name that exists already, though it was only given twice.
        if (!seen.insert(name).second) {
            error = fmt::format("\"{}\" is given twice", name);
            return false;
        }
    }
    const auto store = AdminStore_For(path);
    if (!store->open(error)) {
        return false;
    }
    // The table name comes from the fixed list of lookup tables, never from the command line.
    const std::string insertSql =
        fmt::format("INSERT INTO {} (name) VALUES ($1)", LookupTable_SqlName(table));
    if (!store->begin(error)) {
        return false;
    }
    for (const std::string& name : names) {
        DbCode code = dbcode::Ok;
        std::string detail;
        if (!store->run(insertSql, {{name}}, nullptr, code, detail)) {
            // InUse is the code for a unique value that is taken, here a name already in the
            // table; other failures are reported with the store's own text.
            error = code == dbcode::InUse
                        ? fmt::format("{} \"{}\" exists already", LookupTable_SqlName(table), name)
                        : fmt::format("{} cannot be changed: {}", store->name(), detail);
            store->rollback();
            return false;
        }
    }
    return store->commit(error);
}

// Opening for writing is the whole job, so there is no transaction here; a store opened for
// reading only would refuse an older schema version instead.
bool CvsdbAdmin_Upgrade(const std::string& path, std::string& error) {
    // A writer's open verifies the file whole and then migrates it (admin_store.h).
    return AdminStore_For(path, CvsdbAccess::Write)->open(error);
}

// Emits the header and then one line per row, without holding the rows read before. The text given
// to `emit` is a buffer that the next row overwrites, so a receiver that wants to keep it must
// copy it.
bool CvsdbAdmin_List(const std::string& path, ListKind kind,
                     const std::function<bool(std::string_view line)>& emit, std::string& error) {
    // Emptied so that a caller can tell a stop by `emit` (false, no text) from a failure (false,
    // with a text).
    error.clear();
    const auto store = AdminStore_For(path, CvsdbAccess::ReadOnly);
    if (!store->open(error)) {
        return false;
    }
    const Listing listing = ListingOf(kind);
    std::string line = listing.header;
    line += '\n';
    if (!emit(line)) {
        return false;
    }
    // each() returns true also when the callback stops it, so the stop has to be remembered here.
    bool emitted = true;
    DbCode code = dbcode::Ok;
    std::string detail;
    const bool read = store->each(
        listing.sql, {},
        [&](const AdminRow& row) {
            line.clear();
            for (std::size_t column = 0; column < row.size(); ++column) {
                if (column > 0) {
                    line += '\t';
                }
                std::string value = row[column].value_or("");
                // Positions are those of the statements in ListingOf: column 8 of the persons is
                // has_password, which arrives as 0 or 1, and columns 5 and 6 of the IDs are
                // valid_from and valid_to.
                if (kind == ListKind::Runs) {
                    value = RunColumn(column, row[column]);
                } else if (kind == ListKind::Persons && column == 8) {
                    value = value == "1" ? "yes" : "no";
                } else if (kind == ListKind::Ids && (column == 5 || column == 6)) {
                    value = TimeText(static_cast<TimeValue>(std::stoll(value)));
                }
                // Escaped last, so that a tab or line break in a journal name decoded from hex
                // cannot split the line either.
                line += Escaped(value);
            }
            line += '\n';
            emitted = emit(line);
            return emitted;
        },
        code, detail);
    if (!read) {
        error = fmt::format("{} cannot be read: {}", store->name(), detail);
        return false;
    }
    return emitted;
}

namespace {

// A text as a JSON string (the texts are UTF-8).
std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// Keeps a missing value (null) apart from an empty text ("").
std::string JsonValue(const std::optional<std::string>& value) {
    return value ? JsonString(*value) : "null";
}

// CvsdbAdmin_History appends the condition and the order, and reads the columns by position, 0 for
// h.at up to 10 for h.changes. The LEFT JOIN keeps the entries that have no run, or whose run is
// no longer in the table.
const char* const kHistorySql =
    "SELECT h.at, h.run_id, r.kind, r.name, h.line, h.action, h.record, h.subject, h.id_type, "
    "h.id_number, h.changes FROM history h LEFT JOIN run r ON r.id = h.run_id";

// The lookup names by id, in the order of LookupTable, for showing references.
using LookupNames = std::array<std::map<std::string, std::string>, 4>;

// The loop index serves both as the LookupTable value and as the place in `names`, so the four
// tables must have the values 0 to 3. Ids stay texts as the store returns them, because ShownValue
// looks them up with the recorded text.
bool ReadLookupNames(AdminStore& store, LookupNames& names, std::string& error) {
    for (int t = 0; t < 4; ++t) {
        std::vector<AdminRow> rows;
        DbCode code = dbcode::Ok;
        std::string detail;
        // The table name comes from the fixed list of lookup tables.
        if (!store.run(fmt::format("SELECT id, name FROM {}",
                                   LookupTable_SqlName(static_cast<LookupTable>(t))),
                       {}, &rows, code, detail)) {
            error = fmt::format("{} cannot be read: {}", store.name(), detail);
            return false;
        }
        for (const AdminRow& row : rows) {
            names[static_cast<std::size_t>(t)][row[0].value_or("")] = row[1].value_or("");
        }
    }
    return true;
}

// A recorded value as shown: references by name ("#id" for a name removed since), periods as
// local time.
std::optional<std::string> ShownValue(HistoryField field, const std::optional<std::string>& value,
                                      const LookupNames& names) {
    // No value stays no value: null in the JSON form, an empty column in the text form.
    if (!value) {
        return value;
    }
    // An id 17 that is not among the names read becomes "#17".
    const auto lookup = [&](LookupTable table) -> std::string {
        const auto& known = names[static_cast<std::size_t>(table)];
        const auto found = known.find(*value);
        return found != known.end() ? found->second : "#" + *value;
    };
    switch (field) {
        case HistoryField::Department:
            return lookup(LookupTable::Department);
        case HistoryField::AccessLevel:
            return lookup(LookupTable::AccessLevel);
        case HistoryField::UserGroup:
            return lookup(LookupTable::UserGroup);
        case HistoryField::Language:
            return lookup(LookupTable::Language);
        case HistoryField::ValidFrom:
        case HistoryField::ValidTo: {
            std::int64_t minutes = 0;
            // from_chars reports a bad text instead of throwing, so a recorded value that does not
            // begin with a number is shown as it was recorded and the listing goes on.
            const auto [end, failed] =
                std::from_chars(value->data(), value->data() + value->size(), minutes);
            return failed == std::errc{} ? TimeText(static_cast<TimeValue>(minutes)) : *value;
        }
        default:
            return value;
    }
}

// Anything but "1" and "2" reads as "delete", an empty text included.
const char* ActionName(const std::string& action) {
    return action == "1" ? "add" : action == "2" ? "update" : "delete";
}

}  // namespace

// Fills the filter only after all checks have passed; on false it is unchanged. "2:20" selects
// type 2 and number 20.
bool CvsdbAdmin_ParseIdKey(std::string_view text, HistoryFilter& filter, std::string& error) {
    const std::size_t colon = text.find(':');
    int type = -1;
    std::int64_t number = -1;
    // The whole part must be one number. from_chars stops at the first character it cannot use, so
    // the end is compared too: "20x" is refused, and so are an empty part and a second colon. A
    // minus sign is accepted here, which is why the condition below tests for values under 0.
    const auto whole = [](std::string_view part, auto& value) {
        const auto [end, failed] = std::from_chars(part.data(), part.data() + part.size(), value);
        return !part.empty() && failed == std::errc{} && end == part.data() + part.size();
    };
    if (colon == std::string_view::npos || !whole(text.substr(0, colon), type) ||
        !whole(text.substr(colon + 1), number) || type < 0 || type > 6 || type == 5 || number < 0 ||
        number > 99999999) {
        error = fmt::format(
            "\"{}\" names no ID: TYPE:NUMBER with a type 0 to 4 or 6 and a number 0 to 99999999",
            text);
        return false;
    }
    filter.by = HistoryFilter::By::Id;
    // The ranges checked above make both narrowing casts lossless: at most 6 and 99999999.
    filter.idType = static_cast<std::int16_t>(type);
    filter.idNumber = static_cast<std::int32_t>(number);
    return true;
}

// Gives the recorded changes newest first, all of them or those of one person, ID or run. The JSON
// form has one object per entry with its changes in an array and no header line; the text form has
// one line per changed field.
bool CvsdbAdmin_History(const std::string& path, const HistoryFilter& filter, bool json,
                        const std::function<bool(std::string_view line)>& emit,
                        std::string& error) {
    error.clear();
    const auto store = AdminStore_For(path, CvsdbAccess::ReadOnly);
    if (!store->open(error)) {
        return false;
    }
    // Read completely before the history starts, so that the row callback can turn ids into names
    // without running further statements.
    LookupNames names;
    if (!ReadLookupNames(*store, names, error)) {
        return false;
    }
    std::string sql = kHistorySql;
    std::vector<AdminValue> params;
    // The values travel as parameters and never become part of the SQL text. Parameters are texts,
    // hence the casts where the column is a number.
    switch (filter.by) {
        case HistoryFilter::By::All:
            break;
        case HistoryFilter::By::Person:
            sql += " WHERE h.subject = $1";
            params.push_back({filter.person});
            break;
        case HistoryFilter::By::Id:
            sql += " WHERE h.id_type = CAST($1 AS integer) AND h.id_number = CAST($2 AS integer)";
            params.push_back({std::to_string(filter.idType)});
            params.push_back({std::to_string(filter.idNumber)});
            break;
        case HistoryFilter::By::Run:
            sql += " WHERE h.run_id = CAST($1 AS bigint)";
            params.push_back({std::to_string(filter.runId)});
            break;
    }
    sql += " ORDER BY h.id DESC";
    if (!json &&
        !emit("when\trun\tkind\tfile\tline\taction\trecord\tperson\tid\tfield\told\tnew\n")) {
        return false;
    }
    bool emitted = true;
    DbCode code = dbcode::Ok;
    std::string detail;
    std::string line;
    std::vector<HistoryChange> changes;
    const bool read = store->each(
        sql, params,
        [&](const AdminRow& row) {
            const std::string when = UtcText(row[0].value_or("0"));
            const std::string run = row[1].value_or("");
            // Without a run id the entry belongs to no run, and kind and file stay empty. With a
            // run id but no kind from the join, the kind is shown as "transfer".
            const std::string kind = row[1] ? row[2].value_or("transfer") : "";
            const std::string file = row[1] ? JournalName(row[3].value_or("")) : "";
            const std::string number = row[4].value_or("0");
            const char* action = ActionName(row[5].value_or(""));
            const char* record = row[6].value_or("") == "2" ? "id" : "person";
            const std::string subject = row[7].value_or("");
            const std::string id =
                row[8] ? fmt::format("{}:{}", *row[8], row[9].value_or("")) : std::string();
            (void)History_Decode(row[10].value_or(""), changes);
            line.clear();
            if (json) {
                // Run and line are numbers and go in without quotes; a missing run makes run, kind
                // and file null together. Doubled braces are how fmt writes a single one.
                line = fmt::format(
                    "{{\"when\":{},\"run\":{},\"kind\":{},\"file\":{},\"line\":{},\"action\":\"{}"
                    "\","
                    "\"record\":\"{}\",\"person\":{},\"id\":{},\"changes\":[",
                    JsonString(when), row[1] ? run : "null", row[1] ? JsonString(kind) : "null",
                    row[1] ? JsonString(file) : "null", number, action, record, JsonString(subject),
                    row[8] ? JsonString(id) : "null");
                for (std::size_t c = 0; c < changes.size(); ++c) {
                    line += fmt::format(
                        "{}{{\"field\":\"{}\",\"old\":{},\"new\":{}}}", c > 0 ? "," : "",
                        HistoryField_Name(static_cast<char>(changes[c].field)),
                        JsonValue(ShownValue(changes[c].field, changes[c].before, names)),
                        JsonValue(ShownValue(changes[c].field, changes[c].after, names)));
                }
                line += "]}\n";
            } else {
                // An entry with three changed fields gives three lines that repeat the common
                // columns; with no changes there is no line, while the JSON form still shows the
                // entry with an empty array.
                for (const HistoryChange& change : changes) {
                    // The order must match the twelve names of the header line above.
                    const std::string fields[] = {
                        when,
                        run,
                        kind,
                        file,
                        number,
                        action,
                        record,
                        subject,
                        id,
                        HistoryField_Name(static_cast<char>(change.field)),
                        ShownValue(change.field, change.before, names).value_or(""),
                        ShownValue(change.field, change.after, names).value_or("")};
                    for (std::size_t f = 0; f < std::size(fields); ++f) {
                        line += f > 0 ? "\t" : "";
                        line += Escaped(fields[f]);
                    }
                    line += '\n';
                }
            }
            // All lines of one entry go out in a single call, so a stop never cuts an entry in
            // two.
            emitted = emit(line);
            return emitted;
        },
        code, detail);
    if (!read) {
        error = fmt::format("{} cannot be read: {}", store->name(), detail);
        return false;
    }
    return emitted;
}

// Collects the listing in `out`. Its callback never stops the reading, so false always means a
// failure here, and `out` may then hold the header and part of the rows.
bool CvsdbAdmin_List(const std::string& path, ListKind kind, std::string& out, std::string& error) {
    out.clear();
    return CvsdbAdmin_List(
        path, kind,
        [&out](std::string_view line) {
            out += line;
            return true;
        },
        error);
}

namespace {

// The rows of every table, in the order of kCvsdbTables.
using TableRows = std::vector<std::vector<AdminRow>>;

// Holds the whole database in memory. The tables are read by separate statements, so the caller
// needs a snapshot around them for the rows to belong together. The result has one entry per
// table, which WriteAll finds by the same index.
bool ReadAll(AdminStore& store, TableRows& tables, std::string& error) {
    tables.clear();
    for (int t = 0; t < kCvsdbTableCount; ++t) {
        const CvsdbTableColumns& table = kCvsdbTables[t];
        std::vector<AdminRow> rows;
        DbCode code = dbcode::Ok;
        std::string detail;
        // Table and column names come from the fixed list of the schema. Each table's first
        // column is its id, or with the second one its key.
        if (!store.run(fmt::format("SELECT {} FROM {} ORDER BY 1, 2", table.columns, table.table),
                       {}, &rows, code, detail)) {
            error = fmt::format("{} cannot be read: {}", store.name(), detail);
            return false;
        }
        tables.push_back(std::move(rows));
    }
    return true;
}

// A result that is not exactly one row with a value counts as a failure too. CvsdbAdmin_Copy uses
// the counts to see that the target is empty and, later, that all rows arrived.
bool CountAll(AdminStore& store, std::vector<std::int64_t>& counts, std::string& error) {
    counts.clear();
    for (int t = 0; t < kCvsdbTableCount; ++t) {
        std::vector<AdminRow> rows;
        DbCode code = dbcode::Ok;
        std::string detail;
        if (!store.run(fmt::format("SELECT count(*) FROM {}", kCvsdbTables[t].table), {}, &rows,
                       code, detail) ||
            rows.size() != 1 || !rows[0][0]) {
            error = fmt::format("{} cannot be counted: {}", store.name(), detail);
            return false;
        }
        counts.push_back(std::stoll(*rows[0][0]));
    }
    return true;
}

// Inserts the rows with their original ids, so that references between the tables stay valid
// without any translation. It runs in the caller's transaction and leaves the undoing to the
// caller.
bool WriteAll(AdminStore& store, const TableRows& tables, std::string& error) {
    for (int t = 0; t < kCvsdbTableCount; ++t) {
        const CvsdbTableColumns& table = kCvsdbTables[t];
        std::string placeholders;
        // Builds one placeholder per column, "$1, $2, $3" for a table with three.
        for (int c = 1; c <= table.count; ++c) {
            placeholders += fmt::format("{}${}", c > 1 ? ", " : "", c);
        }
        const std::string sql = fmt::format("INSERT INTO {} ({}) VALUES ({})", table.table,
                                            table.columns, placeholders);
        const bool runTable = std::string_view(table.table) == "run";
        for (const AdminRow& row : tables[static_cast<std::size_t>(t)]) {
            std::vector<AdminValue> params;
            for (std::size_t c = 0; c < row.size(); ++c) {
                // The 3 is the position of the name in the column list of table run in
                // kCvsdbTables, and must follow a change there. A NULL is passed on as no value.
                params.push_back({row[c], runTable && c == 3});  // run.name: its bytes
            }
            DbCode code = dbcode::Ok;
            std::string detail;
            if (!store.run(sql, params, nullptr, code, detail)) {
                error = fmt::format("{}: a row of table {} cannot be copied: {}", store.name(),
                                    table.table, detail);
                return false;
            }
        }
        // Needed because the ids were given explicitly: later rows must get ids above the copied
        // ones instead of colliding with them.
        if (!store.afterCopy(table.table, error)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Reads the source completely, then fills the target in one transaction and compares the row
// counts before it commits. `counts` is written only after the commit, so on false it holds
// whatever the caller had in it.
bool CvsdbAdmin_Copy(const std::string& from, const std::string& to, CvsdbCopyCounts& counts,
                     std::string& error) {
    const auto source = AdminStore_For(from, CvsdbAccess::ReadOnly);
    const auto target = AdminStore_For(to);
    if (!source->open(error)) {
        return false;
    }
    TableRows tables;
    std::vector<std::int64_t> sourceCounts;
    // One snapshot covers the reading and the counting, so another program's write in between
    // cannot make the tables or the counts disagree.
    if (!source->beginSnapshot(error)) {
        return false;
    }
    const bool read = ReadAll(*source, tables, error) && CountAll(*source, sourceCounts, error);
    // Only ends the snapshot, as nothing was written. It comes before the result is tested so that
    // it happens on failure too; the rows are in memory by now.
    source->rollback();
    if (!read) {
        return false;
    }

    // The target: a new database, or an empty one (cvsdb init may have set its supervisor
    // password, which the source's replaces).
    const bool fresh = !target->exists();
    // create() begins the write transaction itself, while an existing database needs open() and
    // then begin(). Either way the steps below run inside a transaction.
    if (fresh ? !target->create(error) : !(target->open(error) && target->begin(error))) {
        return false;
    }
    // The text is taken by value because some callers pass `error` itself, which is assigned here.
    const auto fail = [&](std::string text) {
        error = std::move(text);
        target->discard();
        target->rollback();
        return false;
    };
    std::vector<std::int64_t> before;
    if (!CountAll(*target, before, error)) {
        return fail(error);
    }
    for (int t = 0; t < kCvsdbTableCount; ++t) {
        // Rows already there could clash with the copied ids or mix two sets of data, so any table
        // but supervisor must be empty.
        if (before[static_cast<std::size_t>(t)] != 0 &&
            std::string_view(kCvsdbTables[t].table) != "supervisor") {
            return fail(fmt::format("{} is not empty: table {} holds {} rows", target->name(),
                                    kCvsdbTables[t].table, before[static_cast<std::size_t>(t)]));
        }
    }
    DbCode code = dbcode::Ok;
    std::string detail;
    // The source's supervisor row is inserted with its own id and would collide with one already
    // in the target.
    if (!target->run("DELETE FROM supervisor", {}, nullptr, code, detail)) {
        return fail(fmt::format("{} cannot be changed: {}", target->name(), detail));
    }
    std::vector<std::int64_t> targetCounts;
    if (!WriteAll(*target, tables, error) || !CountAll(*target, targetCounts, error)) {
        return fail(error);
    }
    for (int t = 0; t < kCvsdbTableCount; ++t) {
        const auto i = static_cast<std::size_t>(t);
        // Compared before the commit, so a shortfall still undoes the whole copy.
        if (targetCounts[i] != sourceCounts[i]) {
            return fail(fmt::format("table {}: {} rows in {}, but {} rows copied to {}",
                                    kCvsdbTables[t].table, sourceCounts[i], source->name(),
                                    targetCounts[i], target->name()));
        }
    }
    if (!target->commit(error)) {
        target->discard();
        return false;
    }
    counts.clear();
    for (int t = 0; t < kCvsdbTableCount; ++t) {
        // The source's counts stand for the target's as well, as the comparison above found them
        // equal.
        counts.emplace_back(kCvsdbTables[t].table, sourceCounts[static_cast<std::size_t>(t)]);
    }
    return true;
}
