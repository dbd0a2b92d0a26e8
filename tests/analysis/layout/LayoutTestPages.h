// Pages for layout tests built directly in the page model, in the shape the
// word extraction delivers (a block holding a column holding a raw line), with
// word extents from the fake measurer: a character 0.5 x size wide, a space
// 0.25 x size, height 1.2 x size. Objects come back as raw pointers for the
// page (or a container) to own, as the model expects.
#pragma once

#include "model/TextPage.h"
#include "tests/support/PdfFixtures.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace layouttest {

using nsPDFData::CLogicTable;
using nsPDFData::CTextBase;
using nsPDFData::CTextLine;
using nsPDFData::CTextPage;
using nsPDFData::CTextWord;

// A word with its top left at (x, y) and the fake measurer's extent.
CTextWord* Word(const std::wstring& text, float x, float y, int order, float size = 10.0f);

// Containers with their boxes recomputed from what they hold.
CTextLine* RawLine(const std::vector<CTextWord*>& words);
CTextLine* Column(const std::vector<CTextBase*>& lines);
CTextLine* Block(const std::vector<CTextLine*>& columns);
// The extraction's shape: block -> column -> raw line -> words.
CTextLine* LineBlock(const std::vector<CTextWord*>& words);

// The words of `text` (split at single spaces) set from x along one line,
// numbered from `order` on; `order` is advanced past them.
std::vector<CTextWord*> Words(const std::wstring& text, float x, float y, int& order, float size = 10.0f);
// LineBlock of Words.
CTextLine* TextBlock(const std::wstring& text, float x, float y, int& order, float size = 10.0f);

// A 1 x 1 table with that box.
CLogicTable* Table(float x, float y, float width, float height);
// A table area holding `table`, for the page's table list.
PageArea* TableArea(CLogicTable* table);

// A page of that size with the fake measurer.
std::unique_ptr<CTextPage> NewPage(float width = 600.0f, float height = 800.0f);

// The words of a line in list order, joined by single spaces.
std::wstring TextOf(const CTextBase& line);
// The text of every line of a column, "[table]" for a table.
std::vector<std::wstring> LineTexts(const CTextBase& column);
// The raw lines' texts of a column, looking inside its paragraphs (the shape
// of Word pages and reflow pages) as well as at raw lines held directly.
std::vector<std::wstring> FlowLineTexts(const CTextBase& column);
// The page's blocks without the spacer paragraphs Word layout puts between them.
std::list<CTextBase*> ContentBlocks(const CTextPage& page);
// The nested child lines at `path` (indexes into childLines), e.g. {0, 1}
// is the second column of the first block of `blocks`.
CTextBase* At(const std::list<CTextBase*>& blocks, std::initializer_list<size_t> path);

// Every word in the page's blocks and out-of-flow items.
std::vector<const CTextWord*> AllWords(const CTextPage& page);

// A record of every word before layout, to prove afterwards that each word is
// still there or was dropped only as a repeat of text that is still there at
// the same place.
class WordLedger {
public:
    explicit WordLedger(const CTextPage& page);
    // Empty when nothing was lost; otherwise the lost words' texts.
    std::vector<std::wstring> LostWords(const CTextPage& page) const;
    size_t Count() const { return entries_.size(); }
    // The texts of words reachable twice in the page after layout (a word in
    // two places would be written twice).
    static std::vector<std::wstring> DuplicatedWords(const CTextPage& page);

private:
    struct Entry {
        const CTextWord* word;
        std::wstring text;
        RectF box;
    };
    std::vector<Entry> entries_;
};

// The first `maxPages` pages of a PDF read back through the PDF library.
std::vector<pwtest::ReadPage> ReadPdfPages(const std::filesystem::path& path, size_t maxPages);
// An extraction-shaped page from a page read back: glyphs grouped into words
// (at spaces and size changes) and one-line blocks (at a change of baseline
// or a jump), words numbered in the order read.
std::unique_ptr<CTextPage> PageFromGlyphs(const pwtest::ReadPage& read);

}  // namespace layouttest
