/*
 * Turns one analysed page into a single line of JSON, built by plain string concatenation.
 * PageToJson walks the block tree and the out-of-flow items once, collects pointers to their
 * words, and hands that list to the word and link writers; tables, paths, images and the layout
 * tree are read from the page separately. The word pointers belong to the page, so it must stay
 * unchanged until the call returns. Text passes through JsonString after conversion to UTF-8 and
 * floats through JsonNumber, which keeps the result parseable.
 */
#include "tools/pagedump/JsonWriter.h"

#include "analysis/tables/TableSummary.h"

#include "model/Encoding.h"
#include "model/PageRecords.h"
#include "model/TextPage.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <list>
#include <vector>

using nsPDFData::CTextBase;
using nsPDFData::CTextLine;
using nsPDFData::CTextWord;

// Works byte by byte and returns the text with its quotes. Bytes from 0x80 up are copied
// unchanged, so multi-byte characters stay whole; nothing checks that the input is valid UTF-8.
std::string JsonString(const std::string& utf8)
{
    std::string out = "\"";
    for (const char ch : utf8) {
        // Where plain char is signed, a byte such as 0xC3 would be negative, pass the test for
        // control characters below and index outside the hex digits.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                static const char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

// Gives the shortest text that reads back as the same float, so 0.1f is written 0.1 and not
// 0.100000001. The decimal sign is a point whatever the locale, as JSON requires.
std::string JsonNumber(float value)
{
    // JSON has no spelling for infinity or NaN; one such value would make the whole line
    // unreadable.
    if (!std::isfinite(value))
        return "0";
    char buffer[32];
    // to_chars writes no terminating zero, so the string's end has to come from the returned
    // pointer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

namespace {

// Takes a corner and a size, not two corners: callers that hold edges subtract them first.
std::string Box(float x, float y, float width, float height)
{
    return "[" + JsonNumber(x) + "," + JsonNumber(y) + "," + JsonNumber(width) + "," + JsonNumber(height) + "]";
}

// Word colours are fractions of one, unlike those Rgb255 takes. 0.5 becomes 127.5 and rounds to
// 128; values outside 0..1 are clamped first.
int Channel(double fraction)
{
    return static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 255.0));
}

// Model colours of graphics and decorations are 0..255 already.
std::string Rgb255(double red, double green, double blue)
{
    const auto channel = [](double value) {
        return std::to_string(static_cast<int>(std::lround(std::clamp(value, 0.0, 255.0))));
    };
    return "[" + channel(red) + "," + channel(green) + "," + channel(blue) + "]";
}

std::string Bool(bool value)
{
    return value ? "true" : "false";
}

// The highlight and link members are left out when the word has none, so a reader must treat them
// as optional; the other members are written for every word.
std::string WordJson(const CTextWord& word)
{
    const std::wstring& font = word.style.familyName.empty() ? word.style.fontName : word.style.familyName;
    std::string out = "{\"text\":" + JsonString(WStringToUtf8(word.text));
    out += ",\"box\":" + Box(word.x, word.y, word.width, word.height);
    out += ",\"font\":" + JsonString(WStringToUtf8(font));
    out += ",\"size\":" + JsonNumber(word.style.size);
    out += std::string(",\"bold\":") + (word.style.bold ? "true" : "false");
    out += std::string(",\"italic\":") + (word.style.italic ? "true" : "false");
    out += ",\"color\":[" + std::to_string(Channel(word.red)) + "," + std::to_string(Channel(word.green)) + "," +
           std::to_string(Channel(word.blue)) + "]";
    // The stored kind counts only while its flag is set: 0 means no line, whatever kind the style
    // still holds.
    out += ",\"underline\":" + std::to_string(word.style.underline ? word.style.underlineKind : 0);
    out += ",\"strike\":" + std::to_string(word.style.strike ? word.style.strikeKind : 0);
    if (word.highlighted)
        out += ",\"highlight\":" + Rgb255(word.highlightRed, word.highlightGreen, word.highlightBlue);
    if (word.linkKind != LinkKind::None) {
        out += ",\"link\":{\"kind\":" + std::to_string(LinkKindNumber(word.linkKind)) +
               ",\"target\":" + JsonString(WStringToUtf8(word.linkTarget)) +
               ",\"anchor\":" + std::to_string(word.anchorNumber) + "}";
    }
    return out + "}";
}

// Words in the page's order: depth first through blocks, columns and lines.
void CollectWords(const CTextBase* node, std::vector<const CTextWord*>& words)
{
    // A null node is allowed: each of the casts yields null for it and the walk returns with
    // nothing added.
    if (const auto* word = dynamic_cast<const CTextWord*>(node)) {
        words.push_back(word);
        return;
    }
    if (const auto* table = dynamic_cast<const nsPDFData::CLogicTable*>(node)) {
        // Words come out in the order the cells are stored. A cell's content may be null, but the
        // cell itself is dereferenced and must exist.
        for (const LogicTableCell* cell : table->cells)
            CollectWords(cell->content, words);
        return;
    }
    const auto* line = dynamic_cast<const CTextLine*>(node);
    if (!line)
        return;
    // Nested lines go before direct children, so if a node has both, the words of its nested lines
    // come first.
    for (const CTextBase* child : line->childLines)
        CollectWords(child, words);
    for (const CTextBase* child : line->children)
        CollectWords(child, words);
}

std::string WordArray(const std::vector<const CTextWord*>& words)
{
    std::string out = "[";
    for (size_t i = 0; i < words.size(); ++i)
        out += (i ? "," : "") + WordJson(*words[i]);
    return out + "]";
}

// One entry per distinct link the words took, boxed around those words.
std::string LinksJson(const std::vector<const CTextWord*>& words)
{
    // Holds edges instead of a width and height, so that growing the box is a plain minimum and
    // maximum.
    struct Entry {
        LinkKind kind;
        std::wstring target;
        int anchor;
        float x0, y0, x1, y1;
    };
    std::vector<Entry> entries;
    for (const CTextWord* word : words) {
        if (word->linkKind == LinkKind::None)
            continue;
        Entry* found = nullptr;
        // Kind, target and anchor must all agree. Two places on the page with the same link
        // therefore share one entry, and its box also spans what lies between them.
        for (Entry& e : entries)
            if (e.kind == word->linkKind && e.target == word->linkTarget && e.anchor == word->anchorNumber)
                found = &e;
        if (!found) {
            entries.push_back({word->linkKind, word->linkTarget, word->anchorNumber, word->x, word->y,
                               word->x + word->width, word->y + word->height});
            continue;
        }
        // Words spanning x 10..30 and 35..60 give edges 10 and 60, written below as x 10 and width
        // 50.
        found->x0 = std::min(found->x0, word->x);
        found->y0 = std::min(found->y0, word->y);
        found->x1 = std::max(found->x1, word->x + word->width);
        found->y1 = std::max(found->y1, word->y + word->height);
    }
    std::string out = "[";
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        out += i ? "," : "";
        out += "{\"kind\":" + std::to_string(LinkKindNumber(e.kind)) +
               ",\"target\":" + JsonString(WStringToUtf8(e.target)) + ",\"anchor\":" + std::to_string(e.anchor) +
               ",\"box\":" + Box(e.x0, e.y0, e.x1 - e.x0, e.y1 - e.y0) + "}";
    }
    return out + "]";
}

// Row and column counts are taken from the summary as given, not worked out from the cells listed.
std::string TablesJson(const nsPDFData::CTextPage& page)
{
    std::string out = "[";
    const std::vector<DetectedTable> tables = DescribePageTables(page);
    for (size_t t = 0; t < tables.size(); ++t) {
        const DetectedTable& table = tables[t];
        out += t ? ",{" : "{";
        out += "\"box\":" + Box(table.box.x, table.box.y, table.box.width, table.box.height);
        out += ",\"rows\":" + std::to_string(table.rows) + ",\"cols\":" + std::to_string(table.columns);
        out += ",\"cells\":[";
        for (size_t c = 0; c < table.cells.size(); ++c) {
            const DetectedCell& cell = table.cells[c];
            out += c ? ",{" : "{";
            out += "\"row\":" + std::to_string(cell.row) + ",\"col\":" + std::to_string(cell.column) +
                   ",\"rowspan\":" + std::to_string(cell.rowSpan) + ",\"colspan\":" +
                   std::to_string(cell.columnSpan) + ",\"text\":" + JsonString(WStringToUtf8(cell.text)) + "}";
        }
        out += "]}";
    }
    return out + "]";
}

// Joins the line's direct words with single spaces; children of other kinds are passed over and
// not searched for words.
std::string LineText(const CTextLine& line)
{
    std::wstring text;
    for (const CTextBase* child : line.children) {
        if (const auto* word = dynamic_cast<const CTextWord*>(child)) {
            if (!text.empty())
                text += L' ';
            text += word->text;
        }
    }
    return WStringToUtf8(text);
}

// Starts with a comma, so it can only be appended after another member of an open object.
std::string LineSpacingJson(const CTextLine& paragraph)
{
    return ",\"lineSpacingMode\":" + std::to_string(paragraph.lineSpacingMode) +
           ",\"lineHeight\":" + JsonNumber(paragraph.lineHeight);
}

// Declared ahead because the list writer and the entry writer call each other down the tree.
std::string LayoutEntryJson(const CTextBase& object);

std::string LayoutEntriesJson(const std::list<CTextBase*>& objects)
{
    std::string out = "[";
    bool first = true;
    for (const CTextBase* object : objects) {
        // The comma depends on what has been written, not on the position, so a skipped null at
        // the head leaves no stray comma.
        if (object == nullptr)
            continue;
        out += (first ? "" : ",") + LayoutEntryJson(*object);
        first = false;
    }
    return out + "]";
}

// One object of the layout tree below the block list: a column, a paragraph
// or spacer, a raw line or a table.
std::string LayoutEntryJson(const CTextBase& object)
{
    // Kept without braces so that each kind of entry can put its own marker before the box.
    const std::string box = "\"box\":" + Box(object.x, object.y, object.width, object.height);
    const auto* line = dynamic_cast<const CTextLine*>(&object);
    // Decided by kind before the line cast is looked at, so a table need not be a CTextLine. Only
    // its box is given here; rows and cells are in the page's "tables" member.
    if (object.kind == nsPDFData::TEXT_KIND_TABLE)
        return "{\"table\":true," + box + "}";
    if (line == nullptr)
        return "{\"kind\":" + std::to_string(object.kind) + "," + box + "}";
    // The recursion goes down through childLines and ends at raw lines, spacers, tables and
    // unlisted kinds, which write no nested entries.
    switch (object.kind) {
    case nsPDFData::TEXT_KIND_RAW_LINE:
        return "{" + box + ",\"text\":" + JsonString(LineText(*line)) + "}";
    case nsPDFData::TEXT_KIND_CONTAINER:
        if (line->isSpacer)
            return "{\"spacer\":true," + box + LineSpacingJson(*line) + "}";
        return "{\"paragraph\":true," + box + ",\"spaceBefore\":" + JsonNumber(line->spaceBefore) +
               ",\"leftIndent\":" + JsonNumber(line->leftIndent) + ",\"rightIndent\":" +
               JsonNumber(line->rightIndent) + ",\"firstLineIndent\":" + JsonNumber(line->firstLineIndent) +
               LineSpacingJson(*line) + ",\"lines\":" + LayoutEntriesJson(line->childLines) + "}";
    case nsPDFData::TEXT_KIND_LINE:
        return "{" + box + ",\"lines\":" + LayoutEntriesJson(line->childLines) + "}";
    case nsPDFData::TEXT_KIND_BLOCK:
        return "{" + box + ",\"columns\":" + LayoutEntriesJson(line->childLines) + "}";
    default:
        return "{\"kind\":" + std::to_string(object.kind) + "," + box + "}";
    }
}

// JPEG data starts with the start-of-image marker; anything else is pixels.
bool HoldsJpeg(const ImageRecord& image)
{
    // The size is tested before the bytes, so shorter data is never read past its end.
    return image.data != nullptr && image.dataSize >= 3 && image.data[0] == 0xFF && image.data[1] == 0xD8 &&
           image.data[2] == 0xFF;
}

}  // namespace

std::string PathsJson(const nsPDFData::CTextPage& page)
{
    std::string out = "[";
    bool first = true;
    for (const PathGroup* group : page.pathGroups) {
        if (group == nullptr)
            continue;
        // A group gets one stroke description from its segments: stroked if one of them is, the
        // widest line width, and the first non-zero dash style. Widths 0.5 and 2 with dashes 0 and
        // 3 give 2 and 3.
        bool stroked = false;
        float lineWidth = 0;
        int dash = 0;
        for (const ShapeSegment* segment : group->segments) {
            if (segment == nullptr)
                continue;
            stroked = stroked || segment->stroked;
            lineWidth = std::max(lineWidth, segment->lineWidth);
            if (dash == 0)
                dash = segment->dashStyle;
        }
        out += first ? "{" : ",{";
        first = false;
        out += "\"box\":" + Box(group->x, group->y, group->width, group->height);
        out += ",\"filled\":" + Bool(group->filled) + ",\"stroked\":" + Bool(stroked);
        out += ",\"color\":" + Rgb255(group->red, group->green, group->blue);
        out += ",\"lineWidth\":" + JsonNumber(lineWidth) + ",\"dash\":" + std::to_string(dash);
        out += ",\"z\":" + std::to_string(group->sequence);
        out += ",\"segments\":" + std::to_string(group->segments.size());
        out += ",\"decoration\":" + Bool(group->isDecoration) + "}";
    }
    return out + "]";
}

std::string ImagesJson(const nsPDFData::CTextPage& page)
{
    std::string out = "[";
    bool first = true;
    for (const ImageRecord* image : page.images) {
        if (image == nullptr)
            continue;
        out += first ? "{" : ",{";
        first = false;
        out += "\"box\":" + Box(image->x, image->y, image->width, image->height);
        out += ",\"z\":" + std::to_string(image->sequence);
        out += ",\"pixels\":[" + JsonNumber(image->pixelWidth) + "," + JsonNumber(image->pixelHeight) + "]";
        // Without this member the image either has no data or holds something other than JPEG.
        if (HoldsJpeg(*image))
            out += ",\"jpegBytes\":" + std::to_string(image->dataSize);
        out += "}";
    }
    return out + "]";
}

// The tree starts at the page's block list, so out-of-flow items appear only in their own member.
std::string BlocksJson(const nsPDFData::CTextPage& page)
{
    return LayoutEntriesJson(page.blocks);
}

std::string PageToJson(const nsPDFData::CTextPage& page)
{
    std::vector<const CTextWord*> words;
    for (const CTextBase* block : page.blocks)
        CollectWords(block, words);
    std::string outOfFlow = "[";
    // Starts as a copy of the words in the flow; those of each out-of-flow item are appended after
    // them, so such a word appears both here and under its item.
    std::vector<const CTextWord*> allWords = words;
    for (size_t i = 0; i < page.outOfFlow.size(); ++i) {
        const OutOfFlowItem& item = *page.outOfFlow[i];
        std::vector<const CTextWord*> itemWords;
        CollectWords(item.item, itemWords);
        allWords.insert(allWords.end(), itemWords.begin(), itemWords.end());
        outOfFlow += (i ? "," : "");
        outOfFlow += "{\"angle\":" + std::to_string(item.angle) + ",\"box\":" +
                     Box(item.x, item.y, item.width, item.height) + ",\"words\":" + WordArray(itemWords) + "}";
    }
    outOfFlow += "]";

    std::string out = "{\"page\":" + std::to_string(page.pageNumber);
    // The page's width and height are used as its right and bottom edges: x 10 with width 605
    // gives a box 595 wide.
    out += ",\"box\":" + Box(page.x, page.y, page.width - page.x, page.height - page.y);
    // Every word the page will write: a table or line that layout lifted out
    // of the flow is still on the page, only placed apart.
    out += ",\"words\":" + WordArray(allWords);
    out += ",\"links\":" + LinksJson(allWords);
    out += ",\"paths\":" + PathsJson(page);
    out += ",\"images\":" + ImagesJson(page);
    out += ",\"outOfFlow\":" + outOfFlow;
    out += ",\"tables\":" + TablesJson(page);
    out += ",\"blocks\":" + BlocksJson(page);
    // This is the only raw line end in the result, since JsonString escapes those inside texts;
    // pages written one after another therefore stay one per line.
    return out + "}\n";
}
