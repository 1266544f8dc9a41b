// What a program makes of the name in a header: a safe local file name, and a printable form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "api.h"

namespace vimbro {

// The header name reduced to its last component ("/" and "\" both separate components, a drive
// prefix such as "C:" is dropped), so that it names a file in the current folder. Nothing when
// that leaves "", "." or "..", or a name with a control byte.
VIMBRO_API std::optional<std::string> local_name(std::string_view header_name);

// name with every control byte and every byte from 128 on written as \xHH, so that printing it
// cannot drive a terminal.
VIMBRO_API std::string printable(std::string_view name);

}  // namespace vimbro
