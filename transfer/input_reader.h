// The input line reader: the transfer file one line at a time, read in blocks of 1024 bytes and
// split at carriage returns (the line feed of a CR LF pair is dropped). One reader state for one
// transfer file at a time, owned by this module.
#pragma once

#include <string_view>

#include "settings/message_ids.h"

// The caller's line buffer: a line of at most 1023 characters and its NUL.
constexpr int kLineRoom = 1024;

// 0 when the file exists and no other program (nor another open of this process) has it open;
// 5458 otherwise. Leaves nothing open and does not touch the reader's state.
MessageId Input_CheckAvailable(const char* path);

// Opens the file for reading with exclusive sharing and resets the reader; 0, or 5452.
MessageId Input_Open(const char* path);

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
// characters and ends at the first NUL byte; a line that does not fit that way is kept here in
// full, so that it can be rejected and copied to the log whole.
struct InputLine {
    std::string_view text;  // every byte of the line, without its line end; owned by the reader,
                            // valid until the next Input_ReadLine, Input_Open or Input_Close
    bool present;           // false for the empty text that comes with 5459 after the last line
                            // end, and after a read failure
    bool fitsBuffer;        // at most 1023 characters and no NUL byte: lineBuffer holds it all
};
InputLine Input_LastLine();
