// What the programs do about the signals (or, on Windows, the console events) that end them.
// One implementation per system: posix/signals.cpp, win32/signals.cpp.
#pragma once

#include <string_view>

namespace platform {

// Ends the program as one whose output's reader has gone ends (POSIX: killed by SIGPIPE, status
// 141 in a shell; Windows: status 1), with no message: the reader chose to stop. Whatever should
// not be left behind must be dropped first.
[[noreturn]] void end_as_broken_pipe();

// Makes the signals that end a program remove the file that set_file_to_remove() names before
// they end the program as they would have. POSIX: every signal that ends a program and can be
// caught but SIGPIPE (the list of posix/ending_signals.h: SIGINT, SIGTERM, SIGHUP, SIGUSR1,
// SIGXFSZ and the others); Windows: the console's control events (Ctrl-C, Ctrl-Break, the closing
// of its window). A signal that the program was started with ignored stays ignored (nohup,
// trap '' INT); on Windows so does a Ctrl-C whose ignoring the process inherited, as the system
// then calls no handler for it.
void remove_file_on_ending_signals();

// Names the file that an ending signal removes, in place of any named before, and returns true.
// The handler may not allocate, so the name is copied into a fixed buffer: a path longer than
// PATH_MAX + 63 bytes (POSIX) or 32767 wide characters (Windows), or on Windows one that is not
// UTF-8, is refused with false, and then no file is named.
bool set_file_to_remove(std::string_view path);

// From now on an ending signal removes no file.
void clear_file_to_remove();

}  // namespace platform
