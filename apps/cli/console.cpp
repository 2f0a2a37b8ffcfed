/*
 * Chooses the stream for each kind of output, turns Windows-1252 texts into UTF-8 and reads lines
 * typed at the terminal. A command passes its ConsoleMode to Console_Report or Console_Notice and
 * gives the resulting stream, possibly null, to the write functions, which skip a null one.
 * Failures and refused settings bypass that choice and go straight to stderr, so --quiet does not
 * hide them.
 */
#include "apps/cli/console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "apps/cli/stop_signal.h"
#include "platform/cp1252.h"
#include "text/message_text.h"

bool Console_IsTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) == 1;
}

std::FILE* Console_Report(const ConsoleMode& mode) {
    if (mode.verbosity == Verbosity::Quiet) {
        return nullptr;
    }
    return mode.json ? stderr : stdout;
}

std::FILE* Console_Notice(const ConsoleMode& mode) {
    return mode.verbosity == Verbosity::Quiet ? nullptr : stderr;
}

void Console_Write(std::FILE* stream, std::string_view utf8) {
    if (stream == nullptr) {
        return;
    }
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
    std::fflush(stream);
}

void Console_WriteLine(std::FILE* stream, std::string_view utf8) {
    if (stream == nullptr) {
        return;
    }
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

std::string Console_FromCp1252(std::string_view text) {
    return Cp1252_ToUtf8(text);
}

std::string Console_Text(const TextProvider& texts, MessageId id) {
    return Cp1252_ToUtf8(Text_Get(texts, id));
}

std::string Console_ControlText(const TextProvider& texts, MessageId id) {
    // The marks are taken out while the text is still Windows-1252; the conversion comes last.
    return Cp1252_ToUtf8(Text_WithoutMnemonic(Text_Get(texts, id)));
}

void Console_ShowFailure(const TextProvider& texts, MessageId caption, MessageId id) {
    Console_WriteLine(stderr, Console_ControlText(texts, caption) + ": " + Console_Text(texts, id));
}

bool Console_ShowRefusal(SettingKey key) {
    const std::string refusal = Settings_Refusal(key);
    if (refusal.empty()) {
        return false;
    }
    Console_WriteLine(stderr, "zal-cli: " + refusal);
    return true;
}

std::string Console_Label(const TextProvider& texts, MessageId id) {
    std::string label = Console_ControlText(texts, id);
    // "Errors: " loses its blank and then its colon. A text of only blanks and colons ends up
    // empty, and back() must not be called on that.
    while (!label.empty() && (label.back() == ' ' || label.back() == ':')) {
        label.pop_back();
    }
    return label;
}

bool Console_ReadLine(std::string& line) {
    line.clear();
    for (;;) {
        if (StopSignal_Requested()) {
            return false;
        }
        // poll returns on a signal even where read would be restarted, so a stop is noticed.
        pollfd waitFor{STDIN_FILENO, POLLIN, 0};
        if (poll(&waitFor, 1, -1) < 0) {
            if (errno == EINTR) {
                // Going round again reaches the stop test at the top; a signal that asks for no
                // stop just resumes the wait.
                continue;
            }
            return false;
        }
        char c = 0;
        // Reading single bytes from the descriptor takes nothing beyond the line end, so the
        // following lines stay there for the next call.
        const ssize_t count = read(STDIN_FILENO, &c, 1);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            // A last line without a line end still counts: "yes" and then the end of input gives
            // true, and the next call gives false.
            return !line.empty();
        }
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return true;
        }
        line.push_back(c);
    }
}
