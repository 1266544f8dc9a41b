// File names that Windows gives a meaning of their own.
#pragma once

#include <string_view>

namespace win32 {

// Whether the last component of name (UTF-8) is a device: CON, PRN, AUX, NUL, CONIN$, CONOUT$,
// COM1 to COM9 and LPT1 to LPT9, and COM and LPT with a superscript 1, 2 or 3 (which Windows
// takes for the digit), in any letter case and with any extension ("nul.txt" is the device too).
bool names_device(std::string_view name);

// Whether name (one component) could not name a plain file: a device, a ":" anywhere (an
// alternate data stream), a trailing dot or blank, or one of < > " | ? *.
bool is_no_plain_file_name(std::string_view name);

}  // namespace win32
