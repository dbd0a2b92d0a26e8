// Number texts of the presentation parts: lengths in English metric units,
// hundredths of a point, colours. Pure functions: safe from any thread.
#pragma once

#include "writers/common/ColorHex.h"

#include <string>

// Points as EMU in decimal: p x 12700 in double precision, truncated toward
// zero (1 pt gives "12700", -0.5 pt "-6350"). Values beyond an int saturate
// and a NaN gives "0", so a damaged page cannot make undefined arithmetic.
std::wstring PointsToEmuString(float points);

// The EMU of `points` as an int, truncated and saturated as above.
int PointsToEmu(float points);

// `value` clamped to low..high.
int ClampInt(int value, int low, int high);

// A line break followed by `tabs` tabs: the indentation of the parts' XML.
std::wstring Lf(int tabs);

// Decimal text of an int.
std::wstring IntText(int value);

// Six lower-case hex digits of a colour given as fractions 0..1 (text
// colour) or as 0..255 values, each truncated toward zero to 0..255.
std::wstring FractionRgbToHex(double red, double green, double blue);
std::wstring ByteRgbToHex(double red, double green, double blue);
