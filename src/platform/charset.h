// The character set in which what the tools write is shown: whether a name may stand in UTF-8 as
// it is. One implementation per system: posix/charset.cpp, win32/charset.cpp.
#pragma once

namespace platform {

// Whether text written to standard output and standard error is shown as UTF-8. POSIX: the
// character set of the locale that the environment names (LC_ALL, LC_CTYPE, LANG), which this
// call sets up for the whole process as setlocale(LC_CTYPE, "") does, is UTF-8; a locale that the
// system lacks leaves "C", which is not. Windows: the console's output code page is 65001
// (UTF-8); without a console, or under another code page, not. Call it once, at a tool's start;
// the classic program never calls it, as its console texts are fixed.
bool shows_utf8();

}  // namespace platform
