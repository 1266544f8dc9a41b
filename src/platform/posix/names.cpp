// Which names name a plain file, over POSIX: every one that the library lets through.
#include "platform/names.h"

namespace platform {

bool names_plain_file(std::string_view) { return true; }

}  // namespace platform
