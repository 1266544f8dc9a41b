// How both tools show every name in their messages and in vimbro-decode -c's listing, a header's
// and the user's own (inputs, -o, -C) alike: in UTF-8 where what they write is shown as UTF-8
// (platform/charset.h), so that "Übersicht.dat" shows as itself; escaped byte by byte elsewhere,
// as vimbro::printable() does. Either way a control byte, a byte that is not UTF-8 and a
// character that would show the name as another are escaped (vimbro::printable_utf8()).
#pragma once

#include <string>
#include <string_view>

namespace tools {

// Asks the system once (platform::shows_utf8(), which sets up the locale's character set) how
// names are to be shown from then on; until it is called, they are escaped.
void choose_how_names_are_shown();

// A name, as shown.
std::string shown_name(std::string_view name);

// A file the user named, as shown: stream_name ("standard input", "standard output") for "-".
std::string shown_file(std::string_view name, std::string_view stream_name);

}  // namespace tools
