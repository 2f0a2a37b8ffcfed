// SHA-256 of a byte stream, for telling one transfer file's content from another's in the run
// journal. A plain implementation of FIPS 180-4: no system call, no library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Lower-case hex digits of a digest and the NUL.
constexpr std::size_t kSha256HexRoom = 65;

class Sha256 {
  public:
    Sha256();
    void update(const void* data, std::size_t count);
    // Writes the 64 hex digits and the NUL into `hex` (kSha256HexRoom bytes). The object is spent.
    void finish(char* hex);

  private:
    void block(const unsigned char* data);

    std::array<std::uint32_t, 8> state_;
    std::array<unsigned char, 64> pending_{};
    std::size_t pendingCount_ = 0;
    std::uint64_t totalBytes_ = 0;
};
