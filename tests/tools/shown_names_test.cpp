// Names as both tools show them, a header's and the user's own alike: in UTF-8 where the locale
// that the environment names reads UTF-8, escaped byte by byte elsewhere; a control, a byte that
// is not UTF-8 and a character that would show a name as another escaped in either.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "reference.h"
#include "run.h"
#include "tempdir.h"

namespace {

using testkit::RunResult;
using testkit::TempDir;

// Übersicht.dat
const std::string kUmlaut =
    "\xc3\x9c"
    "bersicht.dat";

// Whether the system has the locale that the tests ask for; the tools are then asked under it.
bool has_utf8_locale() {
  const char* const before = std::setlocale(LC_CTYPE, nullptr);
  const std::string previous = before != nullptr ? before : "C";
  const bool found = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  std::setlocale(LC_CTYPE, previous.c_str());
  return found;
}

struct Locale {
  std::vector<std::string> environment;
  bool utf8;  // the tools are to show names in UTF-8
};

// LC_ALL before LC_CTYPE before LANG, as setlocale() takes them; an empty one counts as unset, and
// a locale that the system lacks as "C".
const std::vector<Locale>& locales() {
  static const std::vector<Locale> table = {
      {{"LC_ALL=C.UTF-8"}, true},
      {{"LC_ALL=C"}, false},
      {{"LC_ALL=", "LC_CTYPE=", "LANG=C.UTF-8"}, true},
      {{"LC_ALL=", "LC_CTYPE=C.UTF-8", "LANG=C"}, true},
      {{"LC_ALL=C", "LC_CTYPE=C.UTF-8", "LANG=C.UTF-8"}, false},
      {{"LC_ALL=xx_NOWHERE.UTF-8"}, false},
  };
  return table;
}

std::string described(const Locale& locale) {
  std::string words;
  for (const std::string& variable : locale.environment) words += variable + " ";
  return words;
}

TEST(ShownNames, TheListingShowsHeaderNamesInUtf8WhereTheLocaleReadsIt) {
  if (!has_utf8_locale()) GTEST_SKIP() << "no locale C.UTF-8 here";
  struct Name {
    std::string name;
    std::string in_utf8;
    std::string escaped;
  };
  const Name names[] = {
      {kUmlaut, kUmlaut, R"(\xc3\x9cbersicht.dat)"},
      // 年度.txt
      {"\xe5\xb9\xb4\xe5\xba\xa6.txt", "\xe5\xb9\xb4\xe5\xba\xa6.txt", R"(\xe5\xb9\xb4\xe5\xba\xa6.txt)"},
      // U+202E would show it as "aexe.pdf"
      {"a\xe2\x80\xae"
       "fdp.exe",
       R"(a\xe2\x80\xaefdp.exe)", R"(a\xe2\x80\xaefdp.exe)"},
      {"x\xff.bin", "x\\xff.bin", "x\\xff.bin"},
      {"esc\x1b[2J", "esc\\x1b[2J", "esc\\x1b[2J"},
  };
  TempDir folder;
  std::string text;
  for (const Name& name : names) text += testkit::reference_checked(name.name, "abc");
  testkit::write_file(folder.path("in.txt"), text);
  for (const Locale& locale : locales()) {
    std::string expected;
    for (const Name& name : names)
      expected += (locale.utf8 ? name.in_utf8 : name.escaped) + ": 3 bytes, checked\n";
    const RunResult result = testkit::run_in(folder.path(), VIMBRO_DECODE_BINARY, {"-c", "in.txt"},
                                             {.environment = locale.environment});
    EXPECT_EQ(result.status, 0) << described(locale) << result.err;
    EXPECT_EQ(result.out, expected) << described(locale);
    EXPECT_EQ(result.err, "") << described(locale);
  }
}

TEST(ShownNames, MessagesOfBothToolsShowTheHeadersNamesAndTheUsersOwnAlike) {
  if (!has_utf8_locale()) GTEST_SKIP() << "no locale C.UTF-8 here";
  TempDir folder;
  testkit::write_file(folder.path("in.txt"), testkit::reference_checked(kUmlaut, "abc"));
  // Ü.out
  const std::string own = "\xc3\x9c.out";
  testkit::write_file(folder.path(kUmlaut), "precious");
  testkit::write_file(folder.path(own), "precious");
  for (const Locale& locale : locales()) {
    const std::string header = locale.utf8 ? kUmlaut : R"(\xc3\x9cbersicht.dat)";
    // The destination that the header names.
    RunResult result =
        testkit::run_in(folder.path(), VIMBRO_DECODE_BINARY, {"in.txt"}, {.environment = locale.environment});
    EXPECT_EQ(result.status, 1) << described(locale);
    EXPECT_EQ(result.err,
              "vimbro-decode: in.txt:2: " + header + " exists; not replaced (use -f to replace it)\n")
        << described(locale);
    // The one that -o gives, shown as the header's name is.
    const std::string shown_own = locale.utf8 ? own : R"(\xc3\x9c.out)";
    result = testkit::run_in(folder.path(), VIMBRO_DECODE_BINARY, {"-o", own, "in.txt"},
                             {.environment = locale.environment});
    EXPECT_EQ(result.status, 1) << described(locale);
    EXPECT_EQ(result.err,
              "vimbro-decode: in.txt:2: " + shown_own + " exists; not replaced (use -f to replace it)\n")
        << described(locale);
    // An input that either tool cannot read, named as vimbro-decode names the header's file.
    for (const char* tool : {VIMBRO_ENCODE_BINARY, VIMBRO_DECODE_BINARY}) {
      result =
          testkit::run_in(folder.path(), tool, {"missing-" + kUmlaut}, {.environment = locale.environment});
      EXPECT_EQ(result.status, 2) << described(locale) << tool;
      EXPECT_NE(result.err.find(": missing-" + header + ": No such file or directory\n"), std::string::npos)
          << described(locale) << result.err;
    }
    // vimbro-encode --sh refuses two header names that give one file name.
    result = testkit::run_in(folder.path(), VIMBRO_ENCODE_BINARY, {"--sh", "a/" + kUmlaut, "b/" + kUmlaut},
                             {.environment = locale.environment});
    EXPECT_EQ(result.status, 2) << described(locale);
    std::string refusal = "vimbro-encode: --sh: a/";
    refusal.append(header).append(" and b/").append(header).append(" give the same file name ");
    refusal.append(header).append("\n");
    EXPECT_EQ(result.err, refusal) << described(locale);
  }
  EXPECT_EQ(testkit::read_file(folder.path(kUmlaut)), "precious");
  EXPECT_EQ(testkit::read_file(folder.path(own)), "precious");
}

}  // namespace
