// Settings of an installation: "name = value" lines in tillmora.conf, read from the data
// directory (the current directory) first and then from the shipped copy.
#pragma once
#include <string>
#include <string_view>

namespace tillmora {

// The value of a setting, "" when no settings file names it.
std::string setting(std::string_view name);

}  // namespace tillmora
