// Where the files shipped with the program live: beside the running binary, either installed
// (<prefix>/bin and <prefix>/share/tillmora) or in the build tree (build/bin and the source
// tree's share/). Found from the binary's own path, never from the environment.
#pragma once
#include <string>
#include <string_view>

namespace tillmora {

// The directory holding the running binary.
std::string exe_dir();
// The full path of a shipped file (for example "POS.HLP"), or "" when no copy is found.
std::string shipped_file(std::string_view name);

}  // namespace tillmora
