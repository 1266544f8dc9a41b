// The self-unpacking script, run by every shell and awk at hand: the files it rebuilds against the
// bytes encoded and against what vimbro-decode makes of the same script, its refusals and their
// lines against vimbro-decode's, the damage table (tests/damage/table.txt) through it, and what it
// leaves behind when it refuses (nothing).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "common/hidden_characters.h"
#include "damage.h"
#include "decoder_text.h"
#include "reference.h"
#include "run.h"
#include "shell_script.h"
#include "tempdir.h"
#include "vimbro/vimbro.h"

namespace shell_script_test {
namespace {

using testkit::files_in;
using testkit::read_file;
using testkit::RunResult;
using testkit::TempDir;
using testkit::write_file;

struct File {
  std::string name;
  std::string bytes;
};

std::string find_program(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  for (;;) {
    const std::size_t colon = rest.find(':');
    const std::string folder(rest.substr(0, colon));
    if (!folder.empty()) {
      const std::string candidate = folder + "/" + std::string(name);
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (colon == std::string_view::npos) return "";
    rest.remove_prefix(colon + 1);
  }
}

// The section of file as vimbro-encode --sh writes it: in its envelope as section of sections,
// with the sums and hashes that awk computes; or, without check, the classic section.
std::string section_of(const File& file, std::uint64_t section = 1, std::uint64_t sections = 1,
                       bool check = true) {
  vimbro::EncodeOptions options{check, section, sections, check};
  options.hash26 = check;
  std::optional<std::string> text = vimbro::encode(file.name, file.bytes, options);
  EXPECT_TRUE(text) << file.name;
  return text.value_or("");
}

// The script around texts already made (and perhaps damaged), under the header names given to the
// prologue.
std::string assemble(const std::vector<std::string>& names, const std::vector<std::string>& sections,
                     bool check = true) {
  std::optional<std::string> prologue = encode_tool::shell_prologue(names, check);
  EXPECT_TRUE(prologue);
  std::string script = prologue.value_or("");
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (i > 0) script += encode_tool::shell_separator(check);
    script += sections[i];
  }
  return script + encode_tool::shell_epilogue(check);
}

// The script for files, as vimbro-encode --sh writes it (--no-check: without check); its
// here-document ends only at its end.
std::string script_for(const std::vector<File>& files, bool check = true) {
  std::vector<std::string> names;
  std::vector<std::string> sections;
  for (std::size_t i = 0; i < files.size(); ++i) {
    names.push_back(files[i].name);
    sections.push_back(section_of(files[i], i + 1, files.size(), check));
  }
  const std::string script = assemble(names, sections, check);
  std::size_t delimiter_lines = 0;
  std::istringstream lines(script);
  for (std::string line; std::getline(lines, line);) delimiter_lines += line == encode_tool::kShellDelimiter;
  EXPECT_EQ(delimiter_lines, 1u);
  return script;
}

std::vector<std::string> lines_of(const std::string& section) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at; (at = section.find("\r\n", from)) != std::string::npos; from = at + 2)
    lines.push_back(section.substr(from, at - from));
  lines.push_back(section.substr(from));
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i > 0 ? "\r\n" : "") + lines[i];
  return text;
}

// What the library decodes from a script: each file name the decoder would write, with its bytes.
std::map<std::string, std::string> decoded_files(const std::string& script) {
  std::map<std::string, std::string> files;
  for (const vimbro::Section& section : vimbro::decode(script).sections)
    files[vimbro::local_name(section.name).value_or("")] = section.bytes;
  return files;
}

std::map<std::string, std::string> files_of(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const std::string& name : files_in(folder)) files[name] = read_file(folder + "/" + name);
  return files;
}

// The faults vimbro-decode reports for a text in folder, each as the script words its end:
// ": line LINE: what" or, for the whole text, ": what".
std::vector<std::string> decoder_faults(const TempDir& folder, const std::string& text) {
  write_file(folder.path("view.txt"), text);
  const RunResult result = testkit::run_in(folder.path(), VIMBRO_DECODE_BINARY, {"-c", "view.txt"});
  EXPECT_EQ(result.status, 1) << result.err;
  std::vector<std::string> faults;
  std::istringstream lines(result.err);
  const std::string prefix = "vimbro-decode: view.txt";
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(prefix)) continue;
    line.erase(0, prefix.size());
    faults.push_back(line.starts_with(":") && !line.starts_with(": ") ? ": line " + line.substr(1) + "\n"
                                                                      : line + "\n");
  }
  testkit::remove_file(folder.path("view.txt"));
  return faults;
}

// The programs besides a POSIX sh that the script needs: the only ones on its PATH here.
constexpr const char* kScriptTools[] = {"awk", "mkdir", "mv", "rm", "wc"};

// A base of the damage table as vimbro-encode --sh carries it: the script, and where the text
// stands in it, between the line that opens the here-document and the delimiter's line.
struct CarriedBase {
  std::vector<testkit::BasePart> parts;
  std::string script;
  std::size_t text_from = 0;
  std::size_t text_to = 0;
  std::size_t first_line = 0;  // the line of the script that is the text's line 1
  std::string text() const { return script.substr(text_from, text_to - text_from); }
};

const CarriedBase& carried_base(const std::string& base) {
  static std::map<std::string, CarriedBase> made;
  if (const auto found = made.find(base); found != made.end()) return found->second;
  CarriedBase carried;
  carried.parts = testkit::base_parts(base);
  EXPECT_FALSE(carried.parts.empty()) << base;
  TempDir folder;
  std::vector<std::string> arguments = {"--sh", "-o", "unpack.sh"};
  if (carried.parts.front().repair > 0)
    arguments.push_back("-r" + std::to_string(carried.parts.front().repair));
  for (const testkit::BasePart& part : carried.parts) {
    EXPECT_TRUE(part.check) << base << ": a script carries no classic section beside checked ones";
    write_file(folder.path(part.name), part.bytes);
    arguments.push_back(part.name);
  }
  const RunResult encoded = testkit::run_in(folder.path(), VIMBRO_ENCODE_BINARY, arguments);
  EXPECT_EQ(encoded.status, 0) << encoded.err;
  carried.script = read_file(folder.path("unpack.sh"));
  const std::string opening = "<<'" + std::string(encode_tool::kShellDelimiter) + "'; exit\n";
  const std::size_t open_at = carried.script.find(opening);
  EXPECT_NE(open_at, std::string::npos);
  carried.text_from = open_at + opening.size();
  carried.text_to =
      carried.script.find("\n" + std::string(encode_tool::kShellDelimiter) + "\n", carried.text_from) + 1;
  const auto text_from = static_cast<std::ptrdiff_t>(carried.text_from);
  carried.first_line =
      static_cast<std::size_t>(std::count(carried.script.begin(), carried.script.begin() + text_from, '\n')) +
      1;
  // The line that awk is told its first line is.
  EXPECT_NE(carried.script.find("-v first_line=" + std::to_string(carried.first_line) + " "),
            std::string::npos);
  return made.emplace(base, std::move(carried)).first->second;
}

// The fault that a row expects of the script where the decoder finds another, made from its
// problem and line, with the numbers of its words where the test knows them: a size mismatch at a
// trailer whose own check the script cannot see is the trailer's size against the file's, as the
// body is as encoded. Nothing for a problem of other numbers.
std::optional<vimbro::Fault> fault_for(const testkit::ExpectedFault& expected, const std::string& text,
                                       const std::vector<testkit::BasePart>& parts) {
  vimbro::Fault fault;
  fault.line = expected.line;
  bool known = false;
  for (int problem = 0; problem < vimbro::kProblemCount; ++problem) {
    if (vimbro::problem_name(static_cast<vimbro::Problem>(problem)) != expected.problem) continue;
    fault.problem = static_cast<vimbro::Problem>(problem);
    known = true;
  }
  if (!known) return std::nullopt;
  switch (fault.problem) {
    case vimbro::Problem::kSizeMismatch: {
      const std::vector<std::string> lines = testkit::text_lines(text).lines;
      if (expected.line < 1 || expected.line > lines.size()) return std::nullopt;
      const std::string& trailer = lines[expected.line - 1];
      const std::size_t size = trailer.find(" size ");
      if (size == std::string::npos) return std::nullopt;
      fault.encoded_size = std::stoull(trailer.substr(size + 6));
      const auto headers = static_cast<std::size_t>(
          std::count_if(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(expected.line),
                        [](const std::string& line) { return line.starts_with(vimbro::kHeaderPrefix); }));
      if (headers < 1 || headers > parts.size()) return std::nullopt;
      fault.decoded_size = parts[headers - 1].bytes.size();
      return fault;
    }
    case vimbro::Problem::kBadTail:
    case vimbro::Problem::kNoBegin:
    case vimbro::Problem::kCutShort:
    case vimbro::Problem::kNoBody:
    case vimbro::Problem::kHeaderInSection:
    case vimbro::Problem::kCheckMismatch:
    case vimbro::Problem::kNameMismatch:
    case vimbro::Problem::kNoTrailer:
    case vimbro::Problem::kBeginWithoutHeader:
    case vimbro::Problem::kPreludeWithoutHeader:
    case vimbro::Problem::kCheckWithoutSection:
    case vimbro::Problem::kEnvelopeInSection:
      return fault;
    default:
      return std::nullopt;
  }
}

std::vector<std::string> message_lines(const std::string& err) {
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A shell, an awk, and the utilities the script may use: the only programs on its PATH.
struct Receiver {
  std::string label;
  std::vector<std::string> shell;  // the shell's program and its first words
  std::string awk;                 // "busybox": busybox's awk and utilities
};

// sh is whichever shell the system calls so (dash on Debian).
const Receiver kReceivers[] = {
    {"dash_mawk", {"dash"}, "mawk"},  //
    {"dash_gawk", {"dash"}, "gawk"},  //
    {"bash_mawk", {"bash"}, "mawk"},  //
    {"bash_gawk", {"bash"}, "gawk"},  //
    {"sh_mawk", {"sh"}, "mawk"},      //
    {"sh_gawk", {"sh"}, "gawk"},      //
    {"busybox", {"busybox", "sh"}, "busybox"},
};

void PrintTo(const Receiver& receiver, std::ostream* out) { *out << receiver.label; }

class ShellScript : public ::testing::TestWithParam<Receiver> {
 protected:
  void SetUp() override {
    const Receiver& receiver = GetParam();
    for (const std::string& program : {receiver.shell[0], receiver.awk, std::string("timeout")}) {
      if (find_program(program).empty())
        GTEST_SKIP() << program << " is not installed (apt-get install " << program << ")";
    }
    shell_ = receiver.shell;
    shell_[0] = find_program(shell_[0]);
    const bool busybox = receiver.awk == "busybox";
    for (const char* tool : kScriptTools) {
      const std::string target =
          busybox ? find_program("busybox") : find_program(std::string(tool) == "awk" ? receiver.awk : tool);
      ASSERT_EQ(::symlink(target.c_str(), tools_.path(tool).c_str()), 0) << tool;
    }
    testkit::make_folder(work_.path("out"));
  }

  std::string out() const { return work_.path("out"); }

  // Runs the script from the work folder in out/, with nothing but the tools on PATH and a locale
  // that a script without LC_ALL=C would stumble over.
  RunResult unpack(const std::string& script, const std::string& directory = "") {
    write_file(work_.path("unpack.sh"), script);
    std::vector<std::string> command = {find_program("env"), "PATH=" + tools_.path(), "LC_ALL=C.UTF-8",
                                        find_program("timeout"), "60"};
    command.insert(command.end(), shell_.begin(), shell_.end());
    command.push_back(work_.path("unpack.sh"));
    return testkit::run(command, {.directory = directory.empty() ? out() : directory});
  }

  // The same through bash, whose words run first (a limit, a signal's disposition) in the same
  // process; $1 is the script.
  RunResult unpack_after(const std::string& script, const std::string& words) {
    write_file(work_.path("unpack.sh"), script);
    std::string command = words + " PATH='" + tools_.path() + "' exec";
    for (const std::string& word : shell_) command += " '" + word + "'";
    command += " \"$1\"";
    return testkit::run(
        {find_program("timeout"), "60", find_program("bash"), "-c", command, "bash", work_.path("unpack.sh")},
        {.directory = out()});
  }

  // The script's files: exactly those the library decodes from it, and nothing else in out/.
  void expect_written(const std::string& script, const RunResult& result) {
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    expect_files(decoded_files(script));
  }

  // Exactly these files in out/ (compared by name first, so that a failure stays readable).
  void expect_files(const std::map<std::string, std::string>& expected) {
    const std::map<std::string, std::string> written = files_of(out());
    std::vector<std::string> written_names;
    std::vector<std::string> expected_names;
    for (const auto& [name, bytes] : written) written_names.push_back(name);
    for (const auto& [name, bytes] : expected) expected_names.push_back(name);
    ASSERT_EQ(written_names, expected_names);
    for (const auto& [name, bytes] : expected) EXPECT_TRUE(written.at(name) == bytes) << name;
  }

  // A refusal: status 1, the last message says that nothing was written, and nothing was.
  void expect_nothing_written(const RunResult& result) {
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_TRUE(result.err.ends_with(": no file written\n")) << result.err;
    EXPECT_EQ(files_in(out()), std::vector<std::string>{});
  }

  TempDir work_;
  TempDir tools_;
  std::vector<std::string> shell_;
};

TEST_P(ShellScript, EverySizeFrom0To200InOneScript) {
  std::vector<File> files;
  for (std::size_t n = 0; n <= 200; ++n)
    files.push_back(
        {"size-" + std::to_string(n) + ".bin", testkit::random_bytes(n, static_cast<unsigned>(n))});
  const std::string script = script_for(files);
  expect_written(script, unpack(script));
  for (const File& file : files) EXPECT_EQ(read_file(out() + "/" + file.name), file.bytes) << file.name;
}

TEST_P(ShellScript, OneMebibyteWithRunsOfNulAndPercentAndEveryByte) {
  std::string bytes = testkit::random_bytes(1024 * 1024, 17);
  bytes.replace(1000, 3000, 3000, '\0');
  bytes.replace(5000, 3000, 3000, '%');
  for (int v = 0; v < 256; ++v) bytes[9000 + v] = static_cast<char>(v);
  const std::string script = script_for({{"big.bin", bytes}});
  expect_written(script, unpack(script));
  EXPECT_EQ(read_file(out() + "/big.bin"), bytes);
}

// A script that carries repair data unpacks as any other; damaged, it refuses, names the repair
// data that vimbro-decode rebuilds the file from, and writes nothing; and vimbro-decode does.
TEST_P(ShellScript, RepairDataIsReadPastAndNamedWhenTheTextIsDamaged) {
  TempDir folder;
  const std::string bytes = testkit::random_bytes(30000, 23);
  write_file(folder.path("data.bin"), bytes);
  const RunResult made = testkit::run_in(folder.path(), VIMBRO_ENCODE_BINARY,
                                         {"--sh", "-r", "10", "-o", "unpack.sh", "data.bin"});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string script = read_file(folder.path("unpack.sh"));
  ASSERT_NE(script.find("+++ZQRepair: percent 10 "), std::string::npos);
  expect_files({});
  const RunResult whole = unpack(script);
  EXPECT_EQ(whole.status, 0) << whole.err;
  expect_files({{"data.bin", bytes}});
  testkit::remove_file(out() + "/data.bin");
  // A body line lost.
  std::string damaged = script;
  const std::size_t line = damaged.find("\r\n", damaged.find("+++ZQBegin+++") + 2000) + 2;
  damaged.erase(line, damaged.find("\r\n", line) + 2 - line);
  const RunResult refused = unpack(damaged);
  expect_nothing_written(refused);
  EXPECT_NE(refused.err.find(": the text carries repair data, from which vimbro-decode or the page of vimbro "
                             "rebuilds the file\n"),
            std::string::npos)
      << refused.err;
  write_file(folder.path("damaged.sh"), damaged);
  testkit::make_folder(folder.path("rebuilt"));
  const RunResult rebuilt = testkit::run_in(folder.path("rebuilt"), VIMBRO_DECODE_BINARY, {"../damaged.sh"});
  EXPECT_EQ(rebuilt.status, 0) << rebuilt.err;
  EXPECT_TRUE(read_file(folder.path("rebuilt/data.bin")) == bytes);
}

TEST_P(ShellScript, NamesAreDataThatNeverRunsAndAreReducedAsTheDecoderReducesThem) {
  const std::vector<std::string> names = {"it's here.txt",
                                          "say \"hi\"",
                                          "$(touch pwned-dollar)",
                                          "`touch pwned-backtick`",
                                          "a; touch pwned-semicolon",
                                          "'; touch pwned-quote; '",
                                          "two  blanks",
                                          " leading blank",
                                          "trailing blanks  ",
                                          "-rf",
                                          "--",
                                          "-",
                                          "-n",
                                          "*",
                                          "[a]",
                                          "~",
                                          "!",
                                          "&",
                                          "|x",
                                          ">out",
                                          "$HOME",
                                          "%s%c%d%%",
                                          "back\\slash",
                                          "x\\names",
                                          "1",
                                          "../up.txt",
                                          "/etc/absolute.txt",
                                          "C:\\DATA\\IN.TXT",
                                          "\\\\server\\share\\unc.txt",
                                          "C:drive.txt",
                                          "\xc3\x9c"
                                          "bersicht.txt",
                                          "\xff\xfe raw bytes",
                                          "vimbro-end-of-text",
                                          "+++ZQEnd+++",
                                          "+++ZQBegin+++"};
  std::vector<File> files;
  for (std::size_t i = 0; i < names.size(); ++i)
    files.push_back({names[i], testkit::random_bytes(i * 7, static_cast<unsigned>(i + 100))});
  const std::string script = script_for(files);
  expect_written(script, unpack(script));
  auto sent = [&](std::string_view name) {
    return std::find_if(files.begin(), files.end(), [&](const File& file) { return file.name == name; })
        ->bytes;
  };
  EXPECT_EQ(read_file(out() + "/up.txt"), sent("../up.txt"));
  EXPECT_EQ(read_file(out() + "/IN.TXT"), sent("C:\\DATA\\IN.TXT"));
  EXPECT_EQ(read_file(out() + "/trailing blanks"), sent("trailing blanks  "));
  EXPECT_EQ(read_file(out() + "/$(touch pwned-dollar)"), sent("$(touch pwned-dollar)"));
  // vimbro-decode writes the same files from the same script.
  testkit::make_folder(work_.path("decoded"));
  const RunResult decoded = testkit::run_in(work_.path("decoded"), VIMBRO_DECODE_BINARY, {"../unpack.sh"});
  EXPECT_EQ(decoded.status, 0) << decoded.err;
  EXPECT_TRUE(files_of(work_.path("decoded")) == files_of(out()));
  // Nothing ran: no file appeared anywhere else.
  EXPECT_EQ(files_in(work_.path()), (std::vector<std::string>{"decoded", "out", "unpack.sh"}));
}

TEST_P(ShellScript, NamesThatGiveNoFileNameRefuseEveryFile) {
  for (const std::string name : {".",
                                 "..",
                                 "dir/",
                                 "a/..",
                                 "C:",
                                 "C:..",
                                 "tab\there",
                                 "bell\x07",
                                 "del\x7f",
                                 "c1\xc2\x85x",
                                 "arabic mark\xd8\x9c",
                                 "lrm\xe2\x80\x8e",
                                 "override\xe2\x80\xae"
                                 "fdp.exe",
                                 "isolate\xe2\x81\xa6x",
                                 "line\xe2\x80\xa8separator",
                                 "paragraph\xe2\x80\xa9separator",
                                 "zero\xe2\x80\x8bwidth",
                                 "non\xe2\x80\x8cjoiner",
                                 "zero\xe2\x80\x8djoiner",
                                 "word\xe2\x81\xa0joiner",
                                 "\xef\xbb\xbf"
                                 "bom"}) {
    const std::string script = script_for({{"good.txt", "fine"}, {name, "bytes"}});
    const RunResult result = unpack(script);
    expect_nothing_written(result);
    EXPECT_NE(result.err.find(vimbro::printable(name) + ": line "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("header name gives no usable file name"), std::string::npos) << result.err;
    // vimbro-decode refuses the same name (and writes the other file, as it decodes every good
    // section).
    TempDir decoded;
    const RunResult by_decoder =
        testkit::run_in(decoded.path(), VIMBRO_DECODE_BINARY, {work_.path("unpack.sh")});
    EXPECT_EQ(by_decoder.status, 1);
    EXPECT_NE(
        by_decoder.err.find("header name \"" + vimbro::printable(name) + "\" gives no usable file name"),
        std::string::npos)
        << by_decoder.err;
  }
}

TEST_P(ShellScript, RefusesExactlyTheNamesThatTheLibraryRefuses) {
  // Every character of two bytes from U+0080 to U+07FF that starts with C2 or D8, and of three
  // from U+2000 to U+207F and U+FEC0 to U+FEFF: the script's own table against the library's.
  std::vector<File> files;
  auto add = [&](std::string sequence) { files.push_back({"a" + sequence + "b", "x"}); };
  for (int last = 0x80; last <= 0xbf; ++last) {
    for (const int lead : {0xc2, 0xd8}) add({static_cast<char>(lead), static_cast<char>(last)});
    for (const int middle : {0x80, 0x81})
      add({static_cast<char>(0xe2), static_cast<char>(middle), static_cast<char>(last)});
    add({static_cast<char>(0xef), static_cast<char>(0xbb), static_cast<char>(last)});
  }
  const RunResult result = unpack(script_for(files));
  expect_nothing_written(result);
  std::size_t refused = 0;
  for (const File& file : files) {
    const bool by_library = !vimbro::local_name(file.name).has_value();
    refused += by_library;
    const bool by_script =
        ("\n" + result.err).find("\n" + vimbro::printable(file.name) + ": line ") != std::string::npos;
    EXPECT_EQ(by_script, by_library) << vimbro::printable(file.name);
  }
  EXPECT_EQ(refused, 32u + 1u + 5u + 7u + 1u + 4u + 1u)
      << "the C1 controls, U+061C, U+200B to U+200F, "
         "U+2028 to U+202E, U+2060, U+2066 to U+2069, U+FEFF";
}

// c in UTF-8.
std::string utf8(char32_t c) {
  auto byte = [](char32_t bits) { return static_cast<char>(bits); };
  if (c < 0x80) return {byte(c)};
  if (c < 0x800) return {byte(0xc0 | c >> 6), byte(0x80 | (c & 0x3f))};
  if (c < 0x10000) return {byte(0xe0 | c >> 12), byte(0x80 | (c >> 6 & 0x3f)), byte(0x80 | (c & 0x3f))};
  return {byte(0xf0 | c >> 18), byte(0x80 | (c >> 12 & 0x3f)), byte(0x80 | (c >> 6 & 0x3f)),
          byte(0x80 | (c & 0x3f))};
}

TEST_P(ShellScript, RefusesTheNamesThatTheLibrarysTableOfHiddenCharactersRefusesAtEveryEndOfItsRanges) {
  // The build writes the script's table from the library's (vimbro::detail::kHiddenCharacters):
  // each range's first and last character, and those just outside it, in one script, each in a
  // name of its own, against the library's name rules.
  std::set<char32_t> characters;
  for (const vimbro::detail::CodePointRange& range : vimbro::detail::kHiddenCharacters)
    for (const char32_t c : {static_cast<char32_t>(range.first - 1), range.first, range.last,
                             static_cast<char32_t>(range.last + 1)})
      characters.insert(c);
  std::vector<File> files;
  for (const char32_t c : characters) files.push_back({"a" + utf8(c) + "b", "x"});
  const RunResult result = unpack(script_for(files));
  expect_nothing_written(result);
  // The first line that a message about a name starts with: its shown name, ": line ".
  std::map<std::string, std::string> said;
  for (const std::string& line : message_lines(result.err)) {
    const std::size_t at = line.find(": line ");
    if (at != std::string::npos) said.emplace(line.substr(0, at), line.substr(at));
  }
  for (const char32_t c : characters) {
    const std::string name = "a" + utf8(c) + "b";
    const bool by_library = !vimbro::local_name(name).has_value();
    const auto message = said.find(vimbro::printable(name));
    const bool by_script = message != said.end();
    EXPECT_EQ(by_script, by_library) << "U+" << std::hex << static_cast<std::uint32_t>(c);
    if (by_script) {
      EXPECT_TRUE(message->second.ends_with(": header name gives no usable file name")) << message->second;
    }
  }
  for (const vimbro::detail::CodePointRange& range : vimbro::detail::kHiddenCharacters)
    for (const char32_t c : {range.first, range.last})
      EXPECT_FALSE(vimbro::local_name("a" + utf8(c) + "b"))
          << "U+" << std::hex << static_cast<std::uint32_t>(c);
}

TEST_P(ShellScript, TwoSectionsWithTheSameFileNameRefuseEveryFile) {
  const std::string script = script_for({{"first/x", "one"}, {"second\\x", "two"}, {"y", "three"}});
  const RunResult result = unpack(script);
  expect_nothing_written(result);
  EXPECT_NE(result.err.find("second\\x: line "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("the same file name as the section at line"), std::string::npos) << result.err;
}

TEST_P(ShellScript, AnExistingNameIsNeverReplacedAndStopsEveryFile) {
  struct Case {
    const char* what;
    void (*make)(const std::string& path);
  };
  const Case cases[] = {
      {"a file", [](const std::string& path) { write_file(path, "mine"); }},
      {"a folder", [](const std::string& path) { testkit::make_folder(path); }},
      {"a dangling link", [](const std::string& path) { ASSERT_EQ(::symlink("nowhere", path.c_str()), 0); }},
      {"a link to a file",
       [](const std::string& path) { ASSERT_EQ(::symlink("../target", path.c_str()), 0); }},
  };
  write_file(work_.path("target"), "target's bytes");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the last of three would replace something: not even the first two are written.
    c.make(out() + "/last.bin");
    const std::string script =
        script_for({{"first.bin", "1"}, {"second.bin", std::string(300, 'x')}, {"last.bin", "3"}});
    const RunResult result = unpack(script);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("last.bin: exists; not replaced\n"), std::string::npos) << result.err;
    EXPECT_TRUE(result.err.ends_with(": no file written\n")) << result.err;
    EXPECT_EQ(files_in(out()), std::vector<std::string>{"last.bin"});
    EXPECT_FALSE(testkit::exists(out() + "/nowhere"));
    EXPECT_EQ(read_file(work_.path("target")), "target's bytes");
    if (std::string_view(c.what) == "a file") {
      EXPECT_EQ(read_file(out() + "/last.bin"), "mine");
    }
    std::filesystem::remove_all(out() + "/last.bin");
  }
}

TEST_P(ShellScript, ANameTheFileSystemRefusesTakesBackTheFilesMovedBeforeIt) {
  // 300 bytes: more than a file name may hold, for root too; only the move finds that out.
  const std::string script =
      script_for({{"first.bin", "1"}, {"second.bin", "2"}, {std::string(300, 'n'), "3"}, {"last.bin", "4"}});
  const RunResult result = unpack(script);
  expect_nothing_written(result);
  EXPECT_NE(result.err.find(std::string(300, 'n') + ": cannot be written here\n"), std::string::npos)
      << result.err;
}

TEST_P(ShellScript, DamageIsRefusedWithTheDecodersFaultAndLineAndLeavesNoFile) {
  struct Case {
    const char* what;
    std::size_t size;
    void (*damage)(std::vector<std::string>& lines);  // lines[0] is the header, [1] the begin line
  };
  const Case cases[] = {
      {"a digit above o", 200, [](auto& lines) { lines[2][4] = 'p'; }},
      {"a digit below 0", 200, [](auto& lines) { lines[3][9] = '/'; }},
      {"a blank inside a line", 200, [](auto& lines) { lines[2][30] = ' '; }},
      {"a full line one short", 200, [](auto& lines) { lines[2].pop_back(); }},
      {"a full line one long", 200, [](auto& lines) { lines[3] += '0'; }},
      {"a last line of 4k+1 digits", 200, [](auto& lines) { lines[5].resize(lines[5].size() - 2); }},
      {"a 1-byte tail over 255", 1, [](auto& lines) { lines[2][0] = '4'; }},
      {"a 2-byte tail over 65535", 2, [](auto& lines) { lines[2][0] = '@'; }},
      {"a last line of 68 digits", 51, [](auto& lines) { lines.erase(lines.begin() + 3); }},
      {"no body line at all", 0, [](auto& lines) { lines.erase(lines.begin() + 2); }},
      {"no begin line", 200, [](auto& lines) { lines.erase(lines.begin() + 1); }},
      {"no end marker", 200, [](auto& lines) { lines.pop_back(); }},
      {"a damaged end marker", 200, [](auto& lines) { lines.back().pop_back(); }},
      {"a header inside the body", 200,
       [](auto& lines) { lines.insert(lines.begin() + 3, "+++ZQFile: other"); }},
      {"a lone CR inside a line", 200, [](auto& lines) { lines[2][34] = '\r'; }},
      {"a line longer than the decoder reads", 200, [](auto& lines) { lines[2] += std::string(70000, '0'); }},
      {"a header name longer than any encoder writes", 200,
       [](auto& lines) { lines[0] = "+++ZQFile: " + std::string(70000, 'n'); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The section is damaged inside its envelope: the prelude before it and the trailer after it
    // stay as they were.
    const File file{"data.bin", testkit::random_bytes(c.size, 3)};
    const std::string checked = section_of(file);
    const std::string classic = section_of(file, 1, 1, false);
    const std::size_t from = checked.find(classic);
    ASSERT_NE(from, std::string::npos);
    std::vector<std::string> lines = lines_of(classic);
    c.damage(lines);
    const std::vector<std::string> names = {"data.bin"};
    const std::string text = checked.substr(0, from) + joined(lines) + checked.substr(from + classic.size());
    const RunResult result = unpack(assemble(names, {text}));
    expect_nothing_written(result);
    // awk reads what the here-document holds: the text, which ends in the trailer's line end. The
    // decoder reads the same lines, numbered as in the script.
    const std::vector<std::string> faults =
        decoder_faults(work_, *encode_tool::shell_prologue(names, true) + text);
    ASSERT_FALSE(faults.empty());
    for (const std::string& fault : faults)
      EXPECT_NE(result.err.find(fault), std::string::npos) << fault << result.err;
    // And nothing more: one line for each of them, and the one that says no file was written.
    EXPECT_EQ(static_cast<std::size_t>(std::count(result.err.begin(), result.err.end(), '\n')),
              faults.size() + 1)
        << result.err;
  }
}

// The field KEY of a section's trailer: its value, 17 characters.
std::string trailer_value(const std::string& text, std::string_view key) {
  const std::size_t at = text.find(" " + std::string(key) + " ", text.find("+++ZQCheck: "));
  EXPECT_NE(at, std::string::npos) << key;
  return at == std::string::npos ? "" : text.substr(at + key.size() + 2, 17);
}

// awk's hashes are the library's: a file of each size unpacks (awk refuses any other value), and
// a trailer whose hash26 says one digit otherwise, in either hash, is refused at the trailer.
TEST_P(ShellScript, TheHashesThatAwkComputesAreTheLibrarysAtEverySize) {
  std::vector<File> files;
  for (const std::size_t n :
       {0, 1, 2, 3, 4, 5, 6, 50, 51, 52, 53, 54, 101, 102, 103, 104, 153, 1000, 300001}) {
    std::string bytes = testkit::random_bytes(n, static_cast<unsigned>(n) + 300);
    // Groups of 255s, and of 0s, at their largest and smallest.
    if (n == 1000) bytes.replace(100, 300, 300, '\xff');
    if (n == 1000) bytes.replace(500, 300, 300, '\0');
    files.push_back({"size-" + std::to_string(n), bytes});
  }
  const std::string script = script_for(files);
  expect_written(script, unpack(script));
  for (const File& file : files) EXPECT_TRUE(read_file(out() + "/" + file.name) == file.bytes) << file.name;
  for (const File& file : files) testkit::remove_file(out() + "/" + file.name);
  for (const std::size_t value_digit : {std::size_t{7}, std::size_t{16}}) {
    for (const std::size_t file : {std::size_t{0}, std::size_t{2}, std::size_t{9}}) {
      SCOPED_TRACE(files[file].name + ", digit " + std::to_string(value_digit));
      const std::string text = section_of(files[file]);
      const std::size_t at = text.find(" hash26 ") + 8 + value_digit;
      std::string damaged = text;
      damaged[at] = damaged[at] == '0' ? '1' : '0';
      const std::string whole = assemble({files[file].name}, {damaged});
      const RunResult result = unpack(whole);
      expect_nothing_written(result);
      const auto trailer_at = static_cast<std::ptrdiff_t>(whole.find("+++ZQCheck: "));
      const std::string line =
          std::to_string(std::count(whole.begin(), whole.begin() + trailer_at, '\n') + 1);
      vimbro::Fault fault;
      fault.problem = vimbro::Problem::kCheckMismatch;
      EXPECT_NE(result.err.find(": line " + line + ": " + vimbro::describe(fault) + "\n"), std::string::npos)
          << result.err;
    }
  }
}

// Damage that leaves both sums of sum26 as they were, which the script once took for the bytes
// encoded: hash26 differs, and the script refuses with the decoder's fault, at the same line.
TEST_P(ShellScript, DamageThatLeavesTheSumsAsTheyWereIsRefusedByTheHashes) {
  // Eight full lines and a short one; the sixth holds the bytes of the third backwards, so that
  // the two have the same sum.
  std::string bytes = testkit::random_bytes(51 * 8 + 20, 31);
  for (std::size_t i = 0; i < 51; ++i) bytes[51 * 5 + i] = bytes[51 * 2 + 50 - i];
  // Three digits at equal spacing, each the last of its group (the low 6 bits of the group's third
  // byte), changed by +1, -2 and +1: three bytes changed by as much, 3 bytes or 51 apart.
  auto offset = [](std::vector<std::string>& lines, std::size_t across) {
    for (std::size_t line = 2; line + 2 * across + 1 < lines.size(); ++line)
      for (std::size_t at = 3; at + 8 * (1 - across) < lines[line].size() && at < 68; at += 4) {
        char& a = lines[line][at];
        char& b = across ? lines[line + 1][at] : lines[line][at + 4];
        char& c = across ? lines[line + 2][at] : lines[line][at + 8];
        if (a < 'o' && b >= '2' && c < 'o') {
          ++a;
          b = static_cast<char>(b - 2);
          ++c;
          return;
        }
      }
    ADD_FAILURE() << "no place for the change";
  };
  // lines[0] is the header, [1] the begin line: the third and sixth body lines are [4] and [7].
  std::vector<std::pair<std::string, std::function<void(std::vector<std::string>&)>>> damages;
  damages.emplace_back("two lines of equal sums swapped", [](auto& lines) { std::swap(lines[4], lines[7]); });
  damages.emplace_back("three digits +1, -2, +1 four digits apart", [&](auto& lines) { offset(lines, 0); });
  damages.emplace_back("three digits +1, -2, +1 a line apart", [&](auto& lines) { offset(lines, 1); });
  const File file{"data.bin", bytes};
  const std::string checked = section_of(file);
  const std::string classic = section_of(file, 1, 1, false);
  const std::size_t from = checked.find(classic);
  ASSERT_NE(from, std::string::npos);
  for (const auto& [what, damage] : damages) {
    SCOPED_TRACE(what);
    std::vector<std::string> lines = lines_of(classic);
    damage(lines);
    // Other bytes, with the sums of the bytes sent and other hashes.
    const std::optional<std::string> received = testkit::reference_decoding(joined(lines));
    ASSERT_TRUE(received);
    ASSERT_NE(*received, bytes);
    const std::string received_text = section_of({"data.bin", *received});
    EXPECT_EQ(trailer_value(received_text, "sum26"), trailer_value(checked, "sum26"));
    EXPECT_NE(trailer_value(received_text, "hash26"), trailer_value(checked, "hash26"));
    const std::string text = checked.substr(0, from) + joined(lines) + checked.substr(from + classic.size());
    const std::vector<std::string> names = {"data.bin"};
    const RunResult result = unpack(assemble(names, {text}));
    expect_nothing_written(result);
    const std::vector<std::string> faults =
        decoder_faults(work_, *encode_tool::shell_prologue(names, true) + text);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find(vimbro::describe(vimbro::Fault{.problem = vimbro::Problem::kCheckMismatch})),
              std::string::npos)
        << faults[0];
    EXPECT_NE(result.err.find(faults[0]), std::string::npos) << faults[0] << result.err;
  }
}

// The script's code (the shell function and the awk program in it) changed anywhere is refused
// before any of it runs: by the awk that checks it, in every shell and awk. (encode/script_code_test
// changes it at thousands of places, and the check itself, with one pair.)
TEST_P(ShellScript, ItsOwnCodeChangedIsRefusedBeforeItRuns) {
  const std::vector<File> files = {{"a.bin", testkit::random_bytes(200, 12)}, {"b.bin", "b"}};
  const std::string script = script_for(files);
  const std::string names_line = "    " + std::string("612e62696e");  // a.bin in hex
  struct Change {
    std::string from, to;
  };
  const Change changes[] = {
      {"if (v >= (tail == 2 ? 256 : 65536))", "if (v >= (tail == 2 ? 257 : 65536))"},  // the awk program
      {"mv -- \"$vimbro_folder/$((vimbro_moved + 1))\"", "mv -- \"$vimbro_folder/$((vimbro_moved + 2))\""},
      {names_line, "    612e62696f"},                            // a name it holds the sections to
      {"  # mkdir refuses a name", "  # mkdir refuses a Name"},  // a comment
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.from);
    const std::size_t at = script.find(change.from);
    ASSERT_NE(at, std::string::npos);
    std::string changed = script;
    changed.replace(at, change.from.size(), change.to);
    const RunResult result = unpack(changed);
    expect_nothing_written(result);
    EXPECT_EQ(result.err, work_.path("unpack.sh") + ": the code of this script is damaged\n" +
                              work_.path("unpack.sh") + ": no file written\n");
  }
}

TEST_P(ShellScript, ACutOrLengthenedTextRefusesEveryFile) {
  const std::vector<File> files = {{"a.bin", testkit::random_bytes(500, 1)},
                                   {"b.bin", testkit::random_bytes(500, 2)}};
  const std::string script = script_for(files);
  const std::string first = section_of(files[0], 1, 2);
  const std::size_t text_starts = script.find(first);
  ASSERT_NE(text_starts, std::string::npos);
  // Cut after the first section's trailer and its line end: that section is whole, but the second
  // is missing. Cut after its end marker and its line end, before the trailer. Cut inside a body
  // line. The shell runs the here-document it has.
  struct Cut {
    std::size_t at;
    std::string words;
  };
  const Cut cuts[] = {
      {text_starts + first.size(), "section 2 of 2 missing: "},
      {text_starts + first.find("+++ZQCheck: "), "no check line after the end marker"},
      {text_starts + 300, "input ends before the end marker"},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.words);
    const RunResult result = unpack(script.substr(0, cut.at));
    expect_nothing_written(result);
    EXPECT_NE(result.err.find(cut.words), std::string::npos) << result.err;
  }
  // A section more than the script was made for, as the run that wrote three sections wrote it.
  const std::string extra =
      assemble({"a.bin", "b.bin"},
               {section_of(files[0], 1, 3), section_of(files[1], 2, 3), section_of({"c", "x"}, 3, 3)});
  const RunResult result = unpack(extra);
  expect_nothing_written(result);
  EXPECT_NE(result.err.find(": 2 sections expected, 3 found\n"), std::string::npos) << result.err;
}

TEST_P(ShellScript, LineEndsAndBlanksThatChannelsChangeAreForgivenAsTheDecoderForgivesThem) {
  const std::vector<File> files = {{"a.bin", testkit::random_bytes(400, 4)},
                                   {"b.bin", testkit::random_bytes(52, 5)}};
  const std::string text = section_of(files[0], 1, 2) + section_of(files[1], 2, 2);
  auto changed = [&](std::string_view from, std::string_view to) {
    // Built anew rather than replaced in place, which GCC 12 at -O3 takes for overlapping copies.
    std::string result;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(from, start)) != std::string::npos; start = at + from.size()) {
      result.append(text, start, at - start);
      result.append(to);
    }
    result.append(text, start);
    return result;
  };
  for (const std::string& variant :
       {changed("\r\n", "\n"), changed("\r\n", "\r"), changed("\r\n", " \t \r\n")}) {
    // The delimiter stands on a line of its own, after the line end of the here-document's text,
    // which only the script's own line end can be after a CR.
    const std::string script =
        assemble({"a.bin", "b.bin"}, {variant.ends_with('\n') ? variant : variant + "\n"});
    const RunResult result = unpack(script);
    EXPECT_EQ(result.status, 0) << result.err;
    expect_files({{"a.bin", files[0].bytes}, {"b.bin", files[1].bytes}});
    for (const File& file : files) testkit::remove_file(out() + "/" + file.name);
  }
}

TEST_P(ShellScript, TheScriptRunsFromStandardInputToo) {
  // As from a pipe (tr -d '\r' < unpack.sh | sh): the shell reads the script and the
  // here-document from the same stream.
  const std::vector<File> files = {{"a.bin", testkit::random_bytes(3000, 8)}, {"b.bin", ""}};
  const std::string script = script_for(files);
  write_file(work_.path("unpack.sh"), script);
  std::vector<std::string> command = {find_program("env"), "PATH=" + tools_.path(), find_program("timeout"),
                                      "60"};
  command.insert(command.end(), shell_.begin(), shell_.end());
  const RunResult result = testkit::run(command, {.directory = out(), .stdin_path = work_.path("unpack.sh")});
  expect_written(script, result);
}

TEST_P(ShellScript, AScriptWhoseLineEndsBecameCrLfSaysSoAndRunsThroughTr) {
  const std::vector<File> files = {{"a.bin", testkit::random_bytes(500, 9)}};
  const std::string script = script_for(files);
  std::string damaged;
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] == '\n' && (i == 0 || script[i - 1] != '\r')) damaged += '\r';
    damaged += script[i];
  }
  RunResult result = unpack(damaged);
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.err.find(": its line ends were turned into CR LF; run it as: tr -d '\\r' < "),
            std::string::npos)
      << result.err;
  EXPECT_EQ(files_in(out()), std::vector<std::string>{});
  // As the message says: tr (the test's, not the script's) and the shell reading standard input.
  std::string command = "tr -d '\\r' < \"$1\" | PATH='" + tools_.path() + "'";
  for (const std::string& word : shell_) command += " '" + word + "'";
  result = testkit::run(
      {find_program("timeout"), "60", find_program("bash"), "-c", command, "bash", work_.path("unpack.sh")},
      {.directory = out()});
  expect_written(script, result);
}

TEST_P(ShellScript, AWriteThatFailsLeavesNoFile) {
  // A file size limit that refuses root too; with SIGXFSZ ignored the writes fail with EFBIG, which
  // one awk lets pass without a word: the script sees the size. (bash cannot even hold the
  // here-document then.)
  const std::string script =
      script_for({{"small.bin", "abc"}, {"large.bin", testkit::random_bytes(300000, 6)}});
  const RunResult result = unpack_after(script, "trap '' XFSZ; ulimit -f 64;");
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.err, "");
  EXPECT_EQ(files_in(out()), std::vector<std::string>{});
}

TEST_P(ShellScript, ASignalRemovesWhatWasWrittenSoFar) {
  // awk is made to wait after it wrote every byte (the awk that unpacks, given its variables with
  // -v; not the one before it that checks the code); the signal goes to the script's process
  // group, as a terminal sends it.
  const std::string real_awk =
      GetParam().awk == "busybox" ? find_program("busybox") + " awk" : find_program(GetParam().awk);
  const std::string marker = work_.path("awk-done");
  testkit::remove_file(tools_.path("awk"));
  write_file(tools_.path("awk"), "#!/bin/sh\n" + real_awk + " \"$@\"\nstatus=$?\ncase $1 in -v) : > '" +
                                     marker + "'; " + find_program("sleep") + " 50 ;; esac\nexit $status\n");
  ASSERT_EQ(::chmod(tools_.path("awk").c_str(), 0755), 0);
  const std::string script = script_for({{"a.bin", testkit::random_bytes(1000, 7)}, {"b.bin", "b"}});
  write_file(work_.path("unpack.sh"), script);
  for (const char* signal_name : {"TERM", "INT", "HUP"}) {
    SCOPED_TRACE(signal_name);
    testkit::remove_file(marker);
    std::string command = "set -m\nPATH='" + tools_.path() + "'";
    for (const std::string& word : shell_) command += " '" + word + "'";
    command +=
        " \"$1\" &\njob=$!\n"
        "i=0\nwhile ! test -e '" +
        marker +
        "'; do i=$((i + 1)); test $i -lt 1000 || break; sleep 0.05; done\n"
        "ls -d .vimbro-unpack-* > /dev/null && echo folder there\n"
        "kill -s " +
        std::string(signal_name) + " -- -$job\nwait $job\necho status $?\n";
    const RunResult result = testkit::run(
        {find_program("timeout"), "60", find_program("bash"), "-c", command, "bash", work_.path("unpack.sh")},
        {.directory = out()});
    EXPECT_EQ(result.out, "folder there\nstatus 1\n") << result.err;
    EXPECT_EQ(files_in(out()), std::vector<std::string>{});
  }
}

TEST_P(ShellScript, TheDamageTableGivesTheDecodersFaultAndLineOrEveryFileExact) {
  const std::optional<std::vector<testkit::DamageRow>> rows =
      testkit::damage_rows(read_file(VIMBRO_DAMAGE_TABLE));
  ASSERT_TRUE(rows);
  std::size_t rows_run = 0;
  for (const testkit::DamageRow& row : *rows) {
    if (row.script == "-") continue;
    SCOPED_TRACE("table line " + std::to_string(row.table_line) + ": " + row.base + " \"" + row.damage +
                 "\"");
    ++rows_run;
    const CarriedBase& base = carried_base(row.base);
    const testkit::DamageResult damaged = testkit::apply_damage(base.text(), row.damage);
    ASSERT_TRUE(damaged.text) << damaged.error;
    // The delimiter stands on a line of its own: after a CR, on the script's own line end.
    std::string carried = *damaged.text;
    if (!carried.ends_with('\n')) carried += '\n';
    const std::string folder = work_.path("row-" + std::to_string(row.table_line));
    testkit::make_folder(folder);
    const RunResult result =
        unpack(base.script.substr(0, base.text_from) + carried + base.script.substr(base.text_to), folder);
    if (row.script == "ok") {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(result.err, "");
      std::map<std::string, std::string> sent;
      for (const testkit::BasePart& part : base.parts) sent[part.name] = part.bytes;
      EXPECT_TRUE(files_of(folder) == sent);
      continue;
    }
    // "decoder": the decoder's own one fault, before the rebuild that the script does not make.
    const bool decoders = row.script == "decoder";
    const std::optional<testkit::ExpectedFault> expected =
        decoders ? std::nullopt : testkit::expected_fault(row.script == "same" ? row.expect : row.script);
    ASSERT_TRUE(expected || decoders) << row.script;
    // The words: the decoder's own fault where the script is to give the same, which the row says
    // the decoder gives; otherwise made for the problem the row names.
    std::optional<vimbro::Fault> fault;
    if (row.script == "same" || decoders) {
      const vimbro::DecodedText decoded = testkit::decoder_text(*damaged.text);
      ASSERT_EQ(decoded.faults.size(), 1u);
      fault = decoded.faults[0];
      if (expected) {
        EXPECT_EQ(vimbro::problem_name(fault->problem), expected->problem);
        EXPECT_EQ(fault->line, expected->line);
      }
    } else {
      fault = fault_for(*expected, *damaged.text, base.parts);
      ASSERT_TRUE(fault) << "no words known for " << row.script;
    }
    // One fault at the line of the script that is the table's line of the text, and nothing
    // written: no file, no temporary folder.
    EXPECT_EQ(result.status, 1) << result.err;
    const std::vector<std::string> messages = message_lines(result.err);
    // A text with repair data: a line between says that vimbro-decode rebuilds the file from it.
    const bool repair = base.parts.front().repair > 0;
    ASSERT_EQ(messages.size(), repair ? 3u : 2u) << result.err;
    const std::string line = std::to_string(base.first_line - 1 + fault->line);
    EXPECT_TRUE(messages[0].ends_with(": line " + line + ": " + vimbro::describe(*fault))) << result.err;
    if (repair) {
      EXPECT_TRUE(messages[1].ends_with(
          ": the text carries repair data, from which vimbro-decode or the page of vimbro rebuilds the file"))
          << result.err;
    }
    EXPECT_TRUE(messages.back().ends_with(": no file written")) << result.err;
    EXPECT_EQ(files_in(folder), std::vector<std::string>{});
  }
  // The table was read: most of its rows concern the script.
  EXPECT_GE(rows_run, 30u);
}

TEST_P(ShellScript, WithoutTheCheckTheClassicTextUnpacksAndItsDamageIsRefused) {
  const std::vector<File> files = {{"a.bin", testkit::random_bytes(500, 11)}, {"b.bin", ""}};
  const std::string script = script_for(files, false);
  expect_written(script, unpack(script));
  for (const File& file : files) testkit::remove_file(out() + "/" + file.name);
  // A character outside the digits in the second body line of the first section.
  std::string damaged = script;
  const std::size_t body = damaged.find("+++ZQBegin+++\r\n") + 15 + 68 + 2;
  damaged[body + 5] = '~';
  const RunResult result = unpack(damaged);
  expect_nothing_written(result);
  const std::size_t line = static_cast<std::size_t>(std::count(
                               damaged.begin(), damaged.begin() + static_cast<std::ptrdiff_t>(body), '\n')) +
                           1;
  EXPECT_NE(result.err.find("a.bin: line " + std::to_string(line) +
                            ": character outside \"0\" to \"o\" in column 6\n"),
            std::string::npos)
      << result.err;
}

TEST_P(ShellScript, NamesLongerThanAnArgumentCanHoldAreStillHeldToTheirSections) {
  // Each header name in hex is longer than the 128 KiB that Linux lets one argument have.
  std::vector<File> files;
  for (int i = 0; i < 3; ++i)
    files.push_back({std::string(65000, static_cast<char>('d' + i)) + "/x" + std::to_string(i),
                     testkit::random_bytes(100, static_cast<unsigned>(i))});
  const std::string script = script_for(files);
  expect_written(script, unpack(script));
  for (int i = 0; i < 3; ++i) testkit::remove_file(out() + "/x" + std::to_string(i));
  // A name changed in its middle is not the one the script was made for.
  std::string damaged = script;
  const std::size_t header = damaged.find("+++ZQFile: " + files[1].name);
  damaged[header + 11 + 30000] = 'z';
  const RunResult result = unpack(damaged);
  expect_nothing_written(result);
  EXPECT_NE(
      result.err.find(
          ": the header name is not the one encoded (its check differs): the name was changed on the way\n"),
      std::string::npos)
      << result.err.substr(0, 300);
}

TEST_P(ShellScript, AFolderThatTakesNoTemporaryFolderGetsNoFile) {
  // Not even root can make a folder in /proc.
  const RunResult result = unpack(script_for({{"a.bin", "a"}}), "/proc");
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.err.find(": no temporary folder can be made in the current folder; no file written\n"),
            std::string::npos)
      << result.err;
}

INSTANTIATE_TEST_SUITE_P(Receivers, ShellScript, ::testing::ValuesIn(kReceivers),
                         [](const ::testing::TestParamInfo<Receiver>& info) { return info.param.label; });

TEST(ShellScriptText, TheDecoderReadsTheWholeScriptAsAText) {
  TempDir folder;
  const std::vector<File> files = {{"../a b.txt", "first"}, {"$(x)", std::string(1000, '\0')}, {"empty", ""}};
  write_file(folder.path("unpack.sh"), script_for(files));
  const RunResult checked = testkit::run_in(folder.path(), VIMBRO_DECODE_BINARY, {"-c", "unpack.sh"});
  EXPECT_EQ(checked.status, 0) << checked.err;
  EXPECT_EQ(checked.err, "");
  EXPECT_EQ(checked.out,
            "../a b.txt: 5 bytes, checked\n$(x): 1,000 bytes, checked\nempty: 0 bytes, checked\n");
  testkit::make_folder(folder.path("out"));
  const RunResult decoded = testkit::run_in(folder.path("out"), VIMBRO_DECODE_BINARY, {"../unpack.sh"});
  EXPECT_EQ(decoded.status, 0) << decoded.err;
  EXPECT_EQ(
      files_of(folder.path("out")),
      (std::map<std::string, std::string>{{"$(x)", files[1].bytes}, {"a b.txt", "first"}, {"empty", ""}}));
}

TEST(ShellScriptText, VimbroEncodeWritesTheScriptAndRefusesListsThatCanNeverUnpack) {
  TempDir folder;
  testkit::make_folder(folder.path("in"));
  const std::vector<File> files = {{"in/one.bin", testkit::random_bytes(700, 9)}, {"in/two", "2"}};
  for (const File& file : files) write_file(folder.path(file.name), file.bytes);
  const RunResult made = testkit::run_in(folder.path(), VIMBRO_ENCODE_BINARY,
                                         {"--sh", "-o", "unpack.sh", "in/one.bin", "in/two"});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(testkit::read_file(folder.path("unpack.sh")), script_for(files));
  testkit::make_folder(folder.path("out"));
  const RunResult unpacked = testkit::run_in(folder.path("out"), "sh", {"../unpack.sh"});
  EXPECT_EQ(unpacked.status, 0) << unpacked.err;
  EXPECT_EQ(files_of(folder.path("out")),
            (std::map<std::string, std::string>{{"one.bin", files[0].bytes}, {"two", "2"}}));
  // Two names that give the same file could never both be written: refused before any output.
  testkit::make_folder(folder.path("other"));
  write_file(folder.path("other/two"), "other");
  const RunResult refused =
      testkit::run_in(folder.path(), VIMBRO_ENCODE_BINARY, {"--sh", "in/two", "other/two"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "vimbro-encode: --sh: in/two and other/two give the same file name two\n");
  EXPECT_EQ(refused.out, "");
}

// text with every run of blanks and line ends as one blank.
std::string collapsed(const std::string& text) {
  std::string result;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\n';
    if (!blank || (!result.empty() && result.back() != ' ')) result += blank ? ' ' : c;
  }
  return result;
}

TEST(ShellScriptText, WhatTheScriptNeedsIsSaidAlikeEverywhere) {
  // "sh, awk, mkdir, mv, rm and wc", and the same names in the README and the manual page.
  std::string list = "sh";
  for (std::size_t i = 0; i < std::size(kScriptTools); ++i)
    list += std::string(i + 1 == std::size(kScriptTools) ? " and " : ", ") + kScriptTools[i];
  EXPECT_NE(
      encode_tool::shell_prologue(std::vector<std::string>{"x"}, true)->find("needs a POSIX " + list + ","),
      std::string::npos);
  const RunResult help = testkit::run({VIMBRO_ENCODE_BINARY, "--help"});
  EXPECT_NE(collapsed(help.out).find("with " + list + " alone"), std::string::npos) << help.out;
  const std::string readme = collapsed(read_file(std::string(VIMBRO_SOURCE_DIR) + "/README.md"));
  std::string readme_list = "`sh`";
  for (std::size_t i = 0; i < std::size(kScriptTools); ++i)
    readme_list += std::string(i + 1 == std::size(kScriptTools) ? " and `" : ", `") + kScriptTools[i] + "`";
  EXPECT_NE(readme.find("POSIX " + readme_list + " alone"), std::string::npos) << readme_list;
  const std::string manual = read_file(std::string(VIMBRO_SOURCE_DIR) + "/man/vimbro-encode.1");
  std::string manual_list = "needs only\n.BR sh ,\n";
  for (std::size_t i = 0; i < std::size(kScriptTools); ++i)
    manual_list += i + 1 == std::size(kScriptTools)   ? std::string("and\n.BR ") + kScriptTools[i] + " .\n"
                   : i + 2 == std::size(kScriptTools) ? std::string(".B ") + kScriptTools[i] + "\n"
                                                      : std::string(".BR ") + kScriptTools[i] + " ,\n";
  EXPECT_NE(manual.find(manual_list), std::string::npos) << manual_list;
}

TEST(ShellScriptText, WithoutTheCheckVimbroEncodeWritesTheScriptOfBeforeAroundTheClassicText) {
  TempDir folder;
  testkit::make_folder(folder.path("in"));
  const std::vector<File> files = {{"in/one.bin", testkit::random_bytes(700, 9)}, {"in/two", "2"}};
  for (const File& file : files) write_file(folder.path(file.name), file.bytes);
  const RunResult made = testkit::run_in(folder.path(), VIMBRO_ENCODE_BINARY,
                                         {"--sh", "--no-check", "-o", "unpack.sh", "in/one.bin", "in/two"});
  ASSERT_EQ(made.status, 0) << made.err;
  // The classic text of the two files, parted by a line end, with the line end the last end marker
  // lacks before the delimiter: the script as it was before the envelope, told that no check follows.
  const RunResult classic =
      testkit::run_in(folder.path(), VIMBRO_ENCODE_BINARY, {"--no-check", "in/one.bin", "in/two"});
  ASSERT_EQ(classic.status, 0) << classic.err;
  EXPECT_EQ(classic.out, section_of(files[0], 1, 2, false) + "\r\n" + section_of(files[1], 2, 2, false));
  const std::optional<std::string> prologue =
      encode_tool::shell_prologue(std::vector<std::string>{"in/one.bin", "in/two"}, false);
  ASSERT_TRUE(prologue);
  const std::string script = testkit::read_file(folder.path("unpack.sh"));
  EXPECT_TRUE(script == *prologue + classic.out + "\r\nvimbro-end-of-text\nexit\n");
  EXPECT_EQ(script, script_for(files, false));
  EXPECT_NE(prologue->find(" -v check=0 "), std::string::npos);
  testkit::make_folder(folder.path("out"));
  const RunResult unpacked = testkit::run_in(folder.path("out"), "sh", {"../unpack.sh"});
  EXPECT_EQ(unpacked.status, 0) << unpacked.err;
  EXPECT_EQ(files_of(folder.path("out")),
            (std::map<std::string, std::string>{{"one.bin", files[0].bytes}, {"two", "2"}}));
  const RunResult checked = testkit::run_in(folder.path(), VIMBRO_DECODE_BINARY, {"-c", "unpack.sh"});
  EXPECT_EQ(checked.status, 0) << checked.err;
  EXPECT_EQ(checked.out, "in/one.bin: 700 bytes, not checked\nin/two: 1 byte, not checked\n");
}

TEST(ShellScriptText, TheTablesBasesStandInTheScriptAsTheTableSays) {
  // single: prelude, header, begin line, 58 full body lines, a last one of 58 digits, end marker,
  // trailer; three: sections at lines 1-7, 8-16 and 17-27.
  const testkit::TextLines single = testkit::text_lines(carried_base("single").text());
  ASSERT_EQ(single.lines.size(), 64u);
  EXPECT_TRUE(single.ends_with_line_end);
  EXPECT_TRUE(single.lines[0].starts_with("+++ZQText: check xxh128 section 1/1 ~"));
  EXPECT_EQ(single.lines[1], "+++ZQFile: damage.bin");
  EXPECT_EQ(single.lines[2], vimbro::kBeginLine);
  for (std::size_t i = 3; i < 61; ++i) EXPECT_EQ(single.lines[i].size(), 68u) << i + 1;
  EXPECT_EQ(single.lines[61].size(), 58u);
  EXPECT_EQ(single.lines[62], vimbro::kEndLine);
  EXPECT_TRUE(single.lines[63].starts_with("+++ZQCheck: size 3001 xxh128 "));
  const testkit::TextLines three = testkit::text_lines(carried_base("three").text());
  ASSERT_EQ(three.lines.size(), 27u);
  for (const std::size_t prelude : {1, 8, 17})
    EXPECT_TRUE(three.lines[prelude - 1].starts_with("+++ZQText: ")) << prelude;
  for (const std::size_t trailer : {7, 16, 27})
    EXPECT_TRUE(three.lines[trailer - 1].starts_with("+++ZQCheck: ")) << trailer;
  // The texts decode to the files of the table, checked.
  for (const char* base : {"single", "three"}) {
    const vimbro::DecodedText decoded = vimbro::decode(carried_base(base).text());
    EXPECT_TRUE(decoded.faults.empty()) << base;
    const std::vector<testkit::BasePart>& parts = carried_base(base).parts;
    ASSERT_EQ(decoded.sections.size(), parts.size()) << base;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      EXPECT_EQ(decoded.sections[i].name, parts[i].name);
      EXPECT_TRUE(decoded.sections[i].bytes == parts[i].bytes) << parts[i].name;
    }
  }
}

TEST(ShellScriptText, TheTablesDamageIsDoneAsItsHeaderDefinesIt) {
  struct Case {
    const char* damage;
    std::optional<std::string> text;
  };
  const std::string text = "ab\r\n0o\r\ncd ef\r\n";
  const Case cases[] = {
      {"", text},
      {"delete 2", "ab\r\ncd ef\r\n"},
      {"delete 1-2", "cd ef\r\n"},
      {"double 1", "ab\r\nab\r\n0o\r\ncd ef\r\n"},
      {"swap 1 3", "cd ef\r\n0o\r\nab\r\n"},
      {"bump 2 1; bump 2 2; bump 1 1", "bb\r\n1n\r\ncd ef\r\n"},
      {"drop 3 3", "ab\r\n0o\r\ncdef\r\n"},
      {"replace 3 d_e x_y", "ab\r\n0o\r\ncx yf\r\n"},
      {"cut 2", "ab\r\n0o\r\n"},
      {"bom 2",
       "ab\r\n\xEF\xBB\xBF"
       "0o\r\ncd ef\r\n"},
      {"lf", "ab\n0o\ncd ef\n"},
      {"cr; delete 1", "0o\rcd ef\r"},
      {"quote >_", "> ab\r\n> 0o\r\n> cd ef\r\n"},
      {"fold 2", "ab\r\n0o\r\ncd\r\n e\r\nf\r\n"},
      {"delete 4", std::nullopt},
      {"delete 2-1", std::nullopt},
      {"bump 3 3", std::nullopt},
      {"bump 1 3", std::nullopt},
      {"replace 1 x y", std::nullopt},
      {"cut 0", std::nullopt},
      {"shuffle 1", std::nullopt},
  };
  for (const Case& c : cases) {
    const testkit::DamageResult damaged = testkit::apply_damage(text, c.damage);
    EXPECT_EQ(damaged.text, c.text) << c.damage << ": " << damaged.error;
    EXPECT_EQ(damaged.error.empty(), c.text.has_value()) << c.damage;
  }
  // A classic text keeps its last line without a line end.
  EXPECT_EQ(testkit::apply_damage("a\r\nb", "swap 1 2").text, "b\r\na");
  // Rows: four fields each; comments and empty lines left out.
  const std::optional<std::vector<testkit::DamageRow>> rows =
      testkit::damage_rows("# a comment\n\nsingle\t\tchecked\tok\nthree\tcut 16\tsectionsMissing 16\tsame\n");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[1].table_line, 4u);
  EXPECT_EQ((*rows)[1].damage, "cut 16");
  EXPECT_EQ((*rows)[0].damage, "");
  EXPECT_FALSE(testkit::damage_rows("single\tdelete 1\tchecked\n"));
  const std::optional<testkit::ExpectedFault> fault = testkit::expected_fault("sizeMismatch 63");
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->problem, "sizeMismatch");
  EXPECT_EQ(fault->line, 63u);
  EXPECT_FALSE(testkit::expected_fault("checked checked"));
}

TEST(ShellScriptText, TheScriptsOwnLinesNeverLookLikeAMarkerLine) {
  // Names that hold marker lines stand in the prologue's comment; still no line there starts a
  // section, and the library finds no section in the script without its sections.
  const std::vector<std::string> names = {"+++ZQFile: x",
                                          "+++ZQBegin+++",
                                          "+++ZQEnd+++",
                                          "a\x0b+++ZQEnd+++",
                                          "+++ZQText: x ~1234",
                                          "vimbro-end-of-text",
                                          "@PROGRAM@ @SECTIONS@ @FIRST_LINE@ @NAMES@ @CHECK@"};
  for (const bool check : {true, false}) {
    SCOPED_TRACE(check);
    const std::optional<std::string> prologue = encode_tool::shell_prologue(names, check);
    ASSERT_TRUE(prologue);
    const std::string own = *prologue + encode_tool::shell_epilogue(check);
    const vimbro::DecodedText decoded = vimbro::decode(own);
    EXPECT_TRUE(decoded.sections.empty());
    ASSERT_EQ(decoded.faults.size(), 1u);
    EXPECT_EQ(decoded.faults[0].problem, vimbro::Problem::kNoSection);
    std::istringstream lines(own);
    for (std::string line; std::getline(lines, line);) EXPECT_FALSE(line.starts_with("+++")) << line;
    // The words filled in from the format stand in the program, and no name fills one in.
    EXPECT_NE(prologue->find("-v expected=7 -v check=" + std::string(check ? "1" : "0") + " "),
              std::string::npos);
    for (const char* word : {"@SECTIONS@", "@NAMES@", "@CHECK@", "@FIRST_LINE@", "@PROGRAM@"})
      EXPECT_EQ(prologue->find(word, prologue->find("vimbro_unpack()")), std::string::npos) << word;
    // The program stands between single quotes and holds none (the words of the faults hold one).
    const std::size_t program = prologue->find('\'', prologue->find("-v first_line=")) + 1;
    const std::size_t program_end = prologue->find("' ||\n", program);
    ASSERT_NE(program_end, std::string::npos);
    EXPECT_EQ(prologue->substr(program, program_end - program).find('\''), std::string::npos);
    EXPECT_NE(prologue->find("section\\047s header line", program), std::string::npos);
  }
}

TEST(ShellScriptText, ThePrologueTakesOnlyHeaderNames) {
  using Names = std::vector<std::string>;
  for (const bool check : {true, false}) {
    EXPECT_FALSE(encode_tool::shell_prologue(Names{}, check));
    for (const std::string& bad :
         {std::string(), std::string("a\nb"), std::string("a\rb"), std::string("a\0b", 3),
          std::string(" \t "), std::string(vimbro::kMaxNameLength + 1, 'n')})
      EXPECT_FALSE(encode_tool::shell_prologue(Names{"good", bad}, check)) << vimbro::printable(bad);
    EXPECT_TRUE(encode_tool::shell_prologue(Names{std::string(vimbro::kMaxNameLength, 'n')}, check));
  }
}

TEST(ShellScriptText, EveryWordOfItsFilesIsFilledInAndANameIsNeverReadForOne) {
  using Names = std::vector<std::string>;
  for (const bool check : {true, false}) {
    const std::string script = encode_tool::shell_prologue(Names{"a", "b.txt"}, check).value_or("@") +
                               encode_tool::shell_epilogue(check);
    EXPECT_EQ(script.find('@'), std::string::npos) << script.substr(script.find('@'), 40);
    // Names that are words of the files stand as they are, in the comment that lists them, and
    // nowhere else (in hex).
    const Names words = {"@CODE@", "@PROGRAM@", "@NAME_LIST@", "@CODE_END@@TEXT@"};
    const std::string named = encode_tool::shell_prologue(words, check).value_or("");
    std::size_t signs = 0;
    for (const std::string& word : words) {
      EXPECT_NE(named.find("\n#   " + word + "\n"), std::string::npos) << word;
      signs += static_cast<std::size_t>(std::count(word.begin(), word.end(), '@'));
    }
    EXPECT_EQ(static_cast<std::size_t>(std::count(named.begin(), named.end(), '@')), signs);
  }
}

TEST(ShellScriptText, ListsThatCanNeverUnpackAreTold) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(encode_tool::shell_refusal(Names{"a", "dir/b", "C:\\c"}), std::nullopt);
  EXPECT_EQ(encode_tool::shell_refusal(Names{"a", "x/.."}), "x/..: gives no file name where the script runs");
  EXPECT_EQ(encode_tool::shell_refusal(Names{"a\xe2\x80\xae"}),
            "a\\xe2\\x80\\xae: gives no file name where the script runs");
  EXPECT_EQ(encode_tool::shell_refusal(Names{"one/x", "y", "C:x"}),
            "one/x and C:x give the same file name x");
  // Every receiver reads the header line without the blanks and tabs at its end.
  for (const std::string name : {"endsblank ", "dir/ ", "tab\t", "x \t "})
    EXPECT_EQ(encode_tool::shell_refusal(Names{"a", name}),
              "\"" + vimbro::printable(name) +
                  "\" ends in a blank or a tab, which every receiver drops from the header line")
        << name;
  EXPECT_EQ(encode_tool::shell_refusal(Names{" leading blank", "inner blank.txt"}), std::nullopt);
}

TEST(ShellScriptText, AFileNamedByItselfComesBackUnderItsOwnName) {
  struct Case {
    std::string header_name;
    std::string own_name;  // as the system that encodes parts the path
    bool renamed;
  };
  const Case cases[] = {
      {"dir/x", "x", false},
      {"back\\slash\\n.txt", "back\\slash\\n.txt", true},  // POSIX: a file of that name
      {"back\\slash\\n.txt", "n.txt", false},              // Windows: a file n.txt in back\slash
      {"C:x", "C:x", true},
      {"C:\\DATA\\IN.TXT", "IN.TXT", false},
      {"x/..", "..", false},  // gives no file name: shell_refusal() tells it
  };
  for (const Case& c : cases) {
    const std::optional<std::string> renaming = encode_tool::shell_renaming(c.header_name, c.own_name);
    EXPECT_EQ(renaming.has_value(), c.renamed) << c.header_name;
    if (renaming) {
      EXPECT_EQ(*renaming,
                c.header_name + ": would be unpacked as " + *vimbro::local_name(c.header_name) +
                    ", as \"\\\" and a drive such as \"C:\" part folders in a header name; give its "
                    "name with -n");
    }
  }
}

TEST(ShellScriptText, VimbroEncodeRefusesNamesThatWouldComeBackAsOthers) {
  TempDir folder;
  write_file(folder.path("back\\slash\\n.txt"), "one");
  write_file(folder.path("in"), "two");
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const Case cases[] = {
      {{"--sh", "back\\slash\\n.txt"},
       "vimbro-encode: --sh: back\\slash\\n.txt: would be unpacked as n.txt, as \"\\\" and a drive such as "
       "\"C:\" part folders in a header name; give its name with -n\n"},
      {{"--sh", "-n", "endsblank ", "in"},
       "vimbro-encode: --sh: \"endsblank \" ends in a blank or a tab, which every receiver drops from the "
       "header line\n"},
  };
  for (const Case& c : cases) {
    const RunResult refused = testkit::run_in(folder.path(), VIMBRO_ENCODE_BINARY, c.arguments);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, c.err);
    EXPECT_EQ(refused.out, "");
  }
  // A name given with -n is a header name: "\" parts folders there, for the script and
  // vimbro-decode alike.
  const RunResult made = testkit::run_in(folder.path(), VIMBRO_ENCODE_BINARY,
                                         {"--sh", "-n", "back\\slash\\n.txt", "-o", "unpack.sh", "in"});
  ASSERT_EQ(made.status, 0) << made.err;
  testkit::make_folder(folder.path("script"));
  const RunResult unpacked = testkit::run_in(folder.path("script"), "sh", {"../unpack.sh"});
  EXPECT_EQ(unpacked.status, 0) << unpacked.err;
  testkit::make_folder(folder.path("decoded"));
  const RunResult decoded = testkit::run_in(folder.path("decoded"), VIMBRO_DECODE_BINARY, {"../unpack.sh"});
  EXPECT_EQ(decoded.status, 0) << decoded.err;
  EXPECT_EQ(files_of(folder.path("script")), (std::map<std::string, std::string>{{"n.txt", "two"}}));
  EXPECT_EQ(files_of(folder.path("decoded")), files_of(folder.path("script")));
}

}  // namespace
}  // namespace shell_script_test
