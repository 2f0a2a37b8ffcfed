// Command-line errors of zal-cli and cvsdb in the program's own words: "PROGRAM: what is wrong",
// naming what the user typed and what would be allowed, then where the help is. Nothing ran.
#pragma once

#include <algorithm>
#include <cctype>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace usage {

// A value that must be one of `choices`; the refusal names the value and every choice.
inline CLI::Validator OneOf(const std::vector<std::string>& choices, bool ignoreCase = false) {
    return CLI::Validator(
        [choices, ignoreCase](std::string& value) -> std::string {
            for (const std::string& choice : choices) {
                const bool same =
                    ignoreCase ? CLI::detail::to_lower(value) == CLI::detail::to_lower(choice)
                               : value == choice;
                if (same) {
                    value = choice;
                    return std::string();
                }
            }
            std::string allowed;
            for (std::size_t i = 0; i < choices.size(); ++i) {
                allowed += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i];
            }
            return "'" + value + "' is not known; use " + allowed;
        },
        // As --help shows the choices, and as the bash completion reads them.
        "{" + CLI::detail::join(choices, ",") + "}");
}

// The innermost command that the parse entered.
inline const CLI::App* Innermost(const CLI::App& app) {
    const CLI::App* at = &app;
    for (;;) {
        const std::vector<CLI::App*> entered = at->get_subcommands();
        if (entered.empty()) {
            return at;
        }
        at = entered.front();
    }
}

inline std::string Plain(const CLI::App& app, const CLI::Error& error) {
    const CLI::App* command = Innermost(app);
    const std::string where = command == &app ? std::string() : command->get_name() + " ";
    std::string text = error.what();
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
        for (const CLI::Option* option : command->get_options()) {
            if (option->get_required() && option->count() == 0) {
                const std::string name =
                    option->get_positional() ? option->get_name(true) : option->get_name();
                return command->get_name() + " needs " + name + ": " + option->get_description();
            }
        }
        return text;
    }
    const std::size_t colon = text.find(": ");
    if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr &&
        colon != std::string::npos) {
        // "NAME: the refusal": said of the command the user typed, and of the option, where it
        // was one (a positional's NAME is only the help's placeholder).
        const std::string name = text.substr(0, colon);
        const std::string refusal = text.substr(colon + 2);
        if (name.rfind('-', 0) == 0) {
            return where + name + ": " + refusal;
        }
        return command == &app ? refusal : command->get_name() + ": " + refusal;
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr &&
        colon != std::string::npos && text.find("missing") != std::string::npos) {
        return where + text.substr(0, colon) + " needs a value";
    }
    if (!text.empty()) {
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return text;
}

// Prints the error (or the help or version that the parse asked for) and returns the exit
// status: 0 for --help and --version, else `usageStatus`.
inline int Report(CLI::App& app, const CLI::ParseError& error, int usageStatus) {
    if (error.get_exit_code() == 0) {
        return app.exit(error) == 0 ? 0 : usageStatus;
    }
    std::cerr << app.get_name() << ": " << Plain(app, error) << "\nTry '" << app.get_name()
              << " --help' for more information.\n";
    return usageStatus;
}

// The error of a command line without a command: every command, with what it does.
inline int ReportNoCommand(const CLI::App& app, int usageStatus) {
    std::cerr << app.get_name() << ": no command given; the commands are:\n";
    const std::vector<const CLI::App*> commands =
        app.get_subcommands([](const CLI::App*) { return true; });
    std::size_t width = 0;
    for (const CLI::App* command : commands) {
        width = std::max(width, command->get_name().size());
    }
    for (const CLI::App* command : commands) {
        const std::string& name = command->get_name();
        std::cerr << "  " << name << std::string(width - name.size() + 2, ' ')
                  << command->get_description() << '\n';
    }
    std::cerr << "Try '" << app.get_name() << " --help' for more information.\n";
    return usageStatus;
}

}  // namespace usage
