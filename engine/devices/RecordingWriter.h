// The recording's own writer, shared by its three trades: the device that
// takes the library's calls (RecordingDevice.cpp), the pricing of what each
// call draws and holds (RecordingPrices.cpp) and the store of the nodes with
// the bounds of their clips (PageRecording.cpp). Private to those files;
// used on the thread of its recording, never throwing.
#pragma once

#include "engine/devices/DrawWork.h"
#include "engine/devices/PageRecording.h"

#include <cstddef>
#include <string>
#include <vector>

// Appends nodes to a recording and keeps the bounds of each open clip's
// content, so that a clip whose content lies outside a scissor is culled whole.
class RecordingWriter {
public:
    // Its drawing counted within `most` of DrawWork's units.
    explicit RecordingWriter(PageRecording& recording, double most = DrawWork::Bound())
        : recording_(recording), work_(recording.Bounds(), fz_identity, most)
    {
    }

    PageRecording& Recording() { return recording_; }
    const RecordedNode* Last() const
    {
        return recording_.nodes_.empty() ? nullptr : &recording_.nodes_.back();
    }

    bool AppendLayer(RecordedNode node, const char* name) noexcept;
    bool CountText(const fz_text* text) noexcept;
    int AppendColor(const float* color, int count) noexcept;
    bool Append(const RecordedNode& node) noexcept;
    bool CountWork(fz_context* ctx, const RecordedNode& node) noexcept;
    bool CountBytes(const RecordedNode& node) noexcept;
    bool Cut() noexcept;
    bool CutText() noexcept;

    const DrawWork& Work() const { return work_; }
    DrawWork& Work() { return work_; }

    // What the clips open let be painted of the page: a call within them
    // paints no more.
    fz_rect ClipInForce() const;

    void Finish() noexcept;

    // What a text node kept by the pass that reads the page's text alone
    // holds: counted with the page's, never past a limit of the drawing's
    // bytes, which the text's own limits stand in for.
    void CountKeptText(const RecordedNode& node) noexcept;

    // The page's drawing is left out: the recording holds its text alone.
    void LeaveOutDrawing() noexcept { recording_.drawingLeftOut_ = true; }
    // A pass that read the page's text alone read its content to the end.
    void ReadTextToEnd() noexcept { recording_.textReadToEnd_ = true; }

private:
    bool CloseOpen() noexcept;
    bool CountedWithin(fz_context* ctx, const RecordedNode& n) noexcept;
    bool CountedColour(const RecordedNode& n) noexcept;
    bool CountedDrawing(fz_context* ctx, const RecordedNode& n) noexcept;
    static RecordedNode ClosingNode(DrawWork::Open open);
    bool TrackNesting(NodeKind kind) noexcept;

    struct OpenClip {
        long node;   // the clip node whose bounds are cut at its pop, or -1
        fz_rect content;
    };

    void TrackClipBounds(size_t index);

    PageRecording& recording_;
    std::vector<OpenClip> clips_;
    int tiled_ = 0;
    DrawWork work_;
    std::size_t longestBeyond_ = 0;  // what the longest path drawn holds past its price
};

// Runs the page's content into a device that keeps its text calls alone,
// appended to `recording` after what it holds, passing over the first
// `passOver` of them (those it holds already). The pass counts what the
// interpreter reads on a counter of its own, held to
// DrawWork::TextAloneBound, on a clock of its own, and saves no graphics
// state past kMostSavedStates; whatever ends it keeps the text read so far.
// False, with kStoppedMessage in `error`, only when it was told to stop
// (`cookie`, the render watched on the thread, the text's watch), or
// kNotEnoughMemoryMessage when it could not start.
bool ReadTextAlone(fz_context* ctx, fz_page* page, PageRecording& recording, std::size_t passOver, fz_cookie* cookie,
                   std::string* error);
