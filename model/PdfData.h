// The text side of the page model: words, lines (raw lines, columns, blocks,
// paragraphs) and line copies. Objects are made with new and owned through raw
// pointers as each member says; every object can be deleted through a
// CTextBase pointer. No locks: a page and its objects belong to the one thread
// that runs the engine which made it. Nothing here fails except allocation.
#pragma once

#include "model/Geometry.h"
#include "model/LinkKind.h"

#include <list>
#include <string>
#include <vector>

// Font, size and decoration of a word; the structure-table spreadsheet writer
// also uses it as a cell format. Copied member by member.
struct TextStyle {
    std::wstring fontName;    // output font: the PDF font after the font map, or the user's font
    std::wstring familyName;  // family the font map gives beside it (or the user's font)
    std::wstring extraName;   // left empty by extraction, carried by copies
    float size = 0.0f;        // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int underlineKind = 0;    // 1 single, 2 double, 3 dashed
    double ruleRed = 0.0;     // colour of the underline rule, 0..255
    double ruleGreen = 0.0;
    double ruleBlue = 0.0;
    double ruleAlpha = 0.0;
    bool strike = false;
    int strikeKind = 0;       // 1 single, 2 double

    bool operator==(const TextStyle&) const = default;
};

namespace nsPDFData {

enum : int {
    TEXT_KIND_WORD = 0,
    TEXT_KIND_RAW_LINE = 1,   // the words of one baseline, in `children`
    TEXT_KIND_CONTAINER = 2,  // a paragraph, a spacer paragraph, or the holder of an out-of-flow line
    TEXT_KIND_TABLE = 3,      // CLogicTable
    TEXT_KIND_LINE = 4,       // a column of a block
    TEXT_KIND_BLOCK = 5,      // a block of the page: its columns in `childLines`
    TEXT_KIND_PAGE = 6,       // CTextPage
};

// The base of every page-model object: a kind code and a box in points.
// The destructor is the only virtual operation; kinds are told apart by
// `kind` or by dynamic_cast.
class CTextBase {
public:
    explicit CTextBase(int kind) : kind(kind) {}
    virtual ~CTextBase() = default;

    RectF Box() const { return RectF{x, y, width, height}; }
    void SetBox(const RectF& box);

    int kind;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

protected:
    // Only value-like subclasses (words) are copied; containers are not.
    CTextBase(const CTextBase&) = default;
    CTextBase& operator=(const CTextBase&) = default;
};

inline float Right(const CTextBase& item)
{
    return item.x + item.width;
}

inline float Bottom(const CTextBase& item)
{
    return item.y + item.height;
}

// One run of text in one style. Owns nothing by pointer: copies are safe.
class CTextWord : public CTextBase {
public:
    CTextWord() : CTextBase(TEXT_KIND_WORD) {}
    CTextWord(const CTextWord&) = default;
    CTextWord& operator=(const CTextWord&) = default;

    std::wstring text;
    std::vector<RectF> charBoxes;  // one box per character, points
    TextStyle style;
    LinkKind linkKind = LinkKind::None;
    std::wstring linkTarget;
    int anchorNumber = 0;          // for an anchor link: the bookmark the link jumps to
    double red = 0.0;              // text colour, fractions 0..1
    double green = 0.0;
    double blue = 0.0;
    double alpha = 1.0;            // 255 once extraction has filled the word
    int order = 0;                 // reading order id; -1 taken into a table cell, -2 dropped repeat
    bool highlighted = false;      // a coloured filled rectangle lies behind the word
    double highlightRed = 0.0;     // 0..255
    double highlightGreen = 0.0;
    double highlightBlue = 0.0;
    double highlightAlpha = 0.0;
    float measuredWidth = 0.0f;    // extent of `text` by the measure callback; 0 = not measured yet
    float measuredHeight = 0.0f;
    float spaceWidth = 0.0f;       // extent of one space in the word's font; 0 = not measured yet
    float spaceHeight = 0.0f;
    float charSpacing = 0.0f;      // extra spacing between the word's characters, points
    float gapCharSpacing = 0.0f;   // extra spacing of the gap after the word
    int widthScale = 100;          // horizontal scale of the characters, percent
    int gapWidthScale = 100;       // horizontal scale of the gap after the word, percent
    int spacesAfter = 1;           // spaces written after the word; -1 = a tab to `tabPosition`
    float tabPosition = 0.0f;      // points, when spacesAfter is -1
    float baselineShift = 0.0f;    // points the word's baseline lies above its line's (below: negative)
};

// The container of the model: raw line (1), container/paragraph (2), column (4)
// or block (5), by its kind. Not copyable: it owns what it holds.
class CTextLine : public CTextBase {
public:
    explicit CTextLine(int kind) : CTextBase(kind) {}
    ~CTextLine() override;
    CTextLine(const CTextLine&) = delete;
    CTextLine& operator=(const CTextLine&) = delete;

    // Owned (virtual delete): the words of a raw line, or of the line held by
    // an out-of-flow container. A CTextLineCopy shares them instead (below).
    std::list<CTextBase*> children;
    // Owned (virtual delete): a block's columns; a column's raw lines, tables
    // or paragraphs; a paragraph's raw lines.
    std::list<CTextBase*> childLines;
    // Owned (plain delete): the column gaps that the column-section step
    // attaches to a block.
    std::vector<RectF*> ownedObjects;

    int firstWordOrder = 0;      // `order` of the first word; creators set -1 until it arrives
    bool isSpacer = false;       // an empty paragraph that only adds vertical space
    bool needsFitting = false;   // the measured text does not fit the line's width
    bool uniformStyle = true;    // every word has the font name and size of the first
    // Layout moved and resized the words of this raw line when it spread its
    // run of lines: their boxes no longer show their baselines, so their
    // baseline shifts were marked before and stay as they are.
    bool wordsSpread = false;
    float naturalHeight = 0.0f;  // measured height of the line's text
    float spaceBefore = 0.0f;
    float spaceAfter = 0.0f;     // no layout step sets it
    float leftIndent = 0.0f;
    float rightIndent = 0.0f;
    float firstLineIndent = 0.0f;
    int lineSpacingMode = 0;     // 1 single, 2 exact, 3 proportional
    float lineHeight = 0.0f;     // 12 in mode 1, points in mode 2, 12 x the multiple in mode 3
    float mainFontSize = 0.0f;   // the largest word size of the line
};

// A line placed into a table cell or a paragraph while its words stay shared
// with the source. Copies kind, box, firstWordOrder, isSpacer, needsFitting
// and wordsSpread; a raw-line copy shares the source's word pointers in
// `children`; a column or block copy holds new copies of the source's child
// lines (owned, as in any CTextLine); other kinds copy no children.
class CTextLineCopy : public CTextLine {
public:
    explicit CTextLineCopy(const CTextLine& source);
    // A copy of a copy follows the same rule (the words stay shared).
    CTextLineCopy(const CTextLineCopy& source) : CTextLineCopy(static_cast<const CTextLine&>(source)) {}
    // Deletes the shared words only when `ownsChildren` is set, and then first
    // sets it on every child copy, so that ownership passes down the tree.
    ~CTextLineCopy() override;

    // Set by code that takes the words over from their source line.
    bool ownsChildren = false;
};

}  // namespace nsPDFData
