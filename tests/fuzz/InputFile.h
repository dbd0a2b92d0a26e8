// The fuzz targets whose code reads files (documents, the update
// description) get each input through one file of the private temporary
// folder, written again for every input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The file holding `data`, or empty when it cannot be written. The file is
// made at the first call, with that call's `suffix` (".pdf"), and reused.
std::wstring WriteInputFile(const std::uint8_t* data, size_t size, const wchar_t* suffix);
