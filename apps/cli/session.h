// Start-up and shutdown of zal-cli, in the program's order: the fatal checks, the language
// library, the database library, the supervisor's login, the tables; at the end the tables are
// closed and the language library is released.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "apps/cli/login.h"
#include "database/cvsdb_library.h"
#include "database/database.h"
#include "product/cvsdb/cvsdb_access.h"
#include "settings/settings.h"
#include "text/language.h"
#include "text/text_provider.h"

struct SessionOptions {
    std::string userName;      // UTF-8, from --user
    std::string passwordFile;  // empty: ask on the terminal
    // What the command does with the database: check only a dry run, mode, input and language
    // only the login's reads.
    CvsdbAccess access = CvsdbAccess::Write;
};

class Session {
  public:
    Session() = default;
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Runs every step up to open tables. Returns an exit status: kExitOk when the command may
    // run; kExitFatal after a failed check, a database failure during the login, or a failure to
    // open the tables; kExitLogin after a refused login. Every failure has been shown on stderr.
    int open(const SessionOptions& options);

    // The current language library's texts.
    const TextProvider& texts() const { return language_.texts(); }
    // The current language library, for the command that switches it.
    CurrentLanguage& language() { return language_; }
    // The language directory read by the checks, ending in the separator.
    const char* languageDirectory() const { return languageDirectory_; }
    // The database with its tables open; only after open() returned kExitOk.
    Database& database() { return *database_; }

  private:
    std::unique_ptr<CvsdbLibrary> library_;
    std::optional<Database> database_;  // on library_, which it must not outlive
    CurrentLanguage language_;
    char languageDirectory_[kSettingRoom] = {};
    bool tablesOpened_ = false;
};
