// Windows names: UTF-8 byte strings, as the programs carry them, to the wide names of the Win32
// API and back; the command line's words as UTF-8; Win32 error codes as errno values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win32 {

// The wide form of a UTF-8 name; nothing when text is not valid UTF-8 or holds a zero byte.
std::optional<std::wstring> wide(std::string_view text);

// The UTF-8 form of a wide text (an unpaired surrogate becomes U+FFFD).
std::string utf8(std::wstring_view text);

// The words of the process's wide command line, as UTF-8, without the program's own name.
std::vector<std::string> command_line_words();

// The errno value that stands for a Win32 error code (EIO for one with no closer match).
int errno_of(unsigned long win32_error);

}  // namespace win32
