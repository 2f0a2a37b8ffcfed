// The process, its machine and the clock, as the run journal records them in a claim.
#pragma once

#include <cstddef>
#include <cstdint>

// Room for a host name and its NUL.
constexpr std::size_t kHostNameRoom = 65;
// Room for a UTC time text ("2026-12-22 03:15:00 UTC") and its NUL.
constexpr std::size_t kUtcTextRoom = 32;

std::int32_t Process_Id();
// The machine's name, cut to fit; "localhost" when it cannot be read.
void Process_HostName(char* name, std::size_t room);
// True while a process with the id exists on this machine (also one of another account).
bool Process_IsAlive(std::int32_t pid);
// Seconds since 1970-01-01 00:00 UTC.
std::int64_t Process_UtcNow();
// `seconds` (as Process_UtcNow gives them) as "YYYY-MM-DD HH:MM:SS UTC".
void Process_FormatUtc(std::int64_t seconds, char* text, std::size_t room);
