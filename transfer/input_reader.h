// The input line reader: the transfer file one line at a time, read in blocks of 1024 bytes. A
// line ends at CR LF, at a bare CR or at a bare LF; a CR directly followed by an LF is one line
// end, also when the two stand in different blocks. One reader state for one transfer file at a
// time, owned by this module.
//
// A file that begins with the UTF-8 byte-order mark is read as UTF-8 whatever the caller asks;
// the mark belongs to no line. The lines of a UTF-8 file reach lineBuffer converted to
// Windows-1252, the engine's character set, while Input_LastLine keeps the bytes as the file has
// them, so that the log can copy a line exactly.
#pragma once

#include <string_view>

#include "base/message_ids.h"
#include "platform/cp1252.h"
#include "platform/shared_file.h"

// The caller's line buffer: a line of at most 1023 characters and its NUL.
constexpr int kLineRoom = 1024;

// What the test of the transfer file found.
enum class InputState {
    Missing,     // no regular file at the path (also a directory, FIFO, device or socket), or it
                 // cannot be opened for reading
    Free,        // no other program, nor another open of this process, has it open: a write
                 // lease was granted, or the open files of every process were seen
    Busy,        // another program, or another open of this process, has it open
    Unverified,  // this process cannot tell: it got no write lease (typically the file belongs
                 // to another account and the process lacks CAP_LEASE) and may not see the open
                 // files of some processes, one of which might still be writing the file
};

struct InputAvailability {
    InputState state = InputState::Missing;
    FileHolderCheck check;  // what the answer rests on, and the file's stamp
};

// The test of the transfer file, with all it found. Leaves nothing open and does not touch the
// reader's state.
InputAvailability Input_Availability(const char* path);

// 0 when Input_Availability finds the file Free; 5458 otherwise, also when it cannot tell.
MessageId Input_CheckAvailable(const char* path);

// Opens the regular file for reading with exclusive sharing and resets the reader; 0, or 5452.
// `encoding` is that of a file without a byte-order mark.
MessageId Input_Open(const char* path, TextEncoding encoding = TextEncoding::Windows1252);

// 0 with a line in `lineBuffer` (kLineRoom bytes); 5459 at the end of the file (the buffer may
// still hold a final line without a line end); 5454 when reading fails.
MessageId Input_ReadLine(char* lineBuffer);

// 0, or 5453 when closing fails.
MessageId Input_Close();

// True when the line is not empty and does not begin with "&" (the comment mark).
bool Input_IsDataLine(const char* line);

// Makes `lineBuffer` an empty text.
void Input_ClearLine(char* lineBuffer);

// The line that the latest Input_ReadLine delivered, as a whole. lineBuffer holds at most 1023
// characters and ends at the first NUL byte; a line that does not fit that way, or that cannot
// be converted, is kept here in full, so that it can be rejected and copied to the log whole.
struct InputLine {
    std::string_view text;  // every byte of the line as the file has it, without its line end;
                            // owned by the reader, valid until the next Input_ReadLine,
                            // Input_Open or Input_Close
    bool present;           // false for the empty text that comes with 5459 after the last line
                            // end, and after a read failure
    bool fitsBuffer;        // at most 1023 characters (after conversion) and no NUL byte:
                            // lineBuffer holds it all
    bool converted;         // every character reached lineBuffer: always so for Windows-1252; for
                            // UTF-8, false when the bytes are not valid UTF-8 or hold a character
                            // that Windows-1252 lacks (lineBuffer then shows it as '?')
};
InputLine Input_LastLine();

// What the open file turned out to be: read as UTF-8 or as Windows-1252, and whether it began
// with the byte-order mark. Windows-1252 without a mark when nothing is open.
TextEncoding Input_Encoding();
bool Input_HasByteOrderMark();

// The permission bits of the open file, or `fallback` when nothing is open.
unsigned Input_FileMode(unsigned fallback);
