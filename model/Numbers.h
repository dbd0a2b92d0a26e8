// Number and colour formatting for the writers: locale-independent, pure.
#pragma once

#include <string>

// Absolute value in radix 10 or 16 (lower-case digits), "-" in front when negative.
void FormatInteger(std::wstring& out, int value, int radix);
// The same appended to what `out` holds.
void AppendInteger(std::wstring& out, int value, int radix);
std::wstring& IntToWString(int radix, int value, std::wstring& out);

// Integer part, ".", and the thousandths truncated toward zero with exactly
// three digits: 8.05f gives "8.050", the float nearest 2.3 gives "2.299".
// The value in decimal, "-" in front when negative.
std::wstring DecimalWString(int value);

void FloatToWString(std::wstring& out, float value);
std::wstring FloatToWString(float value);

// Truncation toward zero that stays defined for values an int cannot hold:
// out-of-range values saturate and NaN counts as 0.
int TruncateToInt(double value);

// Points to twips: nudged by 0.0001 away from zero, times 20, truncated;
// saturated at the int's range, 0 for a NaN.
int PointsToTwips(float points);
// Points to half-points, rounded to the nearest: the unit both word formats
// raise and lower text in.
int PointsToHalfPoints(float points);

// Lower-case hex of each component (negatives as 0), two digits at least.
void RgbToHex(int red, int green, int blue, std::wstring& out);
