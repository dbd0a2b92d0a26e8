// Line-style and highlight names written into WordprocessingML and DrawingML.
// Pure functions: safe from any thread, never fail.
#pragma once

#include <string>

// Dash codes are the page model's: 0 solid, 1 dash, 2 dot, 3 dash-dot,
// 4 dash-dot-dot; any other value draws solid.

// Border value of a w:top/w:left/... element: "single", "dashSmallGap", ...
std::wstring GetWordBorderStyle(int dashType);

// Preset dash of an a:prstDash element: "solid", "sysDash", ...
std::wstring GetDrawingDashStyle(int dashType);

// The nearest of Word's fifteen highlight names for a background colour with
// channels on 0..255 (each truncated toward zero before any test). Colours no
// box covers, white among them, give "yellow"; "white" and "none" never come.
std::wstring GetHighlightColorName(double red, double green, double blue);

// low <= truncate(value) <= high, truncation toward zero.
bool IsIntInRange(double value, double high, double low);
