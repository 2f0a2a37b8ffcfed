// What a writer, a reader and a dry run do with a damaged SQLite file and one of an older schema
// version: a writer verifies the file whole (unless its check record shows it unchanged since
// its last full check) and refuses a damaged one untouched; only a sound file is migrated, in one
// transaction; readers and dry runs never migrate and name the command that does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>

#include "product/cvsdb/cvsdb.h"
#include "product/cvsdb/cvsdb_admin.h"
#include "product/cvsdb/sqlite_check_record.h"
#include "testing/cvsdb_test_fixture.h"

namespace {

using ::testing::HasSubstr;

constexpr std::size_t kPageSize = 1024;  // kCvsdbPageSize of the template

// A copy of the template with three persons, whose names are the only keys of the name index.
std::string SoundFile(TempDir& dir, const char* name = "sound.db") {
    const std::string path = dir.write(name, ReadWholeFile(TemplateDatabase()));
    RawExec(path,
            "INSERT INTO person (name, area_access1, area_access2, comment, version) VALUES "
            "('Anna', 0, 0, '', 1), ('Carl', 0, 0, '', 1), ('Emil', 0, 0, '', 1)");
    return path;
}

// Changes "Carl" into "Cbrl" in the page of the person.name index only, keeping the file's
// modification time: the index stays in order (quick_check finds nothing) but misses a row of
// the table (integrity_check does).
void DamageNameIndex(const std::string& path) {
    const std::vector<std::string> root = RawRows(
        path, "SELECT rootpage FROM sqlite_schema WHERE name = 'sqlite_autoindex_person_1'");
    ASSERT_EQ(root.size(), 1u);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    std::string bytes = ReadWholeFile(path);
    const std::size_t page = (std::stoul(root[0]) - 1) * kPageSize;
    const std::size_t at = bytes.find("Carl", page);
    ASSERT_LT(at, page + kPageSize) << "the key is in the index's page";
    bytes[at + 1] = 'b';
    {
        std::FILE* file = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    ASSERT_EQ(RawRows(path, "PRAGMA quick_check"), std::vector<std::string>{"ok"});
    ASSERT_NE(RawRows(path, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

// A file of schema version 1: without the run table that version 2 added.
void MakeVersion1(const std::string& path) {
    RawExec(path,
            "DROP TABLE history; DROP TABLE run_reject; DROP TABLE run; PRAGMA user_version = 1;");
}

struct Opened {
    DbCode code;
    std::string reports;
};

// Opens the library with `access` and makes it read the file (the login's check).
Opened OpenWith(const std::string& path, CvsdbAccess access) {
    Cvsdb_SetReportsToStderr(true);
    ::testing::internal::CaptureStderr();
    DbCode code = dbcode::Ok;
    {
        auto lib = Cvsdb_Create(path, access);
        code = lib->dbCheckSupervisorPassword(kSupervisorPassword);
        if (code != dbcode::Ok) {
            lib->dbReportError(code, "Test", "open", "", "");
        }
    }
    const std::string reports = ::testing::internal::GetCapturedStderr();
    Cvsdb_SetReportsToStderr(false);
    return {code, reports};
}

TEST(DamagedDatabase, AWriterRefusesAFileWhoseIndexMissesARowAndWritesNothing) {
    TempDir dir;
    const std::string path = SoundFile(dir);
    DamageNameIndex(path);
    const std::string before = ReadWholeFile(path);

    const Opened opened = OpenWith(path, CvsdbAccess::Write);
    EXPECT_EQ(opened.code, cvsdbcode::CannotOpen);
    EXPECT_THAT(opened.reports, HasSubstr("is damaged: "));
    EXPECT_THAT(opened.reports, HasSubstr("missing from index sqlite_autoindex_person_1"));
    EXPECT_EQ(ReadWholeFile(path), before);
    EXPECT_FALSE(SqliteCheckRecord_Matches(path));

    // cvsdb's write commands open it the same way.
    std::string error;
    EXPECT_FALSE(CvsdbAdmin_AddNames(path, LookupTable::Department, {"New"}, error));
    EXPECT_THAT(error, HasSubstr("missing from index"));
    EXPECT_FALSE(CvsdbAdmin_Upgrade(path, error));
    EXPECT_EQ(ReadWholeFile(path), before);
}

TEST(DamagedDatabase, ADamagedFileOfAnOlderVersionIsNotMigrated) {
    TempDir dir;
    const std::string path = SoundFile(dir);
    MakeVersion1(path);
    DamageNameIndex(path);
    const std::string before = ReadWholeFile(path);

    EXPECT_EQ(OpenWith(path, CvsdbAccess::Write).code, cvsdbcode::CannotOpen);
    std::string error;
    EXPECT_FALSE(CvsdbAdmin_Upgrade(path, error));
    EXPECT_THAT(error, HasSubstr("missing from index"));
    EXPECT_EQ(ReadWholeFile(path), before) << "byte for byte as it was";
}

TEST(DamagedDatabase, AMigrationThatFailsLeavesTheFileByteForByte) {
    TempDir dir;
    const std::string path = SoundFile(dir);
    // Version 1 by its number, but a table "run" is there already: the step's CREATE fails.
    RawExec(path, "DROP INDEX run_unfinished; DROP INDEX run_by_content; PRAGMA user_version = 1;");
    const std::string before = ReadWholeFile(path);

    std::string error;
    EXPECT_FALSE(CvsdbAdmin_Upgrade(path, error));
    EXPECT_THAT(error, HasSubstr("the migration to schema version 2 failed"));
    EXPECT_EQ(ReadWholeFile(path), before);
    EXPECT_EQ(RawRows(path, "PRAGMA user_version"), std::vector<std::string>{"1"});
}

TEST(CheckRecord, ASecondOpenOfAnUnchangedFileSkipsTheFullCheck) {
    TempDir dir;
    const std::string path = SoundFile(dir);
    ASSERT_EQ(OpenWith(path, CvsdbAccess::Write).code, dbcode::Ok);
    ASSERT_TRUE(SqliteCheckRecord_Matches(path)) << "the writer's close records the stamp";

    // Damage that keeps the stamp (size, time, counter) is not looked for again: that the
    // writer accepts it shows that the full check was skipped.
    DamageNameIndex(path);
    ASSERT_TRUE(SqliteCheckRecord_Matches(path));
    EXPECT_EQ(OpenWith(path, CvsdbAccess::Write).code, dbcode::Ok);
}

struct StampChange {
    const char* label;
    std::function<void(const std::string& path)> change;
};

void PrintTo(const StampChange& c, std::ostream* os) {
    *os << c.label;
}

class CheckRecordChange : public ::testing::TestWithParam<StampChange> {};

TEST_P(CheckRecordChange, AChangedStampMakesTheWriterCheckAgain) {
    TempDir dir;
    const std::string path = SoundFile(dir);
    ASSERT_EQ(OpenWith(path, CvsdbAccess::Write).code, dbcode::Ok);
    DamageNameIndex(path);
    ASSERT_TRUE(SqliteCheckRecord_Matches(path));

    GetParam().change(path);
    EXPECT_FALSE(SqliteCheckRecord_Matches(path));
    const std::string before = ReadWholeFile(path);
    const Opened opened = OpenWith(path, CvsdbAccess::Write);
    EXPECT_EQ(opened.code, cvsdbcode::CannotOpen);
    EXPECT_THAT(opened.reports, HasSubstr("missing from index"));
    EXPECT_EQ(ReadWholeFile(path), before);
}

// Keeps the modification time of `path` around `edit` of its bytes.
void EditKeepingTime(const std::string& path, const std::function<void(std::string&)>& edit) {
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    std::string bytes = ReadWholeFile(path);
    edit(bytes);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Stamps, CheckRecordChange,
    ::testing::Values(StampChange{"mtime",
                                  [](const std::string& path) {
                                      const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 1}};
                                      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
                                  }},
                      StampChange{"size",
                                  [](const std::string& path) {
                                      EditKeepingTime(
                                          path, [](std::string& b) { b.append(kPageSize, '\0'); });
                                  }},
                      StampChange{"counter",
                                  [](const std::string& path) {
                                      EditKeepingTime(path, [](std::string& b) { b[27] ^= 0x01; });
                                  }},
                      StampChange{"record writable by the group",
                                  [](const std::string& path) {
                                      ASSERT_EQ(::chmod(SqliteCheckRecord_Path(path).c_str(), 0620),
                                                0);
                                  }},
                      StampChange{"record",
                                  [](const std::string& path) {
                                      const std::string record = SqliteCheckRecord_Path(path);
                                      std::string text = ReadWholeFile(record);
                                      text.insert(0, " ");
                                      std::FILE* file = std::fopen(record.c_str(), "wb");
                                      std::fwrite(text.data(), 1, text.size(), file);
                                      std::fclose(file);
                                  }}),
    [](const auto& info) {
        std::string name = info.param.label;
        for (char& c : name) {
            if (c == ' ') {
                c = '_';
            }
        }
        return name;
    });

TEST(ReadOnlyOpen, ReadsACurrentFileAndLeavesItAsItWas) {
    TempDir dir;
    const std::string path = SoundFile(dir);
    const std::string before = ReadWholeFile(path);
    for (CvsdbAccess access : {CvsdbAccess::ReadOnly, CvsdbAccess::DryRun}) {
        EXPECT_EQ(OpenWith(path, access).code, dbcode::Ok);
    }
    std::string listing;
    std::string error;
    ASSERT_TRUE(CvsdbAdmin_List(path, ListKind::Persons, listing, error)) << error;
    EXPECT_THAT(listing, HasSubstr("Carl"));
    EXPECT_EQ(ReadWholeFile(path), before);
    EXPECT_FALSE(SqliteCheckRecord_Matches(path)) << "a reader records nothing";
}

TEST(ReadOnlyOpen, AFileOfAnOlderVersionIsRefusedUnchangedUntilItIsUpgraded) {
    TempDir dir;
    const std::string path = SoundFile(dir);
    MakeVersion1(path);
    const std::string before = ReadWholeFile(path);

    for (CvsdbAccess access : {CvsdbAccess::ReadOnly, CvsdbAccess::DryRun}) {
        const Opened opened = OpenWith(path, access);
        EXPECT_EQ(opened.code, cvsdbcode::CannotOpen);
        EXPECT_THAT(opened.reports, HasSubstr("older schema version 1; cvsdb upgrade brings it"));
    }
    std::string listing;
    std::string error;
    EXPECT_FALSE(CvsdbAdmin_List(path, ListKind::Runs, listing, error));
    EXPECT_THAT(error, HasSubstr("cvsdb upgrade"));
    EXPECT_EQ(ReadWholeFile(path), before);

    ASSERT_TRUE(CvsdbAdmin_Upgrade(path, error)) << error;
    EXPECT_EQ(RawRows(path, "PRAGMA user_version"),
              std::vector<std::string>{std::to_string(kCvsdbSchemaVersion)});
    ASSERT_TRUE(CvsdbAdmin_List(path, ListKind::Persons, listing, error)) << error;
    EXPECT_THAT(listing, HasSubstr("Emil"));
    ASSERT_TRUE(CvsdbAdmin_Upgrade(path, error)) << "a current file is left as it is: " << error;
}

}  // namespace
