// The table of formats against what the conversion decided per format before
// the decisions were gathered into it: each row below is one format, each
// column one decision as the window, the job, the driver, the page pipeline,
// the layout and the recogniser took it.
#include "model/OutputFormat.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The expectations are written out by hand, not derived from the table under test, so a change to
// a format has to be made in both places. Rows are filled by position: a new field needs a value
// at the same place in each row of kExpected, and the compiler will not notice two neighbouring
// bools that are swapped.
struct Expected {
    int format;
    std::wstring name;
    std::wstring extension;
    bool folder;
    FormatWriter writer;
    FormatLayout layout;
    // DetectsTables with (EPUB tables as images, spreadsheet borders method):
    bool tablesPlain;           // (false, true): decorations and ruling tables
    // Differs from tablesPlain for EPUB alone, which looks for tables only when they are to become
    // images.
    bool tablesAsImages;        // (true, true)
    // Differs from tablesPlain for XLSX and CSV, the two formats that use the spreadsheet writer.
    bool tablesByStructure;     // (false, false): a spreadsheet by text structure
    bool importsImagesAlways;   // image areas imported without EPUB's "keep images"
    bool mergesGraphics;        // graphics consolidated rather than left for a book
    bool savesPictures;         // pictures cut out of the page
    bool rendersPages;
    bool parallelPages;
    bool convertsAhead;
    FormatOcrText ocrText;
    bool ocrButton;             // the OCR button, and the job keeps OCR
    bool optionButton;
    bool ocrDialog;
    bool takesOcrForAll;
    FormatOptions options;
};

using L = FormatLayout;
using W = FormatWriter;
using O = FormatOcrText;
using P = FormatOptions;

// The three folder formats, csv, Html and image, have an empty extension. The doc row uses the RTF
// writer and differs from the rtf row only in code, name and extension.
const Expected kExpected[] = {
    {FORMAT_DOCX, L"docx", L".docx", false, W::Word, L::Flow, true, true, true, true, true, true, false, true, true,
     O::LaidOutLines, true, false, true, true, P::None},
    {FORMAT_PPTX, L"pptx", L".pptx", false, W::Presentation, L::Boxed, true, true, true, true, true, true, false, true,
     true, O::LaidOutLines, true, false, true, true, P::None},
    {FORMAT_XLSX, L"xlsx", L".xlsx", false, W::Spreadsheet, L::Boxed, true, true, false, true, true, false, false, true,
     true, O::Lines, true, true, true, true, P::Xlsx},
    {FORMAT_CSV, L"csv", L"", true, W::Spreadsheet, L::Boxed, true, true, false, true, true, false, false, true, true,
     O::Lines, true, true, true, true, P::Csv},
    {FORMAT_TXT, L"txt", L".txt", false, W::Text, L::Text, false, false, false, true, true, false, false, true, true,
     O::Blocks, true, true, true, true, P::Text},
    {FORMAT_EPUB, L"epub", L".epub", false, W::Epub, L::Reflow, false, true, false, false, false, true, false, true,
     false, O::LaidOutLines, false, true, true, true, P::Epub},
    {FORMAT_HTML, L"Html", L"", true, W::None, L::Reflow, true, true, true, true, true, true, false, true, false,
     O::None, false, false, false, true, P::None},
    {FORMAT_IMAGE, L"image", L"", true, W::PageImages, L::None, false, false, false, true, true, true, true, true, false,
     O::None, false, true, false, false, P::Image},
    {FORMAT_RTF, L"rtf", L".rtf", false, W::Rtf, L::Flow, true, true, true, true, true, true, false, true, true,
     O::LaidOutLines, true, false, true, true, P::None},
    {FORMAT_DOC, L"doc", L".doc", false, W::Rtf, L::Flow, true, true, true, true, true, true, false, true, true,
     O::LaidOutLines, true, false, true, true, P::None},
};

TEST(OutputFormatTable, EachRowDecidesAsTheFormatDid)
{
    for (const Expected& e : kExpected) {
        // Adds the format code to each failure message, as the checks below do not say which row
        // they were on.
        SCOPED_TRACE(e.format);
        const OutputFormatTraits& t = FormatTraitsOf(e.format);
        EXPECT_EQ(t.format, e.format);
        // Building a std::wstring makes this a comparison of characters, however the table stores
        // its strings.
        EXPECT_EQ(std::wstring(t.name), e.name);
        EXPECT_EQ(std::wstring(t.extension), e.extension);
        EXPECT_EQ(t.folderOutput, e.folder);
        EXPECT_EQ(t.writer, e.writer);
        EXPECT_EQ(t.layout, e.layout);
        EXPECT_EQ(DetectsTables(e.format, false), e.tablesPlain);
        // Same expectation as the line above: leaving out the third argument must mean true.
        EXPECT_EQ(DetectsTables(e.format, false, true), e.tablesPlain);
        EXPECT_EQ(DetectsTables(e.format, true), e.tablesAsImages);
        EXPECT_EQ(DetectsTables(e.format, false, false), e.tablesByStructure);
        // Three expected columns rest on this one setting. Book turns off the unconditional import
        // and the merging but still saves pictures; None does the reverse, so txt imports image
        // areas and merges graphics yet saves no pictures.
        EXPECT_EQ(t.pictures != FormatPictures::Book, e.importsImagesAlways);
        EXPECT_EQ(t.pictures != FormatPictures::Book, e.mergesGraphics);
        EXPECT_EQ(t.pictures != FormatPictures::None, e.savesPictures);
        EXPECT_EQ(t.rendersPages, e.rendersPages);
        EXPECT_EQ(t.parallelPages, e.parallelPages);
        EXPECT_EQ(t.convertsAhead, e.convertsAhead);
        EXPECT_EQ(t.ocrText, e.ocrText);
        EXPECT_EQ(t.ocr, e.ocrButton);
        // The option button has no field of its own; a format shows it exactly when it has a set
        // of options.
        EXPECT_EQ(t.options != FormatOptions::None, e.optionButton);
        EXPECT_EQ(t.ocrDialog, e.ocrDialog);
        EXPECT_EQ(t.takesOcrForAll, e.takesOcrForAll);
        EXPECT_EQ(t.options, e.options);
    }
}

TEST(OutputFormatTable, HoldsEveryFormatOnce)
{
    std::set<int> seen;
    // insert reports false for a code already in the set, so a repeated row fails under its own
    // code. The comparison after the loop catches a missing or an extra format.
    for (const OutputFormatTraits& row : kOutputFormats)
        EXPECT_TRUE(seen.insert(row.format).second) << row.format;
    EXPECT_EQ(seen, (std::set<int>{FORMAT_DOCX, FORMAT_PPTX, FORMAT_XLSX, FORMAT_CSV, FORMAT_TXT, FORMAT_EPUB,
                                   FORMAT_HTML, FORMAT_IMAGE, FORMAT_RTF, FORMAT_DOC}));
    // Evaluated while compiling, so FormatTraitsOf and the rows it reads must stay usable in
    // constant expressions.
    static_assert(FormatTraitsOf(FORMAT_EPUB).pictures == FormatPictures::Book);
}

TEST(OutputFormatTable, AnUnknownCodeAsksForNothing)
{
    // None of these codes has a row. The lookup must still return a reference that can be read,
    // with neutral settings, so that a caller need not check the code first.
    for (int code : {0, -1, 11, 1000}) {
        SCOPED_TRACE(code);
        const OutputFormatTraits& t = FormatTraitsOf(code);
        EXPECT_EQ(t.writer, FormatWriter::None);
        EXPECT_EQ(std::wstring(t.name), L"");
        EXPECT_EQ(std::wstring(t.extension), L"");
        EXPECT_FALSE(t.folderOutput);
        EXPECT_EQ(t.layout, FormatLayout::None);
        // Asks with tables as images, the setting under which even EPUB detects tables.
        EXPECT_FALSE(DetectsTables(code, true));
        EXPECT_FALSE(t.parallelPages);
        EXPECT_FALSE(t.ocr);
        EXPECT_EQ(t.options, FormatOptions::None);
    }
}

}  // namespace
