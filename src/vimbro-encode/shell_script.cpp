// The shell script around the sections of a self-unpacking text: its code, from the files of
// script/ that the build embeds (shell_script_code.h), filled in with the format's constants, the
// words of its faults and the names it is made for.
#include "shell_script.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>

#include "shell_script_code.h"
#include "vimbro/fault.h"
#include "vimbro/format.h"
#include "vimbro/names.h"

namespace encode_tool {

namespace {

using script_code::kBodyAwk;
using script_code::kCodeCheckAwk;
using script_code::kEnvelopeAwk;
using script_code::kFrameSh;
using script_code::kHiddenCharactersAwk;
using script_code::kMainAwk;
using script_code::kMessagesAwk;
using script_code::kNamesAwk;
using script_code::kRunsAwk;
using script_code::kSectionsAwk;
using script_code::kUnpackSh;

// The awk program, its files in this order (script/*.awk): what it does as a whole with its BEGIN,
// line and END rules, then its functions. It stands between single quotes in the script, so it
// holds none; @WORD@ is filled in from the format's constants, the words of its faults from
// vimbro::describe(), and its table of hidden characters from the library's (the build writes
// hidden_characters.awk from it). It mirrors the decoder's section reader (lib's section.cpp)
// state for state, and its verifier (verifier.cpp) for what awk can compute, with their faults and
// the lines they name, so that its messages are the decoder's. It undoes no channel but the line
// ends, the blanks at the end of a line and a byte-order mark outside a section.
constexpr std::string_view kAwkFiles[] = {kMainAwk, kMessagesAwk, kNamesAwk,   kEnvelopeAwk,
                                          kRunsAwk, kBodyAwk,     kSectionsAwk};

// The script's frame (script/frame.sh): its comments, the line ends, the check of its code and
// the call of the code, around the code (@CODE@: script/unpack.sh, the shell function with the
// awk program in it) and the text (@TEXT@). shell_prologue() is the frame up to the text,
// shell_epilogue() the rest after the line end that the text may lack.
//
// The code stands in a here-document that awk (script/code_check.awk) reads and prints only when
// its length and its two hashes are the ones written at encode time, and the shell runs only what
// awk printed: the files are moved only by code that passed the check, never because a check did
// not fail. Otherwise awk prints a vimbro_unpack that says so and fails. Damage to the check
// itself, whatever it makes awk do, leaves the code out (vimbro_unpack is not defined, or is that
// one, and its call fails), or makes the shell fail on the lines that follow; the line that runs
// the code ends in an exit, so that the text below it is never read as commands. The lines before
// the code hold no "=" outside the awk program: a "=" turned into ">" would make a redirection
// that writes a file (the script itself, for "X=$0"). Nothing else runs before the check; the
// locale is set by the code. code_check.awk holds no comment: a "#" turned into "$" would make a
// comment a pattern, which prints the lines of the code unchecked.
//
// The hashes are those of hash26 (format.h) over single bytes: 1, then h R + byte modulo P for
// each, every product below 2^52. A byte changed always changes both (its difference times a
// power of R is never 0 modulo P). awk hashes each line as it reads it, 64 bytes at a time, as
// busybox's awk measures the whole string at each substr(); the length of the code it prints,
// made of those lines, is held to the one written too.
constexpr std::string_view kTextLine = "\n@TEXT@\n";
constexpr std::string_view kFrameBeforeText = kFrameSh.substr(0, kFrameSh.find(kTextLine) + 1);
constexpr std::string_view kFrameAfterText = kFrameSh.substr(kFrameSh.find(kTextLine) + kTextLine.size());

// The line that ends the code's here-document.
constexpr std::string_view kCodeEnd = "vimbro-end-of-code";

constexpr bool holds(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

// Whether the awk program holds word, in any of its files.
constexpr bool awk_holds(std::string_view word) {
  return std::any_of(std::begin(kAwkFiles), std::end(kAwkFiles),
                     [word](std::string_view file) { return holds(file, word); }) ||
         holds(kHiddenCharactersAwk, word);
}

static_assert(!awk_holds("'") && !holds(kCodeCheckAwk, "'"), "the awk programs stand between single quotes");
static_assert(!holds(kCodeCheckAwk, "#") && kCodeCheckAwk.ends_with('\n'),
              "the check of the code holds no comment, and its last line end is left out");
static_assert(vimbro::kHash26Digits == vimbro::kSum26Digits, "is_pair() reads the values of both");
static_assert(kShellDelimiter.front() > 'o', "no body line and no marker line starts as the delimiter does");
static_assert(!awk_holds(kCodeEnd) && !holds(kUnpackSh, kCodeEnd) && kCodeEnd != kShellDelimiter,
              "no line of the code ends its here-document");
static_assert(holds(kFrameSh, kTextLine) && kFrameSh.find(kTextLine) == kFrameSh.rfind(kTextLine),
              "the frame has one place for the text");

// A word of the script's files, @NAME@, and what it is filled in with. A word of lines stands
// alone on its line, and its value, lines that each end in a line end (or none), takes the place
// of that line.
struct Word {
  std::string_view name;
  std::string value;
  bool lines = false;
};

// text with each of words filled in, in one pass: what is filled in is never read for words, so
// that no name from a header and no words of a fault can become one. Any other "@" stays as it
// is (the tests hold a script to hold none).
std::string filled(std::string_view text, std::initializer_list<Word> words) {
  std::string result;
  result.reserve(text.size());
  std::size_t at = 0;
  for (std::size_t open = text.find('@'); open != std::string_view::npos; open = text.find('@', open + 1)) {
    const std::size_t close = text.find('@', open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view name = text.substr(open + 1, close - open - 1);
    const Word* const word = std::find_if(words.begin(), words.end(),
                                          [name](const Word& candidate) { return candidate.name == name; });
    if (word == words.end()) continue;  // its second "@" may open a word
    const bool alone =
        (open == 0 || text[open - 1] == '\n') && close + 1 < text.size() && text[close + 1] == '\n';
    if (word->lines && !alone) continue;
    result.append(text.substr(at, open - at)).append(word->value);
    at = close + 1 + (word->lines ? 1 : 0);
    open = at - 1;
  }
  return result.append(text.substr(at));
}

// Builds the arguments that write() in the awk program hands to printf with a format holding %c.
// The format takes one 0 for each %c and leaves the others unused, so one fixed list serves a line
// with a single NUL and a line of nothing else.
std::string zero_arguments() {
  // One for every byte of a body line, each of which may be NUL.
  std::string zeros = "0";
  // Starts at 1 because the first zero stands without a comma: with 51 bytes in a line the loop
  // adds 50, which makes 51 arguments. A shorter list would leave a %c without its argument in a
  // full line of zero bytes.
  for (std::size_t i = 1; i < vimbro::kLineBytes; ++i) zeros += ", 0";
  return zeros;
}

// Values that stand in a fault for the numbers awk fills in; no words of a fault hold them.
constexpr std::uint64_t kFirstNumber = 4000000001;
constexpr std::uint64_t kNextNumber = kFirstNumber + 1;  // two sections missing
constexpr std::uint64_t kLaterNumber = kFirstNumber + 2;
// Larger than the other three, so that the missing sections lie within the count as real ones do.
// All four have ten digits, so none is the start of another and a match in awk_words() is never
// ambiguous.
constexpr std::uint64_t kCountNumber = 4000000009;

// A value in a fault and the awk variable that gives it.
struct AwkNumber {
  std::uint64_t value;
  // Pasted into the program as it stands, so it has to be a name that is known inside describe()
  // there. It is a view: the text behind it must outlive the call, as the literals in
  // awk_describe() do.
  std::string_view variable;
};

// The words of fault as vimbro-decode gives them (vimbro::describe()), as an awk expression in a
// program that stands between single quotes, with the values of numbers given by their variables.
std::string awk_words(const vimbro::Fault& fault, std::initializer_list<AwkNumber> numbers) {
  const std::string words = vimbro::describe(fault);
  // The expression is a chain of string literals and variables, which awk joins when they stand
  // side by side. As an example, the words: line of 4000000001 digits, would become "line of "
  // detail " digits". A number at the very start just leaves an empty literal in front of it.
  std::string expression = "\"";
  for (std::size_t at = 0; at < words.size();) {
    // Tries the numbers at each position in the order given, so the first entry wins when two have
    // the same value. Near the end of the words compare() sees fewer characters than the number
    // has and finds them unequal, so no length test is needed.
    const auto* const number = std::find_if(numbers.begin(), numbers.end(), [&](const AwkNumber& candidate) {
      return words.compare(at, std::to_string(candidate.value).size(), std::to_string(candidate.value)) == 0;
    });
    if (number != numbers.end()) {
      expression += "\" " + std::string(number->variable) + " \"";
      // Steps over the whole number: going on by one character would copy its other nine digits
      // into the message behind the variable.
      at += std::to_string(number->value).size();
      continue;
    }
    const char c = words[at++];
    // A bare quote would end the shell's word around the program. awk reads \047 as that
    // character, and since an octal escape takes three digits at most, a digit that follows in the
    // words stays a digit.
    if (c == '\'') {
      expression += "\\047";
      continue;
    }
    // Inside an awk literal a double quote would close it and a backslash would start an escape,
    // so each gets a backslash before it and is then added like other characters.
    if (c == '"' || c == '\\') expression += '\\';
    expression += c;
  }
  return expression + "\"";
}

// The awk function describe(problem, detail, second, third): the words of every fault the script
// reports, problem named as vimbro::problem_name() names it.
std::string awk_describe() {
  using vimbro::Problem;
  std::string function = "function describe(problem, detail, second, third) {\n";
  auto add = [&function](Problem problem, const std::string& expression) {
    function += "  if (problem == \"" + std::string(vimbro::problem_name(problem)) + "\") return " +
                expression + "\n";
  };
  auto fault = [](Problem problem) {
    vimbro::Fault made;
    made.problem = problem;
    made.detail = static_cast<std::size_t>(kFirstNumber);
    return made;
  };
  for (const Problem problem : {Problem::kBadCharacter, Problem::kBadLineLength, Problem::kBadLastLine,
                                Problem::kLineTooLong, Problem::kNameTooLong})
    add(problem, awk_words(fault(problem), {{kFirstNumber, "detail"}}));
  for (const Problem problem :
       {Problem::kBadTail, Problem::kNoBegin, Problem::kCutShort, Problem::kNoSection, Problem::kNoBody,
        Problem::kHeaderInSection, Problem::kCheckMismatch, Problem::kNameMismatch, Problem::kNoTrailer,
        Problem::kBeginWithoutHeader, Problem::kPreludeWithoutHeader, Problem::kCheckWithoutSection,
        Problem::kEnvelopeInSection})
    add(problem, awk_words(fault(problem), {}));
  // The sizes come as digits: awk would print a large number in its own way.
  vimbro::Fault sizes = fault(Problem::kSizeMismatch);
  sizes.decoded_size = kFirstNumber;
  sizes.encoded_size = kNextNumber;
  add(Problem::kSizeMismatch, awk_words(sizes, {{kFirstNumber, "detail"}, {kNextNumber, "second"}}));
  // Sections detail to second of third missing: one, two, or more.
  vimbro::Fault missing = fault(Problem::kSectionsMissing);
  missing.first_missing = kFirstNumber;
  missing.section_count = kCountNumber;
  missing.last_missing = kFirstNumber;
  const std::string one = awk_words(missing, {{kFirstNumber, "detail"}, {kCountNumber, "third"}});
  missing.last_missing = kNextNumber;
  const std::string two =
      awk_words(missing, {{kFirstNumber, "detail"}, {kNextNumber, "second"}, {kCountNumber, "third"}});
  missing.last_missing = kLaterNumber;
  const std::string more =
      awk_words(missing, {{kFirstNumber, "detail"}, {kLaterNumber, "second"}, {kCountNumber, "third"}});
  add(Problem::kSectionsMissing,
      "(detail == second) ? (" + one + ") : (second == detail + 1) ? (" + two + ") : (" + more + ")");
  return function + "  return \"damaged input\"\n}\n";
}

std::string awk_program() {
  const std::string_view header = vimbro::kHeaderPrefix;
  const std::initializer_list<Word> words = {
      {"DESCRIBE", awk_describe(), true},
      {"HIDDEN_CHARACTERS", std::string(kHiddenCharactersAwk), true},
      {"HEADER", std::string(header)},
      // The line "+++ZQFile:" with nothing after it is a header with an empty name.
      {"BARE_HEADER", std::string(header.substr(0, header.size() - 1))},
      {"BEGIN", std::string(vimbro::kBeginLine)},
      {"END", std::string(vimbro::kEndLine)},
      {"FULL", std::to_string(vimbro::kLineDigits)},
      {"GROUPS", std::to_string(vimbro::kLineDigits / 4)},
      {"LINE_BYTES", std::to_string(vimbro::kLineBytes)},
      {"MAX_LINE", std::to_string(vimbro::kMaxLine)},
      {"MAX_NAME", std::to_string(vimbro::kMaxNameLength)},
      {"MARK", std::string(vimbro::kEnvelopeMark)},
      {"REPAIR_MARK", std::string(vimbro::kEnvelopeMark) + std::string(vimbro::kRepairKind) + ":"},
      {"CHECK_SEPARATOR", std::string(vimbro::kCheckSeparator)},
      {"CHECK_DIGITS", std::to_string(vimbro::kEnvelopeCheckDigits)},
      {"MAX_ENVELOPE", std::to_string(vimbro::kMaxEnvelopeLine)},
      {"PRELUDE_KIND", std::string(vimbro::kPreludeKind)},
      {"TRAILER_KIND", std::string(vimbro::kTrailerKind)},
      {"SECTION_KEY", std::string(vimbro::kSectionKey)},
      {"SIZE_KEY", std::string(vimbro::kSizeKey)},
      {"SUM26_KEY", std::string(vimbro::kSum26Key)},
      {"SUM26_DIGITS", std::to_string(vimbro::kSum26Digits)},
      {"MODULUS", std::to_string(vimbro::kSum26Modulus)},
      {"HASH26_KEY", std::string(vimbro::kHash26Key)},
      {"HASH_FIRST_MODULUS", std::to_string(vimbro::kHash26FirstModulus)},
      {"HASH_FIRST_BASE", std::to_string(vimbro::kHash26FirstBase)},
      {"HASH_SECOND_MODULUS", std::to_string(vimbro::kHash26SecondModulus)},
      {"HASH_SECOND_BASE", std::to_string(vimbro::kHash26SecondBase)},
      {"ZEROS", zero_arguments()},
  };
  // It starts on the line after its opening quote.
  std::string program = "\n";
  for (const std::string_view file : kAwkFiles) program += filled(file, words);
  return program;
}

// A header name as a decoder reads it (without the blanks and tabs at its end), in hex: words of
// the shell that no shell changes and no name can turn into shell text.
std::string hex_name(std::string_view name) {
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  // The letters have to be small, as in the hex_of table of the awk program: same_name() compares
  // the digits as text, and "C3" would not equal "c3".
  constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : name) {
    // char may be signed: the byte 0xC3 would then be negative and index before the table. As
    // unsigned it is 195, which gives 195 >> 4 = 12, "c", and 195 & 15 = 3, "3".
    const auto byte = static_cast<unsigned char>(c);
    // The high half goes first, so "a b" becomes 612062 and each byte takes two digits.
    // same_name() counts on that when it holds twice the length of a name against the length
    // given, in bytes because the script sets LC_ALL=C.
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

// The hashes of the code that the script checks before it runs it (script/code_check.awk).
struct CodeCheck {
  std::uint64_t first = 1;
  std::uint64_t second = 1;
};
CodeCheck code_check(std::string_view code) {
  CodeCheck check;
  for (const char c : code) {
    const auto byte = static_cast<unsigned char>(c);
    check.first = (check.first * vimbro::kHash26FirstBase + byte) % vimbro::kHash26FirstModulus;
    check.second = (check.second * vimbro::kHash26SecondBase + byte) % vimbro::kHash26SecondModulus;
  }
  return check;
}

}  // namespace

// What has to stand between the end of a section and the next line of the script. Without the
// check a section ends in the end marker with no line end; with it the trailer has brought its
// own, and another would add an empty line.
std::string shell_separator(bool check) { return check ? std::string() : std::string(vimbro::kLineEnd); }

std::string shell_epilogue(bool check) {
  // (Appended to a string of its own rather than joined with +, which GCC 12's -Wrestrict takes,
  // in an optimised build, for a copy that may overlap.)
  std::string epilogue = shell_separator(check);
  epilogue += filled(kFrameAfterText, {{"DELIMITER", std::string(kShellDelimiter)}});
  return epilogue;
}

std::optional<std::string> shell_prologue(std::span<const std::string> header_names, bool check) {
  if (header_names.empty()) return std::nullopt;
  if (!std::all_of(header_names.begin(), header_names.end(),
                   [](const std::string& name) { return vimbro::is_header_name(name); }))
    return std::nullopt;
  const std::string check_note =
      check ? "# Each file's size and sums stand after it, and its name and place are known: a file that\n"
              "# arrives with other bytes, under another name or not at all is damage.\n"
            : "";
  std::string name_list;
  for (const std::string& name : header_names) name_list += "#   " + vimbro::printable(name) + "\n";
  // Hex digits hold no word that is filled in.
  std::string names;
  for (const std::string& name : header_names) names += " \\\n    " + hex_name(name);
  const std::string program = awk_program();
  auto code_for = [&](std::size_t first_line) {
    return filled(kUnpackSh, {{"PROGRAM", program},
                              {"SECTIONS", std::to_string(header_names.size())},
                              {"CHECK", check ? "1" : "0"},
                              {"NAMES", names},
                              {"FIRST_LINE", std::to_string(first_line)}});
  };
  auto prologue_for = [&](const std::string& code) {
    const CodeCheck hashes = code_check(code);
    // The check stands on the line that opens the code's here-document: without its last line end.
    const std::string check_program =
        filled(kCodeCheckAwk.substr(0, kCodeCheckAwk.size() - 1),
               {{"FIRST_BASE", std::to_string(vimbro::kHash26FirstBase)},
                {"FIRST_MODULUS", std::to_string(vimbro::kHash26FirstModulus)},
                {"SECOND_BASE", std::to_string(vimbro::kHash26SecondBase)},
                {"SECOND_MODULUS", std::to_string(vimbro::kHash26SecondModulus)},
                {"CODE_LENGTH", std::to_string(code.size())},
                {"CODE_FIRST", std::to_string(hashes.first)},
                {"CODE_SECOND", std::to_string(hashes.second)}});
    return filled(kFrameBeforeText, {{"CHECK_NOTE", check_note, true},
                                     {"NAME_LIST", name_list, true},
                                     {"CODE_CHECK", check_program},
                                     {"CODE_END", std::string(kCodeEnd)},
                                     {"CODE", code, true},
                                     {"DELIMITER", std::string(kShellDelimiter)}});
  };
  // The first section starts on the line after the prologue; awk counts the script's lines from
  // there, so its messages name the lines that vimbro-decode names. The numbers filled in add no
  // line: the lines of a prologue with any of them are those of the one with its own.
  const std::string draft = prologue_for(code_for(0));
  const auto lines = static_cast<std::size_t>(std::count(draft.begin(), draft.end(), '\n'));
  return prologue_for(code_for(lines + 1));
}

std::optional<std::string> shell_refusal(std::span<const std::string> header_names, NameShown shown) {
  if (shown == nullptr) shown = vimbro::printable;
  std::map<std::string, std::string> named_by;  // a file name and the first header name giving it
  for (const std::string& name : header_names) {
    if (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
      return std::string(1, '"')
          .append(shown(name))
          .append("\" ends in a blank or a tab, which every receiver drops from the header line");
    const std::optional<std::string> local = vimbro::local_name(name);
    if (!local) return shown(name) + ": gives no file name where the script runs";
    auto [at, added] = named_by.emplace(*local, name);
    if (!added)
      return shown(at->second) + " and " + shown(name) + " give the same file name " + shown(*local);
  }
  return std::nullopt;
}

std::optional<std::string> shell_renaming(std::string_view header_name, std::string_view own_name,
                                          NameShown shown) {
  if (shown == nullptr) shown = vimbro::printable;
  const std::optional<std::string> local = vimbro::local_name(header_name);
  if (!local || *local == own_name) return std::nullopt;
  return shown(header_name) + ": would be unpacked as " + shown(*local) +
         R"(, as "\" and a drive such as "C:" part folders in a header name; give its name with -n)";
}

}  // namespace encode_tool
