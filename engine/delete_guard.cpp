/*
 * Counts the lines of a transfer file that delete a person and decides whether they exceed a
 * limit. One line test serves both counters, the one that reads the file itself and the one fed by
 * the spool copy, so the same lines give the same number. The check compares that number with a
 * fixed count or with a share of the stored persons, and turns to the database only for a share
 * with at least one delete.
 */
#include "engine/delete_guard.h"

#include "database/personnel_count.h"
#include "record/transfer_record.h"
#include "text/message_text.h"
#include "transfer/input_reader.h"
#include "transfer/record_parser.h"

namespace {

constexpr std::uint64_t kPercentWhole = 100;

bool IsDelete(const TransferRecord& record) {
    return (record.recordType[0] == 'P' || record.recordType[0] == 'C') &&
           record.recordType[1] == '\0' && record.action[0] == 'D' && record.action[1] == '\0';
}

// Whether the line as the reader delivered it deletes a person.
bool LineDeletes(const InputLine& line, const char* lineBuffer, TransferRecord& record) {
    if (!line.present || !line.fitsBuffer || !line.converted || !Input_IsDataLine(lineBuffer)) {
        return false;
    }
    // One record serves all lines, so it is emptied first and keeps no field of the line before.
    Record_Clear(record);
    return Record_Parse(lineBuffer, record) == msg::Success && IsDelete(record);
}

std::uint32_t LimitOf(std::uint64_t persons, std::uint32_t percent) {
    return static_cast<std::uint32_t>(persons * percent / kPercentWhole);
}

}  // namespace

MessageId DeleteGuard_CountDeletes(const char* path, TextEncoding encoding,
                                   std::uint32_t& deletes) {
    deletes = 0;
    InputReader reader;
    if (MessageId opened = reader.open(path, encoding); opened != msg::Success) {
        return opened;
    }
    TransferRecord record{};
    char lineBuffer[kLineRoom];
    MessageId result = msg::Success;
    while (true) {
        const MessageId read = reader.readLine(lineBuffer);
        if (read != msg::Success && read != msg::InputEnd) {
            result = read;
            break;
        }
        // The last line can arrive together with InputEnd, so it is counted before the loop ends.
        // The count stops at UINT32_MAX, as wrapping to 0 would look like a file without deletes.
        if (LineDeletes(reader.lastLine(), lineBuffer, record) && deletes < UINT32_MAX) {
            ++deletes;
        }
        if (read == msg::InputEnd) {
            break;
        }
    }
    (void)reader.close();  // only read from
    return result;
}

void DeleteCounter::line(const char* lineBuffer, const InputLine& line) {
    if (LineDeletes(line, lineBuffer, record_) && deletes_ < UINT32_MAX) {
        ++deletes_;
    }
}

DeleteGuardCheck DeleteGuard_Check(Database& database, const char* path, TextEncoding encoding,
                                   const DeleteLimit& limit) {
    DeleteGuardCheck check;
    if (limit.kind == DeleteLimit::Kind::Off) {
        return check;
    }
    check.result = DeleteGuard_CountDeletes(path, encoding, check.deletes);
    // A failed count leaves `over` false, so a caller must test `result` first.
    if (check.result != msg::Success) {
        return check;
    }
    if (limit.kind == DeleteLimit::Kind::Count) {
        check.limit = limit.value;
        check.over = check.deletes > limit.value;
        return check;
    }
    if (check.deletes == 0) {
        return check;
    }
    // The fewest persons whose share reaches the deletes: counting stops there.
    const std::uint64_t enough =
        (static_cast<std::uint64_t>(check.deletes) * kPercentWhole + limit.value - 1) / limit.value;
    // With 2 deletes at 10% `enough` is (200 + 9) / 10 = 20 persons: 20 give a limit of 2, 19 only
    // 1.
    const std::uint32_t most =
        enough > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(enough);
    std::uint32_t persons = 0;
    check.result = Personnel_CountUpTo(database, most, persons);
    if (check.result != msg::Success) {
        return check;
    }
    // 4 deletes at 10% ask for 40 persons; with 30 stored the limit is 3 and the file is over.
    // Where counting stopped early, the limit shown can be lower than the share of all persons.
    check.limit = LimitOf(persons, limit.value);
    check.over = check.deletes > check.limit;
    return check;
}

std::string DeleteGuard_Text(const TextProvider& texts, MessageId id, const DeleteGuardCheck& check,
                             std::string_view allowedBy) {
    const std::string by(allowedBy);
    return Text_FormatString(Text_Get(texts, id), check.deletes, check.limit, by.c_str());
}

bool DeleteGuardNotice::firstTime(const char* path) {
    FileIdentity identity;
    if (!File_Identify(path, identity)) {
        // A file that cannot be identified is remembered with an empty identity, so a repeat for
        // the same path stays silent.
        identity = FileIdentity{};
    }
    if (holding_ && path_ == path && identity_ == identity) {
        return false;
    }
    holding_ = true;
    path_ = path;
    identity_ = identity;
    return true;
}
