/*
 * Builds the package's parts as strings of XML and writes them as UTF-8 files under the package
 * folder. A part starts as an open root element; its children are joined first and then inserted
 * in one go before the root's end tag. Writing sheets raises sheetCount_, and the content types,
 * properties, workbook relationships and workbook each run from 1 to that count, so the sheets
 * come first and the workbook-level parts last. Shared strings gather in a spool meanwhile and are
 * copied into their part around a marker, without being loaded as one string.
 */
#include "writers/xlsx/BorderXlsxPackage.h"

#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "model/Numbers.h"
#include "writers/common/XmlBuilders.h"
#include "writers/xlsx/BorderXmlElements.h"

#include <algorithm>

namespace {

const std::wstring kContentTypesNamespace = L"http://schemas.openxmlformats.org/package/2006/content-types";
const std::wstring kPackageRelationshipsNamespace = L"http://schemas.openxmlformats.org/package/2006/relationships";
const std::wstring kExtendedPropertiesNamespace =
    L"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
const std::wstring kPropertyTypesNamespace = L"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
const std::wstring kSpreadsheetNamespace = L"http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::wstring kRelationshipsNamespace = L"http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::wstring kContentTypePrefix = L"application/vnd.openxmlformats-officedocument.";

// Works on an open element that has no children yet, where the first "</" is the element's own end
// tag. A closed element holds no "</", so its content would be dropped without a sign.
std::wstring Inserted(std::wstring element, const std::wstring& content)
{
    InsertBeforeFirstMarker(element, content, L"</");
    return element;
}

// Gives a type to every part with this extension, unless an Override names the part itself.
std::wstring Default(const std::wstring& extension, const std::wstring& type)
{
    return MakeXmlElementAttr2(true, L"Default", {L"Extension", extension}, {L"ContentType", type});
}

// The part name is absolute within the package and starts with a slash, unlike a relationship
// target, which is relative to the folder of the part it belongs to.
std::wstring Override(const std::wstring& part, const std::wstring& type)
{
    return MakeXmlElementAttr2(true, L"Override", {L"PartName", part}, {L"ContentType", type});
}

// With id 2, type "styles" and target "styles.xml" this gives Id="rId2" and a Type ending in
// "/styles". Ids have to be unique within one relationships part.
std::wstring Relationship(int id, const std::wstring& type, const std::wstring& target)
{
    return MakeXmlElementAttr3(true, L"Relationship", {L"Id", L"rId" + DecimalWString(id)},
                               {L"Type", kRelationshipsNamespace + L"/" + type}, {L"Target", target});
}

}  // namespace

CBorderXlsxPackage::CBorderXlsxPackage(const std::wstring& packageFolder, bool oneSheet)
    : packageFolder_(packageFolder), oneSheet_(oneSheet)
{
}

// Cells refer to a shared string by its place in the list, counted from 0, so the order of the
// calls fixes the indexes. The content goes in as it stands and must already be valid, escaped
// XML.
void CBorderXlsxPackage::AddSharedStringItem(const std::wstring& content)
{
    // A failed write is seen when the part is written.
    sharedStrings_.AppendWide(L"<si>" + content + L"</si>");
}

std::wstring CBorderXlsxPackage::SharedStringItems() const
{
    return Utf8ToWString(sharedStrings_.ReadAll());
}

// The workbook and the extended properties both take their names from here, so the two lists
// agree. One-sheet mode ignores the number and so allows for sheet 1 only, as sheet names in a
// workbook must differ.
std::wstring CBorderXlsxPackage::SheetName(int sheet) const
{
    return oneSheet_ ? L"Sheet1" : L"Page" + DecimalWString(sheet);
}

// The path starts with a slash and is appended directly to the folder.
bool CBorderXlsxPackage::WritePart(const std::wstring& path, const std::wstring& root)
{
    return WriteUtf8File(packageFolder_ + path, MakeXmlDeclaration() + root);
}

bool CBorderXlsxPackage::WritePartAround(const std::wstring& path, const std::wstring& root,
                                         const std::wstring& marker, SpoolFile& content)
{
    // Without the marker there is no place for the spooled content, so the call fails before a
    // file is written.
    const std::size_t at = root.find(marker);
    if (at == std::wstring::npos)
        return false;
    // The declaration goes into the head only. Head and tail are converted to UTF-8 here, while
    // the spool's bytes are already in that encoding and go between them unconverted.
    return WriteSpooledFile(packageFolder_ + path, WStringToUtf8(MakeXmlDeclaration() + root.substr(0, at)), content,
                            WStringToUtf8(root.substr(at + marker.size())));
}

// The marker is searched in the whole root, so it must not occur in the content ahead of the place
// meant for the rows.
bool CBorderXlsxPackage::WriteBorderSheetXml(int sheet, const std::wstring& content, const std::wstring& marker,
                                             SpoolFile& rows)
{
    std::wstring root = MakeXmlElementAttr2(false, L"worksheet", {L"xmlns", kSpreadsheetNamespace},
                                            {L"xmlns:r", kRelationshipsNamespace});
    if (!WritePartAround(L"/xl/worksheets/sheet" + DecimalWString(sheet) + L".xml", Inserted(root, content), marker,
                         rows))
        return false;
    // Taking the maximum keeps a sheet that is written twice from counting twice. It also means
    // that writing sheet 3 declares sheets 1 to 3, so numbers must run from 1 without gaps. A
    // failed write leaves the count alone.
    sheetCount_ = std::max(sheetCount_, sheet);
    return true;
}

bool CBorderXlsxPackage::WriteBorderSheetXml(int sheet, const std::wstring& content)
{
    std::wstring root = MakeXmlElementAttr2(false, L"worksheet", {L"xmlns", kSpreadsheetNamespace},
                                            {L"xmlns:r", kRelationshipsNamespace});
    if (!WritePart(L"/xl/worksheets/sheet" + DecimalWString(sheet) + L".xml", Inserted(root, content)))
        return false;
    sheetCount_ = std::max(sheetCount_, sheet);
    return true;
}

// Readers find a part's relationships by this name: a "_rels" folder beside the part, and the
// part's file name plus ".rels". The sheet count does not change here.
bool CBorderXlsxPackage::WriteBorderSheetRels(int sheet, const std::wstring& relationships)
{
    return WritePart(L"/xl/worksheets/_rels/sheet" + DecimalWString(sheet) + L".xml.rels", relationships);
}

bool CBorderXlsxPackage::WriteBorderPackageParts(const std::wstring& styleTables, int sharedStringCount)
{
    // The chain stops at the first part that fails, so the later ones are then not written. The
    // string count passed in has to equal the number of items appended.
    return WriteBorderContentTypes() && WriteBorderAppXml() && WriteBorderWorkbookRels() && WriteBorderWorkbookXml() &&
           WriteBorderSharedStrings(sharedStringCount) && WriteBorderStylesXml(styleTables);
}

bool CBorderXlsxPackage::WriteBorderContentTypes()
{
    // The theme and the core properties are declared here but written by no method of this class,
    // so the package folder must already hold them. The general "xml" default would not mark a
    // worksheet as one, hence an override for each sheet.
    std::wstring types =
        Default(L"bin", kContentTypePrefix + L"spreadsheetml.printerSettings") +
        Override(L"/xl/theme/theme1.xml", kContentTypePrefix + L"theme+xml") +
        Override(L"/xl/styles.xml", kContentTypePrefix + L"spreadsheetml.styles+xml") +
        Default(L"rels", L"application/vnd.openxmlformats-package.relationships+xml") +
        Default(L"xml", L"application/xml") +
        Override(L"/xl/workbook.xml", kContentTypePrefix + L"spreadsheetml.sheet.main+xml") +
        Override(L"/docProps/app.xml", kContentTypePrefix + L"extended-properties+xml");
    for (int k = 1; k <= sheetCount_; ++k)
        types += Override(L"/xl/worksheets/sheet" + DecimalWString(k) + L".xml",
                          kContentTypePrefix + L"spreadsheetml.worksheet+xml");
    types += Override(L"/xl/sharedStrings.xml", kContentTypePrefix + L"spreadsheetml.sharedStrings+xml") +
             Override(L"/docProps/core.xml", L"application/vnd.openxmlformats-package.core-properties+xml");
    return WritePart(L"/[Content_Types].xml",
                     Inserted(MakeXmlElementAttr1(false, L"Types", L"xmlns", kContentTypesNamespace), types));
}

bool CBorderXlsxPackage::WriteBorderAppXml()
{
    const std::wstring count = DecimalWString(sheetCount_);
    // The pairs vector has size 2 because a label and its number are two variants. The number must
    // match the titles below: three sheets give 3 here, a titles vector of size 3 and the names of
    // sheets 1 to 3.
    const std::wstring headingPairs = WrapXmlContent(
        L"HeadingPairs",
        Inserted(MakeXmlElementAttr2(false, L"vt:vector", {L"size", L"2"}, {L"baseType", L"variant"}),
                 WrapXmlContent(L"vt:variant", WrapXmlContent(L"vt:lpstr", L"Worksheets")) +
                     WrapXmlContent(L"vt:variant", WrapXmlContent(L"vt:i4", count))));
    std::wstring titles;
    for (int k = 1; k <= sheetCount_; ++k)
        titles += WrapXmlContent(L"vt:lpstr", SheetName(k));
    const std::wstring titlesOfParts = WrapXmlContent(
        L"TitlesOfParts",
        Inserted(MakeXmlElementAttr2(false, L"vt:vector", {L"size", count}, {L"baseType", L"lpstr"}), titles));

    const std::wstring properties =
        WrapXmlContent(L"Application", L"Pagewright") + WrapXmlContent(L"DocSecurity", L"0") +
        WrapXmlContent(L"ScaleCrop", L"false") + headingPairs + titlesOfParts + MakeXmlElementPair(L"Company") +
        WrapXmlContent(L"LinksUpToDate", L"false") + WrapXmlContent(L"SharedDoc", L"false") +
        WrapXmlContent(L"HyperlinksChanged", L"false") + WrapXmlContent(L"AppVersion", L"12.0000");
    return WritePart(L"/docProps/app.xml",
                     Inserted(MakeXmlElementAttr2(false, L"Properties", {L"xmlns", kExtendedPropertiesNamespace},
                                                  {L"xmlns:vt", kPropertyTypesNamespace}),
                              properties));
}

bool CBorderXlsxPackage::WriteBorderWorkbookRels()
{
    std::wstring relationships;
    // Part names are matched exactly by some readers: the target is written
    // as the part is named.
    for (int k = sheetCount_; k >= 1; --k)
        relationships += Relationship(k, L"worksheet", L"worksheets/sheet" + DecimalWString(k) + L".xml");
    // The sheets hold rId1 to rIdN, the ids the workbook part refers to, so the other parts are
    // numbered after them. With three sheets the theme gets rId4, the styles rId5 and the shared
    // strings rId6.
    relationships += Relationship(sheetCount_ + 3, L"sharedStrings", L"sharedStrings.xml") +
                     Relationship(sheetCount_ + 2, L"styles", L"styles.xml") +
                     Relationship(sheetCount_ + 1, L"theme", L"theme/theme1.xml");
    return WritePart(L"/xl/_rels/workbook.xml.rels",
                     Inserted(MakeXmlElementAttr1(false, L"Relationships", L"xmlns", kPackageRelationshipsNamespace),
                              relationships));
}

bool CBorderXlsxPackage::WriteBorderWorkbookXml()
{
    // Each r:id must name the relationship of the same sheet in the workbook relationships; both
    // sides use the sheet number k. The order of these elements is the order of the tabs.
    std::wstring sheets;
    for (int k = 1; k <= sheetCount_; ++k)
        sheets += MakeXmlElementAttr3(true, L"sheet", {L"name", SheetName(k)}, {L"sheetId", DecimalWString(k)},
                                      {L"r:id", L"rId" + DecimalWString(k)});
    // The schema fixes the order of these children: file version, properties, views, sheets,
    // calculation.
    const std::wstring content =
        MakeXmlElementAttrList(true, L"fileVersion", {L"appName", L"lastEdited", L"lowestEdited", L"rupBuild"},
                               {L"xl", L"4", L"4", L"4505"}, 4) +
        MakeXmlElementAttr2(true, L"workbookPr", {L"filterPrivacy", L"1"}, {L"defaultThemeVersion", L"124226"}) +
        WrapXmlContent(L"bookViews",
                       MakeXmlElementAttrList(true, L"workbookView",
                                              {L"xWindow", L"yWindow", L"windowWidth", L"windowHeight"},
                                              {L"0", L"90", L"19200", L"11640"}, 4)) +
        WrapXmlContent(L"sheets", sheets) + MakeXmlElementAttr1(true, L"calcPr", L"calcId", L"125725");
    return WritePart(L"/xl/workbook.xml",
                     Inserted(MakeXmlElementAttr2(false, L"workbook", {L"xmlns", kSpreadsheetNamespace},
                                                  {L"xmlns:r", kRelationshipsNamespace}),
                              content));
}

bool CBorderXlsxPackage::WriteBorderSharedStrings(int count)
{
    const std::wstring n = DecimalWString(count);
    // U+0001 is not allowed in XML 1.0, so it cannot be mistaken for real content of the part; it
    // is replaced by the spooled items and never reaches the file.
    const std::wstring marker(1, L'\x01');
    return WritePartAround(L"/xl/sharedStrings.xml",
                           Inserted(MakeXmlElementAttr3(false, L"sst", {L"xmlns", kSpreadsheetNamespace},
                                                        {L"count", n}, {L"uniqueCount", n}),
                                    marker),
                           marker, sharedStrings_);
}

bool CBorderXlsxPackage::WriteBorderStylesXml(const std::wstring& styleTables)
{
    // The schema wants dxfs and tableStyles after the fonts, fills, borders and cell formats, so
    // the caller's tables go first.
    const std::wstring content =
        styleTables + MakeXmlElementAttr1(true, L"dxfs", L"count", L"0") +
        MakeXmlElementAttr3(true, L"tableStyles", {L"count", L"0"}, {L"defaultTableStyle", L"TableStyleMedium9"},
                            {L"defaultPivotStyle", L"PivotStyleLight16"});
    return WritePart(L"/xl/styles.xml",
                     Inserted(MakeXmlElementAttr1(false, L"styleSheet", L"xmlns", kSpreadsheetNamespace), content));
}
