/*
 * Ties a claimed transfer file to one owner: destruction and move assignment both go through
 * release(), which can be repeated.
 */
#include "engine/held_input.h"

#include <utility>

HeldInput::HeldInput(std::unique_ptr<InputReader> reader, const char* path)
    : reader_(std::move(reader)), path_(path) {}

HeldInput& HeldInput::operator=(HeldInput&& other) noexcept {
    // Assigning to itself must not reach release(), which would close the file still being held.
    if (this != &other) {
        release();
        reader_ = std::move(other.reader_);
        path_ = std::move(other.path_);
    }
    return *this;
}

HeldInput::~HeldInput() {
    release();
}

void HeldInput::release() {
    if (reader_ != nullptr) {
        (void)reader_->close();  // the file is let go either way
        reader_.reset();
    }
    path_.clear();
}
