// Replacing a small file whole, so that a reader sees the old content or the new, never a part.
#pragma once

#include <string>
#include <string_view>

// Writes `content` to a temporary file in the folder of `path`, flushes it to the disk, gives it
// the mode 0644 and renames it onto `path`. On failure `path` keeps what it held, no temporary
// file is left behind, and `error` says why in the system's words. The temporary file's name
// begins with '.' and ends in ".tmp", so that collectors which read a folder skip it.
bool File_WriteAtomically(const std::string& path, std::string_view content, std::string& error);

// True when this process may create files in `folder`.
bool Folder_IsWritable(const std::string& folder);
