// Parts for the tests: a file's part texts made through the library's plan, a join store in
// memory with a fault that can be injected, and a joining of texts through the Decoder and one
// Joiner a file, as every receiver joins.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vimbro/decoder.h"
#include "vimbro/encoder.h"
#include "vimbro/join.h"
#include "vimbro/parts.h"

namespace testkit {

// The texts of the parts of bytes named name, each at most part_size bytes; empty when the plan
// refuses.
inline std::vector<std::string> part_texts(const std::string& name, const std::string& bytes,
                                           std::uint64_t part_size, unsigned percent) {
  std::optional<vimbro::PartsPlan> plan = vimbro::PartsPlan::create(name, bytes.size(), part_size, percent);
  if (!plan) return {};
  plan->add(bytes.data(), bytes.size());
  if (!plan->close()) return {};
  std::vector<std::string> texts;
  for (std::uint64_t i = 1; i <= plan->parts(); ++i) {
    std::string text = *vimbro::encode(
        plan->piece_name(i), std::string_view(bytes).substr(plan->piece_offset(i), plan->piece_size(i)),
        plan->piece_options(i));
    if (plan->has_parity(i))
      text += *vimbro::encode(plan->parity_name(i), plan->parity_bytes(i), plan->parity_options(i));
    texts.push_back(text);
  }
  return texts;
}

class MemoryJoinStore {
 public:
  vimbro::JoinStore store() {
    vimbro::JoinStore store;
    store.context = this;
    store.write = [](void* context, vimbro::JoinArea area, std::uint64_t offset, const unsigned char* bytes,
                     std::size_t size) {
      auto& self = *static_cast<MemoryJoinStore*>(context);
      if (self.fail_after_ >= 0 && self.calls_++ >= self.fail_after_) return false;
      std::string& data = self.areas_[static_cast<std::size_t>(area)];
      if (data.size() < offset + size) data.resize(offset + size, '\x55');
      std::memcpy(data.data() + offset, bytes, size);
      return true;
    };
    store.read = [](void* context, vimbro::JoinArea area, std::uint64_t offset, unsigned char* bytes,
                    std::size_t size) {
      auto& self = *static_cast<MemoryJoinStore*>(context);
      const std::string& data = self.areas_[static_cast<std::size_t>(area)];
      // Never written: not zero, so that a rebuild that relies on it shows.
      for (std::size_t i = 0; i < size; ++i)
        bytes[i] = offset + i < data.size() ? static_cast<unsigned char>(data[offset + i]) : 0xAA;
      return true;
    };
    return store;
  }
  std::string file(std::uint64_t size) const {
    std::string data = areas_[0];
    data.resize(size, '\0');
    return data;
  }
  // Every write from the count-th on fails.
  void fail_after(int count) { fail_after_ = count; }

 private:
  std::string areas_[2];
  int fail_after_ = -1;
  int calls_ = 0;
};

// What joining texts gave: each file's report and bytes, what became of each part's section, and
// the sections that are no parts.
struct Joined {
  struct File {
    vimbro::JoinReport report;
    std::string bytes;  // for kWhole and kRebuilt
  };
  std::vector<File> files;  // in the order their first parts came
  std::vector<vimbro::PartTaken> taken;
  std::vector<std::string> other_sections;
  std::size_t faults = 0;
};

// Decodes the texts one after another, in chunks of chunk bytes, joining every file's parts.
// Every store's writes from the fail_after-th on fail, when it is not negative.
inline Joined join_texts(const std::vector<std::string>& texts, std::size_t chunk = 1 << 20,
                         int fail_after = -1) {
  struct Join {
    MemoryJoinStore memory;
    std::optional<vimbro::Joiner> joiner;
  };
  std::vector<std::unique_ptr<Join>> joins;
  Joined joined;
  vimbro::Decoder decoder;
  std::vector<char> out(4096);
  Join* current = nullptr;
  std::string other;
  const auto events = [&] {
    for (;;) {
      const vimbro::Event event = decoder.next(out.data(), out.size());
      if (event.kind == vimbro::EventKind::kNeedInput || event.kind == vimbro::EventKind::kFinished) return;
      switch (event.kind) {
        case vimbro::EventKind::kSectionStart: {
          current = nullptr;
          other.clear();
          const vimbro::PartPlace place = decoder.part();
          const std::optional<std::string> name = vimbro::joined_name(decoder.name(), place);
          if (!name) break;
          for (auto& join : joins)
            if (join->joiner->belongs(*name, place)) current = join.get();
          if (current == nullptr) {
            joins.push_back(std::make_unique<Join>());
            current = joins.back().get();
            current->memory.fail_after(fail_after);
            current->joiner.emplace(*name, place, current->memory.store());
          }
          current->joiner->start(place);
          break;
        }
        case vimbro::EventKind::kBytes:
          if (current != nullptr)
            current->joiner->add(out.data(), event.size);
          else
            other.append(out.data(), event.size);
          break;
        case vimbro::EventKind::kSectionEnd:
          if (current != nullptr)
            joined.taken.push_back(current->joiner->end());
          else
            joined.other_sections.push_back(std::string(decoder.name()) + "=" + other);
          current = nullptr;
          break;
        case vimbro::EventKind::kFault:
          ++joined.faults;
          if (current != nullptr) current->joiner->abandon();
          current = nullptr;
          break;
        default:
          break;
      }
    }
  };
  for (const std::string& text : texts) {
    for (std::size_t from = 0; from < text.size(); from += chunk) {
      if (!decoder.feed(std::string_view(text).substr(from, chunk))) return joined;
      events();
    }
  }
  decoder.finish();
  events();
  for (auto& join : joins) {
    Joined::File file{join->joiner->finish(), {}};
    if (file.report.outcome == vimbro::JoinOutcome::kWhole ||
        file.report.outcome == vimbro::JoinOutcome::kRebuilt)
      file.bytes = join->memory.file(file.report.size);
    joined.files.push_back(std::move(file));
  }
  return joined;
}

}  // namespace testkit
