#include "engine/run_config.h"

namespace {

// Keeps going while every setting so far was read; the first refusal is kept.
bool Take(RunConfigRead& read, SettingKey key, MessageId result) {
    if (result != msg::Success) {
        read.result = msg::OwnSettingMissing;
        read.refused = key;
        return false;
    }
    return true;
}

}  // namespace

RunConfigRead RunConfig_Read() {
    RunConfigRead read;
    RunConfig& config = read.config;
    // One line per setting; each is read only when those before it were taken.
    (void)(Take(read, SettingKey::Encoding, Settings_GetEncoding(config.encoding)) &&
           Take(read, SettingKey::ArchiveKeep, Settings_GetArchiveKeep(config.archiveKeep)) &&
           Take(read, SettingKey::GroupLines, Settings_GetGroupLines(config.groupLines)) &&
           Take(read, SettingKey::GroupMillis, Settings_GetGroupMillis(config.groupMillis)) &&
           Take(read, SettingKey::MaxDeletes, Settings_GetMaxDeletes(config.maxDeletes)) &&
           Take(read, SettingKey::HistoryKeep, Settings_GetHistoryKeep(config.historyKeepDays)) &&
           Take(read, SettingKey::History, Settings_GetHistory(config.history)));
    return read;
}

std::int64_t RunConfig_HistoryPruneBefore(const RunConfig& config, std::int64_t now) {
    constexpr std::int64_t kSecondsPerDay = 86400;
    return config.historyKeepDays == 0
               ? 0
               : now - static_cast<std::int64_t>(config.historyKeepDays) * kSecondsPerDay;
}
