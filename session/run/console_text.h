// The program's console output as a reader sees it, and help text in lines of 80 columns.
#pragma once

#include <cstddef>
#include <string>

namespace torussim {

// The console output as a reader sees it: escape sequences (cursor moves, clears) dropped,
// carriage returns dropped (line feeds end lines), bells and form feeds dropped, other
// control bytes as ^X.
std::string readableConsole(const std::string& raw);

// `text` after `first`, in lines of at most 80 columns, each further line starting at
// `column`.
std::string wrapped(const std::string& first, const std::string& text, size_t column);

// Every script line as the help lists it, from the script's table.
std::string scriptHelp();

} // namespace torussim
