// The output format codes and what each format asks of a conversion, in one
// table: how its pages are laid out, whether they look for tables, what
// becomes of their pictures, whether they may convert on several threads,
// which writer builds the output and how the output is named. Constant data:
// safe from any thread; a code that is no format gets a row that asks for
// nothing and has no writer.
#pragma once

#include <array>

enum OutputFormat {
    FORMAT_DOCX = 1,
    FORMAT_PPTX = 2,
    FORMAT_XLSX = 3,
    FORMAT_CSV = 4,
    FORMAT_TXT = 5,
    FORMAT_EPUB = 6,
    FORMAT_HTML = 7,  // has no writer
    FORMAT_IMAGE = 8,
    FORMAT_RTF = 9,
    FORMAT_DOC = 10,
};

// The layout a born-digital page takes. A recognised page takes the OCR
// variant of Flow and Boxed and stays as recognised under the others.
enum class FormatLayout {
    None,    // the page is a picture
    Flow,    // flowing paragraphs, in the word layout modes that ask for them
    Text,    // flowing lines with no paragraph building: plain text
    Boxed,   // positioned boxes: slides and sheets
    Reflow,  // reflowable paragraphs: books
};

// Whether a page looks for tables in its rulings or the user's table areas,
// and takes underlines and highlights from its rulings.
enum class FormatTables {
    None,
    Always,
    // Spreadsheets: the rulings always decorate; ruling tables are looked for
    // only with the borders method, the writer builds the others from the
    // text's structure.
    WithBordersMethod,
    // EPUB: only when tables become pictures of the book.
    WhenTablesAsImages,
};

// What becomes of a page's pictures. Only books keep their graphics unmerged.
enum class FormatPictures {
    None,  // no picture is cut out of the page (image areas still shape it)
    Page,  // the page's pictures are cut out for the writer
    // EPUB: pictures are kept only when asked for, numbered on their page
    // for the book's image folder, graphics stay unmerged, the first page
    // gives a cover and tables may become pictures.
    Book,
};

// What recognition hands the layout: nothing, blocks of paragraphs, raw
// lines, or raw lines whose words are laid out further.
enum class FormatOcrText { None, Blocks, Lines, LaidOutLines };

// The options dialog a format offers and the options its job copies.
enum class FormatOptions { None, Xlsx, Csv, Text, Epub, Image };

// The writer of the standard set that builds the output.
enum class FormatWriter { None, Word, PageImages, Text, Spreadsheet, Epub, Rtf, Presentation };

struct OutputFormatTraits {
    int format = 0;
    const wchar_t* name = L"";       // the list name: "docx", "image"...
    const wchar_t* extension = L"";  // ".docx"; empty for folder outputs
    bool folderOutput = false;       // the output path names a folder of files
    FormatWriter writer = FormatWriter::None;
    FormatLayout layout = FormatLayout::None;
    FormatTables tables = FormatTables::None;
    FormatPictures pictures = FormatPictures::None;
    bool rendersPages = false;  // each page becomes a rendered picture, never analysed text
    // Pages may convert on page threads of their own.
    bool parallelPages = false;
    // Short files may convert whole ahead of their turn: their writers keep
    // nothing of the process between begin and finish but per thread.
    bool convertsAhead = false;
    // The output is a ZIP package, whose parts the shared compressor
    // threads deflate.
    bool zipPackage = false;
    FormatOcrText ocrText = FormatOcrText::None;
    bool ocr = false;             // OCR offered by the window and honoured by the job
    bool ocrDialog = false;       // the OCR options dialog opens for the format
    bool takesOcrForAll = false;  // "apply to all" OCR settings reach the format's documents
    FormatOptions options = FormatOptions::None;
};

inline constexpr std::array<OutputFormatTraits, 10> kOutputFormats{{
    {.format = FORMAT_DOCX, .name = L"docx", .extension = L".docx", .writer = FormatWriter::Word,
     .layout = FormatLayout::Flow, .tables = FormatTables::Always, .pictures = FormatPictures::Page, .parallelPages = true,
     .convertsAhead = true, .zipPackage = true, .ocrText = FormatOcrText::LaidOutLines, .ocr = true, .ocrDialog = true,
     .takesOcrForAll = true},
    {.format = FORMAT_PPTX, .name = L"pptx", .extension = L".pptx", .writer = FormatWriter::Presentation,
     .layout = FormatLayout::Boxed, .tables = FormatTables::Always, .pictures = FormatPictures::Page, .parallelPages = true,
     .convertsAhead = true, .zipPackage = true, .ocrText = FormatOcrText::LaidOutLines, .ocr = true, .ocrDialog = true,
     .takesOcrForAll = true},
    {.format = FORMAT_XLSX, .name = L"xlsx", .extension = L".xlsx", .writer = FormatWriter::Spreadsheet,
     .layout = FormatLayout::Boxed, .tables = FormatTables::WithBordersMethod, .pictures = FormatPictures::None,
     .parallelPages = true, .convertsAhead = true, .zipPackage = true, .ocrText = FormatOcrText::Lines, .ocr = true,
     .ocrDialog = true, .takesOcrForAll = true, .options = FormatOptions::Xlsx},
    {.format = FORMAT_CSV, .name = L"csv", .folderOutput = true, .writer = FormatWriter::Spreadsheet,
     .layout = FormatLayout::Boxed, .tables = FormatTables::WithBordersMethod, .pictures = FormatPictures::None,
     .parallelPages = true, .convertsAhead = true, .ocrText = FormatOcrText::Lines, .ocr = true, .ocrDialog = true,
     .takesOcrForAll = true, .options = FormatOptions::Csv},
    {.format = FORMAT_TXT, .name = L"txt", .extension = L".txt", .writer = FormatWriter::Text, .layout = FormatLayout::Text,
     .pictures = FormatPictures::None, .parallelPages = true, .convertsAhead = true, .ocrText = FormatOcrText::Blocks, .ocr = true,
     .ocrDialog = true, .takesOcrForAll = true, .options = FormatOptions::Text},
    {.format = FORMAT_EPUB, .name = L"epub", .extension = L".epub", .writer = FormatWriter::Epub,
     .layout = FormatLayout::Reflow, .tables = FormatTables::WhenTablesAsImages, .pictures = FormatPictures::Book,
     .parallelPages = true, .zipPackage = true, .ocrText = FormatOcrText::LaidOutLines, .ocrDialog = true,
     .takesOcrForAll = true, .options = FormatOptions::Epub},
    {.format = FORMAT_HTML, .name = L"Html", .folderOutput = true, .layout = FormatLayout::Reflow,
     .tables = FormatTables::Always, .pictures = FormatPictures::Page, .parallelPages = true, .takesOcrForAll = true},
    {.format = FORMAT_IMAGE, .name = L"image", .folderOutput = true, .writer = FormatWriter::PageImages,
     .pictures = FormatPictures::Page, .rendersPages = true, .parallelPages = true, .options = FormatOptions::Image},
    {.format = FORMAT_RTF, .name = L"rtf", .extension = L".rtf", .writer = FormatWriter::Rtf, .layout = FormatLayout::Flow,
     .tables = FormatTables::Always, .pictures = FormatPictures::Page, .parallelPages = true, .convertsAhead = true,
     .ocrText = FormatOcrText::LaidOutLines, .ocr = true, .ocrDialog = true, .takesOcrForAll = true},
    {.format = FORMAT_DOC, .name = L"doc", .extension = L".doc", .writer = FormatWriter::Rtf, .layout = FormatLayout::Flow,
     .tables = FormatTables::Always, .pictures = FormatPictures::Page, .parallelPages = true, .convertsAhead = true,
     .ocrText = FormatOcrText::LaidOutLines, .ocr = true, .ocrDialog = true, .takesOcrForAll = true},
}};

// The row of `format`; for a code that is no format, a row that asks for
// nothing (no writer, no layout, no tables, no pictures, one thread).
inline constexpr OutputFormatTraits kNoOutputFormat{};

constexpr const OutputFormatTraits& FormatTraitsOf(int format)
{
    for (const OutputFormatTraits& row : kOutputFormats) {
        if (row.format == format)
            return row;
    }
    return kNoOutputFormat;
}

// Whether pages of `format` look for tables and take underlines and
// highlights from their rulings. `epubTablesAsImages` is EPUB's option;
// `spreadsheetByBorders` is false when a spreadsheet's tables come from the
// text's structure: its pages then look for no ruling tables, though their
// rulings still decorate (a caller asking about decorations leaves it true).
constexpr bool DetectsTables(int format, bool epubTablesAsImages, bool spreadsheetByBorders = true)
{
    switch (FormatTraitsOf(format).tables) {
    case FormatTables::None: return false;
    case FormatTables::Always: return true;
    case FormatTables::WithBordersMethod: return spreadsheetByBorders;
    case FormatTables::WhenTablesAsImages: return epubTablesAsImages;
    }
    return false;
}
