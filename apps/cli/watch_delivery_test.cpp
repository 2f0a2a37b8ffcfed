// zal-cli watch with InputPattern: a folder of deliveries, each file taken once, oldest first.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "apps/cli/cli_test_harness.h"

namespace {

using cli_test::Installation;
using cli_test::WriteFile;

// Three files delivered while no watch ran are taken at its start, by age and not by name, each
// with its own log and backup; a file still being written (".part") is never taken.
TEST(WatchDelivery, FilesDeliveredWhileStoppedAreTakenOldestFirstAtStart) {
    Installation install(2);
    WriteFile(install.windowsDir() + "/ZAL.INI", install.zalIni() + "InputPattern=NewData-*\r\n");
    const auto base = std::filesystem::file_time_type::clock::now() - std::chrono::hours(3);
    const struct {
        const char* name;
        int hoursOld;
    } files[] = {{"NewData-a.ZAL", 2}, {"NewData-b.ZAL", 1}, {"NewData-c.ZAL", 3}};
    for (const auto& file : files) {
        const std::string path = install.product(file.name);
        WriteFile(path, std::string("P,U,Nobody ") + file.name + ",&,&,&,&,&,&,&,&,&,&\r\n");
        std::filesystem::last_write_time(path, base + std::chrono::hours(3 - file.hoursOld));
    }
    WriteFile(install.product("NewData-0.ZAL.part"), "P,U,Half,&,&,&,&,&,&,&,&,&,&\r\n");

    auto zal = install.start({"watch", "--interval", "1"}, "watch.err");
    const std::string product = install.productDir() + "/";
    ASSERT_TRUE(zal->readUntil(product + "NewData-b.ZAL: <5332 ")) << zal->output();
    zal->signal(SIGTERM);
    EXPECT_EQ(zal->wait(), 0);

    const std::string& out = zal->output();
    const std::size_t c = out.find(product + "NewData-c.ZAL: <5332 ");
    const std::size_t a = out.find(product + "NewData-a.ZAL: <5332 ");
    const std::size_t b = out.find(product + "NewData-b.ZAL: <5332 ");
    ASSERT_NE(c, std::string::npos) << out;
    ASSERT_NE(a, std::string::npos) << out;
    EXPECT_LT(c, a);
    EXPECT_LT(a, b);
    for (const char* stem : {"NewData-a", "NewData-b", "NewData-c"}) {
        EXPECT_TRUE(std::filesystem::exists(install.product(std::string(stem) + ".BAK"))) << stem;
        EXPECT_TRUE(std::filesystem::exists(install.product(std::string(stem) + ".LOG"))) << stem;
        EXPECT_FALSE(std::filesystem::exists(install.product(std::string(stem) + ".ZAL"))) << stem;
        EXPECT_EQ(cli_test::Occurrences(out, product + stem + ".ZAL: <5332 "), 1u) << out;
    }
    EXPECT_TRUE(std::filesystem::exists(install.product("NewData-0.ZAL.part")));
    EXPECT_EQ(out.find("NewData-0.ZAL.part"), std::string::npos) << out;
}

// zal-cli input shows the pattern beside Input when one is set, and nothing of it otherwise.
TEST(WatchDelivery, InputShowsThePatternWhenOneIsSet) {
    Installation install(2);
    EXPECT_EQ(install.zal({"input"}).out.find("InputPattern"), std::string::npos);
    WriteFile(install.windowsDir() + "/ZAL.INI", install.zalIni() + "InputPattern=NewData-*\r\n");
    const cli_test::CommandResult shown = install.zal({"input"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("\nInputPattern: NewData-*\n"), std::string::npos) << shown.out;
}

}  // namespace
