// Counting the persons stored, for limits that are a share of them. The count walks a personnel
// list of its own, so the place of the list that the Delete dialog walks is kept.
#pragma once

#include <cstdint>

#include "base/message_ids.h"
#include "database/database.h"

// Counts the persons of the personnel list until `enough` have been counted or the list ends;
// `count` is then min(persons stored, enough). 0, or msg::SelectFailed after one report when the list cannot
// be opened or read (`count` then holds what was counted).
[[nodiscard]] MessageId Personnel_CountUpTo(Database& database, std::uint32_t enough,
                                            std::uint32_t& count);

// Counts the persons of the personnel list from the one named `first` (included) to the list's
// end: the persons that a walk standing at `first` has still before it. Where `first` is not in
// the list (it may have been deleted meanwhile), every person of the list is counted: the count
// never says fewer than there are. 0, or msg::SelectFailed after one report as above.
[[nodiscard]] MessageId Personnel_CountFrom(Database& database, const char* first,
                                            std::uint32_t& count);
