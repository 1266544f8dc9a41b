// An encoder's store (vimbro::EncodeStore) in an unnamed temporary file: the parity and the
// checks of a text with repair data, kept out of memory whatever the file's size.
//
// The two areas share the file: the checks at its start, the parity from kParityAt on (the
// checks of the largest text the encoder takes fit well below it; a sparse file costs nothing for
// the gap). Contract: open() before encode_store(); a failed read or write makes the encoder end
// the text with kStoreFailed, never other bytes.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "vimbro/encoder.h"

class TempStore {
 public:
  TempStore() = default;
  TempStore(const TempStore&) = delete;
  TempStore& operator=(const TempStore&) = delete;
  ~TempStore() {
    if (file_) std::fclose(file_);
  }

  bool open() {
    file_ = std::tmpfile();
    return file_ != nullptr;
  }

  vimbro::EncodeStore encode_store() {
    vimbro::EncodeStore store;
    store.context = this;
    store.write = &TempStore::write;
    store.read = &TempStore::read;
    return store;
  }

 private:
  // The checks of the largest text an encoder takes (some 170 million of 4 bytes) end far below.
  static constexpr std::uint64_t kParityAt = std::uint64_t{1} << 34;

  static std::uint64_t place(vimbro::EncodeArea area, std::uint64_t offset) {
    return area == vimbro::EncodeArea::kParity ? kParityAt + offset : offset;
  }
  static bool write(void* context, vimbro::EncodeArea area, std::uint64_t offset, const unsigned char* bytes,
                    std::size_t size) {
    const int descriptor = fileno(static_cast<TempStore*>(context)->file_);
    for (std::size_t done = 0; done < size;) {
      const ssize_t n =
          ::pwrite(descriptor, bytes + done, size - done, static_cast<off_t>(place(area, offset) + done));
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  static bool read(void* context, vimbro::EncodeArea area, std::uint64_t offset, unsigned char* bytes,
                   std::size_t size) {
    const int descriptor = fileno(static_cast<TempStore*>(context)->file_);
    for (std::size_t done = 0; done < size;) {
      const ssize_t n =
          ::pread(descriptor, bytes + done, size - done, static_cast<off_t>(place(area, offset) + done));
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  std::FILE* file_ = nullptr;
};
