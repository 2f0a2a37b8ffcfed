/*
 * Computes, checks and wipes Argon2id password hashes through libsodium. Hashing and checking
 * first make sure that the library is initialised, and both report a failure by their result, as
 * no hash or no match. The cost class matters only when a hash is made, because the check reads
 * the cost from the hash string.
 */
#include "product/cvsdb/password_hash.h"

#include <sodium.h>

namespace {

bool SodiumReady() {
    // A static local is initialised once, even when several pool workers arrive together.
    // sodium_init gives 1 when the library was initialised before, so only a negative result is a
    // failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

constexpr unsigned long long kPersonOps = 2;
// The shift gives 19,922,944 bytes, which appear in the hash string as m=19456, in KiB.
constexpr std::size_t kPersonMemory = 19u << 20;  // the OWASP minimum: 19 MiB, t = 2, p = 1

}  // namespace

std::optional<std::string> Password_Hash(std::string_view password, PasswordCost cost) {
    if (!SodiumReady()) {
        return std::nullopt;
    }
    const unsigned long long ops =
        cost == PasswordCost::Supervisor ? crypto_pwhash_OPSLIMIT_INTERACTIVE : kPersonOps;
    const std::size_t memory =
        cost == PasswordCost::Supervisor ? crypto_pwhash_MEMLIMIT_INTERACTIVE : kPersonMemory;
    char out[crypto_pwhash_STRBYTES] = {};
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), ops, memory,
                              crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return std::nullopt;
    }
    return std::string(out);
}

bool Password_Matches(std::string_view password, const std::string& hash) {
    // A valid string fits into crypto_pwhash_STRBYTES with its terminator, so a longer one is
    // refused before libsodium sees it.
    if (!SodiumReady() || hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) {
        return false;
    }
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

void Password_Wipe(std::string& text) {
    if (!text.empty()) {
        sodium_memzero(text.data(), text.size());
    }
    text.clear();
}
