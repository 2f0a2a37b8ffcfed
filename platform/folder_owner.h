// Who owns what ZAL creates in a folder. A program that runs as root (an operator's manual run
// beside the service) would otherwise leave files that only root may change in a folder that
// another account uses: a log, archive/ or a database that the service can no longer write. So
// an entry that root creates gets the folder's owner and group, and in a folder that its group
// may write to (the product folder, root:zal 2770), group read and write as well; a directory
// also the folder's set-group-ID bit. Any other account creates as the system says: it can
// give nothing away, and what it makes is its own.
#pragma once

#include <cstdint>

struct FolderFacts {
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    unsigned mode = 0;  // permission bits of the folder, with the set-group-ID bit
};

struct EntryRights {
    bool change = false;  // false: leave the entry as it was created
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    unsigned addBits = 0;  // bits the entry gets on top of its own (and keeps when re-moded)
};

// The rule: what a new entry made by `creator` (an effective user id) in `folder` gets.
EntryRights FolderOwner_RightsFor(std::uint32_t creator, const FolderFacts& folder, bool directory);

// Applies the rule to the new entry `fd` of the folder `folderFd` (any descriptor of it, O_PATH
// too). Returns the bits it added, which a caller that sets the entry's mode afterwards keeps;
// false in `ok` (errno set) when the owner or the bits could not be changed.
unsigned FolderOwner_Adopt(int fd, int folderFd, bool directory, bool& ok);

// The same for a new entry named by `path` (never through a symbolic link), of the folder that
// holds it.
bool FolderOwner_AdoptPath(const char* path);
