/*
 * Collects the fonts, fills, borders and cell formats of a workbook and writes them as style
 * tables. Each table is a list of keys beside a growing XML string: an Add call searches the keys
 * and returns the position of a match, or appends key and text together, so that the position in
 * the list is also the index in the XML. Fonts, fills and borders come first, since AddCellFormat
 * takes their indexes and does not check them. GetStyleTablesXml writes what has been added so
 * far, so it belongs after the last cell.
 */
#include "writers/xlsx/BorderStyleSheet.h"

#include "analysis/tables/FillColorMap.h"
#include "model/Numbers.h"
#include "model/XmlEscape.h"
#include "writers/common/ColorHex.h"
#include "writers/common/XmlBuilders.h"
#include "writers/xlsx/BorderXmlElements.h"

namespace {

struct Side {
    const wchar_t* name;
    FillColor color;
    int dashType;
    float width;
};

std::vector<Side> Sides(const CellBorders& b)
{
    // The schema fixes this order inside a border element, and BorderXml writes the sides as they
    // come.
    return {
        {L"left", {b.leftRed, b.leftGreen, b.leftBlue, b.leftAlpha}, b.leftStyle, b.leftWidth},
        {L"right", {b.rightRed, b.rightGreen, b.rightBlue, b.rightAlpha}, b.rightStyle, b.rightWidth},
        {L"top", {b.topRed, b.topGreen, b.topBlue, b.topAlpha}, b.topStyle, b.topWidth},
        {L"bottom", {b.bottomRed, b.bottomGreen, b.bottomBlue, b.bottomAlpha}, b.bottomStyle, b.bottomWidth},
    };
}

bool SameBorders(const CellBorders& a, const CellBorders& b)
{
    const std::vector<Side> first = Sides(a);
    const std::vector<Side> second = Sides(b);
    for (std::size_t i = 0; i < first.size(); ++i) {
        // Width is compared exactly and by value, not by style name: 0.1 and 0.2 are separate
        // entries though both are written as thin for a solid line.
        if (!RgbaEquals(first[i].color, second[i].color) || first[i].dashType != second[i].dashType ||
            first[i].width != second[i].width)
            return false;
    }
    return true;
}

std::wstring BorderXml(const CellBorders& borders)
{
    std::wstring sides;
    for (const Side& side : Sides(borders)) {
        // Only a fully transparent side is left without a line, as an empty element; a partly
        // transparent one is drawn opaque, because the alpha written is fixed at FF.
        if (static_cast<float>(side.color.alpha) == 0.0f) {
            sides += MakeXmlClosedElement(side.name);
            continue;
        }
        std::wstring element = MakeXmlElementAttr1(false, side.name, L"style", BorderStyleName(side.dashType, side.width));
        const std::wstring rgb = L"FF" + RgbToUpperHex(static_cast<float>(side.color.red),
                                                       static_cast<float>(side.color.green),
                                                       static_cast<float>(side.color.blue));
        InsertBeforeFirstMarker(element, MakeXmlElementAttr1(true, L"color", L"rgb", rgb), L"</");
        sides += element;
    }
    return WrapXmlContent(L"border", sides);
}

std::wstring Counted(const std::wstring& name, int count, const std::wstring& content)
{
    std::wstring element = MakeXmlElementAttr1(false, name, L"count", DecimalWString(count));
    InsertBeforeFirstMarker(element, content, L"</");
    return element;
}

}  // namespace

std::wstring BorderStyleName(int dashType, float width)
{
    // Widths fall in three bands: below 0.3, from 0.3 to below 0.45, and from 0.45 up. A solid
    // line of 0.4 is band 1, so medium; dashed and dotted lines ignore the band.
    const int band = width < 0.3f ? 0 : width < 0.45f ? 1 : 2;
    switch (dashType) {
    case 0: return band == 0 ? L"thin" : band == 1 ? L"medium" : L"thick";
    case 1: return L"dashed";
    case 2: return L"dotted";
    case 3: return band == 0 ? L"dashDot" : L"mediumDashDot";
    case 4: return band == 0 ? L"dashDotDot" : L"mediumDashDotDot";
    default: return L"thin";
    }
}

CBorderStyleSheet::CBorderStyleSheet()
{
    // Spreadsheet programs reserve the first two fills for these patterns, so colours must start
    // at index 2.
    fillKeys_ = {L"none", L"gray125"};
    fillsText_ = L"<fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>";

    CellBorders none;
    InitCellBorders(none);
    CellBorders frame;
    InitCellBorders(frame);
    frame.leftAlpha = frame.rightAlpha = frame.topAlpha = frame.bottomAlpha = 255.0;
    borderKeys_ = {none, frame};
    bordersText_ = L"<border><left/><right/><top/><bottom/></border>" + BorderXml(frame);

    // The font goes in first, so that format 0 refers to an existing font 0.
    AddFont(10, L"Verdana");
    AddCellFormat(0, 0, L"center", L"left", 0, false);
}

int CBorderStyleSheet::AddFont(int size, const std::wstring& fontName)
{
    const std::wstring sizeText = DecimalWString(size);
    for (std::size_t i = 0; i < fonts_.size(); ++i)
        if (fonts_[i].first == fontName && fonts_[i].second == sizeText)
            return static_cast<int>(i);
    fonts_.emplace_back(fontName, sizeText);
    std::wstring name;
    // Only the XML gets the escaped name; the key keeps the raw one, which is what later calls
    // compare.
    AppendXmlAttributeEscaped(fontName, name);
    fontsText_ += WrapXmlContent(L"font", MakeXmlElementAttr1(true, L"sz", L"val", sizeText) +
                                              MakeXmlElementAttr1(true, L"name", L"val", name));
    return static_cast<int>(fonts_.size()) - 1;
}

int CBorderStyleSheet::AddFill(double red, double green, double blue, double alpha)
{
    // Zero alpha maps to the key none, which sits at index 0, so the search below returns before a
    // solid fill could be made from it. Other alphas are dropped: the same colour at 128 and at
    // 255 shares one entry.
    const std::wstring key = alpha == 0.0 ? std::wstring(L"none")
                                          : RgbToUpperHex(static_cast<float>(red), static_cast<float>(green),
                                                          static_cast<float>(blue));
    for (std::size_t i = 0; i < fillKeys_.size(); ++i)
        if (fillKeys_[i] == key)
            return static_cast<int>(i);
    fillKeys_.push_back(key);
    // SpreadsheetML colours are ARGB: the fill is opaque.
    std::wstring pattern = MakeXmlElementAttr1(false, L"patternFill", L"patternType", L"solid");
    InsertBeforeFirstMarker(pattern,
                            MakeXmlElementAttr1(true, L"fgColor", L"rgb", L"FF" + key) +
                                MakeXmlElementAttr1(true, L"bgColor", L"indexed", L"64"),
                            L"</");
    fillsText_ += WrapXmlContent(L"fill", pattern);
    return static_cast<int>(fillKeys_.size()) - 1;
}

int CBorderStyleSheet::AddBorder(const CellBorders& borders)
{
    // Entry 0 is skipped because cells without lines may still differ in colour or width; the
    // alpha test below sends them all to 0, and so no such entry is stored from 1 on.
    for (std::size_t i = 1; i < borderKeys_.size(); ++i)
        if (SameBorders(borderKeys_[i], borders))
            return static_cast<int>(i);
    if (borders.leftAlpha == 0.0 && borders.rightAlpha == 0.0 && borders.topAlpha == 0.0 &&
        borders.bottomAlpha == 0.0)
        return 0;
    CellBorders key;
    CopyCellBorders(borders, key);
    borderKeys_.push_back(key);
    bordersText_ += BorderXml(key);
    return static_cast<int>(borderKeys_.size()) - 1;
}

int CBorderStyleSheet::AddCellFormat(int border, int fill, const std::wstring& vertical,
                                     const std::wstring& horizontal, int font, bool wrap)
{
    // Filled by position: the record has fill before border, the parameters border before fill.
    const CellFormatRecord record{fill, border, vertical, horizontal, wrap, font};
    for (std::size_t i = 0; i < cellFormats_.size(); ++i)
        if (cellFormats_[i] == record)
            return static_cast<int>(i);
    cellFormats_.push_back(record);

    std::wstring attributes = MakeXmlAttributeText(L"fontId", DecimalWString(font)) +
                              MakeXmlAttributeText(L"fillId", DecimalWString(fill)) +
                              MakeXmlAttributeText(L"borderId", DecimalWString(border)) +
                              MakeXmlAttributeText(L"xfId", L"0");
    if (border != 0)
        attributes += MakeXmlAttributeText(L"applyBorder", L"1");
    if (fill != 0 && fill != 1)
        attributes += MakeXmlAttributeText(L"applyFill", L"1");
    attributes += MakeXmlAttributeText(L"applyAlignment", L"1");

    std::wstring alignmentAttributes;
    if (wrap)
        alignmentAttributes += MakeXmlAttributeText(L"wrapText", L"1");
    if (!horizontal.empty())
        alignmentAttributes += MakeXmlAttributeText(L"horizontal", horizontal);
    if (!vertical.empty())
        alignmentAttributes += MakeXmlAttributeText(L"vertical", vertical);
    std::wstring alignment = MakeXmlClosedElement(L"alignment");
    InsertBeforeFirstMarker(alignment, alignmentAttributes, L"/>");

    std::wstring element = MakeXmlElementPair(L"xf");
    // The first closing angle bracket ends the opening tag, so the attributes land inside it; the
    // alignment then goes before the closing tag.
    InsertBeforeFirstMarker(element, attributes, L">");
    InsertBeforeFirstMarker(element, alignment, L"</");
    cellFormatsText_ += element;
    return static_cast<int>(cellFormats_.size()) - 1;
}

std::wstring CBorderStyleSheet::GetStyleTablesXml() const
{
    // Cell formats are written with xfId 0, which points to the first of these two; the count is
    // part of the text and must change with them.
    static const std::wstring kCellStyleFormats =
        L"<cellStyleXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\">"
        L"<alignment vertical=\"center\"/></xf><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
        L"applyNumberFormat=\"0\" applyFill=\"0\" applyBorder=\"0\" applyAlignment=\"0\" applyProtection=\"0\">"
        L"<alignment vertical=\"top\"/><protection locked=\"0\"/></xf></cellStyleXfs>";
    // The schema fixes the order of these tables.
    return Counted(L"fonts", FontCount(), fontsText_) + Counted(L"fills", FillCount(), fillsText_) +
           Counted(L"borders", BorderCount(), bordersText_) + kCellStyleFormats +
           Counted(L"cellXfs", CellFormatCount(), cellFormatsText_);
}
