// The version of the tools and what --version says beside it: the one place both are kept.
#pragma once

namespace tools {

// The project's version, as CMake's project() gives it: "2.0".
const char* version();

// The copyright line and the licence, each line ending in a line end, as GNU tools print them
// after the version.
const char* copyright_and_licence();

}  // namespace tools
