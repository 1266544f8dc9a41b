// Console and file services: the classic names and their semantics, the only layer of vimbro
// that reaches the operating system, which it does through the platform layer (src/platform/:
// process.h, console.h, listing.h, file_requests.h); nothing here is particular to one system.
//
// Every operation is one synchronous request and reports failure only by its result:
// -1 from FOPEN and FCREATE, 0 from FREAD and FWRITE, false from FILE and FCLOSE.
// Nothing here prints a message or keeps a buffer; the caller decides what to tell the user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

namespace services {

// The operating system's file number or handle; -1 stands for a failed open or create.
using Handle = std::intptr_t;
inline constexpr Handle kFailed = -1;

// A command-line word, or nothing when the command line held too few words.
using Word = std::optional<std::string_view>;

// One value for the console: a byte string, NIL (std::nullopt) or a logical.
class Printable {
 public:
  Printable(std::string_view text) : value_(text) {}
  Printable(const char* text) : value_(std::string_view(text)) {}
  Printable(std::nullopt_t) : value_(std::monostate{}) {}
  Printable(Word word) {
    if (word) value_ = *word;
  }
  Printable(bool logical) : value_(logical) {}

  // The bytes the console shows for this value: the text itself, "NIL", ".T." or ".F.".
  std::string_view printed() const;

 private:
  std::variant<std::monostate, std::string_view, bool> value_;
};

// --- Process entry -----------------------------------------------------------------------------

// The main procedure receives the first two words left after the "//" words are dropped and
// returns the process's exit status.
using MainProcedure = int (*)(Word input_name, Word output_name);

// Sets the process up (platform::prepare_process(): SIGPIPE is ignored, so a console whose
// reader has gone cannot end the run), forms the word list from the command line (argv's words;
// on Windows those of the wide command line, as UTF-8), drops every word that begins with "//",
// and calls main_procedure with the first two words left. Returns main_procedure's result as the
// exit status.
int START(int argc, char* argv[], MainProcedure main_procedure);

// --- Console: standard output, unbuffered, one write(2) per call -------------------------------

// CR LF, then the printed values separated by one blank. A failed console write changes nothing.
void QOUT(std::initializer_list<Printable> values = {});
// The same without the leading CR LF; with no value nothing is written.
void QQOUT(std::initializer_list<Printable> values = {});

// --- Files -------------------------------------------------------------------------------------

// True when at least one regular file (or a link to one) matches name. Leading blanks, tabs, CRs
// and LFs and trailing blanks are ignored; ? and * in the last component are wildcards.
bool FILE(std::string_view name);

// Opens an existing file for reading (mode 0, 1 or 2 selects read, write or read-write).
// A directory is refused. Returns the handle or -1.
Handle FOPEN(std::string_view name, std::optional<int> mode = std::nullopt);

// Creates name, or empties an existing file of that name, open for reading and writing. An
// existing device or pipe (a FIFO, /dev/stdout on a pipe) is opened for writing alone, so that a
// reader that leaves makes the next write fail; a FIFO without a reader is waited for.
// A directory or an existing file with no write permission bit is refused and left untouched.
// Only attribute 0 (an ordinary file) is known. Returns the handle or -1.
Handle FCREATE(std::string_view name, std::optional<int> attribute = std::nullopt);

// One read(2) of count bytes into the front of buffer; the rest of buffer keeps its bytes.
// count may be at most buffer.size() + 1; then the last byte read is counted but not kept.
// Returns the number of bytes read: 0 at the end of the file, on an error or a bad count.
std::size_t FREAD(Handle handle, std::span<char> buffer, std::size_t count);

// One write(2) of text (or of its first count bytes). Returns the number of bytes the operating
// system accepted: text's length on success, fewer on a full medium, 0 on an error.
std::size_t FWRITE(Handle handle, std::string_view text, std::optional<std::size_t> count = std::nullopt);

// Closes an open handle. NIL, -1 or a handle already closed: false, and nothing changes.
bool FCLOSE(std::optional<Handle> handle);

// The operating system's error code of the last file operation above; 0 after a success.
int FERROR();

// True when name names the very file that handle has open (same device and inode).
bool FSAME(Handle handle, std::string_view name);

}  // namespace services
