/*
 * Finds the file for the watch's next look. The pattern is read from the settings at each call, so
 * a changed one counts at once; the first waiting name that is not held then replaces the caller's
 * path.
 */
#include "apps/cli/watch_delivery.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/delivery_pattern.h"
#include "settings/settings.h"
#include "text/message_text.h"

bool WatchDelivery_Pick(char* path, const std::vector<std::string>& held) {
    char pattern[kSettingRoom] = {};
    if (Settings_GetInputPattern(pattern) != msg::Success || pattern[0] == '\0') {
        return true;
    }
    char productDir[kSettingRoom] = {};
    (void)Settings_GetProductDir(productDir);  // empty: the current folder
    const std::vector<std::string> waiting = DeliveryPattern_SelectInFolder(productDir, pattern);
    std::string chosen;
    for (const std::string& name : waiting) {
        const std::string full = std::string(productDir) + name;
        // A path of exactly kSettingRoom characters is passed over too, as it leaves no byte for
        // the terminating zero.
        if (full.size() >= static_cast<std::size_t>(kSettingRoom)) {
            continue;  // longer than any path a run takes: left where it is
        }
        const bool isHeld = std::find(held.begin(), held.end(), full) != held.end();
        if (!isHeld) {
            chosen = full;
            break;
        }
        // Reached by held names only; the first is kept as the fallback. With a and b waiting and
        // a held, b is chosen; with both held, a.
        if (chosen.empty()) {
            chosen = full;
        }
    }
    if (chosen.empty()) {
        return false;
    }
    Text_Copy(path, kSettingRoom, chosen);
    return true;
}

bool WatchDelivery_PatternSet() {
    char pattern[kSettingRoom] = {};
    return Settings_GetInputPattern(pattern) == msg::Success && pattern[0] != '\0';
}
