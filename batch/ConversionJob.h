// The record of one file to convert, handed from whoever builds a batch to the
// conversion worker, and the option records that documents and jobs carry.
// Plain values: copied deep, safe to hand between threads by copy.
#pragma once

#include "model/OutputFormat.h"
#include "model/PageList.h"

#include <string>
#include <vector>

enum : int {
    TABLE_DETECT_BORDERS = 1,    // tables from ruling lines: the border-table writer
    TABLE_DETECT_STRUCTURE = 2,  // tables from the text structure: every other value too
};

// Spreadsheet and CSV options, kept per document and copied into the job.
struct ExcelOptions {
    int tableDetectMethod = 0;
    unsigned char oneSheet = 0;       // all pages into one sheet (or one CSV file)
    unsigned char keepFormatting = 0;
    unsigned char tableAreasOnly = 0;

    bool operator==(const ExcelOptions&) const = default;
};

struct EpubOptions {
    unsigned char blankLineBetweenParagraphs = 0;
    unsigned char keepImages = 0;
    unsigned char tablesAsImages = 0;

    bool operator==(const EpubOptions&) const = default;
};

struct ConversionJob {
    std::wstring inputPath;
    std::wstring outputPath;      // a folder for CSV, HTML and page-image output
    std::wstring title;           // the file name without ".pdf"
    PageList pageList;            // 1-based PDF page numbers, in conversion order, held as runs
    std::string userPassword;     // narrow; empty unless the document is locked
    std::string ownerPassword;
    int format = 0;               // OutputFormat
    int wordLayoutMode = 0;
    EpubOptions epubOptions;
    int imageResolution = 0;      // dpi of page images
    int fileIndex = 0;            // the document's 1-based index
    ExcelOptions excelOptions;
    unsigned char txtPageNumbers = 0;
    unsigned char tableByStructure = 0;  // always 0 from the job builder
    unsigned char tableByData = 0;       // always 0 from the job builder
    unsigned char ocr = 0;
    std::string ocrLanguage;
    std::wstring fontName;        // empty: the font map's choice
    unsigned char autoDetect = 0; // undetected pages get their tables from automatic detection
    int pageThreads = 0;          // threads converting pages: 0 every core (within the memory bound), 1 one
    // The page count the import found as sound as an engine's own count (see
    // GetPdfPageCount), or -1: each engine of the job takes it instead of
    // walking the page tree again when the file still announces as many pages.
    int knownPageCount = -1;

    bool operator==(const ConversionJob&) const = default;
};

// The list name ("docx", "image"...) and the extension (".docx", empty for
// folder outputs); both empty for a code without an entry.
std::wstring OutputFormatName(int format);
std::wstring OutputFormatExtension(int format);

// True for the formats whose output path names a folder (CSV, HTML, page images).
bool IsFolderOutput(int format);

// The OCR language code of a language index 0..9 ("nld", "eng"...); empty
// for any other index.
std::string OcrLanguageCode(int languageIndex);
// The index of a code, -1 when it is none of the ten.
int OcrLanguageIndex(const std::string& code);
