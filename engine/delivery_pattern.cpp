/*
 * Picks the deliveries waiting in a folder and puts them in processing order.
 * DeliveryPattern_SelectInFolder pairs the name of each listed file with its modification time and
 * hands the list to DeliveryPattern_Select, which filters by exclusion and pattern and then sorts.
 * Nothing is kept between calls, and the selection itself touches no file system, so it also runs
 * on a made-up listing.
 */
#include "engine/delivery_pattern.h"

#include <algorithm>
#include <tuple>

#include "platform/directory_list.h"
#include "platform/file_identity.h"

namespace {

// Folds a-z only, whatever the locale; bytes above 127 compare exactly.
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EndsWithNoCase(std::string_view name, std::string_view tail) {
    // Without this check the unsigned subtraction below would wrap and substr would throw.
    if (name.size() < tail.size()) {
        return false;
    }
    const std::string_view end = name.substr(name.size() - tail.size());
    return std::equal(end.begin(), end.end(), tail.begin(),
                      [](char a, char b) { return Upper(a) == Upper(b); });
}

}  // namespace

bool DeliveryPattern_Matches(std::string_view pattern, std::string_view name) {
    // Greedy matching with one point to come back to: the last '*' and where its run ended.
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::string_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        // Tested before the literal comparison, or a '*' in the name would use up the pattern's
        // '*' as an ordinary character.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            starName = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || Upper(pattern[p]) == Upper(name[n]))) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            // Lets the last '*' swallow one more character and retries behind it: "*ab" on "aab"
            // fails at the second 'a', restarts with n = 1 and then matches.
            p = star + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // The name is used up, so what is left of the pattern must be able to match nothing.
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

bool DeliveryPattern_IsExcluded(std::string_view name) {
    // The empty test comes first because front() and back() are undefined on an empty view.
    return name.empty() || name.front() == '.' || name.back() == '~' ||
           EndsWithNoCase(name, ".tmp") || EndsWithNoCase(name, ".part") ||
           EndsWithNoCase(name, ".LOG") || EndsWithNoCase(name, ".BAK");
}

std::vector<std::string> DeliveryPattern_Select(const std::vector<ListedFile>& listing,
                                                std::string_view pattern) {
    // Points into `listing`, so sorting moves pointers and not strings.
    std::vector<const ListedFile*> taken;
    if (!pattern.empty()) {
        for (const ListedFile& file : listing) {
            if (!DeliveryPattern_IsExcluded(file.name) &&
                DeliveryPattern_Matches(pattern, file.name)) {
                taken.push_back(&file);
            }
        }
    }
    std::sort(taken.begin(), taken.end(), [](const ListedFile* a, const ListedFile* b) {
        // The name settles equal times, since std::sort promises no order for equal elements.
        return std::tie(a->modifiedSeconds, a->modifiedNanoseconds, a->name) <
               std::tie(b->modifiedSeconds, b->modifiedNanoseconds, b->name);
    });
    std::vector<std::string> names;
    names.reserve(taken.size());
    for (const ListedFile* file : taken) {
        names.push_back(file->name);
    }
    return names;
}

std::vector<std::string> DeliveryPattern_SelectInFolder(const std::string& folder,
                                                        std::string_view pattern) {
    std::vector<ListedFile> listing;
    if (pattern.empty()) {
        return {};
    }
    const std::string prefix = folder.empty()         ? std::string()
                               : folder.back() == '/' ? folder
                                                      : folder + "/";
    for (std::string& name : Directory_ListReadWriteFiles(folder)) {
        FileIdentity identity;
        if (File_Identify(prefix + name, identity)) {
            listing.push_back(
                {std::move(name), identity.modifiedSeconds, identity.modifiedNanoseconds});
        }
    }
    return DeliveryPattern_Select(listing, pattern);
}
