// The entry points of zal-store-postgresql.so (store_plugin.h): the PostgreSQL stores.
#include "product/cvsdb/admin_store.h"
#include "product/cvsdb/pg_store.h"
#include "product/cvsdb/store_plugin.h"
#include "product/cvsdb/store_plugin_dirs.h"

namespace {

// Gives a host program one constant table holding the build's interface values and the functions
// that create the PostgreSQL store and admin store, beside a separate call for the interface
// number.
std::unique_ptr<CvsdbStore> CreateStore(const std::string& conninfo, int busyTimeoutMs,
                                        CvsdbAccess access) {
    return std::make_unique<PgStore>(conninfo, busyTimeoutMs, access);
}

const StorePlugin kPlugin{kStorePluginInterface, kStorePluginBuildStamp, &CreateStore,
                          &PgAdminStore_Create};

}  // namespace

extern "C" __attribute__((visibility("default"))) int zal_store_plugin_interface() {
    return kStorePluginInterface;
}

// The table has static storage: the caller must not free it.
extern "C" __attribute__((visibility("default"))) const StorePlugin* zal_store_plugin() {
    return &kPlugin;
}
