// The character set over Win32: the console's output code page.
#include <windows.h>

#include "platform/charset.h"

namespace platform {

// Without a console the code page is 0.
bool shows_utf8() { return ::GetConsoleOutputCP() == CP_UTF8; }

}  // namespace platform
