// A folder of deliveries: the transfer files that a name pattern (InputPattern, for example
// "NewData-*.ZAL") takes from the product folder, oldest first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ListedFile {
    std::string name;  // a name in the folder, without a directory
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
};

// True when `name` matches `pattern` as a whole: '*' stands for any run of characters (none
// included), '?' for exactly one, and letters match in either case (A-Z equal to a-z).
bool DeliveryPattern_Matches(std::string_view pattern, std::string_view name);

// True for a name that a pattern never takes whatever it says: a name still being written or
// kept aside (ending in ".tmp", ".part" or "~", or beginning with "."), and the files that a run
// writes next to its transfer file (its log, ".LOG", and its backup, ".BAK"), any letter case;
// a run of either would write its log onto its own input.
bool DeliveryPattern_IsExcluded(std::string_view name);

// The names of `listing` that match `pattern` and are not excluded, oldest first: by
// modification time, then by name (byte order). An empty pattern takes nothing.
std::vector<std::string> DeliveryPattern_Select(const std::vector<ListedFile>& listing,
                                                std::string_view pattern);

// DeliveryPattern_Select over the ordinary files of `folder` that this process may read and
// write (an empty `folder` is the current one); a file that goes away while it is looked at is
// left out.
std::vector<std::string> DeliveryPattern_SelectInFolder(const std::string& folder,
                                                        std::string_view pattern);
