// The character set over POSIX: the locale's, from the environment.
#include <clocale>

#include <langinfo.h>
#include <strings.h>

#include "platform/charset.h"

namespace platform {

bool shows_utf8() {
  if (std::setlocale(LC_CTYPE, "") == nullptr) return false;
  const char* const codeset = ::nl_langinfo(CODESET);
  // "UTF-8" on glibc and the BSDs, "utf8" on some others.
  return codeset != nullptr && (::strcasecmp(codeset, "UTF-8") == 0 || ::strcasecmp(codeset, "UTF8") == 0);
}

}  // namespace platform
