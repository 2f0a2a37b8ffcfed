/*
 * Picks the storage behind a database location and builds the object that works on it. A location
 * is trimmed first, then Cvsdb_IsConnectionString decides: a connection string goes to the store
 * plugin, anything else is opened as an SQLite path. The ordinary and the administrative factory
 * follow this same split, so a location leads both to the same kind of database.
 */
#include <string>

#include "platform/profile.h"
#include "platform/windows_dir.h"
#include "product/cvsdb/admin_store.h"
#include "product/cvsdb/cvsdb.h"
#include "product/cvsdb/location_text.h"
#include "product/cvsdb/sqlite_cvsdb.h"
#include "product/cvsdb/store_plugin.h"
#include "product/cvsdb/unavailable_store.h"

namespace {

constexpr int kPathRoom = 4096;

}  // namespace

// A relative Database path counts from the Windows directory, where CORVN.INI is; a server's
// connection string stays as it is.
std::string Cvsdb_DefaultDatabasePath() {
    char value[kPathRoom] = {};
    const int length =
        GetPrivateProfileString("Corvane-S v8", "Database", "", value, kPathRoom, "CORVN.INI");
    const std::string directory = Windows_Directory();
    if (length <= 0) {
        return directory + "/corvane.db";
    }
    // Blanks around the value are no part of it: "  host=... " is a connection string.
    std::string path =
        Cvsdb_TrimmedLocation(std::string_view(value, static_cast<std::size_t>(length)));
    // A value of blanks alone has a positive length but trims to nothing; this check also keeps
    // front() below off an empty string.
    if (path.empty()) {
        return directory + "/corvane.db";
    }
    if (Cvsdb_IsConnectionString(path)) {
        return path;
    }
    // With directory "/w", "data/c.db" becomes "/w/data/c.db", while "/srv/c.db" is kept.
    return path.front() == '/' ? path : directory + "/" + path;
}

std::unique_ptr<CvsdbLibrary> Cvsdb_Create(const std::string& databasePath, CvsdbAccess access,
                                           const std::string& pluginFolder, bool history) {
    const std::string location = Cvsdb_TrimmedLocation(databasePath);
    CvsdbOptions options;
    options.access = access;
    options.history = history;
    if (Cvsdb_IsConnectionString(location)) {
        // Only a server database loads the PostgreSQL plugin, and with it libpq.
        std::string error;
        const StorePlugin* plugin = StorePlugin_Load(pluginFolder, error);
        // A failed plugin load does not end the call here: the rules are built over a store that
        // carries the load error.
        return std::make_unique<CvsdbRules>(
            plugin != nullptr ? plugin->createStore(location, options.busyTimeoutMs, access)
                              : UnavailableStore_Create(error),
            options);
    }
    return std::make_unique<SqliteCvsdb>(location, options);
}

std::unique_ptr<AdminStore> AdminStore_For(const std::string& location, CvsdbAccess access,
                                           const std::string& pluginFolder) {
    const std::string trimmed = Cvsdb_TrimmedLocation(location);
    if (Cvsdb_IsConnectionString(trimmed)) {
        std::string error;
        const StorePlugin* plugin = StorePlugin_Load(pluginFolder, error);
        // The fallback receives the masked location, not the raw connection string.
        return plugin != nullptr
                   ? plugin->createAdminStore(trimmed, access)
                   : UnavailableAdminStore_Create(error, Cvsdb_MaskedLocation(trimmed));
    }
    return SqliteAdminStore_Create(trimmed, access);
}

// The setting is read again on each call, so a changed CORVN.INI counts for the next library
// created.
std::unique_ptr<CvsdbLibrary> Cvsdb_CreateDefault(CvsdbAccess access, bool history) {
    return Cvsdb_Create(Cvsdb_DefaultDatabasePath(), access, StorePlugin_InstalledFolder(),
                        history);
}
