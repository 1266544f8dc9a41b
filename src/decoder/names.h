// What the decoder makes of the file name in a header: a safe local name, and a printable form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace decoder {

// The header name reduced to its last component ("/" and "\" both separate components, a drive
// prefix such as "C:" is dropped), so that it names a file in the current folder. Nothing when
// that leaves "", "." or "..", or a name with a control byte.
std::optional<std::string> local_name(std::string_view header_name);

// name with every control byte and every byte from 128 on written as \xHH, so
// that printing it cannot drive a terminal.
std::string printable(std::string_view name);

}  // namespace decoder
