// A database file that is missing, damaged, foreign or of a newer schema is refused at open with
// a clear report, and is never modified.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "product/cvsdb/cvsdb.h"
#include "testing/cvsdb_test_fixture.h"

namespace {

using ::testing::HasSubstr;

// Writes big-endian `value` at `offset` of the file's bytes.
std::string WithHeaderValue(std::string bytes, std::size_t offset, std::uint32_t value) {
    // The highest byte goes first, as the SQLite header stores its integers: i = 0 shifts by 24, i
    // = 3 by 0, so 5 becomes the bytes 0, 0, 0, 5.
    for (int i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
    }
    return bytes;
}

struct RefusalCase {
    const char* label;
    std::function<std::string(TempDir&)> make;  // writes the file, returns its path
    const char* reason;                         // part of the report
};

// GoogleTest finds this by argument lookup and prints the label for a failing case instead of the
// bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.label;
}

class CvsdbRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(CvsdbRefusalTest, RefusesEveryCallAndLeavesTheFileAsItWas) {
    TempDir dir;
    const std::string path = GetParam().make(dir);
    // Tells a missing file from an empty one, as the text read does not show whether a file was
    // there.
    bool existed = false;
    const std::string before = ReadWholeFile(path, &existed);

    Cvsdb_SetReportsToStderr(true);
    Cvsdb_SetReportDetails(true);
    ::testing::internal::CaptureStderr();
    {
        // The library lives in this block alone, so that it is closed before the reports are
        // collected and the file is read again.
        auto lib = Cvsdb_Create(path);
        DbHandle handle = 0;
        EXPECT_EQ(lib->prListOpen(&handle), cvsdbcode::CannotOpen);
        EXPECT_EQ(lib->prOpenAcess(&handle, kDbAccessReadWrite), cvsdbcode::CannotOpen);
        EXPECT_EQ(lib->dbCheckSupervisorPassword(kSupervisorPassword), cvsdbcode::CannotOpen);
        // The failed opens must leave the caller's handle at 0.
        EXPECT_EQ(handle, 0);
        lib->dbReportError(cvsdbcode::CannotOpen, "ZAL:OpenAllTables", "prListOpen failed", "", "");
        // With no database open there is nothing to flush, and that counts as success.
        EXPECT_EQ(lib->dbFlush(), 0);
    }
    const std::string reports = ::testing::internal::GetCapturedStderr();
    // These switches outlive the library object, so they are turned off again for the tests that
    // follow.
    Cvsdb_SetReportsToStderr(false);
    Cvsdb_SetReportDetails(false);

    EXPECT_THAT(reports, HasSubstr(GetParam().reason));
    EXPECT_THAT(reports, HasSubstr("code 3, ZAL:OpenAllTables, prListOpen failed: "));
    bool readable = false;
    // This read also sets `readable`, which the next check needs, so the two stay in this order.
    EXPECT_EQ(ReadWholeFile(path, &readable), before);
    EXPECT_EQ(readable, existed) << "the missing file was created";
}

INSTANTIATE_TEST_SUITE_P(
    Files, CvsdbRefusalTest,
    ::testing::Values(
        RefusalCase{"missing", [](TempDir& d) { return d.file("none.db"); }, "does not exist"},
        RefusalCase{"empty", [](TempDir& d) { return d.write("e.db", ""); },
                    "not a database of this product"},
        RefusalCase{"text", [](TempDir& d) { return d.write("t.db", "P,A,Name\r\n"); },
                    "not a database of this product"},
        RefusalCase{"foreign sqlite",
                    [](TempDir& d) {
                        // A sound SQLite file with a table called person: sharing a table name
                        // must not be enough to be accepted.
                        const std::string path = d.file("f.db");
                        RawExec(path, "CREATE TABLE person (x); INSERT INTO person VALUES (1)");
                        return path;
                    },
                    "database of another program"},
        RefusalCase{"newer schema",
                    [](TempDir& d) {
                        // Offset 60 of the SQLite header holds user_version. When the schema
                        // version goes up, both the 5 here and the numbers in the expected text
                        // have to follow.
                        return d.write("n.db",
                                       WithHeaderValue(ReadWholeFile(TemplateDatabase()), 60, 5));
                    },
                    "schema version 5, newer than version 4"},
        RefusalCase{"damaged page",
                    [](TempDir& d) {
                        std::string bytes = ReadWholeFile(TemplateDatabase());
                        // Overwrites bytes 4096 to 12287, which are pages 5 to 12 at 1024 bytes a
                        // page. The header in page 1 stays, so the file is still recognised and
                        // the damage is what gets reported.
                        for (std::size_t i = 4096; i < 3 * 4096 && i < bytes.size(); ++i) {
                            bytes[i] = static_cast<char>(0xA5);
                        }
                        return d.write("d.db", bytes);
                    },
                    "is damaged"},
        RefusalCase{"truncated",
                    [](TempDir& d) {
                        const std::string bytes = ReadWholeFile(TemplateDatabase());
                        // Keeps the first 8192 bytes, header included. The template must be longer
                        // than that, or substr returns it whole and nothing is cut off.
                        return d.write("c.db", bytes.substr(0, 2 * 4096));
                    },
                    "is damaged"}),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so "foreign
        // sqlite" becomes "foreign_sqlite".
        std::string name = info.param.label;
        for (char& c : name) {
            if (c == ' ')
                c = '_';
        }
        return name;
    });

// The counterpart of the refusals: an unaltered copy opens, so the cases built from the template
// fail because of their changes alone.
TEST(CvsdbOpen, TheTemplateItselfIsAccepted) {
    TempDir dir;
    const std::string path = dir.write("ok.db", ReadWholeFile(TemplateDatabase()));
    auto lib = Cvsdb_Create(path);
    DbHandle handle = 0;
    EXPECT_EQ(lib->prListOpen(&handle), 0);
    EXPECT_EQ(lib->dbCheckSupervisorPassword(kSupervisorPassword), 0);
}

}  // namespace
