// Reading the status file that a watch keeps (engine/watch_status.h), for zal-cli status.
#pragma once

#include <string>
#include <vector>

#include "engine/watch_status.h"

// Parses the text of a status file; false with `error` saying what is wrong when it is not one.
// Members that a later format adds are ignored.
bool StatusFile_Parse(const std::string& text, WatchStatus& status, std::string& error);

struct StatusFound {
    bool found = false;       // a status file was read
    std::string path;         // the file read
    WatchStatus status;       // its content
    bool watchAlive = false;  // the process it names still runs
    std::string problem;      // a file that could not be read or parsed: why, with its path
};

// Reads the newest (by its "updated" time) of the status files at `places` that can be read;
// a file missing is no problem, one that is unreadable or malformed is named in `problem` when
// no other file was found.
StatusFound StatusFile_Find(const std::vector<std::string>& places);
