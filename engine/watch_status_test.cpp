/*
 * Compares the status file's JSON with literal text, so a changed key, order or spacing fails
 * here, and checks escaping, the time estimate, the choice of path and the write. Statuses are
 * filled in by hand with fixed times, which keeps the expected text constant. Only the path and
 * write tests use the disk, each in a temporary folder.
 */
#include "engine/watch_status.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

TEST(WatchStatusTest, AnIdleWatchWithNothingDoneYet) {
    WatchStatus status;
    status.updatedSeconds = 1798700100;
    status.pid = 4242;
    status.sinceSeconds = 1798700000;
    status.folder = "/srv/corvane/";
    // The line break stands in an ordinary literal because a raw one would hold a backslash and an
    // n.
    EXPECT_EQ(WatchStatus_Json(status),
              R"({"format":1,"updated":1798700100,)"
              R"("watch":{"pid":4242,"since":1798700000,"folder":"/srv/corvane/"},)"
              R"("current_run":null,"last_run":null,"held":[],"last_delivery":null,)"
              R"("delivery_late":false,"settings_error":""})"
              "\n");
}

TEST(WatchStatusTest, ARunInHandTheLastRunAndTheHeldFiles) {
    WatchStatus status;
    status.updatedSeconds = 1798700200;
    status.pid = 7;
    status.sinceSeconds = 1798700000;
    status.folder = "/srv/c/";
    // The values follow the member order of the struct, so swapping two fields of one type there
    // would still compile. The 390 fits the pace, 5000 lines in 10 s with 195000 to go, but the
    // JSON code prints it as given.
    status.current = WatchCurrentRun{"NewData-2.ZAL", 5000, 200000, 1798700190, 390};
    status.last = WatchFinishedRun{"NewData-1.ZAL", 1798700150, "rejected", 200000, 12, 41.5};
    status.held = {"Big.ZAL", "Other.ZAL"};
    status.lastDeliverySeconds = 1798700180;
    status.deliveryLate = true;
    status.settingsError = "ZAL.INI [ZAL] ExpectEvery: not a number";
    EXPECT_EQ(WatchStatus_Json(status),
              R"({"format":1,"updated":1798700200,)"
              R"("watch":{"pid":7,"since":1798700000,"folder":"/srv/c/"},)"
              R"("current_run":{"file":"NewData-2.ZAL","line":5000,"total":200000,)"
              R"("started":1798700190,"eta_seconds":390},)"
              R"("last_run":{"file":"NewData-1.ZAL","finished":1798700150,"outcome":"rejected",)"
              R"("lines":200000,"rejected":12,"duration_seconds":41.500},)"
              R"("held":["Big.ZAL","Other.ZAL"],"last_delivery":1798700180,)"
              R"("delivery_late":true,"settings_error":"ZAL.INI [ZAL] ExpectEvery: not a number"})"
              "\n");
}

TEST(WatchStatusTest, NamesAreEscapedAndNonUtf8BytesReplaced) {
    struct Case {
        std::string name;
        std::string json;
    };
    // Each name stands beside the JSON string, quotes included, that it must become.
    const std::vector<Case> cases = {
        {"a\"b\\c", R"("a\"b\\c")"},
        {"tab\there\nnew", R"("tab\u0009here\u000anew")"},
        {"Z\xc3\xbcrich", "\"Z\xc3\xbcrich\""},        // UTF-8 stays
        {"Z\xfcrich", R"("Z\ufffdrich")"},             // a Windows-1252 byte
        {"cut\xe2\x82", R"("cut\ufffd\ufffd")"},       // a sequence cut short
        {"\xc0\xaf", R"("\ufffd\ufffd")"},             // an overlong '/'
        {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},   // a surrogate
        {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},  // beyond the first plane
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        WatchStatus status;
        status.held = {c.name};
        const std::string json = WatchStatus_Json(status);
        // The brackets are part of the search, so nothing may stand before or after the name in
        // the array.
        EXPECT_NE(json.find("\"held\":[" + c.json + "]"), std::string::npos) << json;
    }
}

TEST(WatchStatusTest, TheEtaFollowsThePaceSoFar) {
    struct Case {
        std::uint64_t line, total;
        std::int64_t elapsed;
        std::optional<std::int64_t> eta;
    };
    // No line done or no known total gives no estimate. At or past the last line the answer is 0,
    // and so it is for 1 of 3 lines in 0 s, where the pace itself is 0.
    for (const Case& c : {Case{0, 100, 5, std::nullopt}, Case{10, 0, 5, std::nullopt},
                          Case{50, 100, 10, 10}, Case{1000, 200000, 2, 398}, Case{100, 100, 30, 0},
                          Case{120, 100, 30, 0}, Case{1, 3, 0, 0}}) {
        SCOPED_TRACE(std::to_string(c.line) + " of " + std::to_string(c.total));
        EXPECT_EQ(WatchStatus_Eta(c.line, c.total, c.elapsed), c.eta);
    }
}

TEST(WatchStatusTest, TheFileLivesInTheRunFolderWhenItCanBeWritten) {
    TempDir dir;
    EXPECT_EQ(WatchStatus_Path(dir.path(), "/srv/c/"), dir.path() + "/status.json");
    // A folder that does not exist counts as one that cannot be written.
    EXPECT_EQ(WatchStatus_Path(dir.file("missing"), "/srv/c/"), "/srv/c/zal-status.json");
    EXPECT_EQ(WatchStatus_Places(dir.path(), "/srv/c/"),
              (std::vector<std::string>{dir.path() + "/status.json", "/srv/c/zal-status.json"}));
}

TEST(WatchStatusTest, TheFileIsWrittenWhole) {
    TempDir dir;
    WatchStatus status;
    status.pid = 1;
    std::string error;
    ASSERT_TRUE(WatchStatus_Write(dir.file("status.json"), status, error)) << error;
    EXPECT_EQ(dir.read("status.json"), WatchStatus_Json(status));
    // A missing folder stops the write even for root, whom a folder's permissions might not.
    EXPECT_FALSE(WatchStatus_Write(dir.file("missing/status.json"), status, error));
    EXPECT_FALSE(error.empty());
}
