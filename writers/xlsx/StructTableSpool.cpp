/*
 * Packs a table into one block of raw bytes, appends it to a spool and rebuilds the table from it
 * on request. Add keeps a summary in memory with the block's offset and size, and Load uses these
 * to fetch the block again. Out and In mirror each other and the block carries no field names, so
 * a field must be read in the same place and with the same type as it was written, or what follows
 * it is misread. Counts stand before their items and are checked against the bytes left. Values
 * keep the machine's own layout, so a block suits only a program built with the same one.
 */
#include "writers/xlsx/StructTableSpool.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

using nsPDFData::CCellFmt;
using nsPDFData::CShowCell;
using nsPDFData::CTable;
using nsPDFData::CTextBase;
using nsPDFData::CTextLine;
using nsPDFData::CTextWord;

namespace {

// The plain parts of a cell format are copied as their bytes.
static_assert(std::is_trivially_copyable_v<nsPDFData::CCellFillAttr>);
static_assert(std::is_trivially_copyable_v<nsPDFData::CCellBorderAttr>);
static_assert(std::is_trivially_copyable_v<nsPDFData::CCellAlignment>);

// What a child of a piece is in the spool.
enum : std::uint8_t { kOtherChild = 0, kWordChild = 1 };

// Appends to a string the caller owns, which must outlive this object.
class Out {
public:
    explicit Out(std::string& bytes) : bytes_(bytes) {}

    // The width written follows from the argument's type, while In names its types outright.
    // Changing the type of a stored member therefore means changing the matching Get as well.
    template <typename T>
    void Put(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void PutText(const std::wstring& text)
    {
        // The length counts characters, not bytes, and no terminator is written. Where wchar_t has
        // two bytes, a text of two characters takes 8 + 4 = 12 bytes.
        Put(static_cast<std::uint64_t>(text.size()));
        bytes_.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    }
    void PutBox(const CTextBase& object)
    {
        Put(object.kind);
        Put(object.x);
        Put(object.y);
        Put(object.width);
        Put(object.height);
    }
    void PutStyle(const TextStyle& style)
    {
        PutText(style.fontName);
        PutText(style.familyName);
        PutText(style.extraName);
        Put(style.size);
        Put(style.bold);
        Put(style.italic);
        Put(style.underline);
        Put(style.underlineKind);
        Put(style.ruleRed);
        Put(style.ruleGreen);
        Put(style.ruleBlue);
        Put(style.ruleAlpha);
        Put(style.strike);
        Put(style.strikeKind);
    }
    // The words of a line (other children keep their place as boxes).
    void PutChildren(const CTextLine& line)
    {
        Put(static_cast<std::uint64_t>(line.children.size()));
        for (const CTextBase* child : line.children) {
            const auto* word = dynamic_cast<const CTextWord*>(child);
            // The enum is based on a one-byte type, so this writes exactly the byte that
            // GetChildren reads to choose its branch.
            Put(word ? kWordChild : kOtherChild);
            if (!word) {
                PutBox(*child);
                continue;
            }
            PutBox(*word);
            PutText(word->text);
            PutStyle(word->style);
            Put(word->red);
            Put(word->green);
            Put(word->blue);
            Put(word->alpha);
        }
    }
    // A piece: its box, its words, and the words of its lines; children of
    // other kinds are left out, as every reader skips them.
    void PutPiece(const CTextLine& piece)
    {
        PutBox(piece);
        PutChildren(piece);
        // The lines are gathered first because their count must precede them and children of other
        // kinds do not count. Only one level is kept: child lines of these lines are not written.
        std::vector<const CTextLine*> lines;
        for (const CTextBase* child : piece.childLines)
            if (const auto* line = dynamic_cast<const CTextLine*>(child))
                lines.push_back(line);
        Put(static_cast<std::uint64_t>(lines.size()));
        for (const CTextLine* line : lines) {
            PutBox(*line);
            PutChildren(*line);
        }
    }

private:
    std::string& bytes_;
};

// Reads from a string that must stay alive and unchanged, as only pointers into it are held.
// Failure is lasting: after the first short read Get returns zeros and GetCount returns 0, so
// callers can read on and ask Ok() at the end.
class In {
public:
    explicit In(const std::string& bytes) : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    bool Ok() const { return ok_; }

    template <typename T>
    T Get()
    {
        static_assert(std::is_trivially_copyable_v<T>);
        T value{};
        if (!ok_ || static_cast<std::size_t>(end_ - at_) < sizeof value) {
            ok_ = false;
            return value;
        }
        // The position may not be aligned for T, so the bytes are copied rather than read through
        // a cast pointer.
        std::memcpy(&value, at_, sizeof value);
        at_ += sizeof value;
        return value;
    }
    // A count that the remaining bytes can hold at `each` bytes apiece.
    std::size_t GetCount(std::size_t each)
    {
        const auto count = Get<std::uint64_t>();
        // Checked before anything is sized by the count, so a damaged one cannot cause a huge
        // allocation. Dividing the bytes left avoids the overflow a product could have: with 40
        // bytes left at 4 apiece, 10 passes and 11 fails.
        if (!ok_ || count > static_cast<std::uint64_t>(end_ - at_) / std::max<std::size_t>(each, 1)) {
            ok_ = false;
            return 0;
        }
        return static_cast<std::size_t>(count);
    }
    std::wstring GetText()
    {
        // GetCount has already made sure that the characters are there, so the copy below needs no
        // check of its own. On failure the count is 0, the text is empty and the position stays
        // put.
        const std::size_t count = GetCount(sizeof(wchar_t));
        std::wstring text(count, L'\0');
        if (count > 0)
            std::memcpy(text.data(), at_, count * sizeof(wchar_t));
        at_ += count * sizeof(wchar_t);
        return text;
    }
    void GetBox(CTextBase& object)
    {
        object.kind = Get<int>();
        object.x = Get<float>();
        object.y = Get<float>();
        object.width = Get<float>();
        object.height = Get<float>();
    }
    void GetStyle(TextStyle& style)
    {
        style.fontName = GetText();
        style.familyName = GetText();
        style.extraName = GetText();
        style.size = Get<float>();
        style.bold = Get<bool>();
        style.italic = Get<bool>();
        style.underline = Get<bool>();
        style.underlineKind = Get<int>();
        style.ruleRed = Get<double>();
        style.ruleGreen = Get<double>();
        style.ruleBlue = Get<double>();
        style.ruleAlpha = Get<double>();
        style.strike = Get<bool>();
        style.strikeKind = Get<int>();
    }
    void GetChildren(CTextLine& line)
    {
        // One byte apiece is the loosest bound, that of the kind byte; the reads inside the loop
        // catch anything shorter than it claims.
        const std::size_t count = GetCount(1);
        for (std::size_t i = 0; i < count && ok_; ++i) {
            if (Get<std::uint8_t>() != kWordChild) {
                // A child that was not a word comes back as an empty line with just its box. It
                // keeps its place among the children, and code that looks for words passes over
                // it.
                auto* other = new CTextLine(0);
                line.children.push_back(other);
                GetBox(*other);
                continue;
            }
            auto* word = new CTextWord;
            line.children.push_back(word);
            GetBox(*word);
            word->text = GetText();
            GetStyle(word->style);
            word->red = Get<double>();
            word->green = Get<double>();
            word->blue = Get<double>();
            word->alpha = Get<double>();
        }
    }
    // Never returns null. When the bytes run out the piece is only partly filled, and Ok() is what
    // tells.
    std::unique_ptr<CTextLine> GetPiece()
    {
        auto piece = std::make_unique<CTextLine>(0);
        GetBox(*piece);
        GetChildren(*piece);
        const std::size_t lines = GetCount(1);
        for (std::size_t i = 0; i < lines && ok_; ++i) {
            auto* line = new CTextLine(0);
            piece->childLines.push_back(line);
            GetBox(*line);
            GetChildren(*line);
        }
        return piece;
    }

private:
    const char* at_;
    const char* end_;
    bool ok_ = true;
};

}  // namespace

// Works in two passes: the first collects the summary that stays in memory, the second writes the
// rest. The column positions live only in the summary, so Load takes them from there and not from
// the bytes.
void StructTableSpool::Add(const CTable& table)
{
    Summary summary;
    summary.columnPositions = table.columnPositions;
    summary.rows = table.grid.size();
    summary.cells = table.cells.size();
    for (const auto& row : table.grid) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            const int index = row[c].index;
            // Slot indexes count from 1: index 3 means cells[2]. Zero, negative and too large
            // values show no cell and are skipped.
            if (index < 1 || static_cast<std::size_t>(index) > table.cells.size())
                continue;
            const CTextLine* source = table.cells[static_cast<std::size_t>(index) - 1].source;
            if (!source)
                continue;
            // Grown only as far as the last column that shows a piece, so it can be shorter than a
            // row of the grid. A piece shown in several slots counts with its full width in each
            // of their columns.
            if (summary.widestInColumn.size() <= c)
                summary.widestInColumn.resize(c + 1, 0.0f);
            summary.widestInColumn[c] = std::max(summary.widestInColumn[c], source->width);
        }
    }

    std::string bytes;
    Out out(bytes);
    out.Put(static_cast<std::uint64_t>(table.rowPositions.size()));
    for (const float position : table.rowPositions)
        out.Put(position);
    out.Put(static_cast<std::uint64_t>(table.grid.size()));
    for (const auto& row : table.grid) {
        out.Put(static_cast<std::uint64_t>(row.size()));
        for (const nsPDFData::CExcelCell& slot : row)
            out.Put(slot.index);
    }
    out.Put(static_cast<std::uint64_t>(table.cells.size()));
    for (const CShowCell& cell : table.cells) {
        out.Put(cell.start);
        out.Put(cell.end);
        out.PutStyle(cell.format.textStyle);
        out.Put(cell.format.fill);
        out.Put(cell.format.borders);
        out.Put(cell.format.alignment);
        // Tells Load whether a piece follows; without it a cell with no source could not be told
        // from one that has a piece.
        out.Put(static_cast<std::uint8_t>(cell.source ? 1 : 0));
        if (cell.source)
            out.PutPiece(*cell.source);
    }
    // Must be taken before the append, since the spool's size up to now is where this block
    // begins.
    summary.offset = spool_.Size();
    summary.size = bytes.size();
    // A failed write is seen when the table is loaded.
    spool_.Append(bytes);
    // Added whether or not the write worked, so that an index keeps matching the order of the Add
    // calls.
    tables_.push_back(std::move(summary));
}

// Whatever loaded held before is dropped first, the table ahead of the pieces its cells point to.
// On a false return the table may be partly filled and is not to be used.
bool StructTableSpool::Load(std::size_t index, Loaded& loaded)
{
    loaded.table = CTable();
    loaded.pieces.clear();
    if (index >= tables_.size())
        return false;
    const Summary& summary = tables_[index];
    std::string bytes;
    if (!spool_.Read(summary.offset, summary.size, bytes))
        return false;
    In in(bytes);
    CTable& table = loaded.table;
    table.columnPositions = summary.columnPositions;
    table.rowPositions.resize(in.GetCount(sizeof(float)));
    for (float& position : table.rowPositions)
        position = in.Get<float>();
    // Each row holds at least its own 8-byte slot count, which gives the bound for the number of
    // rows.
    const std::size_t rows = in.GetCount(sizeof(std::uint64_t));
    table.grid.resize(rows);
    for (std::size_t r = 0; r < rows && in.Ok(); ++r) {
        const std::size_t slots = in.GetCount(sizeof(int));
        table.grid[r].resize(slots);
        for (nsPDFData::CExcelCell& slot : table.grid[r])
            slot.index = in.Get<int>();
    }
    const std::size_t cells = in.GetCount(1);
    table.cells.resize(cells);
    for (std::size_t i = 0; i < cells && in.Ok(); ++i) {
        CShowCell& cell = table.cells[i];
        cell.start = in.Get<nsPDFData::CCellNum>();
        cell.end = in.Get<nsPDFData::CCellNum>();
        in.GetStyle(cell.format.textStyle);
        cell.format.fill = in.Get<nsPDFData::CCellFillAttr>();
        cell.format.borders = in.Get<nsPDFData::CCellBorderAttr>();
        cell.format.alignment = in.Get<nsPDFData::CCellAlignment>();
        if (in.Get<std::uint8_t>() != 0) {
            loaded.pieces.push_back(in.GetPiece());
            // The pieces are held by pointer, so this address stays good while the vector grows.
            // It lasts only as long as loaded keeps its pieces.
            cell.source = loaded.pieces.back().get();
        }
    }
    return in.Ok();
}

// The summaries go together with the spool, because their offsets have a meaning only for the
// bytes they were taken from.
void StructTableSpool::Reset()
{
    spool_.Reset();
    tables_.clear();
    tables_.shrink_to_fit();
}
