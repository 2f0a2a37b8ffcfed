/*
 * Loads the PostgreSQL store plugin and vets it before use. A folder goes through the cache, the
 * path check, the module load and the version and build checks, and the first refusal sets the
 * error and gives nullptr. Only a plugin that passes them all is cached.
 */
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "platform/shared_module.h"
#include "product/cvsdb/store_plugin.h"
#include "product/cvsdb/store_plugin_dirs.h"

const char* StorePlugin_Build() {
    return kStorePluginBuildStamp;
}

std::string StorePlugin_InstalledFolder() {
    const std::string programs = Platform_ProgramDirectory();
    return programs.empty() ? std::string() : programs + "/" + kStorePluginFolderFromPrograms;
}

const StorePlugin* StorePlugin_Load(const std::string& folder, std::string& error) {
    static std::mutex mutex;
    static std::map<std::string, const StorePlugin*> loaded;
    // Held during the load too, so a second thread asking for the same folder waits and then finds
    // the entry of a successful load.
    const std::lock_guard<std::mutex> lock(mutex);
    // Refusals are not cached, so a later call tries the folder again.
    if (const auto found = loaded.find(folder); found != loaded.end()) {
        return found->second;
    }
    const std::string path = folder + "/" + kStorePluginFile;
    if (folder.empty() || folder.front() != '/') {
        error = fmt::format(
            "PostgreSQL databases need the package {}: the folder of its {} is not known",
            kStorePluginPackage, kStorePluginFile);
        return nullptr;
    }
    std::string why;
    void* module = Platform_LoadModule(path, why);
    if (module == nullptr) {
        error = fmt::format("PostgreSQL databases need the package {}: {} cannot be loaded ({})",
                            kStorePluginPackage, path, why);
        return nullptr;
    }
    const auto interface =
        reinterpret_cast<int (*)()>(Platform_ModuleSymbol(module, "zal_store_plugin_interface"));
    const auto table = reinterpret_cast<const StorePlugin* (*)()>(
        Platform_ModuleSymbol(module, "zal_store_plugin"));
    // A missing symbol gives -1, which cannot match interface 1; for a foreign 999 the table
    // function is not even called.
    const int version = interface != nullptr ? interface() : -1;
    const StorePlugin* plugin =
        version == kStorePluginInterface && table != nullptr ? table() : nullptr;
    // The null test must precede the std::string built from the stamp; the text is compared, since
    // each module may hold its own copy.
    if (plugin == nullptr || plugin->interfaceVersion != kStorePluginInterface ||
        plugin->build == nullptr || std::string(plugin->build) != StorePlugin_Build() ||
        plugin->createStore == nullptr || plugin->createAdminStore == nullptr) {
        error = fmt::format(
            "{} is not of this program's build (interface {}, this program's {}); install the "
            "package {} of the same version as this program",
            path, version, kStorePluginInterface, kStorePluginPackage);
        return nullptr;
    }
    loaded.emplace(folder, plugin);
    return plugin;
}
