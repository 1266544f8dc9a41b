// The table of damaged texts (table.txt) through the C++ receivers: vimbro-decode, the library's
// decode() (over the receiver) and its streaming decoder in random chunks, the receiver, and the C interface
// (its decoder and repairer, and its receiver). Every row gives the same one fault (its problem and line) in
// every one of them, the tool's message in the library's words and no file for that section, or every file
// exact with the checks the row lists. (The JavaScript package and the self-unpacking script are held to the
// same table by their own tests.)
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "damage.h"
#include "repair_store.h"
#include "run.h"
#include "tempdir.h"
#include "vimbro/c.h"
#include "vimbro/decoder.h"
#include "vimbro/encoder.h"
#include "vimbro/names.h"
#include "vimbro/receiver.h"
#include "vimbro/repair.h"

namespace {

using testkit::read_file;
using testkit::TempDir;
using testkit::write_file;

// What a receiver made of a text: its faults as "PROBLEM LINE", its sections and their checks,
// and what its Repairer said of the sections with repair data that had faults (their header
// line and words).
struct Outcome {
  std::vector<std::string> faults;
  std::vector<std::pair<std::string, std::string>> sections;  // name and bytes
  std::vector<std::string> checks;                            // "checked", "unchecked", "unknown"
  std::vector<std::pair<std::size_t, std::string>> rebuilds;
  bool operator==(const Outcome&) const = default;
};

// A receiver's faults, with the lines they stood at, for the Repairer to rebuild from.
struct Found {
  Outcome outcome;
  std::vector<std::size_t> fault_lines;
};

// What a Repairer fed the text (in chunks of chunk bytes, 0: at once) makes of found: each
// section rebuilt replaces its faults with its file, checked; each not rebuilt keeps them.
Outcome rebuilt(const std::string& text, Found found, std::size_t chunk) {
  if (found.fault_lines.empty()) return found.outcome;
  testkit::MemoryStore store;
  Outcome& outcome = found.outcome;
  std::vector<std::size_t> lines = found.fault_lines;
  store.on_done([&](const vimbro::RepairReport& report, const std::string& file) {
    outcome.rebuilds.emplace_back(report.first_line + 1, vimbro::describe(report));
    if (report.outcome != vimbro::RepairOutcome::kRebuilt) return;
    for (std::size_t i = found.fault_lines.size(); i-- > 0;) {
      if (found.fault_lines[i] < report.first_line || found.fault_lines[i] > report.last_line) continue;
      outcome.faults.erase(outcome.faults.begin() + static_cast<std::ptrdiff_t>(i));
      found.fault_lines.erase(found.fault_lines.begin() + static_cast<std::ptrdiff_t>(i));
    }
    outcome.sections.emplace_back(report.name, file);
    outcome.checks.emplace_back("checked");
  });
  vimbro::Repairer repairer(store.store());
  repairer.select(lines);
  for (std::size_t at = 0; at < text.size(); at += chunk == 0 ? text.size() : chunk)
    repairer.feed(std::string_view(text).substr(at, chunk == 0 ? text.size() : chunk));
  repairer.finish();
  return outcome;
}

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  for (const std::string& fault : outcome.faults) out << "[" << fault << "] ";
  for (std::size_t i = 0; i < outcome.sections.size(); ++i)
    out << outcome.sections[i].first << " (" << outcome.sections[i].second.size() << ", " << outcome.checks[i]
        << ") ";
  return out;
}

const char* check_word(vimbro::SectionCheck check) {
  switch (check) {
    case vimbro::SectionCheck::kChecked:
      return "checked";
    case vimbro::SectionCheck::kNotChecked:
      return "unchecked";
    case vimbro::SectionCheck::kUnknown:
      return "unknown";
  }
  return "?";
}

std::string fault_words(vimbro::Problem problem, std::size_t line) {
  return std::string(vimbro::problem_name(problem)) + " " + std::to_string(line);
}

// The base's text as the library writes it: each section in its envelope (or classic), a
// classic section parted from the next by a line end.
std::string base_text(const std::string& base) {
  std::string text;
  const std::vector<testkit::BasePart> parts = testkit::base_parts(base);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const testkit::BasePart& part = parts[i];
    vimbro::EncodeOptions options{part.check, part.section, part.sections, false};
    options.repair = part.repair;
    options.size = part.bytes.size();
    text += *vimbro::encode(part.name, part.bytes, options);
    if (!part.check && i + 1 < parts.size()) text += "\r\n";
  }
  return text;
}

// decode(), which reads as the receiver does: its files rebuilt among its sections, and the words
// of those it could not rebuild after them.
Outcome whole_text(const std::string& text) {
  const vimbro::DecodedText decoded = vimbro::decode(text);
  Outcome outcome;
  for (const vimbro::Fault& fault : decoded.faults)
    outcome.faults.push_back(fault_words(fault.problem, fault.line));
  for (const vimbro::Section& section : decoded.sections) {
    outcome.sections.emplace_back(section.name, section.bytes);
    outcome.checks.emplace_back(check_word(section.check));
    if (section.source != vimbro::Section::Source::kSection)
      outcome.rebuilds.emplace_back(section.line, section.report);
  }
  for (const vimbro::Section& file : decoded.unfinished)
    outcome.rebuilds.emplace_back(file.line, file.report);
  return outcome;
}

Outcome streamed(const std::string& text, std::mt19937& random) {
  vimbro::Decoder decoder;
  Found found;
  Outcome& outcome = found.outcome;
  std::vector<char> out(1 + random() % 300);
  std::string bytes;
  const auto drain = [&] {
    for (;;) {
      const vimbro::Event event = decoder.next(out.data(), out.size());
      switch (event.kind) {
        case vimbro::EventKind::kNeedInput:
        case vimbro::EventKind::kFinished:
          return;
        case vimbro::EventKind::kSectionStart:
          bytes.clear();
          break;
        case vimbro::EventKind::kBytes:
          bytes.append(out.data(), event.size);
          break;
        case vimbro::EventKind::kSectionEnd:
          outcome.sections.emplace_back(std::string(decoder.name()), bytes);
          outcome.checks.emplace_back(check_word(event.check));
          break;
        case vimbro::EventKind::kFault:
          outcome.faults.push_back(fault_words(event.fault.problem, event.fault.line));
          found.fault_lines.push_back(event.fault.line);
          break;
      }
    }
  };
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t chunk = std::min<std::size_t>(1 + random() % 97, text.size() - at);
    EXPECT_TRUE(decoder.feed(std::string_view(text).substr(at, chunk)));
    drain();
    at += chunk;
  }
  decoder.finish();
  drain();
  return rebuilt(text, found, 1 + random() % 97);
}

// The receiver (the one place of the rules of receiving) in random chunks, with a random buffer:
// its sections checked and its files rebuilt, its faults, and its rebuilds' words.
Outcome received(const std::string& text, std::mt19937& random) {
  vimbro::MemoryStore memory;
  vimbro::Receiver receiver(memory.store());
  Outcome outcome;
  std::vector<char> out(1 + random() % 300);
  std::string bytes;
  const auto drain = [&] {
    for (;;) {
      const vimbro::Received event = receiver.next(out.data(), out.size());
      switch (event.kind) {
        case vimbro::ReceivedKind::kNeedInput:
        case vimbro::ReceivedKind::kReread:
        case vimbro::ReceivedKind::kInputDone:
        case vimbro::ReceivedKind::kFinished:
          return;
        case vimbro::ReceivedKind::kSectionStart:
          bytes.clear();
          break;
        case vimbro::ReceivedKind::kBytes:
          bytes.append(out.data(), event.size);
          break;
        case vimbro::ReceivedKind::kSectionEnd:
          EXPECT_EQ(event.size, bytes.size());
          if (event.copy_of == 0) {
            outcome.sections.emplace_back(std::string(receiver.name()), bytes);
            outcome.checks.emplace_back(check_word(event.check));
          }
          break;
        case vimbro::ReceivedKind::kSectionHeld:
        case vimbro::ReceivedKind::kPart:
          break;
        case vimbro::ReceivedKind::kFault:
          outcome.faults.push_back(fault_words(event.fault.problem, event.fault.line));
          break;
        case vimbro::ReceivedKind::kFile: {
          const vimbro::ReceivedFile& file = receiver.file();
          outcome.rebuilds.emplace_back(file.line, vimbro::describe(file));
          if (!file.whole) break;
          std::string whole(file.size, '\0');
          EXPECT_TRUE(receiver.read_file(0, whole.data(), whole.size()));
          outcome.sections.emplace_back(file.name, whole);
          outcome.checks.emplace_back("checked");
          break;
        }
      }
    }
  };
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t chunk = std::min<std::size_t>(1 + random() % 97, text.size() - at);
    EXPECT_TRUE(receiver.feed(std::string_view(text).substr(at, chunk)));
    drain();
    at += chunk;
  }
  receiver.finish();
  drain();
  // Nothing is left in the store once the text has ended.
  EXPECT_EQ(memory.held(), 0u);
  return outcome;
}

// The receiver through the C interface, over its own memory, in random chunks with a random
// buffer: held to the same outcome as the C++ one.
Outcome received_c(const std::string& text, std::mt19937& random) {
  vimbro_receiver* receiver = vimbro_receiver_create(nullptr, nullptr, nullptr);
  EXPECT_NE(receiver, nullptr);
  Outcome outcome;
  std::vector<char> out(1 + random() % 300);
  std::string bytes;
  const auto drain = [&] {
    for (;;) {
      vimbro_received event;
      switch (vimbro_receiver_next(receiver, out.data(), out.size(), &event)) {
        case VIMBRO_RECEIVED_NEED_INPUT:
        case VIMBRO_RECEIVED_INPUT_DONE:
        case VIMBRO_RECEIVED_REREAD:
        case VIMBRO_RECEIVED_FINISHED:
          return;
        case VIMBRO_RECEIVED_SECTION_START:
          bytes.clear();
          break;
        case VIMBRO_RECEIVED_BYTES:
          bytes.append(out.data(), event.size);
          break;
        case VIMBRO_RECEIVED_SECTION_END:
          EXPECT_EQ(event.size, bytes.size());
          if (event.copy_of == 0) {
            std::size_t size = 0;
            const char* name = vimbro_receiver_name(receiver, &size);
            outcome.sections.emplace_back(std::string(name, size), bytes);
            outcome.checks.emplace_back(check_word(static_cast<vimbro::SectionCheck>(event.check)));
          }
          break;
        case VIMBRO_RECEIVED_SECTION_HELD:
        case VIMBRO_RECEIVED_PART:
          break;
        case VIMBRO_RECEIVED_FAULT:
          outcome.faults.push_back(std::string(vimbro_problem_name(event.fault.problem)) + " " +
                                   std::to_string(event.fault.line));
          break;
        case VIMBRO_RECEIVED_FILE: {
          vimbro_received_file file;
          EXPECT_EQ(vimbro_receiver_file(receiver, &file), 1);
          outcome.rebuilds.emplace_back(file.line, std::string(file.words, file.words_length));
          if (file.whole == 0) break;
          std::string whole(file.size, '\0');
          EXPECT_EQ(vimbro_receiver_read_file(receiver, 0, whole.data(), whole.size()), 1);
          outcome.sections.emplace_back(std::string(file.name, file.name_length), whole);
          outcome.checks.emplace_back("checked");
          break;
        }
      }
    }
  };
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t chunk = std::min<std::size_t>(1 + random() % 97, text.size() - at);
    EXPECT_EQ(vimbro_receiver_feed(receiver, text.data() + at, chunk), 1);
    drain();
    at += chunk;
  }
  vimbro_receiver_finish(receiver);
  drain();
  vimbro_receiver_destroy(receiver);
  return outcome;
}

// The same as rebuilt(), through the C interface's repairer over a store of its callbacks.
Outcome rebuilt_c(const std::string& text, Found found) {
  if (found.fault_lines.empty()) return found.outcome;
  struct Store {
    std::string areas[3];
    Found* found;
  } held{{}, &found};
  vimbro_repair_store store{};
  store.context = &held;
  store.write = [](void* context, vimbro_repair_area area, uint64_t offset, const unsigned char* bytes,
                   size_t size) {
    std::string& data = static_cast<Store*>(context)->areas[area];
    if (data.size() < offset + size) data.resize(offset + size, '\0');
    std::copy(bytes, bytes + size, data.begin() + static_cast<std::ptrdiff_t>(offset));
    return 1;
  };
  store.read = [](void* context, vimbro_repair_area area, uint64_t offset, unsigned char* bytes,
                  size_t size) {
    const std::string& data = static_cast<Store*>(context)->areas[area];
    for (size_t i = 0; i < size; ++i)
      bytes[i] = offset + i < data.size() ? static_cast<unsigned char>(data[offset + i]) : 0;
    return 1;
  };
  store.clear = [](void* context) {
    for (std::string& data : static_cast<Store*>(context)->areas) data.clear();
    return 1;
  };
  store.done = [](void* context, const vimbro_repair_report* report) {
    Store& self = *static_cast<Store*>(context);
    Found& f = *self.found;
    f.outcome.rebuilds.emplace_back(report->first_line + 1, report->words);
    if (report->outcome != VIMBRO_REBUILT) return;
    for (std::size_t i = f.fault_lines.size(); i-- > 0;) {
      if (f.fault_lines[i] < report->first_line || f.fault_lines[i] > report->last_line) continue;
      f.outcome.faults.erase(f.outcome.faults.begin() + static_cast<std::ptrdiff_t>(i));
      f.fault_lines.erase(f.fault_lines.begin() + static_cast<std::ptrdiff_t>(i));
    }
    std::string file = self.areas[VIMBRO_AREA_FILE];
    file.resize(report->size, '\0');
    f.outcome.sections.emplace_back(std::string(report->name, report->name_length), file);
    f.outcome.checks.emplace_back("checked");
  };
  vimbro_repairer* repairer = vimbro_repairer_create(&store, nullptr);
  EXPECT_NE(repairer, nullptr);
  const std::vector<std::size_t> lines = found.fault_lines;
  EXPECT_EQ(vimbro_repairer_select(repairer, lines.data(), lines.size()), 1);
  EXPECT_EQ(vimbro_repairer_feed(repairer, text.data(), text.size()), 1);
  EXPECT_EQ(vimbro_repairer_finish(repairer), 1);
  vimbro_repairer_destroy(repairer);
  return found.outcome;
}

Outcome through_c(const std::string& text) {
  vimbro_decoder* decoder = vimbro_decoder_create(nullptr);
  Found found;
  Outcome& outcome = found.outcome;
  char out[64];
  std::string bytes;
  EXPECT_EQ(vimbro_decoder_feed(decoder, text.data(), text.size()), 1);
  vimbro_decoder_finish(decoder);
  vimbro_event event;
  for (vimbro_event_kind kind;
       (kind = vimbro_decoder_next(decoder, out, sizeof out, &event)) != VIMBRO_EVENT_FINISHED;) {
    if (kind == VIMBRO_EVENT_SECTION_START) bytes.clear();
    if (kind == VIMBRO_EVENT_BYTES) bytes.append(out, event.size);
    if (kind == VIMBRO_EVENT_SECTION_END) {
      std::size_t size = 0;
      const char* name = vimbro_decoder_name(decoder, &size);
      outcome.sections.emplace_back(std::string(name, size), bytes);
      outcome.checks.emplace_back(
          check_word(static_cast<vimbro::SectionCheck>(vimbro_decoder_check(decoder, nullptr))));
    }
    if (kind == VIMBRO_EVENT_FAULT) {
      outcome.faults.push_back(std::string(vimbro_problem_name(event.fault.problem)) + " " +
                               std::to_string(event.fault.line));
      found.fault_lines.push_back(event.fault.line);
    }
  }
  vimbro_decoder_destroy(decoder);
  return rebuilt_c(text, found);
}

TEST(DamageTable, EveryCppReceiverGivesTheRowsFaultOrItsFilesChecked) {
  const std::optional<std::vector<testkit::DamageRow>> rows =
      testkit::damage_rows(read_file(VIMBRO_DAMAGE_TABLE));
  ASSERT_TRUE(rows && !rows->empty());
  std::mt19937 random(91);
  std::map<std::string, std::string> bases;
  for (const testkit::DamageRow& row : *rows) {
    const std::string where = "table line " + std::to_string(row.table_line) + ": " + row.base + ", " +
                              (row.damage.empty() ? "undamaged" : row.damage);
    if (!bases.count(row.base)) bases[row.base] = base_text(row.base);
    const testkit::DamageResult damaged = testkit::apply_damage(bases[row.base], row.damage);
    ASSERT_TRUE(damaged.text) << where << ": " << damaged.error;
    const std::string& text = *damaged.text;

    // The library at once, in random chunks, and through C: the same in all three.
    const Outcome outcome = whole_text(text);
    EXPECT_EQ(streamed(text, random), outcome) << where;
    EXPECT_EQ(through_c(text), outcome) << where;
    EXPECT_EQ(received(text, random), outcome) << where;
    EXPECT_EQ(received_c(text, random), outcome) << where;

    // What the row expects: the one fault, or every section exact with its check.
    const std::optional<testkit::ExpectedFault> fault = testkit::expected_fault(row.expect);
    const std::vector<testkit::BasePart> parts = testkit::base_parts(row.base);
    if (fault) {
      EXPECT_EQ(outcome.faults, std::vector<std::string>{fault->problem + " " + std::to_string(fault->line)})
          << where << ": " << outcome;
      EXPECT_EQ(outcome.sections.size(), parts.size() - 1)
          << where << ": the others come, the damaged one not";
    } else {
      EXPECT_TRUE(outcome.faults.empty()) << where << ": " << outcome;
      std::vector<std::string> checks;
      for (std::size_t at = 0; at < row.expect.size();) {
        const std::size_t blank = std::min(row.expect.find(' ', at), row.expect.size());
        checks.push_back(row.expect.substr(at, blank - at));
        at = blank + 1;
      }
      EXPECT_EQ(outcome.checks, checks) << where;
      ASSERT_EQ(outcome.sections.size(), parts.size()) << where;
    }
    // The sections that come are exact.
    for (const auto& [name, bytes] : outcome.sections) {
      const auto part =
          std::find_if(parts.begin(), parts.end(), [&](const auto& p) { return p.name == name; });
      ASSERT_NE(part, parts.end()) << where << ": " << name;
      EXPECT_TRUE(bytes == part->bytes) << where << ": " << name;
    }

    // vimbro-decode: the library's fault in its words at its line, status 1, and only the files
    // of the sections that came; or every file, status 0.
    TempDir folder;
    write_file(folder.path("text.vim"), text);
    const testkit::RunResult result = testkit::run_in(folder.path(), VIMBRO_DECODE_BINARY, {"text.vim"});
    const vimbro::DecodedText decoded = vimbro::decode(text);
    std::string messages;
    // A section rebuilt is told for its faults; one that could not be follows them.
    const bool all_rebuilt = outcome.faults.empty() && !outcome.rebuilds.empty();
    if (!all_rebuilt)
      for (const vimbro::Fault& f : decoded.faults)
        messages += "vimbro-decode: text.vim:" + std::to_string(f.line) + ": " + vimbro::describe(f) + "\n";
    for (const auto& [line, words] : outcome.rebuilds)
      messages += "vimbro-decode: text.vim:" + std::to_string(line) + ": damage.bin: " + words + "\n";
    EXPECT_EQ(result.err, messages) << where;
    EXPECT_EQ(result.status, fault ? 1 : 0) << where;
    std::vector<std::string> files = {"text.vim"};
    for (const auto& [name, bytes] : outcome.sections) {
      files.push_back(*vimbro::local_name(name));
      EXPECT_TRUE(read_file(folder.path(files.back())) == bytes) << where << ": " << name;
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(testkit::files_in(folder.path()), files) << where;
    // --require-check refuses what no envelope checked.
    if (!fault &&
        std::find(outcome.checks.begin(), outcome.checks.end(), "unchecked") != outcome.checks.end()) {
      const testkit::RunResult required =
          testkit::run_in(folder.path(), VIMBRO_DECODE_BINARY, {"-c", "--require-check", "text.vim"});
      EXPECT_EQ(required.status, 1) << where;
      EXPECT_NE(required.err.find("not checked; refused (--require-check)"), std::string::npos) << where;
    }
  }
}

TEST(DamageTable, TheBasesAreWhatVimbroEncodeWrites) {
  for (const std::string base : {"single", "three", "pair", "mixed", "repaired"}) {
    TempDir folder;
    std::string text;
    // Each run of vimbro-encode is one section or one run of sections.
    std::vector<testkit::BasePart> parts = testkit::base_parts(base);
    std::vector<std::string> run;
    const auto flush = [&](bool check) {
      if (run.empty()) return;
      std::vector<std::string> arguments = run;
      if (!check) arguments.insert(arguments.begin(), "--no-check");
      if (parts.front().repair > 0)
        arguments.insert(arguments.begin(), "-r" + std::to_string(parts.front().repair));
      const testkit::RunResult result = testkit::run_in(folder.path(), VIMBRO_ENCODE_BINARY, arguments);
      EXPECT_EQ(result.status, 0) << result.err;
      text += result.out;
      if (!check) text += "\r\n";
      run.clear();
    };
    for (const testkit::BasePart& part : parts) {
      write_file(folder.path(part.name), part.bytes);
      if (part.section == 1) flush(true);
      if (!part.check) {
        run.push_back(part.name);
        flush(false);
        continue;
      }
      run.push_back(part.name);
    }
    flush(true);
    EXPECT_EQ(text, base_text(base) + (parts.back().check ? "" : "\r\n")) << base;
  }
}

}  // namespace
