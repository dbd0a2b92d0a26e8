// A move-only owner of one PDF-library reference: it drops the reference with
// the context it was given, so logic code never calls a drop function by hand.
// The context must outlive the handle; a handle belongs to its context's thread.
#pragma once

#include "engine/devices/Fitz.h"

#include <utility>

template <typename T, void (*Drop)(fz_context*, T*)>
class FitzHandle {
public:
    FitzHandle() = default;
    // Takes over a reference the caller already holds (may be null).
    FitzHandle(fz_context* ctx, T* object) : ctx_(ctx), object_(object) {}
    ~FitzHandle() { reset(); }

    FitzHandle(FitzHandle&& other) noexcept
        : ctx_(other.ctx_), object_(std::exchange(other.object_, nullptr))
    {
    }
    FitzHandle& operator=(FitzHandle&& other) noexcept
    {
        if (this != &other) {
            reset();
            ctx_ = other.ctx_;
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    FitzHandle(const FitzHandle&) = delete;
    FitzHandle& operator=(const FitzHandle&) = delete;

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // Gives the reference back to the caller.
    T* release() { return std::exchange(object_, nullptr); }
    void reset()
    {
        if (object_)
            Drop(ctx_, std::exchange(object_, nullptr));
    }

private:
    fz_context* ctx_ = nullptr;
    T* object_ = nullptr;
};

namespace fitzdrop {
inline void Font(fz_context* ctx, fz_font* f) { fz_drop_font(ctx, f); }
inline void FontDesc(fz_context* ctx, pdf_font_desc* f) { pdf_drop_font(ctx, f); }
inline void Device(fz_context* ctx, fz_device* d) { fz_drop_device(ctx, d); }
inline void Page(fz_context* ctx, fz_page* p) { fz_drop_page(ctx, p); }
inline void Document(fz_context* ctx, fz_document* d) { fz_drop_document(ctx, d); }
inline void Pixmap(fz_context* ctx, fz_pixmap* p) { fz_drop_pixmap(ctx, p); }
inline void Buffer(fz_context* ctx, fz_buffer* b) { fz_drop_buffer(ctx, b); }
inline void Colorspace(fz_context* ctx, fz_colorspace* c) { fz_drop_colorspace(ctx, c); }
inline void Image(fz_context* ctx, fz_image* i) { fz_drop_image(ctx, i); }
}  // namespace fitzdrop

using FontHandle = FitzHandle<fz_font, fitzdrop::Font>;
using FontDescHandle = FitzHandle<pdf_font_desc, fitzdrop::FontDesc>;
using DeviceHandle = FitzHandle<fz_device, fitzdrop::Device>;
using PageHandle = FitzHandle<fz_page, fitzdrop::Page>;
using DocumentHandle = FitzHandle<fz_document, fitzdrop::Document>;
using PixmapHandle = FitzHandle<fz_pixmap, fitzdrop::Pixmap>;
using BufferHandle = FitzHandle<fz_buffer, fitzdrop::Buffer>;
using ColorspaceHandle = FitzHandle<fz_colorspace, fitzdrop::Colorspace>;
using ImageHandle = FitzHandle<fz_image, fitzdrop::Image>;
