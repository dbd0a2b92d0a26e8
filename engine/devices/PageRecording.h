// A page interpreted once by the PDF library and kept as a list of device
// calls, replayed afterwards into any device (the text device, the analysis
// draw device, a renderer). Recording stamps the painted node kinds with
// g_nodeSequenceCounter; a replay publishes g_currentNodeIndex (the node's
// position in the recording, so every replay numbers a node alike),
// g_currentNodeSequence and g_invisibleTextFlag while it hands a node over.
// A recording holds its paths, texts, images and shadings by reference and
// drops them itself: the context it was made with must outlive it. Use it on
// the thread that made it. Failures are results (null, a code), never a throw
// out of the library and never an abort.
#pragma once

#include "engine/devices/AnalysisRecords.h"
#include "engine/devices/DrawWork.h"
#include "engine/devices/Fitz.h"
#include "engine/devices/FontSideTable.h"
#include "engine/devices/TintColours.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum class NodeKind : unsigned char {
    FillPath,
    StrokePath,
    ClipPath,
    ClipStrokePath,
    FillText,
    StrokeText,
    ClipText,
    ClipStrokeText,
    IgnoreText,
    FillShade,
    FillImage,
    FillImageMask,
    ClipImageMask,
    PopClip,
    BeginMask,
    EndMask,
    BeginGroup,
    EndGroup,
    BeginTile,
    EndTile,
    RenderFlags,
    DefaultColorspaces,
    BeginLayer,
    EndLayer,
};

// One recorded device call. The pointers are references the recording holds.
// Plain data only, so a node may live in the library's frames.
struct RecordedNode {
    NodeKind kind = NodeKind::PopClip;
    // Sequence number of a stamped node (fill_path, stroke_path, fill_shade,
    // fill_image, end_tile); 0 for every other kind.
    int sequence = 0;
    // Bounds in recording space for culling; for a clip, the clip's bounds cut
    // down to what is drawn inside it, as the library's list device does.
    fz_rect rect = fz_empty_rect;
    fz_matrix ctm = fz_identity;
    fz_path* path = nullptr;
    fz_text* text = nullptr;
    fz_stroke_state* stroke = nullptr;
    fz_image* image = nullptr;
    fz_shade* shade = nullptr;
    fz_colorspace* colorspace = nullptr;
    fz_default_colorspaces* defaultColorspaces = nullptr;
    // Where the colour, or a mask's backdrop colour, starts in the
    // recording's colours (PageRecording::ColorOf); -1: none, all zero.
    int colorAt = -1;
    float alpha = 1.0f;
    fz_color_params colorParams = fz_default_color_params;
    int evenOdd = 0;     // fill and clip of paths; a mask's luminosity flag
    int isolated = 0;    // groups
    int knockout = 0;
    int blendMode = 0;
    int flagsSet = 0;    // render flags; a tile's id in flagsSet
    int flagsClear = 0;
    fz_rect view = fz_empty_rect;  // tiles
    float xStep = 0.0f;
    float yStep = 0.0f;
    int layer = -1;  // begin_layer: index into PageRecording::LayerNames()
};

// What a page converted may hold, counted as it is recorded. A text call
// costs its recorded text object (about a kilobyte) and may become a word of
// its own, which costs some kilobytes more through the text page, the page
// model, layout and writing: the calls are the measure, some dozen times a
// page of small print. Glyphs are counted only to bound the recording's own
// memory, since one call may hold any number of them (the lines they make are
// bounded by the text device). Past either the page is cut before the call
// that passed it, keeping what came before (PageRecording::TextCut); the
// abort that ends its run says kTooManyTextCallsMessage or
// kTooMuchTextMessage.
constexpr std::size_t kMostTextCallsPerPage = 150000;
constexpr std::size_t kMostGlyphsPerPage = 2000000;
inline constexpr const char* kTooManyTextCallsMessage =
    "the page draws more than 150000 pieces of text, too many to convert";
inline constexpr const char* kTooMuchTextMessage =
    "the page holds more than 2000000 characters of text, too many to convert";

// What a drawing node holds while its page converts, priced at or above
// what it stands for: measured as the peak memory of a page converted to
// TXT and DOCX grows with the marks of a plot (bench/mark-memory-bench.sh).
// Recorded, a node holds itself and its path, kRecordedBytesPerSegment for
// each segment of the library's path. A path painted becomes a group of
// pieces in the page model: kModelBytesPerPath, and kModelBytesPerPiece for
// each side of a rectangle, segment a stroke draws or segment of a fill with
// those that close it; one for a rectangle narrower than
// kNarrowRectanglePoints, which the analysis makes a line, and none at all
// for a path of a single point, which it leaves out. A recording that lets
// each node go as the analysis takes it (TextLimits::letGoWhenAnalysed)
// holds the more of the two at once, any other both. While a path is drawn
// and analysed, the library holds its edges and the analysis its items and
// records, kDrawnBytesPerSegment a segment with what it holds recorded: the
// page holds that of its longest path once, past the path's price. A text's
// own cost is counted with the page's text (TextMemory::PageTextBytes).
// Measured, in bytes: a dot 310-320, a short line or a square of two points
// 400-430, a clip with its end 710-725, a triangle 800-840, a circle
// 960-1030, a marker form (a clip, a square and the clip's end) 1000-1030, a
// square of six points 1070-1100, a polygon of ten sides 2230-2290; one
// stroke of many short steps 330-370 a step while it is drawn, of which the
// library's edges, some 250, go once it is drawn. A piece of the page model
// is its segment (192 bytes) and the group's pointer to it: a path filled and
// stroked of many steps holds 205-210 a step once converted, beside the
// 1070-1100 of a square of six points. A picture drawn small, a node with no
// path, holds 330-345 at the peak of its page's analysis, as a million of
// them on one page do.
constexpr std::size_t kRecordedBytesPerNode = 368;
constexpr std::size_t kRecordedBytesPerSegment = 32;
constexpr std::size_t kModelBytesPerPath = 224;
constexpr std::size_t kModelBytesPerPiece = 224;
constexpr std::size_t kDrawnBytesPerSegment = 400;
// Below the analysis' own measure, which it takes from the records' points
// rather than the library's.
constexpr float kNarrowRectanglePoints = kThinRectanglePoints - 0.05f;
// The most the drawing a converted page records may hold: a few kilobytes of
// forms drawing each other can record paths by the million. Past it the page
// is cut where it is, as at the drawing bound, keeping what it drew.
constexpr std::size_t kMostRecordedBytesPerPage = std::size_t{448} << 20;

// The limits a recording keeps to; 0 sets none.
struct TextLimits {
    std::size_t textCalls = 0;
    std::size_t glyphs = 0;
    // The bytes its drawing may hold (kRecordedBytesPerNode and what
    // follows it); past them the page is cut.
    std::size_t recordedBytes = 0;
    // The recording's last replay is the analysis', which lets each node go
    // as it takes it (ConsumeRecording).
    bool letGoWhenAnalysed = false;
};
// Those of a page being converted; previews keep only the bytes, page images
// none (their renders record nothing).
inline constexpr TextLimits kConvertedPageText{kMostTextCallsPerPage, kMostGlyphsPerPage, kMostRecordedBytesPerPage};

// What holding `node`, recorded, costs its page (kRecordedBytesPerNode);
// `path` is the shape of its path, if it has one.
std::size_t RecordedBytesOf(const RecordedNode& node, const PathShape& path, bool letGoWhenAnalysed);

class PageRecording {
public:
    explicit PageRecording(fz_context* ctx) : fonts_(ctx), tints_(ctx), ctx_(ctx)
    {
        fonts_.WatchHeldBytes([this] { return RecountText(); });
    }
    ~PageRecording();
    PageRecording(const PageRecording&) = delete;
    PageRecording& operator=(const PageRecording&) = delete;

    const std::deque<RecordedNode>& Nodes() const { return nodes_; }
    // Lets the first node go with what it holds, as ConsumeRecording does
    // once it has handed the node over; nothing is replayed from the
    // recording after (Consumed).
    void DropFirstNode();
    bool Consumed() const { return consumed_; }
    const std::vector<std::string>& LayerNames() const { return layerNames_; }
    // The colour components of `node`, as many as its colour space has
    // (zeros when it has none): kept beside the nodes, since most have few
    // or none and a node of room for any would be several times its size.
    const float* ColorOf(const RecordedNode& node) const;
    // The page's fonts, their PDF base-font names and glyph-name flags.
    const FontSideTable& Fonts() const { return fonts_; }
    FontSideTable& Fonts() { return fonts_; }
    // The colours of the page converted through tint transforms, each
    // evaluated once for every replay (TintColours.h).
    TintColours& Tints() const { return tints_; }
    // The page's bounds as the library gives them.
    fz_rect Bounds() const { return bounds_; }
    fz_context* Context() const { return ctx_; }
    // For callers that feed the recording device themselves.
    void SetBounds(fz_rect bounds) { bounds_ = bounds; }
    // The page's text is held to `limits` (none by default): the call
    // that passes them is left out and the page cut there (TextCut).
    // TooMuchText then tells so and TooMuchTextMessage which limit.
    void LimitText(TextLimits limits) { limits_ = limits; }
    bool TooMuchText() const { return tooMuchText_ != nullptr; }
    const char* TooMuchTextMessage() const { return tooMuchText_; }
    // Set when the page's text passed its limits: the recording holds what
    // came before the call that passed them, every clip, mask, group, tile
    // and layer closed, as a page cut at its drawing bound does.
    bool TextCut() const { return textCut_; }
    // Set with TextCut when the page was cut at its glyphs rather than at
    // its text calls.
    bool TextCutAtGlyphs() const { return textCutAtGlyphs_; }
    // The text calls and their glyphs recorded.
    std::size_t TextCalls() const { return textCalls_; }
    std::size_t Glyphs() const { return glyphs_; }
    // Asks `counted` with the text calls and glyphs recorded so far after
    // each text call, each font loaded and each step of kRecountStepBytes of
    // the drawing recorded; recording stops (TextStopped) when it answers
    // false. It may wait: the page's text and drawing wait for their room as
    // they are recorded. `heldBytes` is what the fonts loaded so far and the
    // drawing recorded hold (HeldBytes).
    using TextCounted = std::function<bool(std::size_t textCalls, std::size_t glyphs, std::size_t heldBytes)>;
    static constexpr std::size_t kRecountStepBytes = std::size_t{4} << 20;
    void WatchText(TextCounted counted) { textCounted_ = std::move(counted); }
    bool TextStopped() const { return textStopped_; }
    // Asks the watch of WatchText with the counts now; false once stopped.
    bool RecountText() noexcept;
    // Set when the page's drawing passed DrawWork's bound: the recording
    // holds what came before, every clip, mask, group and tile closed.
    bool DrawingCut() const { return drawingCut_; }
    // Set with DrawingCut when the page was cut at its clock
    // (DrawWork::kMostSecondsPerPage) rather than at its bound.
    bool DrawingTimedOut() const { return drawingTimedOut_; }
    // The drawing work recorded (DrawWork's units).
    double DrawWorkCounted() const { return drawWork_; }
    // What the drawing recorded holds (RecordedBytesOf), and that with the
    // page's fonts.
    std::size_t RecordedBytes() const { return recordedBytes_; }
    std::size_t HeldBytes() const { return fonts_.HeldBytes() + recordedBytes_; }
    // Set when the drawing recorded passed the limit of its bytes: the
    // page was cut there (DrawingCut).
    bool MemoryCut() const { return memoryCut_; }
    // Set on a recording of the page's text alone (RecordPageText): its
    // drawing could not be recorded and is left out.
    bool DrawingLeftOut() const { return drawingLeftOut_; }
    // Set when a pass that read the page's text alone (RecordTextAfterCut,
    // RecordPageText, RecordTextAfterShown) read its content to the end:
    // nothing ended it early, and every word the page shows was read.
    bool TextReadToEnd() const { return textReadToEnd_; }

private:
    friend class RecordingWriter;
    // In blocks that stay where they are: a page of a million marks never
    // holds its nodes twice over, as one array growing would.
    std::deque<RecordedNode> nodes_;
    std::vector<std::string> layerNames_;
    std::vector<float> colors_;
    FontSideTable fonts_;
    mutable TintColours tints_;
    fz_rect bounds_ = fz_empty_rect;
    fz_context* ctx_;
    TextLimits limits_;
    const char* tooMuchText_ = nullptr;
    std::size_t textCalls_ = 0;
    std::size_t glyphs_ = 0;
    TextCounted textCounted_;
    bool textStopped_ = false;
    bool drawingCut_ = false;
    bool drawingTimedOut_ = false;
    bool memoryCut_ = false;
    bool drawingLeftOut_ = false;
    bool textReadToEnd_ = false;
    bool textCut_ = false;
    bool textCutAtGlyphs_ = false;
    bool consumed_ = false;
    double drawWork_ = 0.0;
    std::size_t recordedBytes_ = 0;
    std::size_t recountedAt_ = 0;  // the recorded bytes when last recounted
};

// Interprets the page into a new recording: for a PDF page each font is
// decoded as the interpreter loads it (FontSideTable). Null when the library fails
// (its message then goes to `error` when given) or `cookie` stops it. A page
// whose drawing passes DrawWork's bound, or the bytes `limits` allow its
// drawing, is recorded up to it (DrawingCut); one whose text passes `limits`
// is recorded up to the call that passed them (TextCut). A page that saves
// its graphics state more than kMostSavedStates deep gives none, with
// kTooManySavedStatesMessage (RecordPageText then records its text alone).
std::unique_ptr<PageRecording> RecordPage(fz_context* ctx, fz_page* page, std::string* error = nullptr,
                                          fz_cookie* cookie = nullptr, TextLimits limits = {},
                                          PageRecording::TextCounted textCounted = {});

// Reads the rest of a page whose drawing was cut (DrawingCut) for its text
// alone: the interpreter runs the page again into a device that takes the
// calls that show text and no other, passing over those the recording holds,
// and what comes after them is appended to the recording, after the cut,
// with nothing drawn under it. The pass is bounded as a run of the page is
// (its content counted in DrawWork's units against a bound for content read
// alone, DrawWork::TextAloneBound, on a clock of its own begun here), held
// to the recording's text limits and watch, and ends where any of those end
// it, keeping what it read. Nothing for a page that was not cut. False
// only when `cookie` (or the render watched on the thread, or the text's
// watch) stopped it, with kStoppedMessage in `error`: the page is then not
// to be converted.
bool RecordTextAfterCut(fz_context* ctx, fz_page* page, PageRecording& recording, fz_cookie* cookie = nullptr,
                        std::string* error = nullptr);

// The page's text alone, for a page whose drawing cannot be recorded: one
// that saves its graphics state more than kMostSavedStates deep
// (kTooManySavedStatesMessage), whose drawing would take the library more
// memory than any page may hold. The recording holds no drawing
// (DrawingLeftOut) and its text read as RecordTextAfterCut reads it, from
// the page's start. Null as RecordPage is.
std::unique_ptr<PageRecording> RecordPageText(fz_context* ctx, fz_page* page, std::string* error = nullptr,
                                              fz_cookie* cookie = nullptr, TextLimits limits = {},
                                              PageRecording::TextCounted textCounted = {});

// The page's text after the first `shown` calls that show text, read as
// RecordTextAfterCut reads it, into a recording of its own: what a render
// cut for its drawing, which drew those calls before its cut, draws after
// them. Its drawing is not left out: it was drawn up to the cut. Null as
// RecordPage is.
std::unique_ptr<PageRecording> RecordTextAfterShown(fz_context* ctx, fz_page* page, std::size_t shown,
                                                    std::string* error = nullptr, fz_cookie* cookie = nullptr,
                                                    TextLimits limits = {});

// A device that appends every call to `recording`; the caller runs content
// into it, closes and drops it. Null when memory runs out. RecordPage uses it.
// The drawing is counted within the recording's bounds as they are when the
// device is made.
fz_device* NewRecordingDevice(fz_context* ctx, PageRecording& recording);

enum ReplayResult {
    REPLAY_OK = 0,
    REPLAY_LIBRARY_ERROR = -1,  // the target device or the library raised an error
    REPLAY_ABORTED = -2,        // the cookie asked to stop
};

// Hands every node to `target` in order, transformed by `transform`, leaving
// out nodes whose bounds miss `scissor` (20 device units of slack unless it is
// fz_infinite_rect) and everything inside a clip, mask or group left out so.
// The first error of the target ends the replay; its message goes to `error`.
int ReplayRecording(fz_context* ctx, const PageRecording& recording, fz_device* target,
                    fz_matrix transform, fz_rect scissor, fz_cookie* cookie = nullptr,
                    std::string* error = nullptr);
// The recording's last replay: as ReplayRecording, letting each node go
// with what it holds once the target has it, so that the page never holds
// its drawing both recorded and as the target made it. The recording keeps
// its fonts, colours and counts; a replay of it after fails.
int ConsumeRecording(fz_context* ctx, PageRecording& recording, fz_device* target, fz_matrix transform,
                     fz_rect scissor, fz_cookie* cookie = nullptr, std::string* error = nullptr);
