// What share of texts survives each channel: random files, each encoded in its envelope and as
// the classic text, sent through every channel of the test kit (tests/testkit/channels.h) and
// decoded by vimbro::decode(), counted by what came out, as two Markdown tables.
//   channel_share [COUNT]   COUNT files (300 unless given), 1 to 3000 bytes each, a fixed seed
// exact: one section, the file's name and bytes, no fault; refused: a fault and no section;
// wrong: a section with other bytes or another name, the silent failure that must stay 0;
// other: the right section beside faults or further sections, or nothing and no fault.
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "channels.h"
#include "vimbro/decoder.h"
#include "vimbro/encoder.h"

namespace {

using testkit::ByteOrder;
using testkit::ChannelText;

struct Channel {
  std::string name;
  // What the channel makes of an encoded text; nothing when it cannot take it.
  std::function<std::optional<std::string>(std::string_view)> apply;
  // The name that the files go under through this channel; "" for the short one of each file.
  std::string file_name;
};

// The header name of the tmux rows, of 31 columns and 37 bytes: Übersicht März – Grüße 2024.dat
constexpr std::string_view kWideName =
    "\xC3\x9C"
    "bersicht M\xC3\xA4rz \xE2\x80\x93 Gr\xC3\xBC\xC3\x9F"
    "e 2024.dat";

std::string ended(std::string text, std::string_view line_end) {
  if (!text.ends_with(line_end)) text += line_end;
  return text;
}

// A channel of lines: the text's lines changed by change, joined by line_end, and a line of text
// after them, as a mail or a page goes on after the encoded text.
Channel by_lines(std::string name, std::function<void(ChannelText&)> change,
                 std::string_view line_end = "\n") {
  return {std::move(name),
          [change = std::move(change), line_end](std::string_view encoded) -> std::optional<std::string> {
            ChannelText text = testkit::channel_text(encoded);
            change(text);
            return ended(testkit::joined(text, line_end), line_end) + "thanks" + std::string(line_end);
          },
          ""};
}

// The glyphs that enscript's fonts read back by pdftotext, and groff -Tutf8, set for "`", "~" and
// "^" (as tests/fixtures/channels/enscript_layout.txt and groff.txt show).
std::string printed_glyphs(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '`')
      out += "\xE2\x80\x98";
    else if (c == '~')
      out += "\xCB\x9C";
    else if (c == '^')
      out += "\xCB\x86";
    else
      out += c;
  }
  return out;
}

// enscript's pages read back by pdftotext, written by hand to what the fixtures show: with
// -layout, a running header on each page's first line, behind a form feed after the first page;
// without it (and enscript -B), an empty line and a form feed before each page's first line.
// Pages of kPageLines lines (enscript's hold 68; 7 puts a page break between every kind of line of
// a short text), a form feed after the last.
constexpr std::size_t kPageLines = 7;

std::string paged(std::string_view text, bool layout) {
  std::string out = layout ? "f.vim       Tue Jan 05 04:51:44 2027        1\n" : "";
  std::size_t lines = 0, page = 1;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    if (lines == kPageLines) {
      lines = 0;
      ++page;
      out += layout ? "\ff.vim       Tue Jan 05 04:51:44 2027        " + std::to_string(page) + "\n" : "\n\f";
    }
    out += text.substr(at, end - at);
    out += '\n';
    ++lines;
    at = end + 1;
  }
  return out + (layout ? "\f" : "\n\f");
}

// A text as format=flowed mail with DelSp=yes writes it at width (tests/fixtures/channels/
// flowed.py): a line too long broken after a blank within the width, else anywhere with the
// writer's blank added; a piece that begins with a blank or ">" space-stuffed, its blank within
// the width. shown: a reply quoted ">" as a flowed reader shows it, each ">" of the quote depth
// drawn as "> ".
std::string flowed(std::string_view text, std::size_t width, bool shown) {
  std::string out;
  const auto stuffed = [](std::string_view piece) {
    return (piece.starts_with(' ') || piece.starts_with('>') ? " " : "") + std::string(piece);
  };
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    at = end + 1;
    if (shown) {
      const std::string raw = ">" + std::string(line);
      const std::size_t run = raw.find_first_not_of('>');
      std::string_view rest = std::string_view(raw).substr(std::min(run, raw.size()));
      if (rest.starts_with(' ')) rest.remove_prefix(1);
      for (std::size_t i = 0; i < std::min(run, raw.size()); ++i) out += "> ";
      out += std::string(rest) + "\n";
      continue;
    }
    // Each piece, its stuffing blank and its soft break's blank fit in width.
    while (stuffed(line).size() > width) {
      const std::size_t room = width - 1 - (stuffed(line).size() - line.size());
      const std::size_t blank = line.substr(0, room).rfind(' ');
      const bool at_blank = blank != std::string_view::npos && blank > 0;
      const std::size_t cut = at_blank ? blank + 1 : room;
      out += stuffed(line.substr(0, cut)) + (at_blank ? "" : " ") + "\n";
      line.remove_prefix(cut);
    }
    out += stuffed(line) + "\n";
  }
  return out;
}

// A text as mutt's built-in pager shows it at width columns with `markers` set, copied from the
// screen: a longer line wrapped, each row it wrapped onto beginning with "+".
std::string marked_rows(std::string_view text, std::size_t width) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    at = end + 1;
    out += std::string(line.substr(0, width)) + "\n";
    for (std::size_t from = width; from < line.size(); from += width - 1)
      out += "+" + std::string(line.substr(from, width - 1)) + "\n";
  }
  return out;
}

std::vector<Channel> channels() {
  using namespace testkit;
  std::vector<Channel> table = {
      // The channels that tests/library/channels_test.cpp holds the decoder to.
      by_lines("quoted with `> `", [](ChannelText& t) { quote(t, "> "); }),
      by_lines("quoted with `>`", [](ChannelText& t) { quote(t, ">"); }),
      by_lines("quoted twice",
               [](ChannelText& t) {
                 quote(t, "> ");
                 quote(t, "> ");
               }),
      by_lines("indented by 4 blanks", [](ChannelText& t) { quote(t, "    "); }),
      by_lines("indented by a tab", [](ChannelText& t) { quote(t, "\t"); }),
      by_lines("space-stuffed", [](ChannelText& t) { stuff(t); }),
      by_lines("cut at 17", [](ChannelText& t) { cut(t, 17); }),
      by_lines("cut at 34", [](ChannelText& t) { cut(t, 34); }),
      by_lines("cut at 40", [](ChannelText& t) { cut(t, 40); }),
      by_lines("cut at 60", [](ChannelText& t) { cut(t, 60); }),
      by_lines("cut at 64", [](ChannelText& t) { cut(t, 64); }),
      by_lines("cut at 66", [](ChannelText& t) { cut(t, 66); }),
      by_lines("cut at 67", [](ChannelText& t) { cut(t, 67); }),
      by_lines("byte-order mark", [](ChannelText& t) { add_byte_order_mark(t); }),
      by_lines("character references", [](ChannelText& t) { escape(t); }),
      by_lines("cut at 60, then quoted",
               [](ChannelText& t) {
                 cut(t, 60);
                 quote(t, "> ");
               }),
      by_lines("indented, with a byte-order mark",
               [](ChannelText& t) {
                 quote(t, "    ");
                 add_byte_order_mark(t);
               }),
      by_lines("stuffed, then quoted",
               [](ChannelText& t) {
                 stuff(t);
                 quote(t, "> ");
               }),
      by_lines("quoted with `>`, then stuffed",
               [](ChannelText& t) {
                 quote(t, ">");
                 stuff(t);
               }),
      by_lines("cut at 40, escaped, with a byte-order mark",
               [](ChannelText& t) {
                 cut(t, 40);
                 escape(t);
                 add_byte_order_mark(t);
               }),
      by_lines("cut at 66, stuffed, escaped, quoted twice",
               [](ChannelText& t) {
                 cut(t, 66);
                 stuff(t);
                 escape(t);
                 quote(t, ">");
                 quote(t, "> ");
               }),
      // The channels of the real programs that the test kit follows.
      {"a raw mail, quoted-printable (Python's email)",
       [](std::string_view encoded) { return std::optional(quoted_printable_mail(encoded)); }, ""},
      {"quoted with `> `, then quoted-printable (a reply of mutt, git send-email)",
       [](std::string_view encoded) { return std::optional(quoted_then_quoted_printable(encoded, {"> "})); },
       ""},
      {"quoted twice (`> > `), then quoted-printable",
       [](std::string_view encoded) {
         return std::optional(quoted_then_quoted_printable(encoded, {"> ", "> "}));
       },
       ""},
      {"quoted `>> ` (flowed), then quoted-printable, named `" + std::string(kWideName) + "`",
       [](std::string_view encoded) {
         return std::optional(quoted_then_quoted_printable(encoded, {"> ", ">"}));
       },
       std::string(kWideName)},
      {"a mail's text part in base64 (Python's email)",
       [](std::string_view encoded) { return std::optional(base64_mail(encoded, false)); }, ""},
      {"an attachment in base64, multipart, in an mbox",
       [](std::string_view encoded) {
         // A mail of text before it, and >From quoting in it.
         std::string box =
             "From ben@example.org Mon Jan  1 09:00:00 2024\nFrom: Ben <ben@example.org>\n"
             "Subject: hello\n\nHi,\n>From now on, files come attached.\n\n";
         box += base64_mail(encoded, true, true);
         return std::optional(box);
       },
       ""},
      {"a terminal's log (`script -q`)",
       [](std::string_view encoded) {
         return std::optional(
             typescript(encoded,
                        "Script started on 2024-03-01 09:30:00+00:00 [COMMAND=\"cat f.vim\" "
                        "TERM=\"xterm-256color\" TTY=\"/dev/pts/0\" COLUMNS=\"80\" LINES=\"24\"]",
                        "Script done on 2024-03-01 09:30:00+00:00 [COMMAND_EXIT_CODE=\"0\"]"));
       },
       ""},
      {"Emacs's quote (message-mode)",
       [](std::string_view encoded) {
         ChannelText text = channel_text(encoded);
         emacs_quote(text);
         return std::optional("Anna <anna@example.org> writes:\n\n" + ended(joined(text, "\n"), "\n"));
       },
       ""},
      {"pandoc's HTML (`<pre><code>`)",
       [](std::string_view encoded) {
         ChannelText text = channel_text(encoded);
         pandoc_code_block(text);
         return std::optional("<p>The file:</p>\n" + ended(joined(text, "\n"), "\n") + "<p>thanks</p>\n");
       },
       ""},
      by_lines(
          "`<PRE>` on its first and last lines, references",
          [](ChannelText& t) {
            escape(t);
            tag(t, "<PRE>", "</PRE>");
          },
          "\r\n"),
      {"`<pre>` on lines of their own",
       [](std::string_view encoded) {
         return std::optional("<pre>\r\n" + ended(std::string(encoded), "\r\n") + "</pre>\r\n");
       },
       ""},
      {"UTF-16LE with a mark",
       [](std::string_view encoded) { return utf16(encoded, ByteOrder::kLittleEndian, true); }, ""},
      {"UTF-16BE without a mark",
       [](std::string_view encoded) { return utf16(encoded, ByteOrder::kBigEndian, false); }, ""},
      {"UTF-32LE with a mark",
       [](std::string_view encoded) { return utf32(encoded, ByteOrder::kLittleEndian, true); }, ""},
  };
  for (std::size_t width = 42; width <= 47; ++width) {
    table.push_back(
        {"a tmux pane of " + std::to_string(width) + " columns, named `" + std::string(kWideName) + "`",
         [width](std::string_view encoded) -> std::optional<std::string> {
           ChannelText text = channel_text(encoded);
           if (!cut_columns(text, width)) return std::nullopt;
           return ended(joined(text, "\n"), "\n");
         },
         std::string(kWideName)});
  }
  table.push_back(by_lines("a patch (`+` before every line)", [](ChannelText& t) { quote(t, "+"); }));
  table.push_back(by_lines("a patch, quoted with `> `", [](ChannelText& t) {
    quote(t, "+");
    quote(t, "> ");
  }));
  table.push_back({"format=flowed, DelSp=yes, 66 columns",
                   [](std::string_view encoded) { return std::optional(flowed(encoded, 66, false)); }, ""});
  table.push_back({"format=flowed, DelSp=yes, 40 columns",
                   [](std::string_view encoded) { return std::optional(flowed(encoded, 40, false)); }, ""});
  table.push_back({"a flowed reply quoted `>`, as a flowed reader shows it",
                   [](std::string_view encoded) { return std::optional(flowed(encoded, 0, true)); }, ""});
  for (const std::size_t width : {80, 60, 40}) {
    table.push_back({"mutt's pager, `markers`, " + std::to_string(width) + " columns",
                     [width](std::string_view encoded) { return std::optional(marked_rows(encoded, width)); },
                     ""});
  }
  table.push_back({"groff -Tutf8 (glyphs)",
                   [](std::string_view encoded) { return std::optional(printed_glyphs(encoded)); }, ""});
  table.push_back(
      {"enscript, ps2pdf, pdftotext -layout (glyphs, pages, running headers)",
       [](std::string_view encoded) { return std::optional(paged(printed_glyphs(encoded), true)); }, ""});
  table.push_back(
      {"enscript -B, ps2pdf, pdftotext (glyphs, pages)",
       [](std::string_view encoded) { return std::optional(paged(printed_glyphs(encoded), false)); }, ""});
  return table;
}

enum class Outcome { kExact, kRefused, kWrong, kOther };

Outcome outcome(const vimbro::DecodedText& decoded, std::string_view name, std::string_view bytes) {
  for (const vimbro::Section& section : decoded.sections)
    if (section.name != name || section.bytes != bytes) return Outcome::kWrong;
  if (decoded.sections.empty()) return decoded.faults.empty() ? Outcome::kOther : Outcome::kRefused;
  return decoded.sections.size() == 1 && decoded.faults.empty() ? Outcome::kExact : Outcome::kOther;
}

struct Counts {
  std::size_t texts = 0, exact = 0, refused = 0, wrong = 0, other = 0;
  std::map<std::string, std::size_t> first_faults;  // of the refused texts, by problem

  std::string most_common_fault() const {
    std::string name;
    std::size_t most = 0;
    for (const auto& [problem, count] : first_faults) {
      if (count <= most) continue;
      name = problem;
      most = count;
    }
    return name;
  }
};

struct File {
  std::string name;
  std::string bytes;
};

// The seed of the files: every run measures the same ones (mt19937's numbers are the same in every
// standard library).
constexpr unsigned kSeed = 2024;

std::vector<File> random_files(std::size_t count) {
  std::mt19937 random(kSeed);
  std::vector<File> files;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t size = 1 + random() % 3000;
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
    // (Built piece by piece: g++ 12 warns wrongly of an overlap in "f" + a string in Release.)
    std::string name(1, 'f');
    name += std::to_string(i);
    files.push_back({name, bytes});
  }
  return files;
}

void print_table(std::string_view title, const std::vector<Channel>& table,
                 const std::vector<Counts>& counts) {
  std::printf("\n## %.*s\n\n", static_cast<int>(title.size()), title.data());
  std::printf(
      "| channel | texts | exact | refused | wrong | other | the most common fault of the refused |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---|\n");
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Counts& c = counts[i];
    const double share =
        c.texts == 0 ? 0.0 : 100.0 * static_cast<double>(c.exact) / static_cast<double>(c.texts);
    std::printf("| %s | %zu | %zu (%.1f %%) | %zu | %zu | %zu | %s |\n", table[i].name.c_str(), c.texts,
                c.exact, share, c.refused, c.wrong, c.other, c.most_common_fault().c_str());
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  std::size_t count = 300;
  if (argc > 2) {
    std::fprintf(stderr, "usage: channel_share [COUNT]\n");
    return 2;
  }
  if (argc == 2) {
    const std::string_view given = argv[1];
    const auto [end, error] = std::from_chars(given.data(), given.data() + given.size(), count);
    if (error != std::errc() || end != given.data() + given.size() || count == 0) {
      std::fprintf(stderr, "channel_share: COUNT must be a number of files from 1 on, not '%s'\n", argv[1]);
      return 2;
    }
  }
  const std::vector<Channel> table = channels();
  const std::vector<File> files = random_files(count);
  for (const bool check : {true, false}) {
    std::vector<Counts> counts(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
      for (const File& file : files) {
        const std::string name = table[i].file_name.empty() ? file.name : table[i].file_name;
        const std::optional<std::string> encoded = vimbro::encode(name, file.bytes, {check, 1, 1, false});
        const std::optional<std::string> sent = encoded ? table[i].apply(*encoded) : std::nullopt;
        if (!sent) {
          std::fprintf(stderr, "channel_share: %s cannot carry the text of %s\n", table[i].name.c_str(),
                       name.c_str());
          return 1;
        }
        const vimbro::DecodedText decoded = vimbro::decode(*sent);
        Counts& c = counts[i];
        ++c.texts;
        switch (outcome(decoded, name, file.bytes)) {
          case Outcome::kExact:
            ++c.exact;
            break;
          case Outcome::kRefused:
            ++c.refused;
            ++c.first_faults[std::string(vimbro::problem_name(decoded.faults[0].problem))];
            break;
          case Outcome::kWrong:
            ++c.wrong;
            break;
          case Outcome::kOther:
            ++c.other;
            break;
        }
      }
    }
    if (check)
      std::printf(
          "# What share of texts survives each channel\n\n%zu random files of 1 to 3000 bytes (seed %u), "
          "each through each channel, decoded by vimbro::decode().\n",
          count, kSeed);
    print_table(check ? "The text in its envelope" : "The classic text (check = false)", table, counts);
  }
  return 0;
}
