// VIMBRO: banner, help test, the checks of both files, then the encoded text file, group by group.
//
// The encoded text file: "+++ZQFile: " and the input name, CR LF, "+++ZQBegin+++", CR LF, body
// lines of 17 groups (68 characters) each ending in CR LF, a last body line of the groups left
// and the tail group (empty when the input length is a multiple of 51), CR LF, "+++ZQEnd+++".
#include "driver.h"

#include <array>
#include <optional>
#include <string>

#include "vimbro/format.h"
#include "vimbro/version.h"

namespace encoder {

using services::FCLOSE;
using services::FWRITE;
using services::Handle;
using services::QOUT;
using services::QQOUT;
using services::Word;

namespace {

constexpr std::string_view kCrLf = vimbro::kLineEnd;
// The banner's version line keeps its words; the check keeps its number that of the project.
constexpr std::string_view kVersionLine = "Version 2.0";
static_assert(kVersionLine.substr(8) == VIMBRO_VERSION, "the banner must show the project's version");
constexpr int kGroupsPerLine = 17;

bool wants_help(Word input_name, Word output_name) {
  if (!input_name || !output_name) return true;
  return *input_name == "?" || input_name->starts_with("/h");
}

void show_usage() {
  QOUT();
  QOUT({"Usage: VIMBRO InputFile.ext OutputFile.ext"});
  QOUT();
  QOUT({"Where InputFile.ext = Name of file to be encoded and "});
  QOUT({"      OutPutFile.ext = name of encoded file to create"});
  QOUT();
}

// A failure message stands below two empty lines, on a line of its own.
void report(std::string_view message) {
  std::string text(kCrLf);
  text += message;
  text += kCrLf;
  QOUT({std::string_view(text)});
}

// True when all of text went out.
bool write_all(Handle output, std::string_view text) { return FWRITE(output, text) == text.size(); }

enum class BodyEnd { kEndOfInput, kReadError, kWriteError };

// CR LF and the end marker, one write.
const std::string& end_text() {
  static const std::string text = std::string(kCrLf) + std::string(vimbro::kEndLine);
  return text;
}

// Writes the body and the end marker, one read of 3 bytes and one write per group.
BodyEnd write_body(Handle input, Handle output) {
  for (;;) {
    QQOUT({"."});
    for (int group = 1; group <= kGroupsPerLine; ++group) {
      std::array<char, 3> read_buffer = {' ', ' ', ' '};
      std::size_t read_count = services::FREAD(input, read_buffer, 3);
      if (read_count == 3) {
        if (!write_all(output, MAKE_CBYTE(MAKE_CBITS({read_buffer.data(), 3}).view()).view()))
          return BodyEnd::kWriteError;
        continue;
      }
      // A read that fails is no end of the input: finishing the file would hide the loss.
      if (services::FERROR() != 0) return BodyEnd::kReadError;
      if (read_count > 0 && !write_all(output, tail_group({read_buffer.data(), read_count}).view()))
        return BodyEnd::kWriteError;
      if (!write_all(output, end_text())) return BodyEnd::kWriteError;
      return BodyEnd::kEndOfInput;
    }
    if (!write_all(output, kCrLf)) return BodyEnd::kWriteError;
  }
}

// The steps from the existence test to the end marker. Every way out returns here, so the
// caller's close step runs on each of them. Returns the exit status.
int encode(std::string_view input_name, std::string_view output_name, std::optional<Handle>& input,
           std::optional<Handle>& output) {
  if (!services::FILE(input_name)) {
    report("Input File not Found");
    return kSuccess;
  }
  // A name that cannot stand in the header line, such as one with a line end (which Linux
  // allows), would write lines of its own into the text: such a file is not taken as input.
  if (!vimbro::is_header_name(input_name)) {
    report("Input File Open Error");
    return kSuccess;
  }
  input = services::FOPEN(input_name);
  if (*input == services::kFailed) {
    report("Input File Open Error");
    return kSuccess;
  }
  // Creating the input as the output would empty it before it is read.
  if (services::FSAME(*input, output_name)) {
    report("Output File Create Error");
    return kSuccess;
  }
  output = services::FCREATE(output_name);
  if (*output == services::kFailed) {
    report("Output File Create Error");
    return kSuccess;
  }

  std::string header(vimbro::kHeaderPrefix);
  header += input_name;
  header += kCrLf;
  header += vimbro::kBeginLine;
  header += kCrLf;
  BodyEnd end = write_all(*output, header) ? write_body(*input, *output) : BodyEnd::kWriteError;
  switch (end) {
    case BodyEnd::kEndOfInput:
      return kSuccess;
    case BodyEnd::kReadError:
      report("Input File Read Error");
      return kIncomplete;
    case BodyEnd::kWriteError:
      report("Output File Write Error");
      return kIncomplete;
  }
  return kIncomplete;
}

}  // namespace

GroupText tail_group(std::string_view last_bytes) {
  BitString bits;
  GroupText group;
  if (last_bytes.size() == 1) {
    bits.append("0000");
    bits.append(INT2B(static_cast<unsigned char>(last_bytes[0])).view());
  } else if (last_bytes.size() == 2) {
    bits.append("00");
    bits.append(INT2B(static_cast<unsigned char>(last_bytes[0])).view());
    bits.append(INT2B(static_cast<unsigned char>(last_bytes[1])).view());
  }
  for (std::size_t start = 0; start < bits.length; start += 6)
    group.append(static_cast<char>(48 + B2INT(bits.view().substr(start, 6))));
  return group;
}

int VIMBRO(Word input_name, Word output_name) {
  QOUT({"VIMBRO - Binary to Text File Encoder"});
  QOUT({kVersionLine});
  QOUT();
  QOUT({"Provided as is, without warranty of any kind."});
  QOUT();

  QOUT({input_name, "-->", output_name});
  QOUT();

  std::optional<Handle> input;
  std::optional<Handle> output;
  int status = kSuccess;
  if (wants_help(input_name, output_name))
    show_usage();
  else
    status = encode(*input_name, *output_name, input, output);

  // Close step: both handles, whatever state each is in.
  FCLOSE(input);
  bool output_was_open = output && *output != services::kFailed;
  if (!FCLOSE(output) && output_was_open && status == kSuccess) {
    report("Output File Write Error");
    status = kIncomplete;
  }
  return status;
}

}  // namespace encoder
