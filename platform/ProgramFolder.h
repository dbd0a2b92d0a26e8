// The folder that holds the running program; Resource/ and tessdata/ live
// beside it. Read once from /proc/self/exe; safe to call from any thread.
// Empty when the program's path cannot be read.
#pragma once

#include <filesystem>
#include <string>

std::filesystem::path ProgramFolder();

// The same folder as a wide string without a trailing separator: callers join
// "/Resource/..." onto it.
std::wstring ProgramFolderW();
