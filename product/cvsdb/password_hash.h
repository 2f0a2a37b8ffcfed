// Salted password hashes (Argon2id, libsodium's self-describing "$argon2id$..." strings).
//
// The supervisor's password gets libsodium's interactive cost (2 passes over 64 MiB, about 80 ms
// on a current PC). A person's password gets the OWASP minimum for Argon2id, 2 passes over 19 MiB
// with one lane (some 20 to 60 ms); a bulk import hashes them ahead on every core
// (password_pool.h). The cost is part of each stored hash, so changing these constants never
// invalidates stored hashes: the hashes of the earlier, lower person cost still verify.
//
// Passwords are UTF-8 here. No function keeps or logs a password; the callers wipe their copies.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class PasswordCost { Supervisor, Person };

// The hash string, or nothing when libsodium cannot compute it (out of memory).
std::optional<std::string> Password_Hash(std::string_view password, PasswordCost cost);

// Whether `password` matches `hash`. A malformed hash matches nothing.
bool Password_Matches(std::string_view password, const std::string& hash);

// Overwrites a string's bytes before it is released.
void Password_Wipe(std::string& text);
