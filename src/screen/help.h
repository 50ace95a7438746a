// The help file: plain UTF-8 text of topics. A topic starts with a line holding its name in
// square brackets ("[CSTCD]", matched without regard to case) and runs to the next such line;
// lines starting with ';' are comments. F1 shows the topic of the current field (or screen).
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tillmora::screen {

enum class HelpLookup { Found, NoFile, NoTopic, NoHelp };

// The help file's path: in the current directory, else the copy shipped with the program.
std::string help_path(std::string_view file);
// Reads a topic's lines (code page 437, trailing blank lines dropped).
HelpLookup read_help(std::string_view file, std::string_view topic, std::vector<std::string>& lines);

}  // namespace tillmora::screen
