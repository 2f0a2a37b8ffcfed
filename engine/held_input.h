// The transfer file that a run has claimed, still open with exclusive sharing after the run, so
// that no other process can take it between the run and its backup. Move-only; whoever holds it
// last releases it, at the latest in its destructor.
#pragma once

#include <memory>
#include <string>

#include "transfer/input_reader.h"

class HeldInput {
  public:
    HeldInput() = default;
    // Holds the file that `reader` has open, at `path`.
    HeldInput(std::unique_ptr<InputReader> reader, const char* path);
    HeldInput(HeldInput&& other) noexcept = default;
    HeldInput& operator=(HeldInput&& other) noexcept;
    HeldInput(const HeldInput&) = delete;
    HeldInput& operator=(const HeldInput&) = delete;
    ~HeldInput();

    // True while the file is held open.
    bool held() const { return reader_ != nullptr; }
    // The held file's descriptor, or -1 when nothing is held.
    int descriptor() const { return reader_ != nullptr ? reader_->descriptor() : -1; }
    // The path that the run opened; empty when nothing is held.
    const std::string& path() const { return path_; }
    // Closes the file: another process may take it from now on.
    void release();

  private:
    std::unique_ptr<InputReader> reader_;
    std::string path_;
};
