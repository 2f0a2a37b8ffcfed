// A library opened for reading only (CvsdbAccess::ReadOnly) reads everything and writes nothing,
// on either store: a write is refused by the connection itself, not only by the caller's care.
#include <gtest/gtest.h>

#include "product/cvsdb/cvsdb.h"
#include "testing/cvsdb_test_fixture.h"

namespace {

// Runs one test against both kinds of store, each time on a fresh copy of the template library.
// SetUp leaves in `path` what Cvsdb_Create opens, and the rows helper reads the same library
// directly, so the result is judged without the library under test.
class ReadOnlyAccess : public ::testing::TestWithParam<StoreKind> {
  protected:
    void SetUp() override {
        if (GetParam() == StoreKind::Postgres) {
            std::string error;
            path = PgTestServer_CopyTemplate(error);
            ASSERT_FALSE(path.empty()) << error;
        } else {
            path = dir.write("corvane.db", ReadWholeFile(TemplateDatabase()));
        }
    }
    void TearDown() override {
        if (GetParam() == StoreKind::Postgres && !path.empty()) {
            // TearDown also runs after a failed SetUp, when the path is empty and there is no copy
            // to drop.
            PgTestServer_Drop(path);
        }
    }
    std::vector<std::string> rows(const std::string& sql) {
        return GetParam() == StoreKind::Postgres ? PgRawRows(path, sql) : RawRows(path, sql);
    }

    TempDir dir;
    std::string path;
};

TEST_P(ReadOnlyAccess, ReadsButCannotWrite) {
    const std::string before = GetParam() == StoreKind::Sqlite ? ReadWholeFile(path) : "";
    {
        auto lib = Cvsdb_Create(path, CvsdbAccess::ReadOnly);
        ASSERT_EQ(lib->dbCheckSupervisorPassword(kSupervisorPassword), 0);
        DbHandle list = 0;
        DbHandle persons = 0;
        ASSERT_EQ(lib->prListOpen(&list), 0);
        // The handle itself asks for read-write access, so it is not what stops prAdd.
        ASSERT_EQ(lib->prOpenAcess(&persons, kDbAccessReadWrite), 0);
        ASSERT_EQ(lib->prSetName("Reader", persons), 0);
        EXPECT_NE(lib->prAdd(persons), 0) << "the connection refuses the write";
        lib->prCancel(persons);
    }
    // Checked after the block has destroyed the library, so anything written while closing would
    // show too.
    EXPECT_EQ(rows("SELECT count(*) FROM person"), std::vector<std::string>{"0"});
    if (GetParam() == StoreKind::Sqlite) {
        EXPECT_EQ(ReadWholeFile(path), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, ReadOnlyAccess, kBothStores, StoreKindName);

}  // namespace
