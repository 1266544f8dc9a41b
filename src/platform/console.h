// The console of the classic program: its standard output, written unbuffered. One
// implementation per system: posix/console.cpp, win32/console.cpp.
#pragma once

#include <string_view>

namespace platform {

// Writes text to standard output with one request to the system, continued after a short write
// so that the text is never cut in the middle; nothing is kept back, so the text is on the
// screen when this returns. An error (a closed standard output, a reader that has gone) is
// dropped: the console has no failure. On Windows a console window is written as wide text, so
// that UTF-8 names show as typed.
void write_console(std::string_view text);

}  // namespace platform
