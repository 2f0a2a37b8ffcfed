/*
 * Computes a SHA-256 digest with OpenSSL's EVP interface and gives it as 64 lowercase hex digits
 * plus a NUL, so finish needs room for 65 characters. After an error or a finish, the flag failed_
 * stays set: update then does nothing, and finish returns false with an empty string.
 */
#include "platform/sha256.h"

#include <openssl/evp.h>

struct Sha256::State {
    EVP_MD_CTX* context = nullptr;
};

Sha256::Sha256() : state_(new State) {
    state_->context = EVP_MD_CTX_new();
    failed_ = state_->context == nullptr ||
              EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1;
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(state_->context);
    delete state_;
}

void Sha256::update(const void* data, std::size_t count) {
    if (!failed_ && count > 0) {
        failed_ = EVP_DigestUpdate(state_->context, data, count) != 1;
    }
}

bool Sha256::finish(char* hex) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (failed_ || EVP_DigestFinal_ex(state_->context, digest, &length) != 1 || length != 32) {
        failed_ = true;
        hex[0] = '\0';
        return false;
    }
    failed_ = true;  // spent
    static constexpr char kDigits[] = "0123456789abcdef";
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: byte 0xA5 becomes "a5".
        hex[2 * i] = kDigits[digest[i] >> 4];
        hex[2 * i + 1] = kDigits[digest[i] & 0xF];
    }
    hex[64] = '\0';
    return true;
}
