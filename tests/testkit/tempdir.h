// A temporary folder that removes itself, and whole-file helpers for tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testkit {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string path(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view bytes);
bool exists(const std::string& path);
// Makes a folder; removes a file (nothing happens when it is not there).
void make_folder(const std::string& path);
void remove_file(const std::string& path);
// The names in a folder, "." and ".." left out, sorted.
std::vector<std::string> files_in(const std::string& folder);
// n bytes from a fixed pseudo-random sequence, the same for the same seed.
std::string random_bytes(std::size_t n, unsigned seed);

}  // namespace testkit
