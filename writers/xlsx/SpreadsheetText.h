// Text rules that both spreadsheet writers share: column names in A1
// notation, the number test of a one-word cell, and CSV field quoting.
// Pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <string>

// The letters of a 0-based column index in A1 notation: 0 gives A, 25 Z,
// 26 AA, 701 ZZ, 702 AAA.
std::wstring StructColumnLetters(std::uint32_t column);
inline std::wstring ColumnLetters(std::uint32_t column) { return StructColumnLetters(column); }

// True for a non-empty text of the digits 0 to 9 only.
bool HasOnlyDigits(const std::wstring& text);
inline bool IsAllDigits(const std::wstring& text) { return HasOnlyDigits(text); }

// The number test of a cell text: an optional sign, digits, and at most one
// point followed by digits ("12", "-3.5", "+7", ".5", "-.5"). A number is
// rewritten into the form a spreadsheet reads ("+7" gives "7", ".5" gives
// "0.5", "-.5" gives "-0.5"); any other text stays exactly as it was, so
// "+abc" keeps its sign and "." stays ".".
bool NormalizeNumberText(std::wstring& text);
inline bool ParseNumberText(std::wstring& text) { return NormalizeNumberText(text); }

// A CSV field: the text between double quotes, each quote inside doubled.
// Line breaks stay inside the quotes, so a multi-line cell is one field.
std::wstring CsvQuoted(const std::wstring& text);
