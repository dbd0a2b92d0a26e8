/*
 * Compares cell formats field by field; fills and borders share one small tolerance for their
 * floating-point values, and the whole-format comparison builds on both.
 */
#include "analysis/tables/StructCellModel.h"

#include <cmath>

namespace nsPDFData {

namespace {

constexpr double kColorTolerance = 1e-10;

bool Near(double a, double b)
{
    // NaN matches nothing, not even itself, and two equal infinities differ too, since their
    // difference is NaN.
    return std::fabs(a - b) < kColorTolerance;
}

bool SidesEqual(const CCellBorderSide& a, const CCellBorderSide& b)
{
    return Near(a.red, b.red) && Near(a.green, b.green) && Near(a.blue, b.blue) && Near(a.width, b.width);
}

}  // namespace

bool CellFillsEqual(const CCellFillAttr& a, const CCellFillAttr& b)
{
    // Colours count even when the kind is 0, so two cells without a fill differ if their stored
    // colours do.
    return Near(a.red, b.red) && Near(a.green, b.green) && Near(a.blue, b.blue) && Near(a.alpha, b.alpha) &&
           a.kind == b.kind;
}

bool CellBordersEqual(const CCellBorderAttr& a, const CCellBorderAttr& b)
{
    return SidesEqual(a.left, b.left) && SidesEqual(a.right, b.right) && SidesEqual(a.top, b.top) &&
           SidesEqual(a.bottom, b.bottom) && a.leftStyle == b.leftStyle && a.rightStyle == b.rightStyle &&
           a.topStyle == b.topStyle && a.bottomStyle == b.bottomStyle;
}

bool CellFormatsEqual(const CCellFmt& a, const CCellFmt& b)
{
    return CellFillsEqual(a.fill, b.fill) && CellBordersEqual(a.borders, b.borders) &&
           a.alignment.horizontal == b.alignment.horizontal && a.alignment.vertical == b.alignment.vertical &&
           a.alignment.wrap == b.alignment.wrap && a.alignment.numberFormat == b.alignment.numberFormat;
}

}  // namespace nsPDFData
