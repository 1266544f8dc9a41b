// Temporary folders and file helpers for tests.
#include "tempdir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testkit {

namespace {

// Test paths are UTF-8, on every system.
std::filesystem::path fs_path(const std::string& path) {
  // The char8_t string makes the path read as UTF-8; a plain char string would be taken in the
  // system's native narrow encoding.
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

TempDir::TempDir() {
  std::random_device entropy;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = base / ("vimbro-test-" + std::to_string(entropy()));
    // False means that the name is already taken, so another is drawn; the folder is thus always
    // newly made by this object. Other failures throw at once.
    if (std::filesystem::create_directory(candidate)) {
      path_ = utf8(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  // With an error code the removal reports failure without throwing, which a destructor must not
  // do.
  std::error_code ignored;
  std::filesystem::remove_all(fs_path(path_), ignored);
}

std::string read_file(const std::string& path) {
  // Binary mode keeps CR LF as it stands, which the encoded texts depend on.
  std::ifstream in(fs_path(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(fs_path(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool exists(const std::string& path) {
  std::error_code ignored;
  // The link itself is looked at, so a dangling symbolic link exists. An error other than a
  // missing path also counts as existing.
  return std::filesystem::symlink_status(fs_path(path), ignored).type() !=
         std::filesystem::file_type::not_found;
}

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(n, '\0');
  // The raw generator is fixed by the C++ standard, so a seed gives the same bytes on every
  // platform, and a shorter result is a prefix of a longer one.
  for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
  return bytes;
}

void make_folder(const std::string& path) {
  // A folder that is already there is an error too, as is a missing parent.
  if (!std::filesystem::create_directory(fs_path(path))) throw std::runtime_error("cannot make " + path);
}

void remove_file(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(fs_path(path), ignored);
}

std::vector<std::string> files_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(fs_path(folder)))
    names.push_back(utf8(entry.path().filename()));
  // Directory iteration has no set order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testkit
