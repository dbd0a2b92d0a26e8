// Upper-case hexadecimal colour texts for the package writers' XML. Pure
// functions: safe from any thread; they never fail.
#pragma once

#include <string>

// Upper-case hex without padding; a negative value prints as its 32-bit two's
// complement (-1 gives "FFFFFFFF").
std::wstring IntToHexWString(int value);

// The colour packed as a + 256 b + 65536 c (each product truncated, then the
// sum), in IntToHexWString's form: (255, 0, 0) gives "FF", (0, 0, 255) gives
// "FF0000"; a packed value of 0 gives "000000".
std::wstring PackColorToHex(float a, float b, float c);

// One component truncated toward zero, upper-case hex, two digits at least;
// callers pass 0..255, larger values give more digits.
std::wstring ColorByteToHex(float value);

// ColorByteToHex of each argument, joined in argument order (red, green, blue
// give "RRGGBB").
std::wstring RgbToUpperHex(float first, float second, float third);
