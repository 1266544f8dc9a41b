// The sections decoded from one input, kept to tell a quoted copy of one of them: a framed
// section whose name and bytes are those of a section decoded before it from the same input (a
// mail reply holds the section and its quote).
//
// The bytes are compared exactly by decoding the earlier section again from the input, when the
// input is a file that can be read again; nothing is kept of a section's bytes then, so sections
// that no copy follows cost nothing. From standard input, a pipe or a device, each section's
// bytes are summed into a digest under a key drawn at random for the run: two different byte
// strings of up to a GiB share it with a chance below 2^-70, whoever wrote them, as the key is
// unknown when the text is written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace decode_tool {

// A keyed digest: two independent polynomials over the prime 2^61 - 1 in each of four lanes,
// fed 7 bytes at a time (values below the prime, so that no two byte strings are the same input
// to them) and the length last.
class Digest {
 public:
  explicit Digest(const std::array<std::uint64_t, 8>& keys) : keys_(keys) {}
  void add(const char* data, std::size_t size);
  // The digest of all bytes added; add() must not follow.
  std::array<std::uint64_t, 8> value();

 private:
  void block(const unsigned char* bytes);

  std::array<std::uint64_t, 8> keys_;
  std::array<std::uint64_t, 8> sums_{};
  std::array<unsigned char, 28> partial_{};
  std::size_t partial_size_ = 0;
  std::uint64_t length_ = 0;
};

class Replay;

class Copies {
 public:
  // input as given on the command line ("-": standard input).
  explicit Copies(const std::string& input);
  ~Copies();
  Copies(const Copies&) = delete;
  Copies& operator=(const Copies&) = delete;

  // A section starts at its header line. True when it is to be compared: it is framed and a
  // section of its name was decoded before.
  bool start(std::string_view name, bool framed, std::size_t line);
  // The next bytes of the section.
  void bytes(const char* data, std::size_t size);
  // The section passed every check: the header line of the section it is a copy of, or 0 when
  // it is none (it is then kept as decoded).
  std::size_t end();
  // The section was abandoned by a fault.
  void abandon();

 private:
  struct Decoded {
    std::string name;
    std::uint64_t size = 0;
    std::size_t line = 0;
    std::size_t ordinal = 0;  // its place among the sections of the input, from 1
    std::array<std::uint64_t, 8> digest{};
  };

  std::string input_;
  bool rereadable_ = false;
  std::array<std::uint64_t, 8> keys_{};
  std::vector<Decoded> decoded_;
  Decoded current_;
  std::unique_ptr<Digest> digest_;
  std::size_t earlier_ = 0;  // 1 + the index in decoded_ of the section compared with, or 0
  std::unique_ptr<Replay> replay_;
  bool differs_ = false;
};

}  // namespace decode_tool
