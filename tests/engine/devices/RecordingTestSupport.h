// A PDF library context with one open document for the recording and text
// device tests, and a device that notes what a replay publishes at each call.
#pragma once

#include "engine/devices/Fitz.h"
#include "engine/devices/AnalysisState.h"
#include "engine/devices/PageRecording.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace rectest {

class Library {
public:
    Library()
    {
        ctx_ = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
        if (!ctx_)
            throw std::runtime_error("no context");
        fz_register_document_handlers(ctx_);
    }
    ~Library()
    {
        if (page_)
            fz_drop_page(ctx_, page_);
        if (doc_)
            fz_drop_document(ctx_, doc_);
        fz_drop_context(ctx_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    fz_context* ctx() const { return ctx_; }

    // Opens the bytes as a PDF and loads page 0; false when the library refuses.
    bool Open(const std::vector<std::uint8_t>& bytes)
    {
        bytes_ = bytes;
        fz_stream* stream = nullptr;
        fz_var(stream);
        bool ok = true;
        fz_try(ctx_)
        {
            stream = fz_open_memory(ctx_, bytes_.data(), bytes_.size());
            doc_ = fz_open_document_with_stream(ctx_, "application/pdf", stream);
            page_ = fz_load_page(ctx_, doc_, 0);
        }
        fz_always(ctx_)
        {
            fz_drop_stream(ctx_, stream);
        }
        fz_catch(ctx_)
        {
            ok = false;
        }
        return ok;
    }

    // Takes over a document made in this context and loads its page 0.
    void Adopt(pdf_document* doc)
    {
        doc_ = &doc->super;
        page_ = fz_load_page(ctx_, doc_, 0);
    }

    fz_page* page() const { return page_; }

    std::unique_ptr<PageRecording> Record()
    {
        std::string error;
        auto recording = RecordPage(ctx_, page_, &error);
        EXPECT_TRUE(recording) << error;
        return recording;
    }

private:
    fz_context* ctx_ = nullptr;
    fz_document* doc_ = nullptr;
    fz_page* page_ = nullptr;
    std::vector<std::uint8_t> bytes_;
};

// One device call as a replay handed it over.
struct SeenCall {
    std::string kind;
    int nodeIndex;
    int nodeSequence;
    int invisible;
};

// A device that notes every call with the published state.
struct ProbeDevice {
    fz_device base;
    std::vector<SeenCall>* calls;

    static void Note(fz_device* dev, const char* kind)
    {
        reinterpret_cast<ProbeDevice*>(dev)->calls->push_back(
            SeenCall{kind, g_currentNodeIndex, g_currentNodeSequence, g_invisibleTextFlag});
    }

    static fz_device* Make(fz_context* ctx, std::vector<SeenCall>& calls)
    {
        ProbeDevice* dev = fz_new_derived_device(ctx, ProbeDevice);
        dev->calls = &calls;
        dev->base.fill_path = [](fz_context*, fz_device* d, const fz_path*, int, fz_matrix, fz_colorspace*,
                                 const float*, float, fz_color_params) { Note(d, "fill_path"); };
        dev->base.stroke_path = [](fz_context*, fz_device* d, const fz_path*, const fz_stroke_state*, fz_matrix,
                                   fz_colorspace*, const float*, float, fz_color_params) { Note(d, "stroke_path"); };
        dev->base.clip_path = [](fz_context*, fz_device* d, const fz_path*, int, fz_matrix, fz_rect) {
            Note(d, "clip_path");
        };
        dev->base.fill_text = [](fz_context*, fz_device* d, const fz_text*, fz_matrix, fz_colorspace*, const float*,
                                 float, fz_color_params) { Note(d, "fill_text"); };
        dev->base.ignore_text = [](fz_context*, fz_device* d, const fz_text*, fz_matrix) { Note(d, "ignore_text"); };
        dev->base.fill_image = [](fz_context*, fz_device* d, fz_image*, fz_matrix, float, fz_color_params) {
            Note(d, "fill_image");
        };
        dev->base.pop_clip = [](fz_context*, fz_device* d) { Note(d, "pop_clip"); };
        return &dev->base;
    }
};

inline std::vector<SeenCall> Replay(fz_context* ctx, const PageRecording& rec, fz_rect scissor)
{
    std::vector<SeenCall> calls;
    fz_device* dev = ProbeDevice::Make(ctx, calls);
    std::string error;
    EXPECT_EQ(ReplayRecording(ctx, rec, dev, fz_identity, scissor, nullptr, &error), REPLAY_OK) << error;
    fz_close_device(ctx, dev);
    fz_drop_device(ctx, dev);
    return calls;
}

// Fills one text object into `dev` in black and closes the device; `show`
// puts the glyphs of Helvetica into the text (it may raise the library's
// error). The library error code raised, or -1 when none was.
inline int FillHelveticaText(fz_context* ctx, fz_device* dev,
                             const std::function<void(fz_text*, fz_font*)>& show)
{
    fz_font* font = nullptr;
    fz_text* text = nullptr;
    int code = -1;
    fz_var(font);
    fz_var(text);
    fz_try(ctx)
    {
        font = fz_new_base14_font(ctx, "Helvetica");
        text = fz_new_text(ctx);
        show(text, font);
        const float black = 0.0f;
        fz_fill_text(ctx, dev, text, fz_identity, fz_device_gray(ctx), &black, 1.0f, fz_default_color_params);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx)
    {
        fz_drop_text(ctx, text);
        fz_drop_font(ctx, font);
    }
    fz_catch(ctx)
    {
        code = fz_caught(ctx);
    }
    return code;
}

}  // namespace rectest
