// The terminal side of zal-cli: every text of the engine and the language library is
// Windows-1252 and becomes UTF-8 here, on its way to stdout or stderr.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/message_ids.h"
#include "settings/settings.h"
#include "text/text_provider.h"

// True when the stream is a terminal.
bool Console_IsTerminal(std::FILE* stream);

// How much zal-cli says (-q, -v) and whether stdout is kept for the JSON summaries (--json). Set
// once from the command line, and handed to every command that writes.
enum class Verbosity : std::uint8_t { Quiet, Normal, Verbose };
struct ConsoleMode {
    Verbosity verbosity = Verbosity::Normal;
    bool json = false;
};

// The stream of the texts of a command's course and result (the transfer file, the summary, a
// check's log): stdout; stderr under --json, which keeps stdout for the summaries; null (nothing
// is written) under --quiet.
std::FILE* Console_Report(const ConsoleMode& mode);
// The stream of what is worth telling but not fatal (rejected lines, the progress, notes):
// stderr; null under --quiet. Fatal errors go to stderr always.
std::FILE* Console_Notice(const ConsoleMode& mode);

// Writes a UTF-8 text and a line end, and flushes, so that stdout and stderr keep their order.
// A null stream writes nothing.
void Console_WriteLine(std::FILE* stream, std::string_view utf8);
// Writes without a line end, and flushes. A null stream writes nothing.
void Console_Write(std::FILE* stream, std::string_view utf8);

// A Windows-1252 text as UTF-8.
std::string Console_FromCp1252(std::string_view text);

// The language's text of `id`, as UTF-8.
std::string Console_Text(const TextProvider& texts, MessageId id);
// The text of a label, button or caption, as UTF-8 without its mnemonic marks ("&Name:" gives
// "Name:"): the terminal has no mnemonics.
std::string Console_ControlText(const TextProvider& texts, MessageId id);

// Reads one line from stdin, without its line end. False at the end of the input, on a read
// failure, and when SIGINT or SIGTERM arrives while it waits.
bool Console_ReadLine(std::string& line);

// A label of the language (msg::LabelLinesRead "Lines read:" and the like) without its trailing
// colon and blanks and its mnemonic marks, so that a value can follow it.
std::string Console_Label(const TextProvider& texts, MessageId id);

// Shows a failure as the program's message box would: "caption: text" on stderr, both from the
// language library.
void Console_ShowFailure(const TextProvider& texts, MessageId caption, MessageId id);

// Names the settings value of `key` on stderr when it is refused ("zal-cli: ZAL.INI [ZAL] Input:
// ..."); nothing when it can be used. True when something was shown.
bool Console_ShowRefusal(SettingKey key);
