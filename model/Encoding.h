// Conversions between wide strings, UTF-8 and the system's narrow encoding.
// On Linux the narrow encoding is UTF-8, so no narrow conversion ever drops a
// character. Pure functions: safe from any thread, no locale is touched.
#pragma once

#include <string>

// UTF-8 in, wide out. Invalid sequences become U+FFFD. An empty input leaves
// `out` as it was, as the conversion it replaces reported failure for it.
void Utf8ToWString(const std::string& in, std::wstring& out);
std::wstring Utf8ToWString(const std::string& in);

// Wide out as UTF-8. Surrogates and code points above U+10FFFF become U+FFFD.
// An empty input leaves `out` as it was.
void WStringToUtf8(const std::wstring& in, std::string& out);
std::string WStringToUtf8(const std::wstring& in);
// The same appended to what `out` holds, so that a long text can be encoded
// piece by piece. The text ends at its first NUL, as the whole conversion's
// does: false when `in` held one (nothing after it is appended).
bool AppendWStringAsUtf8(const std::wstring& in, std::string& out);

// The narrow form used for paths, passwords and language codes (UTF-8 here).
void WStringToChsNarrow(const std::wstring& in, std::string& out);
std::string WStringToChsNarrow(const std::wstring& in);

// File names are bytes on Linux and need not be UTF-8 (a Latin-1 name is
// common on old disks). PathBytesToWide decodes UTF-8 and keeps every byte
// that is not part of valid UTF-8 as U+DC80..U+DCFF; WideToPathBytes turns
// those back into the same bytes, so a name survives the round trip exactly.
std::wstring PathBytesToWide(const std::string& bytes);
std::string WideToPathBytes(const std::wstring& path);

// Narrow text from the PDF library (font names, link texts) to wide: UTF-8
// first, and Latin-1 for bytes that are not valid UTF-8.
void NarrowToWStringUserLocale(const std::string& in, std::wstring& out);

// Clears `out`; converts a non-null C string (the length does not limit it).
void NarrowToWString(const char* in, size_t length, std::wstring& out);

// Converts into a caller buffer. Returns 0 when the whole text fit, -1 for a
// null input, otherwise the bytes needed plus one (the buffer then holds as
// much as fit, NUL-terminated).
int WStringToNarrowBuffer(const wchar_t* in, char* buffer, size_t size);
