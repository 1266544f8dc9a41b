// The table of damaged texts that every receiver is held to (tests/damage/table.txt): its rows, the
// files of its bases, and its damage done to a text, as the table's header comment defines them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

struct DamageRow {
  std::size_t table_line = 0;  // where the row stands in the table, from 1
  std::string base;
  std::string damage;  // "" for none
  std::string expect;
  std::string script;
};

// The rows of the table's text; comments ("#") and empty lines are left out. Nothing when a row
// has not its four fields parted by tabs.
inline std::optional<std::vector<DamageRow>> damage_rows(std::string_view table) {
  std::vector<DamageRow> rows;
  std::size_t number = 0;
  while (!table.empty()) {
    const std::size_t end = table.find('\n');
    const std::string_view line = table.substr(0, end);
    table.remove_prefix(end == std::string_view::npos ? table.size() : end + 1);
    ++number;
    if (line.empty() || line.starts_with('#')) continue;
    std::vector<std::string> fields;
    for (std::size_t from = 0;;) {
      const std::size_t tab = line.find('\t', from);
      fields.emplace_back(
          line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
      if (tab == std::string_view::npos) break;
      from = tab + 1;
    }
    if (fields.size() != 4) return std::nullopt;
    rows.push_back({number, fields[0], fields[1], fields[2], fields[3]});
  }
  return rows;
}

// An expectation "PROBLEM LINE" (the names of vimbro::problem_name()); nothing for any other.
struct ExpectedFault {
  std::string problem;
  std::size_t line = 0;
};

inline std::optional<ExpectedFault> expected_fault(std::string_view expectation) {
  const std::size_t blank = expectation.find(' ');
  if (blank == std::string_view::npos || blank == 0) return std::nullopt;
  const std::string_view digits = expectation.substr(blank + 1);
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  return ExpectedFault{std::string(expectation.substr(0, blank)), std::stoul(std::string(digits))};
}

// The bytes of a file of the table: (7 i + n) mod 256, for i from 0, in a file of n bytes.
inline std::string damage_bytes(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((7 * i + n) % 256);
  return bytes;
}

// One section of a base, in the order of the text: its file, and how it was encoded (in an
// envelope as section of sections, or classic). A classic section that another follows is
// parted from it by a line end, as vimbro-encode parts them; an envelope's text ends in one.
struct BasePart {
  std::string name;
  std::string bytes;
  bool check = true;
  std::uint64_t section = 1;
  std::uint64_t sections = 1;
  unsigned repair = 0;  // per cent of repair data after its trailer (vimbro-encode -r)
};

// The sections of a base ("single", "three", "pair", "mixed", "repaired"); none for another name.
inline std::vector<BasePart> base_parts(std::string_view base) {
  const BasePart single{"damage.bin", damage_bytes(3001), true, 1, 1};
  if (base == "single") return {single};
  if (base == "three")
    return {{"damage-1.bin", damage_bytes(100), true, 1, 3},
            {"damage-2.bin", damage_bytes(200), true, 2, 3},
            {"damage-3.bin", damage_bytes(300), true, 3, 3}};
  if (base == "pair") return {single, {"damage-1.bin", damage_bytes(100), true, 1, 1}};
  if (base == "mixed") return {{"damage-1.bin", damage_bytes(100), false, 1, 1}, single};
  if (base == "repaired") return {{"damage.bin", damage_bytes(3001), true, 1, 1, 20}};
  return {};
}

// A text as its lines, split at CR LF (the encoder's only line end).
struct TextLines {
  std::vector<std::string> lines;
  std::string line_end = "\r\n";
  bool ends_with_line_end = false;  // the last line has its line end (a trailer's)
};

inline TextLines text_lines(std::string_view text) {
  TextLines result;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find("\r\n", from)) != std::string_view::npos; from = at + 2)
    result.lines.emplace_back(text.substr(from, at - from));
  result.ends_with_line_end = from == text.size() && from > 0;
  if (!result.ends_with_line_end) result.lines.emplace_back(text.substr(from));
  return result;
}

inline std::string joined_text(const TextLines& text) {
  std::string result;
  for (std::size_t i = 0; i < text.lines.size(); ++i) {
    if (i > 0) result += text.line_end;
    result += text.lines[i];
  }
  if (text.ends_with_line_end && !text.lines.empty()) result += text.line_end;
  return result;
}

// The text damaged, or why the damage could not be done (a step the table does not define, a line
// or column the text does not have).
struct DamageResult {
  std::optional<std::string> text;
  std::string error;
};

// Does damage, steps parted by "; " and done in turn, to text, lines counted from 1 in the text as
// each step finds it: "delete L", "delete L-M", "double L", "swap L M", "bump L C" (the digit in
// column C becomes the next one, "o" the one before), "drop L C", "replace L FROM TO" (the first
// FROM in line L, "_" a blank), "cut L" (the text ends after line L and its line end), "bom L"
// (a UTF-8 byte-order mark before line L), and on every line "lf", "cr" (the line ends),
// "quote FRAME" ("_" a blank) and "fold W" (a line longer than W becomes pieces of W and the rest).
inline DamageResult apply_damage(std::string_view text, std::string_view damage) {
  TextLines lines = text_lines(text);
  auto number = [](const std::string& word, std::size_t& value) {
    if (word.empty() || word.size() > 9 || word.find_first_not_of("0123456789") != std::string::npos)
      return false;
    value = std::stoul(word);
    return true;
  };
  auto blanks = [](std::string word) {
    for (char& c : word)
      if (c == '_') c = ' ';
    return word;
  };
  while (!damage.empty()) {
    const std::size_t end = damage.find("; ");
    const std::string step(damage.substr(0, end));
    damage.remove_prefix(end == std::string_view::npos ? damage.size() : end + 2);
    std::vector<std::string> words;
    for (std::size_t from = 0;;) {
      const std::size_t blank = step.find(' ', from);
      words.push_back(step.substr(from, blank == std::string::npos ? std::string::npos : blank - from));
      if (blank == std::string::npos) break;
      from = blank + 1;
    }
    const std::string& op = words[0];
    std::vector<std::string>& all = lines.lines;
    std::size_t l = 0, m = 0;
    // The line that words[1] names, which the text has.
    auto line_at = [&](std::size_t& value) {
      return words.size() >= 2 && number(words[1], value) && value >= 1 && value <= all.size();
    };
    const auto at = [&](std::size_t line) { return all.begin() + static_cast<std::ptrdiff_t>(line - 1); };
    const DamageResult refused{
        std::nullopt, "cannot do \"" + step + "\" to a text of " + std::to_string(all.size()) + " lines"};
    if (op == "delete" && words.size() == 2) {
      const std::size_t dash = words[1].find('-');
      if (!number(words[1].substr(0, dash), l)) return refused;
      m = l;
      if (dash != std::string::npos && !number(words[1].substr(dash + 1), m)) return refused;
      if (l < 1 || m < l || m > all.size()) return refused;
      all.erase(at(l), at(m) + 1);
    } else if (op == "double" && words.size() == 2 && line_at(l)) {
      all.insert(at(l) + 1, all[l - 1]);
    } else if (op == "swap" && words.size() == 3 && line_at(l) && number(words[2], m) && m >= 1 &&
               m <= all.size()) {
      std::swap(all[l - 1], all[m - 1]);
    } else if ((op == "bump" || op == "drop") && words.size() == 3 && line_at(l) && number(words[2], m) &&
               m >= 1 && m <= all[l - 1].size()) {
      char& c = all[l - 1][m - 1];
      if (op == "drop") {
        all[l - 1].erase(m - 1, 1);
      } else if (c >= '0' && c < 'o') {
        ++c;
      } else if (c == 'o') {
        c = 'n';
      } else {
        return {std::nullopt, "\"" + step + "\": column " + words[2] + " holds no digit"};
      }
    } else if (op == "replace" && words.size() == 4 && line_at(l)) {
      const std::string from = blanks(words[2]);
      const std::size_t found = all[l - 1].find(from);
      if (from.empty() || found == std::string::npos)
        return {std::nullopt, "\"" + step + "\": not in the line"};
      all[l - 1].replace(found, from.size(), blanks(words[3]));
    } else if (op == "cut" && words.size() == 2 && line_at(l)) {
      all.erase(at(l) + 1, all.end());
      lines.ends_with_line_end = true;
    } else if (op == "bom" && words.size() == 2 && line_at(l)) {
      all[l - 1].insert(0, "\xEF\xBB\xBF");
    } else if ((op == "lf" || op == "cr") && words.size() == 1) {
      lines.line_end = op == "lf" ? "\n" : "\r";
    } else if (op == "quote" && words.size() == 2) {
      const std::string frame = blanks(words[1]);
      for (std::string& line : all) line.insert(0, frame);
    } else if (op == "fold" && words.size() == 2 && number(words[1], l) && l >= 1) {
      std::vector<std::string> folded;
      for (const std::string& line : all) {
        std::size_t from = 0;
        do {
          folded.push_back(line.substr(from, l));
          from += l;
        } while (from < line.size());
      }
      all = folded;
    } else {
      return refused;
    }
  }
  return {joined_text(lines), ""};
}

}  // namespace testkit
