#include "engine/devices/FormContents.h"

#include <algorithm>
#include <new>

FormContents::~FormContents()
{
    for (auto& [key, stream] : streams_)
        fz_drop_buffer(ctx_, stream.kept);
}

std::size_t FormContents::KeptStreams() const
{
    return static_cast<std::size_t>(
        std::count_if(streams_.begin(), streams_.end(), [](const auto& entry) { return entry.second.kept; }));
}

fz_stream* FormContents::Open(fz_context* ctx, pdf_document* doc, pdf_obj* obj, Opener open)
{
    // Only a stream of its own is the same each time it is opened: an
    // array of streams, or an object that is none, goes as it comes.
    if (!pdf_is_indirect(ctx, obj) || !pdf_is_stream(ctx, obj))
        return open(ctx, doc, obj);
    if (doc_ != doc || ctx_ != ctx) {
        if (doc_)
            return open(ctx, doc, obj);
        doc_ = doc;
        ctx_ = ctx;
    }
    const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(pdf_to_num(ctx, obj))) << 32) |
                              static_cast<std::uint32_t>(pdf_to_gen(ctx, obj));
    const auto found = streams_.find(key);
    if (found == streams_.end()) {
        // Its first opening: noted while there is room for notes, and
        // opened as the library opens it.
        if (streams_.size() < kMostStreams) {
            try {
                streams_.try_emplace(key);
            } catch (const std::bad_alloc&) {
            }
        }
        return open(ctx, doc, obj);
    }
    Stream& stream = found->second;
    if (stream.refused)
        return open(ctx, doc, obj);
    if (!stream.kept) {
        const std::size_t room = std::min(kMostBytesEach, kMostBytes - keptBytes_);
        if (room > 0)
            stream.kept = ReadWhole(ctx, doc, obj, open, room);
        if (!stream.kept) {
            stream.refused = true;
            return open(ctx, doc, obj);
        }
        keptBytes_ += stream.kept->len;
    }
    return fz_open_buffer(ctx, stream.kept);
}

fz_buffer* FormContents::ReadWhole(fz_context* ctx, pdf_document* doc, pdf_obj* obj, Opener open, std::size_t most)
{
    fz_stream* stm = nullptr;
    fz_buffer* buffer = nullptr;
    bool whole = false;
    fz_var(stm);
    fz_var(buffer);
    fz_var(whole);
    fz_try(ctx)
    {
        stm = open(ctx, doc, obj);
        buffer = fz_new_buffer(ctx, std::min<std::size_t>(most + 1, 1024));
        // One byte past `most` tells a stream too long to keep.
        for (;;) {
            if (buffer->len == buffer->cap)
                fz_resize_buffer(ctx, buffer, std::min(buffer->cap * 2, most + 1));
            const std::size_t read = fz_read(ctx, stm, buffer->data + buffer->len, buffer->cap - buffer->len);
            if (read == 0)
                break;
            buffer->len += read;
            if (buffer->len > most)
                break;
        }
        whole = buffer->len <= most;
        if (whole)
            fz_trim_buffer(ctx, buffer);
    }
    fz_always(ctx)
    {
        fz_drop_stream(ctx, stm);
    }
    fz_catch(ctx)
    {
        // A stream that cannot be read whole is read by the interpreter as
        // far as it goes, each time, as the library does.
        whole = false;
    }
    if (whole)
        return buffer;
    fz_drop_buffer(ctx, buffer);
    return nullptr;
}
