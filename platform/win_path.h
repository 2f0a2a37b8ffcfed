// Splitting and joining paths, in the manner of _splitpath and _makepath, for host paths:
// "/" separates directories and there is no drive.
#pragma once

#include <string>
#include <string_view>

struct PathParts {
    std::string drive;      // always empty on this host
    std::string directory;  // everything up to and including the last "/", or empty
    std::string baseName;   // the file name without its extension
    std::string extension;  // from the last "." of the file name on, or empty
};

PathParts Path_Split(std::string_view path);
// Joins the parts; a missing "." before a non-empty extension is added.
std::string Path_Make(const PathParts& parts);

// The directory separator that the system appends where it appends a backslash on Windows.
constexpr char kPathSeparator = '/';
