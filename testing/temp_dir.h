// A temporary folder that a test owns; removed with everything in it when the test ends.
#pragma once

#include <string>
#include <string_view>

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder, without a trailing separator.
    const std::string& path() const { return path_; }
    // path() + "/" + name.
    std::string file(std::string_view name) const;
    // Writes `bytes` to file(name) and returns its path.
    std::string write(std::string_view name, std::string_view bytes) const;
    // The whole content of file(name); empty when it cannot be read.
    std::string read(std::string_view name) const;

  private:
    std::string path_;
};

// Reads a whole file; `ok` tells whether it could be read.
std::string ReadWholeFile(const std::string& path, bool* ok = nullptr);
