// The graphic, table and area records of the page model: path pieces and
// rulings, path groups, picture regions, out-of-flow items, links, the logic
// table with its cells, and the user's or detected areas. Plain records made
// with new; each owning member says what it deletes. Factories return
// std::unique_ptr; call release() to hand the object to a model list. No locks:
// the document record guards its area lists itself. Nothing fails except
// allocation.
#pragma once

#include "model/PdfData.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

struct ShapeSegment;

// A stretch of a ruling that a table area covers, along the ruling's direction.
struct CoveredInterval {
    float start = 0.0f;
    float end = 0.0f;

    bool operator==(const CoveredInterval&) const = default;
};

// The ruling box of a segment and the rulings joined into it. Copying copies
// the pointers, never what they point to.
struct RegionBox {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    std::vector<ShapeSegment*> pieces;  // not owned: the rulings joined into this one
    std::vector<void*> extraItems;      // not owned; empty for page rulings

    bool operator==(const RegionBox&) const = default;
};

// One straight or curved piece of a vector path; in table detection also one
// ruling line. Owns nothing by pointer.
struct ShapeSegment {
    ShapeSegment() = default;

    // A new segment with every field copied except the covered intervals,
    // which belong to the page's cutting of this very segment.
    std::unique_ptr<ShapeSegment> CopyTo() const;

    float startX = 0.0f;
    float startY = 0.0f;
    float endX = 0.0f;
    float endY = 0.0f;
    float control1X = 0.0f;  // a straight piece has both control points at its start
    float control1Y = 0.0f;
    float control2X = 0.0f;
    float control2Y = 0.0f;
    double red = 0.0;        // 0..255
    double green = 0.0;
    double blue = 0.0;
    double alpha = 1.0;      // 255 when stroked, 0 when not
    float lineWidth = 0.0f;  // points
    float x = 0.0f;          // own box of the piece
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    bool curved = false;
    bool stroked = true;     // table detection reads a ruling's colour only when set
    bool insideTable = false;
    int dashStyle = 0;       // 0 solid (and fills), 1 to 4 the dash kinds
    int zOrder = 0;
    RegionBox region;        // the ruling box (the own box at construction) and joined pieces
    bool absorbed = false;   // joined into a longer collinear ruling; copied with `region`
    bool horizontal = false; // copied with `region`
    std::list<CoveredInterval> coveredIntervals;  // sorted by start

    bool operator==(const ShapeSegment&) const = default;
};

// Copies `source`'s region (rectangle and both vectors) and the two flags that
// go with it (absorbed, horizontal) into `target`.
void CopyRegionBox(const ShapeSegment& source, ShapeSegment& target);
// Deletes one segment; null is allowed.
void DeleteShapeSegment(ShapeSegment* segment);

// One collected vector path of the page.
struct PathGroup {
    PathGroup() = default;
    ~PathGroup();  // deletes the segments
    PathGroup(const PathGroup&) = delete;
    PathGroup& operator=(const PathGroup&) = delete;

    std::vector<ShapeSegment*> segments;  // owned, in drawing order
    double red = 0.0;                     // fill or stroke colour, 0..255
    double green = 0.0;
    double blue = 0.0;
    double alpha = 1.0;                   // 255 filled, 0 stroked
    bool filled = true;
    bool closed = false;                  // kept for the writers that read it; nothing sets it
    bool hasClip = false;
    bool isDecoration = false;            // taken as underline, strike-through or highlight
    bool visible = true;                  // not a white fill on white
    bool seeThrough = false;              // painted partly: hides no text under it
    float x = 0.0f;                       // box, widened by the line width
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float clipX = 0.0f;                   // clip box in force, valid when hasClip
    float clipY = 0.0f;
    float clipWidth = 0.0f;
    float clipHeight = 0.0f;
    int sequence = 0;                     // display-node sequence: z order among paths and images
    int nodeIndex = 0;
    LinkKind linkKind = LinkKind::None;   // a link over the path, for the writers
    std::wstring linkTarget;
};

// Resets a group to its construction values, deleting the segments it held.
void InitPathGroup(PathGroup& group);
// Deletes a group with its segments; null is allowed.
void FreePathGroup(PathGroup* group);

// One picture region of the page, a cropped picture, or a rendered bitmap.
struct ImageRecord {
    ImageRecord() = default;
    ~ImageRecord();  // frees `data`
    ImageRecord(const ImageRecord&) = delete;
    ImageRecord& operator=(const ImageRecord&) = delete;

    float pixelWidth = 0.0f;
    float pixelHeight = 0.0f;
    int dataSize = 0;               // bytes in `data`
    unsigned char* data = nullptr;  // owned (new[]/delete[]): pixels, or the JPEG file's bytes
    float x = 0.0f;                 // box on the page, points
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    int sequence = 0;               // z order, or the running number of a user image area
    LinkKind linkKind = LinkKind::None;
    std::wstring linkTarget;
    int nodeIndex = 0;
    int areaFlag = 0;               // 1 when drawn under a clip; always 1 for shadings and tiles
    bool opaque = false;            // hides everything under its box (clips, if any, are that box)
    int imageNumber = 0;            // number of the EPUB image file
};

// Resets a record to its construction values, freeing its data.
void InitImageRecord(ImageRecord& record);
// Frees the pixel data and the link target only; the record stays usable.
void FreeImageRecordData(ImageRecord& record);
// Deletes a record with its data; null is allowed.
void DeleteImageRecord(ImageRecord* record);

// An object kept out of the text flow: vertical text, an OCR drop cap, or a
// table moved out by layout.
struct OutOfFlowItem {
    OutOfFlowItem() = default;
    ~OutOfFlowItem();  // deletes `item`
    OutOfFlowItem(const OutOfFlowItem&) = delete;
    OutOfFlowItem& operator=(const OutOfFlowItem&) = delete;

    nsPDFData::CTextBase* item = nullptr;  // owned (virtual delete)
    float x = 0.0f;                        // the item's box where the creator sets it
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    int angle = 0;                         // 90 or 270 for vertical text
};

// Resets an item to all zero, deleting the object it held.
void InitOutOfFlowItem(OutOfFlowItem& item);

// One link of a page. Owned by the engine's anchor lists once attached.
struct PageLink {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float targetY = 0.0f;     // target position on the target page
    LinkKind linkKind = LinkKind::None;
    int targetPage = 0;
    std::wstring targetText;  // the address, or the target page number as text
    int anchorNumber = 0;     // 0 until the first word that takes the link numbers it
    bool used = false;        // a word took the link

    bool operator==(const PageLink&) const = default;
};

// The four borders of a table cell; all zero when cleared.
struct CellBorders {
    double leftRed = 0.0, leftGreen = 0.0, leftBlue = 0.0, leftAlpha = 0.0;
    double rightRed = 0.0, rightGreen = 0.0, rightBlue = 0.0, rightAlpha = 0.0;
    double topRed = 0.0, topGreen = 0.0, topBlue = 0.0, topAlpha = 0.0;
    double bottomRed = 0.0, bottomGreen = 0.0, bottomBlue = 0.0, bottomAlpha = 0.0;
    int leftStyle = 0, rightStyle = 0, topStyle = 0, bottomStyle = 0;  // the ruling's dashStyle
    float leftWidth = 0.0f, rightWidth = 0.0f, topWidth = 0.0f, bottomWidth = 0.0f;

    bool operator==(const CellBorders&) const = default;
};

void InitCellBorders(CellBorders& borders);
void CopyCellBorders(const CellBorders& source, CellBorders& destination);

// One cell of a logic table; a merged cell spans several bands.
struct LogicTableCell {
    LogicTableCell() = default;
    ~LogicTableCell();  // deletes `content`
    LogicTableCell(const LogicTableCell&) = delete;
    LogicTableCell& operator=(const LogicTableCell&) = delete;

    // A new cell with bands, borders, fill colour, colour index and text;
    // `content` stays null.
    std::unique_ptr<LogicTableCell> CopyTo() const;

    nsPDFData::CTextBase* content = nullptr;  // owned (virtual delete); may be null
    int firstRow = 0;                         // 1-based band numbers, inclusive
    int firstColumn = 0;
    int lastRow = 0;
    int lastColumn = 0;
    CellBorders borders;  // left and top widths also offset the cell's text
    double fillRed = 0.0; // fill colour found behind the cell, 0 when none
    double fillGreen = 0.0;
    double fillBlue = 0.0;
    double fillAlpha = 0.0;
    int colorIndex = -1;  // index in the table's colour map, -1 none
    std::wstring text;    // the cell text where a builder keeps it apart from `content`
};

namespace nsPDFData {

// A table built from rulings or text. Its box: x = first column line,
// y = first row line, extents to the last lines. Row band r (1-based) lies
// between rowLines[r - 1] and rowLines[r]; columns likewise.
class CLogicTable : public CTextLine {
public:
    CLogicTable() : CTextLine(TEXT_KIND_TABLE) {}
    // The box, both line vectors and a copy of every cell without its content.
    CLogicTable(const CLogicTable& source);
    CLogicTable& operator=(const CLogicTable&) = delete;
    ~CLogicTable() override;  // deletes every cell with its content

    std::vector<float> rowLines;        // top to bottom
    std::vector<float> columnLines;     // left to right
    std::vector<LogicTableCell*> cells; // owned; merged cells once
};

}  // namespace nsPDFData

// Per row band of the table (index band - 1): true when a cell covering the
// band holds a word. Such a row may need more room than it had on the page
// (the output font can wrap its text onto one more line), so writers let it
// grow; an empty band keeps its height.
std::vector<bool> RowsHoldingText(const nsPDFData::CLogicTable& table);

enum : int {
    AREA_TABLE = 1,
    AREA_IMAGE = 2,
};

// A table or image area of one page: drawn by the user, made by table
// detection, or copied to other pages. Not copyable by value: use CopyFrom
// (shallow) or the clones (deep).
struct PageArea {
    PageArea() = default;
    // Deletes the segments of both own lists and the table; never the
    // attached page rulings.
    ~PageArea();
    PageArea(const PageArea&) = delete;
    PageArea& operator=(const PageArea&) = delete;

    // Shallow copy of `source` into this area: rectangle, page, kind, tag, the
    // four lists' pointers, the border pointers and the table pointer. The two
    // then share lines and table, so only one of them may be destroyed while
    // they do. Whatever this area owned before is not freed.
    void CopyFrom(const PageArea& source);
    // A new area with the same rectangle, page and kind, no table, no attached
    // rulings, and new own segments carrying `stroked`, region (with flags),
    // colour, alpha and line width; the border pointers point to the copies.
    std::unique_ptr<PageArea> CloneWithoutTable() const;
    // As CloneWithoutTable, for page `pageNumber`, with a copy of the table
    // (cells without content).
    std::unique_ptr<PageArea> CloneToPage(int pageNumber) const;
    // Hands the table to the caller, who then owns it; the area keeps none.
    nsPDFData::CLogicTable* DetachTable();

    RectF Box() const { return RectF{x, y, width, height}; }

    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    int page = -1;               // 1-based
    int areaKind = AREA_TABLE;
    // Owned: top and bottom border and the row lines, kept sorted by ruling box y.
    std::list<ShapeSegment*> horizontalRulings;
    // Owned: left and right border and the column lines, kept sorted by ruling box x.
    std::list<ShapeSegment*> verticalRulings;
    std::list<ShapeSegment*> attachedHorizontal;  // not owned: page rulings that meet the area
    std::list<ShapeSegment*> attachedVertical;    // not owned
    ShapeSegment* leftBorder = nullptr;    // points into verticalRulings
    ShapeSegment* topBorder = nullptr;     // points into horizontalRulings
    ShapeSegment* rightBorder = nullptr;   // points into verticalRulings
    ShapeSegment* bottomBorder = nullptr;  // points into horizontalRulings
    nsPDFData::CLogicTable* table = nullptr;  // owned (virtual delete); null until analysed
    int tag = 0;                 // the area editor's own value; copied by CopyFrom, read by nothing here
};

// Destroys and frees an area; null is allowed.
void DeleteArea(PageArea* area);

// Cuts an area placed on a page (a copy from another page) to the page's box
// (`page`, points from the page's top left, unturned), so that nothing of it
// reaches past the page: the rectangle becomes its part on the page; the own
// rulings past an edge go, except the line furthest out, which comes onto the
// edge and closes the table there; rulings are cut to the box; the table keeps
// the bands that reach onto the page, cut to it, and the cells over them. An
// area that lies wholly on the page stays exactly as it was. False, with the
// area unchanged, when nothing of it lies on the page. Attached page rulings
// are left alone: a copy has none.
bool ClipAreaToPage(PageArea& area, const RectF& page);
