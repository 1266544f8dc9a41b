// A header name as quoted-printable writes it: every byte beyond ASCII as "=XX" (a mail program
// sending a text in quoted-printable writes "+++ZQFile: Übersicht.dat" as
// "+++ZQFile: =C3=9Cbersicht.dat"). The decoder undoes such a name in a section in its envelope,
// whose trailer then checks the name undone, and refuses it in a classic section read as
// quoted-printable, which has no check to tell the name it stands for from a name with "=" in it.
//
// Contract: a plain function; no allocation, no I/O, never fails.
#pragma once

#include <optional>
#include <string_view>

namespace vimbro::detail {

// The name that name, written by quoted-printable, stands for, into out (room for name's size):
// its "=XX" escapes undone, when name holds only ASCII and the escapes undone give UTF-8 with a
// letter beyond ASCII. Nothing for any other name ("key=BEEF.txt", "a=3Db.txt", "Übersicht.dat").
std::optional<std::string_view> quoted_printable_name(std::string_view name, char* out) noexcept;

}  // namespace vimbro::detail
