// SHA-256 of a byte stream, for telling one transfer file's content from another's in the run
// journal. Computed by OpenSSL's libcrypto, which uses the processor's SHA instructions where
// there are any.
#pragma once

#include <cstddef>
#include <cstdint>

// Lower-case hex digits of a digest and the NUL.
constexpr std::size_t kSha256HexRoom = 65;

class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const void* data, std::size_t count);
    // Writes the 64 hex digits and the NUL into `hex` (kSha256HexRoom bytes). The object is spent.
    // False (and `hex` empty) when the digest could not be computed: the library had no memory
    // for its state.
    [[nodiscard]] bool finish(char* hex);

  private:
    struct State;
    State* state_;
    bool failed_ = false;
};
