#include "product/cvsdb/history_codec.h"

#include <cstdint>

namespace {

constexpr char kNone = '\x1d';
constexpr char kBetween = '\x1f';
constexpr char kEnd = '\x1e';

using Value = std::optional<std::string>;

Value Number(std::int64_t value) {
    return std::to_string(value);
}

template <typename Integer>
Value Optional(const std::optional<Integer>& value) {
    return value ? Number(*value) : std::nullopt;
}

// Adds the change when the values differ, or always for an add or a delete (`whole`).
void Compare(std::vector<HistoryChange>& changes, HistoryField field, const Value& before,
             const Value& after, bool whole) {
    if (whole || before != after) {
        changes.push_back({field, before, after});
    }
}

void AppendValue(std::string& out, const Value& value) {
    if (value) {
        out += *value;
    } else {
        out += kNone;
    }
}

Value ReadValue(std::string_view text) {
    if (text.size() == 1 && text[0] == kNone) {
        return std::nullopt;
    }
    return std::string(text);
}

}  // namespace

const char* HistoryField_Name(char field) {
    switch (static_cast<HistoryField>(field)) {
        case HistoryField::Name:
            return "name";
        case HistoryField::Pcode:
            return "pcode";
        case HistoryField::Department:
            return "department";
        case HistoryField::AccessLevel:
            return "access_level";
        case HistoryField::UserGroup:
            return "user_group";
        case HistoryField::Language:
            return "language";
        case HistoryField::AreaAccess1:
            return "area_access1";
        case HistoryField::AreaAccess2:
            return "area_access2";
        case HistoryField::Password:
            return "password";
        case HistoryField::Comment:
            return "comment";
        case HistoryField::Owner:
            return "owner";
        case HistoryField::Type:
            return "type";
        case HistoryField::Number:
            return "number";
        case HistoryField::Pin:
            return "pin";
        case HistoryField::Validity:
            return "validity";
        case HistoryField::ValidFrom:
            return "valid_from";
        case HistoryField::ValidTo:
            return "valid_to";
    }
    return nullptr;
}

std::string History_Encode(const std::vector<HistoryChange>& changes) {
    std::string out;
    for (const HistoryChange& change : changes) {
        out += static_cast<char>(change.field);
        AppendValue(out, change.before);
        out += kBetween;
        AppendValue(out, change.after);
        out += kEnd;
    }
    return out;
}

bool History_Decode(std::string_view text, std::vector<HistoryChange>& changes) {
    changes.clear();
    while (!text.empty()) {
        const std::size_t end = text.find(kEnd);
        if (end == std::string_view::npos || end == 0 || HistoryField_Name(text[0]) == nullptr) {
            return false;
        }
        const std::string_view values = text.substr(1, end - 1);
        const std::size_t between = values.find(kBetween);
        if (between == std::string_view::npos) {
            return false;
        }
        changes.push_back({static_cast<HistoryField>(text[0]), ReadValue(values.substr(0, between)),
                           ReadValue(values.substr(between + 1))});
        text.remove_prefix(end + 1);
    }
    return true;
}

std::vector<HistoryChange> History_PersonChanges(const PersonRecord* before,
                                                 const PersonRecord* after) {
    static const PersonRecord kNothing;
    const bool whole = before == nullptr || after == nullptr;
    const PersonRecord& old = before ? *before : kNothing;
    const PersonRecord& now = after ? *after : kNothing;
    // A side that is absent has no values at all.
    const auto side = [](const PersonRecord* record, Value value) {
        return record ? std::move(value) : std::nullopt;
    };
    std::vector<HistoryChange> changes;
    const auto field = [&](HistoryField name, const auto& read) {
        Compare(changes, name, side(before, read(old)), side(after, read(now)), whole);
    };
    field(HistoryField::Name, [](const PersonRecord& p) -> Value { return p.name; });
    field(HistoryField::Pcode, [](const PersonRecord& p) { return p.pcode; });
    field(HistoryField::Department, [](const PersonRecord& p) { return Optional(p.department); });
    field(HistoryField::AccessLevel, [](const PersonRecord& p) { return Optional(p.accessLevel); });
    field(HistoryField::UserGroup, [](const PersonRecord& p) { return Optional(p.userGroup); });
    field(HistoryField::Language, [](const PersonRecord& p) { return Optional(p.language); });
    field(HistoryField::AreaAccess1, [](const PersonRecord& p) { return Number(p.areaAccess1); });
    field(HistoryField::AreaAccess2, [](const PersonRecord& p) { return Number(p.areaAccess2); });
    // The password: whether there is one, and "changed" for one replaced by another hash.
    const Value hadPassword = side(before, old.passwordHash ? Value("set") : std::nullopt);
    Value hasPassword = side(after, now.passwordHash ? Value("set") : std::nullopt);
    const bool replaced =
        !whole && old.passwordHash && now.passwordHash && *old.passwordHash != *now.passwordHash;
    if (replaced) {
        hasPassword = "changed";
    }
    Compare(changes, HistoryField::Password, hadPassword, hasPassword, false);
    field(HistoryField::Comment, [](const PersonRecord& p) -> Value { return p.comment; });
    if (whole) {
        // An add or a delete keeps only the fields that hold a value, and the areas and the
        // comment even when they hold the initial one: enough to re-create the row exactly.
        std::erase_if(changes,
                      [](const HistoryChange& change) { return !change.before && !change.after; });
    }
    return changes;
}

std::vector<HistoryChange> History_IdChanges(const IdRecord* before, const IdRecord* after) {
    static const IdRecord kNothing;
    const bool whole = before == nullptr || after == nullptr;
    const IdRecord& old = before ? *before : kNothing;
    const IdRecord& now = after ? *after : kNothing;
    const auto side = [](const IdRecord* record, Value value) {
        return record ? std::move(value) : std::nullopt;
    };
    std::vector<HistoryChange> changes;
    const auto field = [&](HistoryField name, const auto& read) {
        Compare(changes, name, side(before, read(old)), side(after, read(now)), whole);
    };
    // The owner and the key are the entry's subject; an update that moves them says so.
    if (!whole) {
        field(HistoryField::Owner, [](const IdRecord& i) -> Value { return i.ownerName; });
        field(HistoryField::Type, [](const IdRecord& i) { return Optional(i.type); });
        field(HistoryField::Number, [](const IdRecord& i) { return Optional(i.number); });
    }
    field(HistoryField::Pin, [](const IdRecord& i) -> Value { return i.pin; });
    field(HistoryField::Validity, [](const IdRecord& i) { return Number(i.validity); });
    field(HistoryField::ValidFrom, [](const IdRecord& i) { return Number(i.validFrom); });
    field(HistoryField::ValidTo, [](const IdRecord& i) { return Number(i.validTo); });
    return changes;
}

std::string HistoryInsertSql(std::size_t rows, char marker) {
    std::string sql =
        "INSERT INTO history (run_id, line, at, action, record, subject, id_type, id_number, "
        "changes, secret) VALUES ";
    for (std::size_t r = 0; r < rows; ++r) {
        const std::size_t base = r * kHistoryColumns;
        sql += r > 0 ? ", (" : "(";
        for (std::size_t c = 1; c <= static_cast<std::size_t>(kHistoryColumns); ++c) {
            const std::string parameter = marker + std::to_string(base + c);
            if (c == 1) {
                // The cast tells PostgreSQL the parameter's type; SQLite takes it as it is.
                sql += "nullif(CAST(" + parameter + " AS bigint), 0)";
            } else {
                sql += ", " + parameter;
            }
        }
        sql += ")";
    }
    return sql;
}
