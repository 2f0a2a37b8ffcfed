// The claimed transfer file's private copy, with its lines counted in the same pass: the run
// applies, resumes from and checks the spool, never the file at the name, whose writer may
// replace or rewrite it while the run goes. See platform/spool_copy.h for how a spool is made,
// named and found again.
#pragma once

#include <cstdint>
#include <string>

#include "platform/spool_copy.h"
#include "transfer/line_splitter.h"

struct InputSpool {
    SpoolResult spool;        // the copy, its hash and size, or why there is none
    std::uint64_t lines = 0;  // the lines that `handler` was given (Copied, Opened)
    TextEncoding encoding = TextEncoding::Windows1252;  // as read: UTF-8 after a byte-order mark
    bool byteOrderMark = false;
};

// Copies the file open as `sourceFd` into a spool in `folder`, giving every line to `handler`
// (may be null). On any outcome but Copied the handler may have seen lines of a content that is
// not kept: the caller drops what it gathered from them.
InputSpool InputSpool_Copy(int sourceFd, const std::string& folder, TextEncoding encoding,
                           InputLineHandler* handler);

// Opens the spool of content `sha256Hex` in `folder` for a resume, giving every line to
// `handler` as it is checked. On any outcome but Opened the handler's lines are dropped.
InputSpool InputSpool_Open(const std::string& folder, const char* sha256Hex, TextEncoding encoding,
                           InputLineHandler* handler);
