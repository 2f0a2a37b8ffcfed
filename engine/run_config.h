// The settings of a transfer run, read and checked once before it starts and constant while it
// runs. Both front ends and the automatic look take them from here, so that a new run setting is
// a field of RunConfig and a line of RunConfig_Read, nowhere else.
#pragma once

#include <cstdint>

#include "base/message_ids.h"
#include "platform/cp1252.h"
#include "settings/settings.h"

struct RunConfig {
    TextEncoding encoding = TextEncoding::Windows1252;  // Encoding: of a file without a BOM
    std::uint32_t archiveKeep = 0;  // ArchiveKeep: old logs and backups kept; 0 archives nothing
    std::uint32_t groupLines = 0;   // GroupLines: lines committed together; 0 or 1 each alone
    std::uint32_t groupMillis = 0;  // GroupMillis: longest time a group stays open
    DeleteLimit maxDeletes;         // MaxDeletes: the delete guard's limit
    // HistoryKeep: days of change history kept; a run prunes older entries at its end
    // (dbHistoryPrune of now - days); 0 keeps everything.
    std::uint32_t historyKeepDays = kHistoryKeepDefault;
    // History: whether the database records the change history (the library's option, given
    // when the library is made: Cvsdb_Create).
    bool history = true;
};

// The time before which a run that ends at `now` (seconds since 1970 UTC) prunes the change
// history; 0 when HistoryKeep keeps everything.
std::int64_t RunConfig_HistoryPruneBefore(const RunConfig& config, std::int64_t now);

// What RunConfig_Read found: the whole config, or the first setting that it refused.
struct RunConfigRead {
    RunConfig config;
    MessageId result = msg::Success;            // msg::OwnSettingMissing when a setting was refused
    SettingKey refused = SettingKey::Encoding;  // the refused setting, when result is not 0
    bool ok() const { return result == msg::Success; }
};

// Reads the run's settings in a fixed order (Encoding, ArchiveKeep, GroupLines, GroupMillis,
// MaxDeletes, HistoryKeep, History) and stops at the first that names nothing known: such a value
// is never guessed at. Settings_Refusal(refused) says what was wrong with it.
RunConfigRead RunConfig_Read();
