// What a program makes of the name in a header: a safe local file name, and printable forms.
//
// Contract: all take any bytes and never fail; local_name() says "nothing" rather than give a
// name that could reach outside the current folder or pass for another.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "api.h"

namespace vimbro {

// The header name reduced to its last component ("/" and "\" both separate components, a drive
// prefix such as "C:" is dropped), so that it names a file in the current folder. Nothing when
// that leaves "", "." or "..", or a name with a control byte (below 32, or 127), or in UTF-8 a
// character that would show the name as another: a C1 control (U+0080 to U+009F), one that
// turns the direction of the text around it (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066
// to U+2069), a line or paragraph separator (U+2028, U+2029), or one that shows as nothing
// (U+200B to U+200D, U+2060, U+FEFF: "a\u200Bb" would list as "ab"). The caller then names the
// file itself.
// A header name reaches the decoder without the blanks and tabs at the end of its line (see
// Decoder::name()), so "trail.bin  " becomes "trail.bin" here too.
VIMBRO_API std::optional<std::string> local_name(std::string_view header_name);

// name with every control byte and every byte from 128 on written as \xHH, so that printing it
// can neither drive a terminal nor turn the direction of a line.
VIMBRO_API std::string printable(std::string_view name);

// name as a terminal that reads UTF-8 can show it: its UTF-8 characters as they are, and as \xHH
// of their bytes every control byte (below 32, and 127), every byte that does not belong to a
// UTF-8 character (a byte that never does, a character cut short, an overlong form, a surrogate,
// a value beyond U+10FFFF), and every character that local_name() refuses for showing a name as
// another (the C1 controls, the direction characters, the line and paragraph separators, the ones
// that show as nothing), so that printing it can neither drive a terminal nor turn the direction
// of a line, and a name that holds one of those never shows as one without it. For a terminal that
// reads another character set, printable() is the form: this one would show there as other
// characters. Names that differ in characters that look alike (a precomposed U+00DC and "U" with
// a combining diaeresis) look alike here too; printable() tells them apart.
VIMBRO_API std::string printable_utf8(std::string_view name);

}  // namespace vimbro
