#include <string>

#include "platform/profile.h"
#include "platform/windows_dir.h"
#include "product/cvsdb/cvsdb.h"
#include "product/cvsdb/location_text.h"
#include "product/cvsdb/pg_connection.h"
#include "product/cvsdb/pg_store.h"
#include "product/cvsdb/sqlite_cvsdb.h"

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
    if (path.empty()) {
        return directory + "/corvane.db";
    }
    if (Pg_IsConnectionString(path)) {
        return path;
    }
    return path.front() == '/' ? path : directory + "/" + path;
}

std::unique_ptr<CvsdbLibrary> Cvsdb_Create(const std::string& databasePath, CvsdbAccess access,
                                           bool history) {
    const std::string location = Cvsdb_TrimmedLocation(databasePath);
    CvsdbOptions options;
    options.access = access;
    options.history = history;
    if (Pg_IsConnectionString(location)) {
        return std::make_unique<CvsdbRules>(
            std::make_unique<PgStore>(location, options.busyTimeoutMs, access), options);
    }
    return std::make_unique<SqliteCvsdb>(location, options);
}

std::unique_ptr<CvsdbLibrary> Cvsdb_CreateDefault(CvsdbAccess access, bool history) {
    return Cvsdb_Create(Cvsdb_DefaultDatabasePath(), access, history);
}
