// A notice of watch that is said once: again only when its text changes, or after it was gone.
#pragma once

#include <string>

class SaidOnce {
  public:
    // True when `text` is to be said now: it differs from the text said last, or nothing has
    // been said since the last clear().
    bool sayAgain(const std::string& text) {
        if (shown_ && text == said_) {
            return false;
        }
        said_ = text;
        shown_ = true;
        return true;
    }
    // What it tells of is gone: the next sayAgain says it, whatever it is.
    void clear() {
        said_.clear();
        shown_ = false;
    }

  private:
    std::string said_;
    bool shown_ = false;
};
