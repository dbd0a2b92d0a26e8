#include "engine/DocumentRepair.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// An object the table places in the file and that is not read yet.
struct Placed {
    std::int64_t offset;
    int number;
};

// The entry of object `number`, or null. Plain locals only, as it runs
// inside the library's error handling.
const pdf_xref_entry* Entry(fz_context* ctx, pdf_document* pdf, int number)
{
    const pdf_xref_entry* entry = nullptr;
    fz_var(entry);
    fz_try(ctx) entry = pdf_get_xref_entry(ctx, pdf, number);
    fz_catch(ctx) entry = nullptr;
    return entry;
}

int TableLength(fz_context* ctx, pdf_document* pdf)
{
    int length = 0;
    fz_var(length);
    fz_try(ctx) length = pdf_xref_len(ctx, pdf);
    fz_catch(ctx) length = 0;
    return length;
}

// What the table places in the file, in file order.
std::vector<Placed> UnreadFileObjects(fz_context* ctx, pdf_document* pdf)
{
    std::vector<Placed> placed;
    const int length = TableLength(ctx, pdf);
    for (int number = 1; number < length; ++number) {
        const pdf_xref_entry* entry = Entry(ctx, pdf, number);
        if (entry && entry->type == 'n' && !entry->obj)
            placed.push_back({entry->ofs, number});
    }
    std::sort(placed.begin(), placed.end(),
              [](const Placed& a, const Placed& b) { return a.offset < b.offset; });
    return placed;
}

bool IsWhite(unsigned char c)
{
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool IsDelimiter(unsigned char c)
{
    return std::strchr("()<>[]{}/%", c) != nullptr && c != 0;
}

// True when `bytes` open with "NUMBER GEN obj" as the library reads an
// object's header: its own number, a generation below 65536, the keyword
// ending where a keyword ends. Stricter than the library (no comments, no
// signs, at most `size` bytes): what this does not take, the library reads.
bool PlainHeader(const unsigned char* bytes, size_t size, int number)
{
    size_t at = 0;
    const auto skipWhite = [&] {
        const size_t from = at;
        while (at < size && IsWhite(bytes[at]))
            ++at;
        return at > from;
    };
    const auto readNumber = [&](long long& value) {
        const size_t from = at;
        value = 0;
        while (at < size && bytes[at] >= '0' && bytes[at] <= '9' && at - from < 9)
            value = value * 10 + (bytes[at++] - '0');
        return at > from && (at == size || !(bytes[at] >= '0' && bytes[at] <= '9'));
    };
    long long read = 0;
    long long generation = 0;
    skipWhite();
    if (!readNumber(read) || read != number || !skipWhite() || !readNumber(generation) || generation >= 65536 ||
        !skipWhite())
        return false;
    if (size - at < 4 || std::memcmp(bytes + at, "obj", 3) != 0)
        return false;
    const unsigned char next = bytes[at + 3];
    return IsWhite(next) || IsDelimiter(next);
}

// Reads the file through a window, each placed object's first bytes in
// turn: in file order, a file is read about once.
class HeaderReader {
public:
    HeaderReader(fz_context* ctx, fz_stream* file) : ctx_(ctx), file_(file), window_(kWindow) {}

    // The first bytes at `offset`; empty past the end or on a read error.
    std::pair<const unsigned char*, size_t> At(std::int64_t offset)
    {
        if (offset < start_ || offset + static_cast<std::int64_t>(kHeader) > start_ + static_cast<std::int64_t>(size_)) {
            if (!Fill(offset))
                return {nullptr, 0};
        }
        const size_t skip = static_cast<size_t>(offset - start_);
        return {window_.data() + skip, std::min(kHeader, size_ - std::min(size_, skip))};
    }

private:
    static constexpr size_t kWindow = 64 * 1024;
    static constexpr size_t kHeader = 64;

    bool Fill(std::int64_t offset)
    {
        size_t got = 0;
        fz_var(got);
        fz_try(ctx_) {
            fz_seek(ctx_, file_, offset, SEEK_SET);
            got = fz_read(ctx_, file_, window_.data(), window_.size());
        }
        fz_catch(ctx_) got = 0;
        start_ = offset;
        size_ = got;
        return got > 0;
    }

    fz_context* ctx_;
    fz_stream* file_;
    std::vector<unsigned char> window_;
    std::int64_t start_ = 0;
    size_t size_ = 0;
};

void ReadObject(fz_context* ctx, pdf_document* pdf, int number)
{
    fz_try(ctx) pdf_cache_object(ctx, pdf, number);
    fz_catch(ctx) {
        // A broken object the library could not repair stays broken; its
        // next reader fails on it alike.
    }
}

}  // namespace

bool SettleDocumentRepair(fz_context* ctx, fz_document* doc, const std::function<bool()>& cancelled)
{
    pdf_document* pdf = doc ? pdf_specifics(ctx, doc) : nullptr;
    if (!pdf || !pdf->file)
        return false;
    if (pdf->repair_attempted)
        return true;
    const std::vector<Placed> placed = UnreadFileObjects(ctx, pdf);
    // Objects read before stay cached; those read here go again, so that a
    // sweep costs no memory.
    fz_try(ctx) pdf_mark_xref(ctx, pdf);
    fz_catch(ctx) return false;
    HeaderReader reader(ctx, pdf->file);
    long checked = 0;
    for (const Placed& object : placed) {
        if (checked++ % 4096 == 0 && cancelled && cancelled())
            break;
        const auto [bytes, size] = reader.At(object.offset);
        // Where the header is not plainly the object's, the library reads
        // it, and repairs the document if the table lies.
        if (!bytes || !PlainHeader(bytes, size, object.number))
            ReadObject(ctx, pdf, object.number);
        // The table is rebuilt by a repair, and never again after it.
        if (pdf->repair_attempted)
            break;
    }
    fz_try(ctx) pdf_clear_xref_to_mark(ctx, pdf);
    fz_catch(ctx) {
        // Objects left in the cache cost memory, nothing else.
    }
    return pdf->repair_attempted != 0;
}
