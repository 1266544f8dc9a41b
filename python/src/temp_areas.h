// A receiver's store (vimbro::Store) in unnamed temporary files, one for each numbered area: what
// a Decoder holds (the lines of a section with repair data, a file rebuilt or in parts) kept out
// of memory whatever its size.
//
// Contract (store.h): a read of bytes never written gives zero bytes (a file's holes and what
// lies past its end); a failed write or read (no temporary file, a full disk) makes the receiver
// end what it held with a store failure, never other bytes; release() closes the area's file.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>

#include "vimbro/store.h"

class TempAreas {
 public:
  TempAreas() = default;
  TempAreas(const TempAreas&) = delete;
  TempAreas& operator=(const TempAreas&) = delete;
  ~TempAreas() {
    for (auto& [area, file] : files_) std::fclose(file);
  }

  // The store over this object, which must outlive every use of it.
  vimbro::Store store() noexcept {
    vimbro::Store store;
    store.context = this;
    store.write = &TempAreas::write;
    store.read = &TempAreas::read;
    store.release = &TempAreas::release;
    return store;
  }

 private:
  // The area's file, made at its first use; null when none can be made.
  std::FILE* file(std::uint32_t area) {
    if (const auto found = files_.find(area); found != files_.end()) return found->second;
    std::FILE* made = std::tmpfile();
    if (made) files_.emplace(area, made);
    return made;
  }

  static bool write(void* context, std::uint32_t area, std::uint64_t offset, const unsigned char* bytes,
                    std::size_t size) {
    std::FILE* file = static_cast<TempAreas*>(context)->file(area);
    if (!file) return false;
    for (std::size_t done = 0; done < size;) {
      const ssize_t n = ::pwrite(fileno(file), bytes + done, size - done, static_cast<off_t>(offset + done));
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  static bool read(void* context, std::uint32_t area, std::uint64_t offset, unsigned char* bytes,
                   std::size_t size) {
    std::FILE* file = static_cast<TempAreas*>(context)->file(area);
    if (!file) return false;
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::pread(fileno(file), bytes + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0) return false;
      if (n == 0) break;  // past the end: never written
      done += static_cast<std::size_t>(n);
    }
    std::memset(bytes + done, 0, size - done);
    return true;
  }

  static void release(void* context, std::uint32_t area) {
    auto& files = static_cast<TempAreas*>(context)->files_;
    if (const auto found = files.find(area); found != files.end()) {
      std::fclose(found->second);
      files.erase(found);
    }
  }

  std::map<std::uint32_t, std::FILE*> files_;
};
