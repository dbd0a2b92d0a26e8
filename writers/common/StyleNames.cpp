/*
 * Maps dash codes to line-style names and colours to highlight names by fixed tables. A colour is
 * tested as an exact grey, then as a near grey, then against the coloured boxes, and the first
 * match wins; no distance between colours is computed. All range tests go through IsIntInRange,
 * and whatever matches nothing gets a default name.
 */
#include "writers/common/StyleNames.h"

#include <cmath>

namespace {

// Solid has no constant: 0 and unknown codes both take the default branch of the switches.
enum : int { kDash = 1, kDot = 2, kDashDot = 3, kDashDotDot = 4 };

}  // namespace

std::wstring GetWordBorderStyle(int dashType)
{
    switch (dashType) {
    case kDash: return L"dashSmallGap";
    case kDot: return L"dotted";
    case kDashDot: return L"dotDash";
    case kDashDotDot: return L"dotDotDash";
    default: return L"single";
    }
}

std::wstring GetDrawingDashStyle(int dashType)
{
    switch (dashType) {
    case kDash: return L"sysDash";
    case kDot: return L"dot";
    case kDashDot: return L"sysDashDot";
    case kDashDotDot: return L"sysDashDotDot";
    default: return L"solid";
    }
}

// The upper bound comes before the lower one, so swapped arguments compile and match nothing
// unless both are equal. 255.9 counts as 255 and -0.5 as 0; NaN fails both comparisons.
bool IsIntInRange(double value, double high, double low)
{
    // Truncated in double, so any input (huge, NaN) compares without overflow.
    const double whole = std::trunc(value);
    return low <= whole && whole <= high;
}

namespace {

struct ChannelRange {
    int low;
    int high;
};

// Both ends of each range belong to the box.
struct HighlightBox {
    ChannelRange red, green, blue;
    const wchar_t* name;
};

// Tried in order; the first box holding the colour names it, so the order of
// overlapping boxes (magenta before red, for one) decides.
constexpr HighlightBox kHighlightBoxes[] = {
    {{0, 55}, {41, 199}, {41, 199}, L"darkCyan"},
    {{20, 75}, {31, 128}, {31, 128}, L"darkCyan"},
    {{0, 220}, {190, 255}, {180, 255}, L"cyan"},
    {{0, 55}, {41, 191}, {0, 55}, L"darkGreen"},
    {{55, 90}, {41, 191}, {55, 100}, L"darkGreen"},
    {{0, 200}, {170, 255}, {0, 200}, L"green"},
    {{41, 190}, {0, 90}, {41, 190}, L"darkMagenta"},
    {{180, 255}, {0, 220}, {120, 255}, L"magenta"},
    {{200, 255}, {0, 220}, {0, 220}, L"red"},
    {{41, 229}, {0, 41}, {0, 41}, L"darkRed"},
    {{170, 255}, {170, 255}, {0, 190}, L"yellow"},
    {{46, 190}, {46, 190}, {0, 50}, L"darkYellow"},
    {{150, 190}, {150, 190}, {41, 149}, L"darkYellow"},
    {{0, 180}, {0, 180}, {140, 255}, L"blue"},
    {{0, 65}, {0, 100}, {41, 179}, L"darkBlue"},
};

bool InRange(double channel, ChannelRange range)
{
    return IsIntInRange(channel, range.high, range.low);
}

bool AllInRange(double red, double green, double blue, ChannelRange range)
{
    return InRange(red, range) && InRange(green, range) && InRange(blue, range);
}

}  // namespace

// Pure red (255, 0, 0) reaches the "red" box, but (255, 0, 128) is already caught by the magenta
// box, which takes blue from 120 up.
std::wstring GetHighlightColorName(double red, double green, double blue)
{
    const double r = std::trunc(red);
    const double g = std::trunc(green);
    const double b = std::trunc(blue);
    constexpr ChannelRange kBlack{0, 40};
    constexpr ChannelRange kDarkGray{41, 151};
    constexpr ChannelRange kLightGray{150, 240};

    if (r == g && g == b) {
        // Dark grey and light grey share 150 and 151; dark is tested first and gets them. An exact
        // grey above 240 matches none of the three and falls through to the end.
        if (InRange(r, kDarkGray))
            return L"darkGray";
        if (InRange(r, kLightGray))
            return L"lightGray";
        if (InRange(r, kBlack))
            return L"black";
    }
    // Near grey compares red with green and green with blue only.
    if (std::fabs(r - g) <= 20 && std::fabs(g - b) <= 20) {
        // All three channels must fit the same range. (35, 45, 50) is near grey but straddles
        // black and dark grey, so it goes on to the boxes and becomes "darkCyan".
        if (AllInRange(r, g, b, kBlack))
            return L"black";
        if (AllInRange(r, g, b, kDarkGray))
            return L"darkGray";
        if (AllInRange(r, g, b, kLightGray))
            return L"lightGray";
    }
    for (const HighlightBox& box : kHighlightBoxes) {
        if (InRange(r, box.red) && InRange(g, box.green) && InRange(b, box.blue))
            return box.name;
    }
    return L"yellow";
}
