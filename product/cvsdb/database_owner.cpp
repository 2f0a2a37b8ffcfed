/*
 * Hands a database file to another account: the request is checked first, then the file and its
 * companions get the account's user id and the group of their folder. Both public functions share
 * Lookup, and each failure returns false with a reason in `error`.
 */
#include "product/cvsdb/database_owner.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "product/cvsdb/location_text.h"
#include "product/cvsdb/sqlite_check_record.h"

namespace {

bool Lookup(const std::string& account, uid_t& uid, std::string& error) {
    // getpwnam leaves errno alone when it simply finds no entry, so clearing it first separates a
    // failed lookup from an unknown account. An empty name skips the call and counts as unknown.
    errno = 0;
    const passwd* entry = account.empty() ? nullptr : ::getpwnam(account.c_str());
    if (entry == nullptr) {
        error = errno != 0 ? fmt::format("the account {} cannot be looked up: {}", account,
                                         std::strerror(errno))
                           : fmt::format("there is no account {} on this system", account);
        return false;
    }
    uid = entry->pw_uid;
    return true;
}

}  // namespace

bool DatabaseOwner_CanGive(const std::string& path, const std::string& account,
                           std::string& error) {
    if (Cvsdb_IsConnectionString(path)) {
        error = "--owner is for a database file; a PostgreSQL database belongs to its role";
        return false;
    }
    uid_t uid = 0;
    return Lookup(account, uid, error);
}

bool DatabaseOwner_GiveTo(const std::string& path, const std::string& account, std::string& error) {
    uid_t uid = 0;
    if (!DatabaseOwner_CanGive(path, account, error) || !Lookup(account, uid, error)) {
        return false;
    }
    // `data/cvs.db` gives `data`, `cvs.db` gives `.`, and `/cvs.db` gives `/`, where cutting at
    // the slash would leave an empty string that stat refuses.
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string(".")
                                  : slash == 0               ? std::string("/")
                                                             : path.substr(0, slash);
    struct stat folder {};
    if (::stat(directory.c_str(), &folder) != 0) {
        error = fmt::format("{}: {}", directory, std::strerror(errno));
        return false;
    }
    const std::vector<std::string> files = {path, path + "-wal", path + "-shm",
                                            SqliteCheckRecord_Path(path)};
    // A companion that does not exist is skipped, but the database file itself must be there. The
    // first failure ends the loop, and files already handled keep their new owner.
    for (const std::string& file : files) {
        // Never through a link: the names are the database's own.
        if (::lchown(file.c_str(), uid, folder.st_gid) != 0 && (errno != ENOENT || file == path)) {
            error =
                fmt::format("{} cannot be given to {}: {}", file, account, std::strerror(errno));
            return false;
        }
    }
    return true;
}
