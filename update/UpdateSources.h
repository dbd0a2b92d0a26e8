// Where the program looks for its update: the version compiled in from the
// build, the maker's web host, and the update address, which the "Update URL"
// setting (never written by the program) replaces whole when present.
// UI thread only (settings).
#pragma once

#include <string>

// Four numbers, "5.2.0.0".
std::wstring ProgramVersionText();
std::wstring UpdateWebHost();
// The address the check fetches; it may still fail the download rule, in
// which case the check starts nothing and shows its failure state.
std::wstring ConfiguredUpdateAddress();
