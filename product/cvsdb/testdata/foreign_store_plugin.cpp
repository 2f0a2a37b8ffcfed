// A store plugin of another build, for the loader's tests: it answers with the interface version
// ZAL_FOREIGN_INTERFACE (this build's when not given) and the build stamp ZAL_FOREIGN_BUILD, and
// creates no store.
#include "product/cvsdb/store_plugin.h"

#ifndef ZAL_FOREIGN_INTERFACE
#define ZAL_FOREIGN_INTERFACE kStorePluginInterface
#endif

namespace {

const StorePlugin kPlugin{ZAL_FOREIGN_INTERFACE, ZAL_FOREIGN_BUILD, nullptr, nullptr};

}  // namespace

extern "C" __attribute__((visibility("default"))) int zal_store_plugin_interface() {
    return ZAL_FOREIGN_INTERFACE;
}

extern "C" __attribute__((visibility("default"))) const StorePlugin* zal_store_plugin() {
    return &kPlugin;
}
