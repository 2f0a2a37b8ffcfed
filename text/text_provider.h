// Where the system takes its message texts from: the current language library in the program,
// a table in tests.
#pragma once

#include "base/message_ids.h"

class TextProvider {
  public:
    virtual ~TextProvider() = default;

    // LoadString semantics: copies the text of `id` into `buffer`, cut to room - 1 characters and
    // NUL-terminated, and returns its length; returns 0 (buffer empty) when there is no such text.
    // `room` is at least 1.
    virtual int loadString(MessageId id, char* buffer, int room) const = 0;
};
