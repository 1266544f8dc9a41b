// The stages of the channel layer for patches, format=flowed, a pager's marked rows and printed
// texts, each held to a table of lines: what it takes, and what it leaves as it stands.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "channels/flowed.h"
#include "channels/patch.h"
#include "channels/print.h"
#include "channels/screen_markers.h"

namespace {

using namespace vimbro::detail;

TEST(PatchStage, TheMarkIsPartOfTheFrameOnlyBeforeAMarkerLine) {
  struct Case {
    std::string_view text;
    std::size_t frame;
  };
  const Case cases[] = {
      {"++++ZQFile: a.txt", 1},    // a patch's added line
      {"> ++++ZQFile: a.txt", 3},  // a quoted patch
      {"+> +++ZQFile: a.txt", 3},  // a patch of a quoted text
      {"+ +++ZQBegin+++", 2},      // a patch of an indented text
      {"+++ZQFile: a.txt", 0},     // the header as it stands
      {" +++ZQFile: a.txt", 1},    // a context line: a frame of one blank
      {"+0123", 0},                // a body line behind its mark: the frame comes from the header
      {"++", 0},
      {"+", 0},
      {"+ZQFile: a.txt", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(frame_with_patch_mark(c.text), c.frame) << c.text;
  EXPECT_TRUE(has_patch_mark("> +"));
  EXPECT_FALSE(has_patch_mark("> "));
}

TEST(PrintStage, GlyphsMapBackAndRunningHeadersAreKnown) {
  std::string room;
  EXPECT_EQ(undo_print_glyphs("a\xE2\x80\x98"
                              "b\xCB\x9C"
                              "c\xCB\x86"
                              "d\xE2\x80\x99",
                              room),
            "a`b~c^d'");
  EXPECT_TRUE(has_print_glyphs("x\xCB\x9C"));
  // Other characters beyond ASCII (a name's, an en dash) are no glyphs of a print.
  EXPECT_FALSE(
      has_print_glyphs("Gr\xC3\xBC\xC3\x9F"
                       "e \xE2\x80\x93 \xCB"));
  EXPECT_EQ(undo_print_glyphs("\xE2\x80\x93\xE2\x80", room), "\xE2\x80\x93\xE2\x80");
  struct Case {
    std::string_view text;
    bool header;
  };
  const Case cases[] = {
      {"print.vim       Tue Jan 05 04:51:44 2027        2", true},
      {"", true},
      {"   ", true},
      {"12", true},  // a page's number alone
      {"0123456789:;<=>?@ABCD", false},
      {"+++ZQEnd+++", false},
      {"+++ZQCheck: size 5 xxh128 00 name 00 ~00", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_running_header(c.text), c.header) << c.text;
}

TEST(FlowedStage, AReadersQuoteIsUndoneOnlyBeforeDigits) {
  std::array<char, vimbro::kLineDigits + 1> room{};
  struct Case {
    std::string_view shown;
    std::string_view line;
  };
  const Case cases[] = {
      {"> 9[6", ">9[6"}, {"> > > 9[6", ">>>9[6"},
      {"9[6", "9[6"},    {">9[6", ">9[6"},  // a ">" of the text behind the frame: as it stands
      {"> ", "> "},                         // nothing after the quote
      {">  9", ">  9"},                     // two blanks: no quote a reader drew
      {"> >", ">>"},                        // a line of two ">", whose last blank the copy dropped
  };
  for (const Case& c : cases) EXPECT_EQ(undo_flowed_quote(c.shown, room), c.line) << c.shown;
}

TEST(FlowedStage, PiecesAreJoinedWithoutTheirSoftBreaksWithinALine) {
  EXPECT_TRUE(FlowedJoiner::is_soft_broken("abc "));
  EXPECT_FALSE(FlowedJoiner::is_soft_broken("abc"));
  EXPECT_FALSE(FlowedJoiner::is_soft_broken(" "));
  EXPECT_FALSE(FlowedJoiner::is_soft_broken("ab c "));  // a blank inside: no piece of a body line
  EXPECT_FALSE(FlowedJoiner::is_soft_broken(std::string(68, 'a') + " "));
  FlowedJoiner joiner;
  EXPECT_FALSE(joiner.holding());
  joiner.add(std::string(40, 'a') + " ");
  EXPECT_TRUE(joiner.holding());
  EXPECT_TRUE(joiner.fits(std::string(28, 'b')));
  EXPECT_FALSE(joiner.fits(std::string(29, 'b')));
  EXPECT_EQ(joiner.add(std::string(28, 'b')), std::string(40, 'a') + std::string(28, 'b'));
  EXPECT_EQ(joiner.release().size(), 68u);
  EXPECT_FALSE(joiner.holding());
}

TEST(ScreenMarkerStage, OnlyALonePlusMarksARow) {
  struct Case {
    std::string_view text;
    bool marked;
  };
  const Case cases[] = {
      {"+abc", true}, {"+~1a3113d0", true}, {"++abc", false}, {"+++ZQEnd+++", false},
      {"+", false},   {"abc", false},       {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_marked_row(c.text), c.marked) << c.text;
  EXPECT_TRUE(MarkedRows::may_be_wrapped("abc"));
  EXPECT_FALSE(MarkedRows::may_be_wrapped(""));
  EXPECT_FALSE(MarkedRows::may_be_wrapped(std::string(68, 'a')));
  EXPECT_FALSE(MarkedRows::may_be_wrapped("ab c"));
  EXPECT_FALSE(MarkedRows::may_be_wrapped("+abc"));
  MarkedRows rows;
  rows.add(std::string(40, 'a'));
  EXPECT_TRUE(rows.fits(std::string(28, 'b')));
  EXPECT_FALSE(rows.fits(std::string(29, 'b')));
}

}  // namespace
