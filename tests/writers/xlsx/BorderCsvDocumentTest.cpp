// The border-table CSV document: records of text lines and tables, fields
// that stay one field whatever their lines hold, gaps, and the files per page
// or for the whole document, read back by Python's csv module.
#include "writers/xlsx/BorderExcelWriter.h"
#include "writers/xlsx/BorderCsvDocument.h"

#include "model/OutputFormat.h"
#include "model/TextPage.h"
#include "tests/support/FakeMeasure.h"
#include "tests/support/TempDir.h"
#include "tests/writers/xlsx/BorderTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

using namespace bordertest;
namespace fs = std::filesystem;

namespace {

// Sets up a document in the given folder. The one-sheet flag is passed on together with its
// opposite, so a test gets either one file for the document or one per page. With textOutside
// false, lines that stand outside tables are left out.
CBorderCsvDocument Document(const fs::path& folder, bool oneSheet = false, bool textOutside = true,
                            TextMeasureCallback measure = pwtest::FakeMeasure)
{
    return CBorderCsvDocument(docxtest::Wide(folder), measure, oneSheet, !oneSheet, textOutside, false);
}

std::string PageText(const CBorderCsvDocument& document, std::size_t page = 0)
{
    EXPECT_LT(page, document.PageCount());
    return Utf8(document.PageText(page));
}

// Reports success but a width of 0, unlike NoFontMeasure, which reports failure. Both must lead to
// the same substitute width for a blank, as a gap cannot be divided by 0.
bool ZeroMeasure(const std::wstring&, const std::wstring&, float, bool, bool, float& width, float& height)
{
    width = 0.0f;
    height = 10.0f;
    return true;
}

// What the text measure answers for a recognised word: no font name, no font.
bool NoFontMeasure(const std::wstring&, const std::wstring&, float, bool, bool, float& width, float& height)
{
    width = 0.0f;
    height = 0.0f;
    return false;
}

}  // namespace

// A comma follows each field, the last one too, so a record of one field reads "x", and an empty
// record is a lone comma. One empty record closes a table and another closes the group, which is
// why a group with one table ends in two of them.
TEST(BorderCsvDocument, WritesRecordsOfLinesAndTables)
{
    pwtest::TempDir temp;
    struct Case {
        const char* what;
        std::function<void(nsPDFData::CTextPage&)> build;
        const char* text;
    };
    const Case cases[] = {
        {"lines", [](nsPDFData::CTextPage& page) { AddGroup(page, {Line({Word(L"Name")}), Line({Word(L"Age")})}); },
         "\"Name\",\n\"Age\",\n,\n"},
        {"2 x 2 table",
         [](nsPDFData::CTextPage& page) {
             AddGroup(page, {Table({0, 10, 20}, {0, 10, 20},
                                   {Cell(1, 1, 1, 1, {L"a"}), Cell(1, 2, 1, 2, {L"b"}), Cell(2, 1, 2, 1, {L"c"}),
                                    Cell(2, 2, 2, 2, {L"d"})})});
         },
         "\"a\",\"b\",\n\"c\",\"d\",\n,\n,\n"},
        {"merged",
         [](nsPDFData::CTextPage& page) {
             // A merged cell puts its text in its first position and leaves the others empty: "x"
             // over two columns gives one empty field before "y", and "z" over three gives two.
             AddGroup(page, {Table({0, 10, 20}, {0, 10, 20, 30},
                                   {Cell(1, 1, 1, 2, {L"x"}), Cell(1, 3, 1, 3, {L"y"}), Cell(2, 1, 2, 3, {L"z"})})});
         },
         "\"x\",,\"y\",\n\"z\",,,\n,\n,\n"},
        {"two lines",
         [](nsPDFData::CTextPage& page) {
             // The two lines of the cell are parted by a bare line feed inside the quotes, so they
             // remain one field.
             AddGroup(page, {Table({0, 10}, {0, 10}, {Cell(1, 1, 1, 1, {L"Line one", L"Line two"})})});
         },
         "\"Line one\nLine two\",\n,\n,\n"},
        {"quotes", [](nsPDFData::CTextPage& page) { AddGroup(page, {Line({Word(L"say \"hi\" & go")})}); },
         "\"say \"\"hi\"\" & go\",\n,\n"},
        // A position that no cell covers is an empty field: the fields after
        // it stay in their columns. Cells outside the grid are clipped.
        {"holes",
         [](nsPDFData::CTextPage& page) {
             // The cell "c" reaches to column 9 and is cut to column 3, while "out" lies in row 5
             // of a grid of two rows and is dropped. The second table has a single row line and so
             // no rows, but still writes its closing record, which makes three empty records with
             // the group's own.
             AddGroup(page, {Table({0, 10, 20}, {0, 10, 20, 30},
                                   {Cell(1, 2, 1, 2, {L"b"}), Cell(2, 3, 2, 9, {L"c"}), Cell(5, 1, 5, 1, {L"out"})}),
                             Table({0}, {0, 10}, {Cell(1, 1, 1, 1, {L"none"})})});
         },
         ",\"b\",,\n,,\"c\",\n,\n,\n,\n"},
        {"empty cell",
         [](nsPDFData::CTextPage& page) {
             // A cell without content and a cell of two empty lines look alike: an empty field
             // without quotes and without a line feed.
             AddGroup(page, {Table({0, 10}, {0, 10, 20}, {Cell(1, 1, 1, 1), Cell(1, 2, 1, 2, {L"", L""})})});
         },
         ",,\n,\n,\n"},
    };
    for (const Case& c : cases) {
        CBorderCsvDocument document = Document(temp.path());
        nsPDFData::CTextPage page;
        c.build(page);
        document.AddPage(page);
        EXPECT_EQ(PageText(document), c.text) << c.what;
    }
}

TEST(BorderCsvDocument, WritesATableInsideACellIntoTheCell)
{
    pwtest::TempDir temp;
    CBorderCsvDocument document = Document(temp.path());
    LogicTableCell* outer = Cell(1, 1, 1, 1, {L"top"});
    // The cast relies on Cell giving a cell with lines a CTextLine as content. The inner table is
    // added behind the line "top", and each of its cells becomes a further line of the same field
    // instead of a record or column.
    static_cast<nsPDFData::CTextLine*>(outer->content)
        ->childLines.push_back(Table({0, 10}, {0, 10, 20}, {Cell(1, 1, 1, 1, {L"in1"}), Cell(1, 2, 1, 2, {L"in2"})}));
    nsPDFData::CTextPage page;
    AddGroup(page, {Table({0, 10}, {0, 10, 20}, {outer, Cell(1, 2, 1, 2, {L"right"})})});
    document.AddPage(page);
    EXPECT_EQ(PageText(document), "\"top\nin1\nin2\",\"right\",\n,\n,\n");
}

TEST(BorderCsvDocument, JoinsWordsWithBlanksForTheirGaps)
{
    pwtest::TempDir temp;
    struct Case {
        float secondX;
        TextMeasureCallback measure;
        const char* text;
    };
    // "ab" at size 10 ends at 10; a blank is 2.5 wide.
    const Case cases[] = {
        {16.5f, pwtest::FakeMeasure, "\"ab  cd\",\n,\n"},  // 2.6 blanks
        {11.0f, pwtest::FakeMeasure, "\"ab cd\",\n,\n"},   // 0.4 blank: a space, as in the Word output
        {10.5f, pwtest::FakeMeasure, "\"abcd\",\n,\n"},    // 0.2 blank: pieces of one word
        {10.0f, pwtest::FakeMeasure, "\"abcd\",\n,\n"},    // touching
        {4.0f, pwtest::FakeMeasure, "\"abcd\",\n,\n"},     // overlapping
        // A blank that measures nothing counts as a fifth of the size (2):
        // a recognised word's gap still becomes blanks.
        {16.5f, ZeroMeasure, "\"ab   cd\",\n,\n"},
        {16.5f, NoFontMeasure, "\"ab   cd\",\n,\n"},
        {11.0f, NoFontMeasure, "\"ab cd\",\n,\n"},
        {10.0f, NoFontMeasure, "\"abcd\",\n,\n"},
    };
    for (const Case& c : cases) {
        CBorderCsvDocument document = Document(temp.path(), false, true, c.measure);
        nsPDFData::CTextPage page;
        // Both words have character boxes here, so their gap decides. A gap of 6.5 is 2.6 blanks
        // and is cut down to two with a blank of 2.5, but is 3.25 and gives three with a blank of
        // 2.
        AddGroup(page, {Line({WordAt(L"ab", 0), WordAt(L"cd", c.secondX)})});
        document.AddPage(page);
        EXPECT_EQ(PageText(document), c.text) << c.secondX;
    }
}

TEST(BorderCsvDocument, MeasuresEveryGapOfALineInItsFirstWordsFont)
{
    struct Case {
        TextMeasureCallback measure;
        float blank;        // one blank of the first word, size 10
        const char* text;   // the second word at x 16.5 after "ab" ending at 10
    };
    const Case cases[] = {
        {pwtest::FakeMeasure, 2.5f, "  cd"},
        {NoFontMeasure, 2.0f, "   cd"},  // a fifth of the size
    };
    for (const Case& c : cases) {
        const CsvMeasureHolder holder{{c.measure, true, false}};
        // These words never enter a page, so the test owns them itself.
        std::unique_ptr<nsPDFData::CTextWord> first(WordAt(L"ab", 0));
        // Made with 30 as its last argument, unlike the first word. A fifth of 30 would be a blank
        // of 6 and the gap of 6.5 would then give one blank, not three.
        std::unique_ptr<nsPDFData::CTextWord> second(WordAt(L"cd", 16.5f, 30.0f));
        EXPECT_FLOAT_EQ(CsvMeasureBlank(*first, holder), c.blank);
        // The 10 is where the word before ended. The result is the blanks for the gap from there
        // to 16.5 followed by the second word's text, without the first word.
        EXPECT_EQ(Utf8(CsvWordText(*first, holder, *second, 10.0f, false)), c.text);
        // With the last argument true the word comes without blanks, although the gap is the same.
        EXPECT_EQ(Utf8(CsvWordText(*first, holder, *second, 10.0f, true)), "cd");
    }
}

// The recogniser made its words whole: words of a scanned page stay apart
// even where their boxes touch or overlap.
TEST(BorderCsvDocument, PartsRecognisedWordsHoweverTheirBoxesMeet)
{
    pwtest::TempDir temp;
    for (float secondX : {10.0f, 4.0f, 16.5f}) {
        CBorderCsvDocument document = Document(temp.path());
        nsPDFData::CTextPage page;
        nsPDFData::CTextWord* first = WordAt(L"ab", 0);
        nsPDFData::CTextWord* second = WordAt(L"cd", secondX);
        // Clearing the character boxes is what makes these words count as recognised ones.
        first->charBoxes.clear();
        second->charBoxes.clear();
        AddGroup(page, {Line({first, second})});
        document.AddPage(page);
        // Words that touch or overlap get one blank, the least that parts them. A wide gap is
        // still measured: 6.5 at 2.5 a blank gives two.
        EXPECT_EQ(PageText(document), secondX > 16.0f ? "\"ab  cd\",\n,\n" : "\"ab cd\",\n,\n") << secondX;
    }
}

TEST(BorderCsvDocument, PartsAFootnoteMarkFromTheWordItTouches)
{
    pwtest::TempDir temp;
    CBorderCsvDocument document = Document(temp.path());
    nsPDFData::CTextPage page;
    nsPDFData::CTextWord* word = WordAt(L"estimated", 0, 11.0f);
    word->height = 13.0f;
    // The mark begins exactly where the word ends. Words of one size join at such a gap, as "abcd"
    // above, but here size and height differ and a blank is expected.
    nsPDFData::CTextWord* mark = WordAt(L"16", Right(*word), 6.5f);
    mark->height = 7.0f;
    nsPDFData::CTextWord* next = WordAt(L"in", Right(*mark) + 3.0f, 11.0f);
    next->height = 13.0f;
    AddGroup(page, {Line({word, mark, next})});
    document.AddPage(page);
    EXPECT_EQ(PageText(document), "\"estimated 16 in\",\n,\n");
}

TEST(BorderCsvDocument, KeepsACellWithEmptyEdgeLinesOneField)
{
    pwtest::TempDir temp;
    // The check needs a real CSV reader, so the test is skipped where Python is not installed.
    if (SystemPython().empty())
        GTEST_SKIP() << "no /usr/bin/python3 to read the CSV back";
    const fs::path out = temp / "out";
    fs::create_directories(out);
    CBorderCsvDocument document = Document(out);
    nsPDFData::CTextPage page;
    // Empty lines at the start, middle and end of a cell are the hard cases: each must survive as
    // a line feed inside the quotes and must not end the record.
    AddGroup(page, {Table({0, 10, 20}, {0, 10, 20},
                          {Cell(1, 1, 1, 1, {L"", L"middle", L""}), Cell(1, 2, 1, 2, {L"", L"", L"x", L""}),
                           Cell(2, 1, 2, 1, {L"a", L"", L"b"}), Cell(2, 2, 2, 2, {L"end"})}),
                    Line({Word(L"after")})});
    document.AddPage(page);
    ASSERT_TRUE(document.EndDocument());
    int status = 0;
    // newline='' leaves the line breaks to the csv module, and repr makes the ones inside a field
    // visible in the output.
    const std::string output = RunPython(
        temp.path(), "import csv, sys\nfor row in csv.reader(open(sys.argv[1], encoding='utf-8', newline='')):\n"
                     "    print(repr(row))\n",
        {(out / "Page1.csv").string()}, status);
    EXPECT_EQ(status, 0);
    // The empty last field of each row comes from the comma at its end. The two rows of empty
    // fields are the records that close the table and the group.
    EXPECT_EQ(output, "['\\nmiddle\\n', '\\n\\nx\\n', '']\n['a\\n\\nb', 'end', '']\n['', '']\n['after', '']\n"
                      "['', '']\n");
}

TEST(BorderCsvDocument, WritesAFilePerPageOrOneForTheDocument)
{
    pwtest::TempDir temp;
    for (const bool oneSheet : {false, true}) {
        const fs::path out = temp / (oneSheet ? "one" : "pages");
        fs::create_directories(out);
        // Text outside tables is switched off. A table is then followed by one empty record only,
        // since the group adds none of its own.
        CBorderCsvDocument document = Document(out, oneSheet, false);
        // Pages 3, 4 and 9 of a PDF; tables only, so the first page is empty.
        nsPDFData::CTextPage empty, second, third;
        AddGroup(empty, {Line({Word(L"text")})});
        AddGroup(second, {Table({0, 10}, {0, 10}, {Cell(1, 1, 1, 1, {L"t2"})})});
        AddGroup(third, {Table({0, 10}, {0, 10}, {Cell(1, 1, 1, 1, {L"t3"})})});
        for (const nsPDFData::CTextPage* page : {&empty, &second, &third})
            document.AddPage(*page);
        ASSERT_TRUE(document.EndDocument());
        if (oneSheet) {
            // The page without tables adds nothing to the common file, not even an empty record.
            EXPECT_EQ(docxtest::ReadBytes(out / "sheet.csv"), "\"t2\",\n,\n\"t3\",\n,\n");
            EXPECT_FALSE(fs::exists(out / "Page1.csv"));
            continue;
        }
        // Files are numbered by the order in which pages are added. The page with nothing to write
        // still gets its file, holding a single comma, so the numbers after it do not move.
        EXPECT_EQ(docxtest::ReadBytes(out / "Page1.csv"), ",");
        EXPECT_EQ(docxtest::ReadBytes(out / "Page2.csv"), "\"t2\",\n,\n");
        EXPECT_EQ(docxtest::ReadBytes(out / "Page3.csv"), "\"t3\",\n,\n");
        EXPECT_FALSE(fs::exists(out / "Page4.csv"));
    }
    // A document without text still gives its one file.
    const fs::path none = temp / "none";
    fs::create_directories(none);
    // No page is added at all before the document ends.
    CBorderCsvDocument document = Document(none, true, false);
    ASSERT_TRUE(document.EndDocument());
    EXPECT_EQ(docxtest::ReadBytes(none / "sheet.csv"), ",");
}

TEST(BorderCsvDocument, ReportsAFileThatCannotBeWritten)
{
    pwtest::TempDir temp;
    // This folder is never created. The document does not make it, and the failure shows in the
    // result of EndDocument, so callers have to check that value.
    CBorderCsvDocument document = Document(temp / "missing");
    nsPDFData::CTextPage page;
    AddGroup(page, {Line({Word(L"x")})});
    document.AddPage(page);
    EXPECT_FALSE(document.EndDocument());
}

TEST(BorderExcelWriter, BeginsTheDocumentOfTheFormat)
{
    pwtest::TempDir temp;
    CBorderExcelWriter writer;
    const std::wstring tempFolder = docxtest::Wide(temp.path());
    const std::wstring program = Utf8ToWString(PW_SOURCE_DIR);
    // The format decides which of the two documents exists after this call; the other pointer is
    // null. For XLSX the package's folders and first files are laid out under TempCreateDir in the
    // temporary folder.
    ASSERT_TRUE(writer.BeginDocument(2, tempFolder, program, docxtest::Wide(temp / "a.xlsx"), pwtest::FakeMeasure,
                                     false, true, false, FORMAT_XLSX, true, true, false, 1, false));
    ASSERT_NE(writer.XlsxDocument(), nullptr);
    EXPECT_EQ(writer.CsvDocument(), nullptr);
    EXPECT_TRUE(fs::is_regular_file(temp / "TempCreateDir" / "_rels" / ".rels"));
    EXPECT_TRUE(fs::is_directory(temp / "TempCreateDir" / "xl" / "worksheets" / "_rels"));

    // The same writer begins again without Reset(), and the CSV document replaces the XLSX one.
    // For CSV the output path names a folder, which this call creates.
    ASSERT_TRUE(writer.BeginDocument(2, tempFolder, program, docxtest::Wide(temp / "csv"), pwtest::FakeMeasure, false,
                                     true, false, FORMAT_CSV, true, true, false, 1, false));
    EXPECT_EQ(writer.XlsxDocument(), nullptr);
    ASSERT_NE(writer.CsvDocument(), nullptr);
    EXPECT_TRUE(fs::is_directory(temp / "csv"));
    writer.Reset();
    EXPECT_EQ(writer.CsvDocument(), nullptr);

    // An output folder that cannot be made fails the begin step.
    std::ofstream(temp / "file") << "x";
    // "file" is a regular file, so no folder can be made below it, and the call must return false.
    EXPECT_FALSE(writer.BeginDocument(1, tempFolder, program, docxtest::Wide(temp / "file" / "csv"),
                                      pwtest::FakeMeasure, false, true, false, FORMAT_CSV, true, true, false, 1, false));
}
