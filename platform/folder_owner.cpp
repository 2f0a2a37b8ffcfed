/*
 * Hands entries that root creates to the owner and group of their folder. One function decides
 * from plain numbers, a second reads the real folder and entry and applies the decision to open
 * descriptors, and a third opens both from a path and passes them on.
 */
#include "platform/folder_owner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

EntryRights FolderOwner_RightsFor(std::uint32_t creator, const FolderFacts& folder,
                                  bool directory) {
    EntryRights rights;
    if (creator != 0) {
        return rights;
    }
    rights.change = true;
    rights.owner = folder.owner;
    rights.group = folder.group;
    // A folder shared with a group other than root's: the group works there, so it must be able
    // to go on writing what root made.
    if (folder.group != 0 && (folder.mode & S_IWGRP) != 0) {
        // For a folder of mode 02770 a directory gets 0070 | 02000 = 02070 and a file 0060. Only a
        // directory gets the execute bit, which the group needs to enter it.
        rights.addBits = directory ? (S_IRWXG | (folder.mode & S_ISGID)) : (S_IRGRP | S_IWGRP);
    }
    return rights;
}

unsigned FolderOwner_Adopt(int fd, int folderFd, bool directory, bool& ok) {
    ok = true;
    struct stat folder {};
    struct stat entry {};
    if (fstat(folderFd, &folder) != 0 || fstat(fd, &entry) != 0) {
        ok = false;
        return 0;
    }
    FolderFacts facts;
    facts.owner = static_cast<std::uint32_t>(folder.st_uid);
    facts.group = static_cast<std::uint32_t>(folder.st_gid);
    facts.mode = static_cast<unsigned>(folder.st_mode & 07777);
    const EntryRights rights =
        FolderOwner_RightsFor(static_cast<std::uint32_t>(geteuid()), facts, directory);
    if (!rights.change) {
        return 0;
    }
    if ((entry.st_uid != rights.owner || entry.st_gid != rights.group) &&
        fchown(fd, static_cast<uid_t>(rights.owner), static_cast<gid_t>(rights.group)) != 0) {
        ok = false;
        return 0;
    }
    // chown clears the set-group-ID bit of a directory on some systems: set the bits after it.
    const unsigned bits = static_cast<unsigned>(entry.st_mode & 07777) | rights.addBits;
    // The bits are added to the mode read before the chown: 0600 with 0060 becomes 0660. With
    // nothing to add, the mode is not set at all.
    if (rights.addBits != 0 && fchmod(fd, static_cast<mode_t>(bits)) != 0) {
        ok = false;
        return 0;
    }
    return rights.addBits;
}

bool FolderOwner_AdoptPath(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const std::string folder = slash == nullptr ? std::string(".")
                               : slash == path
                                   ? std::string("/")
                                   : std::string(path, static_cast<std::size_t>(slash - path));
    const int folderFd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        return false;
    }
    // A real descriptor is needed, since fchown and fchmod refuse an O_PATH one. O_NONBLOCK keeps
    // the open from waiting on a FIFO.
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // Stays false when the entry cannot be opened; otherwise FolderOwner_Adopt sets it.
    bool ok = false;
    if (fd >= 0) {
        struct stat info {};
        const bool directory = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
        FolderOwner_Adopt(fd, folderFd, directory, ok);
        close(fd);
    }
    const int saved = errno;
    close(folderFd);
    errno = saved;
    return ok;
}
