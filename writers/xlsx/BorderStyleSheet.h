// The style tables of a border-table workbook: fonts, fills, borders and cell
// formats, each numbered from 0 in the order of first use, equal entries
// sharing one index. Every entry keeps its SpreadsheetML text from the moment
// it is added; an index once returned stays valid. One style sheet serves all
// sheets of a workbook; it belongs to the writer's thread and never fails.
#pragma once

#include "model/PageRecords.h"

#include <string>
#include <utility>
#include <vector>

// The style name of a border side ("thin", "medium", "dashed"...) from the
// ruling's dash type (0 solid, 1 dashed, 2 dotted, 3 dash-dot, 4
// dash-dot-dot) and its width in points.
std::wstring BorderStyleName(int dashType, float width);

struct CellFormatRecord {
    int fill = 0;
    int border = 0;
    std::wstring vertical;    // empty: not given
    std::wstring horizontal;  // empty: not given
    bool wrap = false;
    int font = 0;

    bool operator==(const CellFormatRecord&) const = default;
};

class CBorderStyleSheet {
public:
    // The defaults: font 0 Verdana 10; fills "none" and "gray125"; border 0
    // without lines and border 1, a thin black frame; cell format 0 (font,
    // fill and border 0, centred vertically, left-aligned).
    CBorderStyleSheet();

    // Name and size must both match, case counts.
    int AddFont(int size, const std::wstring& fontName);
    // Colour components 0..255; an alpha of exactly 0 is no fill (index 0).
    int AddFill(double red, double green, double blue, double alpha);
    // Index 0 for a cell without any line; otherwise the first entry from 1 on
    // with the same colours (within 1e-10), dash types and widths.
    int AddBorder(const CellBorders& borders);
    int AddCellFormat(int border, int fill, const std::wstring& vertical, const std::wstring& horizontal, int font,
                      bool wrap);

    // fonts, fills, borders, the two fixed cell style formats and cellXfs, in
    // that order; the tables are not changed.
    std::wstring GetStyleTablesXml() const;

    int FontCount() const { return static_cast<int>(fonts_.size()); }
    int FillCount() const { return static_cast<int>(fillKeys_.size()); }
    int BorderCount() const { return static_cast<int>(borderKeys_.size()); }
    int CellFormatCount() const { return static_cast<int>(cellFormats_.size()); }

private:
    std::vector<std::wstring> fillKeys_;  // "none", "gray125" or RRGGBB
    std::wstring fillsText_;
    std::vector<CellBorders> borderKeys_;
    std::wstring bordersText_;
    std::vector<CellFormatRecord> cellFormats_;
    std::wstring cellFormatsText_;
    std::vector<std::pair<std::wstring, std::wstring>> fonts_;  // name, size text
    std::wstring fontsText_;
};
