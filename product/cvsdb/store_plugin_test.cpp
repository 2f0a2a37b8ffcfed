// The PostgreSQL store plugin: loaded from the folder that the caller names and only for a
// connection string; a missing plugin, or one of another build, is refused with a reason that
// names the package to install, and nothing is opened.
#include "product/cvsdb/store_plugin.h"

#include <gtest/gtest.h>

#include <string>

#include "product/cvsdb/admin_store.h"
#include "product/cvsdb/cvsdb.h"
#include "product/cvsdb/cvsdb_codes.h"
#include "testing/temp_dir.h"

namespace {

// A server that is never there: no test here reaches one.
constexpr char kNoServer[] = "host=/nonexistent-zal-socket dbname=zal";

struct RefusedCase {
    const char* name;
    std::string folder;
    const char* says;  // besides the package's name
};

}  // namespace

TEST(StorePluginTest, RefusesAMissingOrForeignPluginNamingThePackage) {
    TempDir empty;
    TempDir broken;
    broken.write(kStorePluginFile, "not a shared object");
    const std::string foreign = ZAL_FOREIGN_PLUGIN_DIR;
    const RefusedCase cases[] = {
        {"no plugin in the folder", empty.path(), "cannot be loaded"},
        {"a file that is no shared object", broken.path(), "cannot be loaded"},
        {"a relative folder, never searched for", "lib/zal", "is not known"},
        {"no folder", "", "is not known"},
        {"another interface version", foreign + "/interface", "interface 999"},
        {"the same interface of another build", foreign + "/build", "not of this program's build"},
    };
    for (const RefusedCase& c : cases) {
        std::string error;
        EXPECT_EQ(StorePlugin_Load(c.folder, error), nullptr) << c.name;
        EXPECT_NE(error.find(kStorePluginPackage), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;

        // The administration's store and the library fail with that reason, before any
        // connection.
        const auto admin = AdminStore_For(kNoServer, CvsdbAccess::Write, c.folder);
        std::string opened;
        EXPECT_FALSE(admin->exists()) << c.name;
        EXPECT_FALSE(admin->open(opened)) << c.name;
        EXPECT_EQ(opened, error) << c.name;
        const auto library = Cvsdb_Create(kNoServer, CvsdbAccess::Write, c.folder);
        EXPECT_EQ(library->dbCheckSupervisorPassword("x"), cvsdbcode::CannotOpen) << c.name;
    }
}

TEST(StorePluginTest, TheBuiltPluginLoadsAndReachesForTheServer) {
    std::string error;
    const StorePlugin* plugin = StorePlugin_Load(ZAL_STORE_PLUGIN_BUILD_DIR, error);
    ASSERT_NE(plugin, nullptr) << error;
    EXPECT_EQ(plugin->interfaceVersion, kStorePluginInterface);
    EXPECT_STREQ(plugin->build, StorePlugin_Build());
    // Loaded once: the second load gives the same plugin.
    EXPECT_EQ(StorePlugin_Load(ZAL_STORE_PLUGIN_BUILD_DIR, error), plugin);

    // The failure is now the server's, which the plugin's store reports.
    const auto admin = AdminStore_For(kNoServer, CvsdbAccess::Write, ZAL_STORE_PLUGIN_BUILD_DIR);
    std::string opened;
    EXPECT_FALSE(admin->open(opened));
    EXPECT_EQ(opened.find(kStorePluginPackage), std::string::npos) << opened;
    EXPECT_NE(opened.find("nonexistent-zal-socket"), std::string::npos) << opened;
}

TEST(StorePluginTest, AFileDatabaseNeverLoadsThePlugin) {
    TempDir dir;
    std::string error;
    // Without any plugin folder, a new file database is made and opened as always.
    const std::string path = dir.path() + "/corvane.db";
    const auto admin = AdminStore_For(path, CvsdbAccess::Write, "");
    ASSERT_TRUE(admin->create(error)) << error;
    ASSERT_TRUE(admin->commit(error)) << error;
    // The library opens it: a new database holds no supervisor password yet.
    const auto library = Cvsdb_Create(path, CvsdbAccess::ReadOnly, "");
    EXPECT_EQ(library->dbCheckSupervisorPassword("x"), cvsdbcode::NoSupervisor);
}
