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
