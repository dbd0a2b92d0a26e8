// The program's persistent settings: a few named string values in the user's
// configuration file $XDG_CONFIG_HOME/Orvane/Pagewright.ini (by default under
// ~/.config), section [General]. The names stay those of the old registry key;
// the empty string stands for "not set". UI thread only. A read never creates
// the file; a write reports false when the file cannot be written.
#pragma once

#include <string>

// There is one settings view on Linux: always false. The flag that callers
// pass on to the reader and writer is accepted and ignored.
bool IsRunningUnderWow64();

// The text of the named value, at most 260 characters ("OutputDir": 4096, a
// Linux path may be that long). A missing file or value, and a longer text,
// read as "".
std::wstring ReadRegistrySetting(const std::wstring& name, bool wow64);

// Stores the first `count` characters of `buffer`, ending early at the first
// NUL: callers pass zero-filled fixed buffers, whose padding is never stored.
bool WriteRegistrySetting(bool wow64, const std::wstring& name, const wchar_t* buffer, int count);

// Where the values are kept, following XDG_CONFIG_HOME as it stands now.
std::string SettingsFilePath();
