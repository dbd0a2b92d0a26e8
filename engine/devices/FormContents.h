// The content streams a run of a page opens again and again (a marker form
// drawn at every point of a plot, a pattern's cell at every tile), kept
// decoded for the run. The library opens a form's stream anew at each draw:
// it seeks the file, reads a block of it and decodes the stream again, so a
// form drawn a million times costs a million seeks and reads of the file,
// gigabytes through the system. A stream is kept from its second opening,
// when it decodes to at most kMostBytesEach and the run's kept streams stay
// within kMostBytes; one that cannot be kept, or cannot be read whole, is
// opened as the library opens it, every time. The bytes handed over are the
// library's own, so a run reads the same content either way.
//
// Owned by the run's outermost drawing counter (DrawWork::Forms): used on
// its thread, let go with it. What it holds is small beside the page's
// budgets (a megabyte and the notes of a few thousand streams a page
// thread), and is not charged to them.
#pragma once

#include "engine/devices/Fitz.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>

class FormContents {
public:
    static constexpr std::size_t kMostBytesEach = std::size_t{64} << 10;
    static constexpr std::size_t kMostBytes = std::size_t{1} << 20;
    // Past this many streams seen once, new ones are no longer noted.
    static constexpr std::size_t kMostStreams = 4096;

    FormContents() = default;
    ~FormContents();
    FormContents(const FormContents&) = delete;
    FormContents& operator=(const FormContents&) = delete;

    // The content stream of `obj` in `doc`: from what the run keeps of it,
    // or as `open` opens it. Throws only what `open` throws.
    using Opener = fz_stream* (*)(fz_context*, pdf_document*, pdf_obj*);
    fz_stream* Open(fz_context* ctx, pdf_document* doc, pdf_obj* obj, Opener open);

    std::size_t KeptBytes() const { return keptBytes_; }
    std::size_t KeptStreams() const;

private:
    struct Stream {
        fz_buffer* kept = nullptr;
        bool refused = false;  // read once in vain: never kept
    };
    // Null when the stream cannot be read whole within `most` bytes.
    static fz_buffer* ReadWhole(fz_context* ctx, pdf_document* doc, pdf_obj* obj, Opener open, std::size_t most);

    std::unordered_map<std::uint64_t, Stream> streams_;
    std::size_t keptBytes_ = 0;
    // The document and context the kept streams belong to.
    pdf_document* doc_ = nullptr;
    fz_context* ctx_ = nullptr;
};
