/*
 * Decides at open whether a database's schema version can be used, and runs the schema steps that
 * lift an older one. The version is first read without a lock, so a current database costs one
 * query and no transaction. Only an older version opened for writing goes on to the migration,
 * which takes a lock and reads the version again before it runs any step. A separate function runs
 * the same steps inside a transaction that its caller owns.
 */
#include "product/cvsdb/pg_migration.h"

#include <cstdint>

#include <fmt/format.h>

#include "product/cvsdb/cvsdb_codes.h"
#include "product/cvsdb/pg_schema.h"

namespace {

const char* const kVersionSql = "SELECT max(version) FROM cvsdb_schema";

DbCode ReadVersion(PgConnection& connection, std::int64_t& version, std::string& reason) {
    PgResult result;
    if (connection.run(kVersionSql, {}, result) != dbcode::Ok) {
        // 42P01 is PostgreSQL's state for an undefined table: the server answered, but
        // cvsdb_schema does not exist.
        reason = connection.lastState() == "42P01"
                     ? fmt::format("{} holds no database of this product (cvsdb init creates it)",
                                   connection.describe())
                     : fmt::format("{}: {}", connection.describe(), connection.lastError());
        return cvsdbcode::CannotOpen;
    }
    version = result.integer(0, 0);
    return dbcode::Ok;
}

DbCode Migrate(PgConnection& connection, std::string& reason) {
    const auto fail = [&](const std::string& why) {
        // The text is built before the ROLLBACK because `why` may refer to the connection's own
        // lastError(), which a failing ROLLBACK would replace.
        reason = fmt::format("{}: the migration to schema version {} failed: {}",
                             connection.describe(), kPgSchemaVersion, why);
        if (connection.inTransaction()) {
            (void)connection.exec("ROLLBACK");
        }
        return cvsdbcode::CannotOpen;
    };
    // EXCLUSIVE mode conflicts with itself but not with a plain SELECT, so a second migrator waits
    // here while other programs can still read the version.
    if (connection.exec("BEGIN; LOCK TABLE cvsdb_schema IN EXCLUSIVE MODE") != dbcode::Ok) {
        return fail(connection.lastError());
    }
    std::int64_t version = 0;
    if (const DbCode code = ReadVersion(connection, version, reason); code != dbcode::Ok) {
        return fail(reason);
    }
    // From version 1, steps 2 and 3 run; if another program finished while this one waited for the
    // lock, the version reads 3 and none runs.
    for (int i = 0; i < kPgMigrationCount; ++i) {
        if (kPgMigrations[i].version > version &&
            connection.exec(kPgMigrations[i].sql) != dbcode::Ok) {
            return fail(connection.lastError());
        }
    }
    if (connection.exec("COMMIT") != dbcode::Ok) {
        return fail(connection.lastError());
    }
    return dbcode::Ok;
}

}  // namespace

DbCode Pg_PrepareSchema(PgConnection& connection, CvsdbAccess access, std::string& reason) {
    std::int64_t version = 0;
    if (const DbCode code = ReadVersion(connection, version, reason); code != dbcode::Ok) {
        return code;
    }
    if (version == kPgSchemaVersion) {
        return dbcode::Ok;
    }
    if (version > kPgSchemaVersion || version < 1) {
        reason = fmt::format("{} has the schema version {}; this program knows version {}",
                             connection.describe(), version, kPgSchemaVersion);
        return cvsdbcode::CannotOpen;
    }
    if (access != CvsdbAccess::Write) {
        reason = fmt::format(
            "{} has the older schema version {}; {} brings it to version {} (this command "
            "changes nothing)",
            connection.describe(), version, kCvsdbUpgradeCommand, kPgSchemaVersion);
        return cvsdbcode::CannotOpen;
    }
    return Migrate(connection, reason);
}

// Neither commits nor rolls back: after a failure the caller must end the transaction, which still
// holds the steps already run.
DbCode PgSchema_Apply(PgConnection& connection, std::int64_t version, std::string& reason) {
    for (int i = 0; i < kPgMigrationCount; ++i) {
        const PgMigration& step = kPgMigrations[i];
        if (step.version <= version) {
            continue;
        }
        if (const DbCode code = connection.exec(step.sql); code != dbcode::Ok) {
            reason = fmt::format("the migration to schema version {} failed: {}", step.version,
                                 connection.lastError());
            return code;
        }
    }
    return dbcode::Ok;
}
