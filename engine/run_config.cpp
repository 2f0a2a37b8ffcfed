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
           Take(read, SettingKey::MaxDeletes, Settings_GetMaxDeletes(config.maxDeletes)));
    return read;
}
