// A library the program opens only when it needs it (the window), found beside the program or at
// a place relative to it, so that an installed tree can be moved as a whole.
#pragma once

#include <string>
#include <vector>

namespace quenby {

// The folder of the running program file, without a trailing "/"; empty when it cannot be told.
std::string ProgramFolder();

// Opens the first of the library files that exists and returns the address of symbol in it;
// nullptr with the reason in error (the system's text) when none could be opened or it lacks the
// symbol. The library stays loaded until the program ends.
void* LoadLibrarySymbol(const std::vector<std::string>& files, const char* symbol, std::string& error);

} // namespace quenby
