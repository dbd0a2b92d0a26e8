// The workbook-level parts of a structure-table package: content types,
// extended properties, workbook relationships, workbook, style sheet and
// shared strings. The worksheets are in the package folder already.
#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "model/Numbers.h"
#include "writers/common/WriteFailureText.h"
#include "writers/xlsx/StructExcelWriter.h"
#include "writers/xlsx/XlsxPackageFolder.h"

#include <algorithm>

using nsPDFData::CCellBorderAttr;
using nsPDFData::CCellBorderSide;
using nsPDFData::CCellFillAttr;

namespace {

// Holds no line break at its end, so the builders that want their root element on a new line add
// one themselves.
constexpr const wchar_t* kDeclaration = L"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
constexpr const wchar_t* kSpreadsheetNamespace = L"http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Used in two ways: as the start of each relationship's Type in RelationshipLine, and as the
// namespace behind the "r" prefix in the workbook part. The two have to agree for r:id to be
// understood.
constexpr const wchar_t* kRelationshipsNamespace =
    L"http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// `element` and `attribute` go together in pairs: Default with Extension, Override with PartName.
// The value is not escaped, so callers may pass only text that is valid inside an XML attribute,
// as the fixed names and numbers here are.
std::wstring ContentTypeLine(const wchar_t* element, const wchar_t* attribute, const std::wstring& value,
                             const wchar_t* type)
{
    return std::wstring(L"\n\t<") + element + L" " + attribute + L"=\"" + value + L"\" ContentType=\"" + type +
           L"\"/>";
}

// The target is relative to the folder of the workbook part, xl, so it is given as "styles.xml"
// and not as "xl/styles.xml".
std::wstring RelationshipLine(int id, const wchar_t* type, const std::wstring& target)
{
    return L"\n\t<Relationship Id=\"rId" + DecimalWString(id) + L"\" Type=\"" + kRelationshipsNamespace + L"/" + type +
           L"\" Target=\"" + target + L"\"/>";
}

// Components run from 0 to 1 and are scaled to 0 to 255 with the fraction cut off, not rounded:
// 0.5 gives 127.5 and so 127.
std::wstring ColorHex(double red, double green, double blue)
{
    std::wstring hex;
    RgbToHex(static_cast<int>(red * 255.0), static_cast<int>(green * 255.0), static_cast<int>(blue * 255.0), hex);
    return hex;
}

// `kind` must be 0, 1 or 2. Cell records refer to fills by position, so each entry of the list has
// to produce exactly one element. The FF before the color is the alpha byte, fully opaque.
std::wstring FillXml(const CCellFillAttr& fill)
{
    switch (fill.kind) {
    case 0: return L"\n\t\t<fill><patternFill patternType=\"none\"/></fill>";
    case 1: return L"\n\t\t<fill><patternFill patternType=\"gray125\"/></fill>";
    case 2:
        return L"\n\t\t<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FF" +
               ColorHex(fill.red, fill.green, fill.blue) + L"\"/><bgColor indexed=\"64\"/></patternFill></fill>";
    default: return {};
    }
}

// A style of -1 means no line and gives an empty element, which keeps the side in its place. Every
// other value is drawn as a thin line in the side's own color; the value itself does not choose a
// line type.
std::wstring BorderSideXml(const wchar_t* name, const CCellBorderSide& side, int style)
{
    if (style == -1)
        return std::wstring(L"\n\t\t\t<") + name + L"/>";
    return std::wstring(L"\n\t\t\t<") + name + L" style=\"thin\"><color rgb=\"FF" +
           ColorHex(side.red, side.green, side.blue) + L"\"/></" + name + L">";
}

// The sides stand in the order the spreadsheet schema prescribes: left, right, top, bottom. A
// strict reader rejects another order.
std::wstring BorderXml(const CCellBorderAttr& border)
{
    return L"\n\t\t<border>" + BorderSideXml(L"left", border.left, border.leftStyle) +
           BorderSideXml(L"right", border.right, border.rightStyle) +
           BorderSideXml(L"top", border.top, border.topStyle) +
           BorderSideXml(L"bottom", border.bottom, border.bottomStyle) + L"\n\t\t</border>";
}

const wchar_t* HorizontalName(int value)
{
    switch (value) {
    case 0: return L"left";
    case 1: return L"center";
    case 2: return L"right";
    default: return L"";
    }
}

// Same code scheme as HorizontalName, counted from the top: 1 is the center in both. The result
// goes straight into the alignment attribute in BuildStylesXml.
const wchar_t* VerticalName(int value)
{
    switch (value) {
    case 0: return L"top";
    case 1: return L"center";
    case 2: return L"bottom";
    default: return L"";
    }
}

// Where one format's parts ended up in the lists of StyleTables. fillId and borderId are written
// to the style sheet as they are, so they must stay 0-based positions in the order the lists are
// printed.
struct StyleIndexRecord {
    int numberFormatPosition = 0;
    int fillId = 0;
    int borderId = 0;
};

}  // namespace

// The first three lists hold distinct values, shared by formats that agree in them. `records` has
// no such sharing: records[p] belongs to the format at position p, and BuildStylesXml walks both
// by the same index.
struct CStructExcelWriter::StyleTables {
    std::vector<int> numberFormats;
    std::vector<CCellFillAttr> fills;
    std::vector<CCellBorderAttr> borders;
    std::vector<StyleIndexRecord> records;
};

// Takes each format apart and looks up its number format, fill and borders separately, adding a
// part only when no equal one is in its list. Two formats that differ only in borders therefore
// share one fill entry. The lists are only appended to, so positions already stored in earlier
// records stay valid.
CStructExcelWriter::StyleTables CStructExcelWriter::BuildStyleTables(const std::vector<nsPDFData::CCellFmt>& formats)
{
    StyleTables tables;
    CCellFillAttr grey;
    grey.kind = 1;
    // Spreadsheet programs reserve the first two fills for "none" and "gray125", whatever the file
    // says there. Seeding both means that a color added by a format lands at position 2 or later,
    // where it is really shown.
    tables.fills = {CCellFillAttr{}, grey};
    CCellBorderAttr none;
    none.leftStyle = none.rightStyle = none.topStyle = none.bottomStyle = -1;
    // Borders 0 and 1 are also named by the two fixed cell records in BuildStylesXml, so both must
    // be here, in this order, even when there are no formats. Border 0 has no line on any side.
    tables.borders = {none, CCellBorderAttr{}};

    for (const nsPDFData::CCellFmt& format : formats) {
        StyleIndexRecord record;
        const int numberFormat = format.alignment.numberFormat;
        auto number = std::find(tables.numberFormats.begin(), tables.numberFormats.end(), numberFormat);
        if (number == tables.numberFormats.end()) {
            tables.numberFormats.push_back(numberFormat);
            // push_back may move the list to new memory, which makes the old iterator invalid, so
            // it is taken again before the position is computed. The fill and border searches
            // below do the same.
            number = tables.numberFormats.end() - 1;
        }
        record.numberFormatPosition = static_cast<int>(number - tables.numberFormats.begin());

        // The search covers the two seeded fills too, so a format whose fill equals one of them
        // reuses position 0 or 1 instead of adding an entry.
        auto fill = std::find_if(tables.fills.begin(), tables.fills.end(), [&](const CCellFillAttr& candidate) {
            return nsPDFData::CellFillsEqual(candidate, format.fill);
        });
        if (fill == tables.fills.end()) {
            tables.fills.push_back(format.fill);
            fill = tables.fills.end() - 1;
        }
        record.fillId = static_cast<int>(fill - tables.fills.begin());

        auto border = std::find_if(tables.borders.begin(), tables.borders.end(), [&](const CCellBorderAttr& candidate) {
            return nsPDFData::CellBordersEqual(candidate, format.borders);
        });
        if (border == tables.borders.end()) {
            tables.borders.push_back(format.borders);
            border = tables.borders.end() - 1;
        }
        record.borderId = static_cast<int>(border - tables.borders.begin());
        // Exactly one record for each format, in list order, even when all its parts were found
        // already; this keeps the record index equal to the format index.
        tables.records.push_back(record);
    }
    return tables;
}

// Page 3 gives "Page3" for table 1 and "Page3-2" for table 2. With positive numbers the longest
// name has 25 characters, below Excel's limit of 31 for a sheet name, and different pairs never
// give the same name.
std::wstring StructPageTableName(int ordinal, int tableNumber)
{
    std::wstring name = L"Page" + DecimalWString(ordinal);
    if (tableNumber > 1)
        name += L"-" + DecimalWString(tableNumber);
    return name;
}

// The four parts that list the sheets all take their number from here, so they agree with each
// other. When a per-page document has no sheet, the single name stands for the empty worksheet
// that EndDocument writes.
std::vector<std::wstring> CStructExcelWriter::SheetNames() const
{
    if (settings_.oneSheet == 1 || sheets_.empty())
        return {L"Sheet1"};
    std::vector<std::wstring> names;
    // The order is that of sheets_, where the entry at position k was written as worksheet number
    // k + 1. Sorting or skipping names here would put them on the wrong sheets.
    for (const auto& [ordinal, table] : sheets_)
        names.push_back(StructPageTableName(ordinal, table));
    return names;
}

// A package reader needs a content type for each part. An Override for a part name wins over the
// Default for its extension, so the worksheets and other named parts are not taken for plain
// application/xml.
std::wstring CStructExcelWriter::BuildContentTypesXml() const
{
    const int sheets = static_cast<int>(SheetNames().size());
    std::wstring xml = kDeclaration;
    xml += L"\n<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
    xml += ContentTypeLine(L"Default", L"Extension", L"bin",
                           L"application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings");
    xml += ContentTypeLine(L"Override", L"PartName", L"/xl/theme/theme1.xml",
                           L"application/vnd.openxmlformats-officedocument.theme+xml");
    xml += ContentTypeLine(L"Override", L"PartName", L"/xl/styles.xml",
                           L"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml");
    xml += ContentTypeLine(L"Default", L"Extension", L"rels",
                           L"application/vnd.openxmlformats-package.relationships+xml");
    xml += ContentTypeLine(L"Default", L"Extension", L"xml", L"application/xml");
    xml += ContentTypeLine(L"Override", L"PartName", L"/xl/workbook.xml",
                           L"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");
    xml += ContentTypeLine(L"Override", L"PartName", L"/docProps/app.xml",
                           L"application/vnd.openxmlformats-officedocument.extended-properties+xml");
    // Counts from 1 like the worksheet files, the first being xl/worksheets/sheet1.xml. An entry
    // without its file, or a file without its entry, can make a spreadsheet program report a
    // damaged workbook.
    for (int k = 1; k <= sheets; ++k)
        xml += ContentTypeLine(L"Override", L"PartName", L"/xl/worksheets/sheet" + DecimalWString(k) + L".xml",
                               L"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
    xml += ContentTypeLine(L"Override", L"PartName", L"/xl/sharedStrings.xml",
                           L"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml");
    xml += ContentTypeLine(L"Override", L"PartName", L"/docProps/core.xml",
                           L"application/vnd.openxmlformats-package.core-properties+xml");
    return xml + L"\n</Types>";
}

// The count appears twice, as the value paired with "Worksheets" and as the size of the title
// list, and both must equal the number of names written. The size of 2 in the first vector counts
// that label and its value, not sheets.
std::wstring CStructExcelWriter::BuildAppXml() const
{
    const std::vector<std::wstring> names = SheetNames();
    const std::wstring count = DecimalWString(static_cast<int>(names.size()));
    std::wstring xml = kDeclaration;
    xml += L"\n<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\""
           L" xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
           L"\n\t<Application>Pagewright</Application>"
           L"\n\t<DocSecurity>0</DocSecurity>"
           L"\n\t<ScaleCrop>false</ScaleCrop>"
           L"\n\t<HeadingPairs>"
           L"\n\t\t<vt:vector size=\"2\" baseType=\"variant\">"
           L"\n\t\t\t<vt:variant><vt:lpstr>Worksheets</vt:lpstr></vt:variant>"
           L"\n\t\t\t<vt:variant>"
           L"\n\t\t\t\t<vt:i4>" +
           count +
           L"</vt:i4>"
           L"\n\t\t\t</vt:variant>"
           L"\n\t\t</vt:vector>"
           L"\n\t</HeadingPairs>"
           L"\n\t<TitlesOfParts>"
           L"\n\t\t<vt:vector size=\"" +
           count + L"\" baseType=\"lpstr\">";
    for (const std::wstring& name : names)
        xml += L"\n\t\t\t<vt:lpstr>" + name + L"</vt:lpstr>";
    xml += L"\n\t\t</vt:vector>"
           L"\n\t</TitlesOfParts>"
           L"\n\t<Company></Company>"
           L"\n\t<LinksUpToDate>false</LinksUpToDate>"
           L"\n\t<SharedDoc>false</SharedDoc>"
           L"\n\t<HyperlinksChanged>false</HyperlinksChanged>"
           L"\n\t<AppVersion>12.0000</AppVersion>"
           L"\n</Properties>";
    return xml;
}

// The ids are shared with BuildWorkbookXml: sheets take rId1 up to the sheet count, then follow
// theme, styles and shared strings. With 3 sheets these are rId4, rId5 and rId6, so they cannot
// collide with a sheet's id.
std::wstring CStructExcelWriter::BuildWorkbookRelsXml() const
{
    const int sheets = static_cast<int>(SheetNames().size());
    std::wstring xml = kDeclaration;
    xml += L"\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // The targets are the parts' own names, in their letter case: some
    // readers match part names exactly.
    for (int k = sheets; k >= 1; --k)
        xml += RelationshipLine(k, L"worksheet", L"worksheets/sheet" + DecimalWString(k) + L".xml");
    xml += RelationshipLine(sheets + 3, L"sharedStrings", L"sharedStrings.xml");
    xml += RelationshipLine(sheets + 2, L"styles", L"styles.xml");
    xml += RelationshipLine(sheets + 1, L"theme", L"theme/theme1.xml");
    return xml + L"\n</Relationships>";
}

// The order of the sheet elements is the order of the tabs. Each r:id must match the id
// BuildWorkbookRelsXml gives to the same worksheet, which holds because both count from 1 over the
// same SheetNames result.
std::wstring CStructExcelWriter::BuildWorkbookXml() const
{
    const std::vector<std::wstring> names = SheetNames();
    std::wstring xml = kDeclaration;
    xml += std::wstring(L"\n<workbook xmlns=\"") + kSpreadsheetNamespace + L"\" xmlns:r=\"" +
           kRelationshipsNamespace + L"\">";
    xml += L"\n\t<fileVersion appName=\"xl\" lastEdited=\"4\" lowestEdited=\"4\" rupBuild=\"4505\"/>"
           L"\n\t<workbookPr filterPrivacy=\"1\" defaultThemeVersion=\"124226\"/>"
           L"\n\t<bookViews><workbookView xWindow=\"0\" yWindow=\"90\" windowWidth=\"19200\""
           L" windowHeight=\"11640\"/></bookViews>"
           L"\n\t<sheets>";
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::wstring number = DecimalWString(static_cast<int>(k + 1));
        // The name goes in without XML escaping. That works because SheetNames yields only
        // letters, digits and hyphens; names from another source would have to be escaped first.
        xml += L"\n\t\t<sheet name=\"" + names[k] + L"\" sheetId=\"" + number + L"\" r:id=\"rId" + number + L"\"/>";
    }
    xml += L"\n\t</sheets>"
           L"\n\t<calcPr calcId=\"125725\"/>"
           L"\n</workbook>";
    return xml;
}

// Must run after the last worksheet is built, since building rows can still append to formats_.
// The sections follow the order the schema asks for: fonts, fills, borders, cellStyleXfs, cellXfs,
// dxfs, tableStyles. The one font has id 0, which every record uses.
std::wstring CStructExcelWriter::BuildStylesXml() const
{
    const StyleTables tables = BuildStyleTables(formats_);
    std::wstring xml = kDeclaration;
    xml += std::wstring(L"\n<styleSheet xmlns=\"") + kSpreadsheetNamespace + L"\">";
    xml += L"\n\t<fonts count=\"1\">"
           L"\n\t\t<font>"
           L"\n\t\t\t<sz val=\"10\"/>"
           L"\n\t\t\t<name val=\"Verdana\"/>"
           L"\n\t\t</font>"
           L"\n\t</fonts>";
    xml += L"\n\t<fills count=\"" + DecimalWString(static_cast<int>(tables.fills.size())) + L"\">";
    for (const CCellFillAttr& fill : tables.fills)
        xml += FillXml(fill);
    xml += L"\n\t</fills>";
    xml += L"\n\t<borders count=\"" + DecimalWString(static_cast<int>(tables.borders.size())) + L"\">";
    for (const CCellBorderAttr& border : tables.borders)
        xml += BorderXml(border);
    xml += L"\n\t</borders>";
    // Base records that the cell records below point to through xfId; all of them use the first
    // one, xfId 0.
    xml += L"\n\t<cellStyleXfs count=\"2\">"
           L"\n\t\t<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"><alignment vertical=\"center\"/></xf>"
           L"\n\t\t<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" applyNumberFormat=\"0\""
           L" applyFill=\"0\" applyBorder=\"0\" applyAlignment=\"0\" applyProtection=\"0\">"
           L"<alignment vertical=\"top\"/><protection locked=\"0\"/></xf>"
           L"\n\t</cellStyleXfs>";
    // The 2 counts the fixed records written next: 3 formats give a count of 5.
    xml += L"\n\t<cellXfs count=\"" + DecimalWString(static_cast<int>(formats_.size()) + 2) + L"\">";
    // These two records take style ids 0 and 1 and differ only in their border. They are the
    // reason CellStyleId adds 2 to a format's position: the first format in the list is style 2.
    // Adding or removing a fixed record here shifts the style of each formatted cell unless that
    // offset changes too.
    xml += L"\n\t\t<xf fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\">"
           L"\n\t\t\t<alignment vertical=\"center\" />"
           L"\n\t\t</xf>"
           L"\n\t\t<xf fontId=\"0\" fillId=\"0\" borderId=\"1\" xfId=\"0\">"
           L"\n\t\t\t<alignment vertical=\"center\" />"
           L"\n\t\t</xf>";
    for (std::size_t p = 0; p < formats_.size(); ++p) {
        const StyleIndexRecord& record = tables.records[p];
        const int numberFormatId = record.numberFormatPosition == 0 ? 0 : record.numberFormatPosition + 175;
        xml += L"\n\t\t<xf numFmtId=\"" + DecimalWString(numberFormatId) + L"\" fontId=\"0\" fillId=\"" +
               DecimalWString(record.fillId) + L"\" borderId=\"" + DecimalWString(record.borderId) + L"\" xfId=\"0\"";
        if (record.numberFormatPosition != 0)
            xml += L" applyNumberFormat=\"1\"";
        // Fill 0 is what the base record has already, so the flag is needed only for another one.
        // The border flag below follows the same rule.
        if (record.fillId != 0)
            xml += L" applyFill=\"1\"";
        if (record.borderId != 0)
            xml += L" applyBorder=\"1\"";
        xml += std::wstring(L" applyAlignment=\"1\"><alignment horizontal=\"") +
               HorizontalName(formats_[p].alignment.horizontal) + L"\" vertical=\"" +
               VerticalName(formats_[p].alignment.vertical) + L"\"/></xf>";
    }
    xml += L"\n\t</cellXfs>"
           L"\n\t<dxfs count=\"0\"/>"
           L"\n\t<tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\""
           L" defaultPivotStyle=\"PivotStyleLight16\"/>"
           L"\n</styleSheet>";
    return xml;
}

namespace {

// Closes the element opened by SharedStringsHeadUtf8. The in-memory and the file route both use
// it, so they end the part alike.
constexpr const char* kSharedStringsTail = "\n</sst>";

}  // namespace

// The head carries the item count, which is final only when the last sheet is built. That is why
// it is made apart from the items, which are spooled as they arise, and put in front of them at
// the end.
std::string CStructExcelWriter::SharedStringsHeadUtf8() const
{
    const std::string count = WStringToUtf8(DecimalWString(sharedStringCount_));
    return WStringToUtf8(kDeclaration) + "<sst xmlns=\"" + WStringToUtf8(kSpreadsheetNamespace) + "\" count=\"" +
           count + "\" uniqueCount=\"" + count + "\">";
}

std::string CStructExcelWriter::SharedStringsXmlUtf8() const
{
    return SharedStringsHeadUtf8() + sharedStrings_.ReadAll() + kSharedStringsTail;
}

// Runs after all worksheets are written and before the folder is zipped, as EndDocument does it:
// the parts depend on the final sheets_, formats_ and string count. The first part that cannot be
// written ends the step with the error text set.
bool CStructExcelWriter::WritePackageParts()
{
    struct Part {
        const wchar_t* path;
        std::wstring text;
    };
    // All five texts are built before the first file is written. The theme and docProps/core.xml,
    // which the content types also name, are not among them and must be in the package folder
    // already.
    const Part parts[] = {
        {L"[Content_Types].xml", BuildContentTypesXml()},
        {L"docProps/app.xml", BuildAppXml()},
        {L"xl/_rels/workbook.xml.rels", BuildWorkbookRelsXml()},
        {L"xl/workbook.xml", BuildWorkbookXml()},
        {L"xl/styles.xml", BuildStylesXml()},
    };
    MakeFoldersUnder(packageFolder_, L"xl/_rels");
    for (const Part& part : parts) {
        if (!WriteUtf8File(JoinPath(packageFolder_, part.path), part.text))
            return Fail(CannotBeWritten(std::wstring(L"the part ") + part.path, outputPath_));
    }
    // The items are UTF-8 in the spool file already, so they go between head and tail as they are.
    // SharedStringsXmlUtf8 gives the same content but holds all of it in memory, which a long
    // document should avoid.
    if (!WriteSpooledFile(JoinPath(packageFolder_, L"xl/sharedStrings.xml"), SharedStringsHeadUtf8(), sharedStrings_,
                          kSharedStringsTail))
        return Fail(CannotBeWritten(L"the part xl/sharedStrings.xml", outputPath_));
    return true;
}
