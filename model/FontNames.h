// Style tests on the narrow font names the PDF library reports (for example
// "ABCDEF+Arial-BoldMT"). Pure; no failure.
#pragma once

#include <string>

// "BOLD" anywhere in the name (any case), or "BD" in the name after a subset
// tag (six letters and "+") is dropped.
bool IsBoldFontName(const std::string& name);

// "OBLIQUE", "ITAL" or "OBLIQU" anywhere in the name, in any case.
bool IsItalicFontName(const std::string& name);

// The design class a font declares for itself (its descriptor's flags or its
// program's tables); Unknown when it says nothing that tells.
enum class FontClass { Unknown, Serif, Sans, FixedPitch };
