// The PostgreSQL store as a plugin: zal-store-postgresql.so, loaded only when a Database value is
// a connection string, so that a program on a file database never loads libpq.
//
// The plugin lives in one fixed folder of the installation (store_plugin_dirs.h.in), found from
// the folder of the running program; neither a setting nor the environment can point elsewhere.
// It exports two C functions: zal_store_plugin_interface(), read first, and zal_store_plugin(),
// whose table is used only when the interface version and the build stamp (a digest of the
// headers that the table's types come from) are this program's own.
#pragma once

#include <memory>
#include <string>

#include "product/cvsdb/admin_store.h"
#include "product/cvsdb/cvsdb_access.h"
#include "product/cvsdb/cvsdb_store.h"

constexpr char kStorePluginFile[] = "zal-store-postgresql.so";
// The Debian package that installs it.
constexpr char kStorePluginPackage[] = "zal-tools-postgresql";
// Raised whenever StorePlugin changes.
constexpr int kStorePluginInterface = 1;

struct StorePlugin {
    int interfaceVersion;
    const char* build;
    std::unique_ptr<CvsdbStore> (*createStore)(const std::string& conninfo, int busyTimeoutMs,
                                               CvsdbAccess access);
    std::unique_ptr<AdminStore> (*createAdminStore)(const std::string& conninfo,
                                                    CvsdbAccess access);
};

extern "C" {
int zal_store_plugin_interface();
const StorePlugin* zal_store_plugin();
}

// The build stamp that a plugin must carry to be used (generated: store_plugin_build.h).
const char* StorePlugin_Build();

// The plugin in `folder` (absolute), loaded once for the process; nullptr with `error`, which
// names the package to install when the file is missing or of another build.
const StorePlugin* StorePlugin_Load(const std::string& folder, std::string& error);

// The installation's plugin folder: the fixed place relative to the running program's own folder
// that the install prefix gives (store_plugin_dirs.h.in). Empty when the program's folder is
// unknown.
std::string StorePlugin_InstalledFolder();
