// What decoding a picture takes, and which pictures are never decoded. The
// library decodes most pictures as a stream, brought down by halves to near
// the size they are drawn at, so their memory follows the render's
// resolution. Two kinds are decoded whole at the size their own data
// declares, whatever they are drawn at: a JPEG 2000 picture (its decoder
// keeps four bytes a sample besides the picture itself) and a JBIG2 one (its
// decoder holds the whole bitmap). A few bytes of file can declare gigabytes
// of either. A JPEG 2000 picture over the bound is decoded at a lower
// resolution that fits, which stands in for it while the page runs; one that
// fits at none, and a JBIG2 one over the bound, is left out of every render,
// with a warning that says why, instead of taking the process's memory.
// Functions of the picture's fields; any thread, with that thread's context.
#pragma once

#include "engine/devices/Fitz.h"
#include "engine/devices/JpxBands.h"
#include "engine/devices/RasterMemory.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// The most one picture may take to decode whole: with the page's raster
// beside it, within the largest share of the raster budget.
constexpr double kMaxWholeDecodeBytes = 384.0 * 1024 * 1024;

// Bytes the library needs to decode `image` whole, at the size it declares;
// 0 for a picture decoded as a stream or already in memory.
double WholeDecodeBytes(fz_context* ctx, fz_image* image);

// True when `image` may be handed to the library to decode; false, after a
// warning through the context that gives the picture's size, when its whole
// decode would take more than kMaxWholeDecodeBytes (for a JBIG2 picture, of
// the size its dictionary gives or the larger page its data declares); the
// picture is then counted by the thread's RefusedPictures.
bool PictureDecodable(fz_context* ctx, fz_image* image);

// The most the library may take to decode the pictures of a page that runs
// on the thread (a StandInPictures lives) that the page's walk did not count
// (JPEG 2000 pictures past the walk's bounds or drawn inline, pictures
// written in content past what the walk counted of them), all of them
// together: each takes what the ones before it left. A page's share of the
// raster budget may grow past it for those written in its content
// (StandInPictures::ShareInlineIn).
constexpr double kUncountedDecodeBytes = 64.0 * 1024 * 1024;

// Reduced pictures standing in for a page's JPEG 2000 pictures too large to
// decode whole. Each waits in the document's resource store, where the
// library looks before it decodes a picture the page names, and stays there
// while held: a run of the page draws it in place of the picture. The page's
// runs share them; destroying the holder takes them out of the store (a
// recording that drew one keeps its own reference). Decoding one takes a
// share of the raster budget, waited for in turn and given up when `stopped`
// answers true. While it lives, the library's decodes on its thread hold a
// picture the page's walk did not count to kUncountedDecodeBytes, and the
// pictures written in the page's content to what the walk counted of them
// besides, or, past both, to what the page's share of the raster budget
// grows to hold (ShareInlineIn). One thread, with the context it was made
// with; neither copied nor moved.
class StandInPictures {
public:
    explicit StandInPictures(fz_context* ctx, const std::function<bool()>* stopped = nullptr);
    ~StandInPictures();
    StandInPictures(const StandInPictures&) = delete;
    StandInPictures& operator=(const StandInPictures&) = delete;

    // How many stand in now, and the bytes their pictures hold.
    std::size_t Count() const { return held_.size(); }
    double Bytes() const { return bytes_; }
    // True once a wait for a decode's share was given up.
    bool Stopped() const { return gaveUp_; }
    // True when the page's walk counted the picture of this fingerprint
    // (of its data) as one the library decodes whole.
    bool Counted(std::uint64_t fingerprint) const
    {
        return std::find(counted_.begin(), counted_.end(), fingerprint) != counted_.end();
    }
    // What the library's decodes of the pictures the walk did not count
    // took, each picture once (of those written in the content, the most
    // they held at once beyond what the walk counted of them): part of what
    // the page holds, to be counted in its share of the raster budget with
    // Bytes().
    double UncountedBytes() const { return uncountedBytes_ + inlineUncounted_; }
    // The most the decode of the uncounted picture of this fingerprint may
    // take: what an earlier decode of it took, or what the others left.
    double UncountedRoom(std::uint64_t fingerprint) const;
    // Counts the decode of an uncounted picture, unless counted already.
    void NoteUncounted(std::uint64_t fingerprint, double bytes);

    // What decoding the largest of the pictures written in the page's content
    // that its walk found takes (InlinePictures.h).
    double InlineCounted() const { return inlineCounted_; }
    // The share of the raster budget that the page holds its pictures in,
    // held by the caller while the page runs; null: none. What the pictures
    // written in the content take past the walk's count and the room of the
    // uncounted pictures is then taken into it as they are decoded.
    void ShareInlineIn(RasterMemory::Reservation* share) { share_ = share; }
    // Whether the library may decode a picture written in the page's content
    // that takes `bytes`, with those decoded before it that the library still
    // holds: within what the walk counted of them and the room the uncounted
    // pictures left, or once the page's share has grown by what goes past
    // them, waiting its turn. NoRoom when the page has no share, or its share
    // would pass the most one page may hold (RasterMemory::kLargestShareBytes);
    // Stopped when the wait was given up. What goes past the walk's count is
    // counted as the uncounted pictures'.
    enum class InlineRoom { Fits, NoRoom, Stopped };
    InlineRoom InlineFits(double bytes);
    // Keeps a reference to `pixmap`, the decode of such a picture, which took
    // `bytes`, to know when the library lets it go.
    void HoldInline(fz_pixmap* pixmap, double bytes);

private:
    friend int LeaveOutOversizedPictures(fz_context*, fz_page*, double*, StandInPictures*);
    // Lets go of the decodes of pictures written in the content that the
    // library no longer holds.
    void ReleaseInline();

    fz_context* ctx_;
    const std::function<bool()>* stopped_;
    std::vector<std::pair<pdf_obj*, fz_image*>> held_;  // the picture's object and its stand-in, both kept
    double bytes_ = 0.0;
    bool gaveUp_ = false;
    std::vector<std::uint64_t> counted_;
    std::vector<std::pair<std::uint64_t, double>> uncounted_;  // by fingerprint, the bytes each took
    double uncountedBytes_ = 0.0;
    double inlineCounted_ = 0.0;
    std::vector<std::pair<fz_pixmap*, double>> inline_;  // kept, and the bytes each took
    double inlineHeld_ = 0.0;
    double inlineUncounted_ = 0.0;  // the most they held beyond inlineCounted_
    RasterMemory::Reservation* share_ = nullptr;
    double shared_ = 0.0;  // of the uncounted pictures' bytes, those taken into share_
    StandInPictures* outer_;
};

// The innermost StandInPictures of this thread, the page that runs on it;
// null when none lives.
StandInPictures* PageOnThisThread();

// A JPEG 2000 picture is decoded by the library as soon as the page's content
// names it, before any device sees it: each such picture that the page, its
// forms, patterns, soft masks, Type 3 fonts or annotations use is read up to
// its header first. One whose decode would take more than kMaxWholeDecodeBytes
// is decoded at a lower resolution into `standIns`, when given and it fits at
// one, no finer than the page needs at 288 dpi. Any other (also one that is the
// mask of another picture, or any at all without `standIns`, unless a stand-in
// already waits for it), and each JBIG2 picture whose bitmap, or whose mask's,
// would take more than the bound (by its dictionary, or by the page its data
// declares once the filters before its own are undone), is turned into an
// XObject the library ignores, in this document's memory only, as is a
// picture (or its mask) wider or taller than the library loads, which it
// would refuse together with the rest of the page's run. A stand-in is
// drawn as the library draws the picture decoded whole: the picture's decode
// array applies to it. With `keptBytes` or `standIns`, the pictures written in
// the content of the page and of the streams the walk visits are counted too
// (InlinePictures.h), into `standIns` as what the walk counted of them. Returns
// how many were left out, those an earlier call left out among them, and in
// `keptBytes` (when given) what decoding those that stay takes, stand-ins made
// here and the pictures written in content counted, which a run of the page
// needs besides its rasters. Never throws; a part of the page that cannot be
// read is not looked into.
int LeaveOutOversizedPictures(fz_context* ctx, fz_page* page, double* keptBytes = nullptr,
                              StandInPictures* standIns = nullptr);

// The bytes the library takes to decode a JPEG 2000 picture whose data
// `stream` gives, from its header alone; 0 when no header is found.
double JpxDecodeBytes(fz_context* ctx, fz_stream* stream);

// The library decodes a JPEG 2000 picture through this engine, whatever reached
// it: one whose decode, counted from all its markers, takes more than
// kMaxWholeDecodeBytes (kUncountedDecodeBytes for one that the walk of the page
// running did not count) is decoded at the fewest halvings that fit, or else
// left out with the library's error for the picture, and any other is decoded
// in bands (LoadJpxWhole); a render of the thread told to stop
// (RenderStop::CookieWatch) ends the decode. One the library cannot decode as
// it stands is decoded as far as its data goes (LoadJpxLeniently), and one that
// even so cannot be decoded is left out, with the library's error for the
// picture, so that it costs the page nothing else. A JBIG2 picture too goes
// through it (Jbig2Pictures.h), wherever it is written (inline in the content,
// or after other filters): one whose data declares a page of more than
// kMaxWholeDecodeBytes is left out so, as is a picture written in a page's
// content past its bounds (InlinePictures.h). Counts, while it lives, the
// pictures so left out on its thread, or refused by PictureDecodable (each
// once, however often drawn), for a page whose walk did not reach them, and
// apart from them those left out as they cannot be decoded and those written in
// the content whose decode does not fit beside what their page holds. One
// thread; nests.
class RefusedPictures {
public:
    RefusedPictures();
    ~RefusedPictures();
    RefusedPictures(const RefusedPictures&) = delete;
    RefusedPictures& operator=(const RefusedPictures&) = delete;

    int Count() const { return static_cast<int>(seen_.size()); }
    int Undecodable() const { return static_cast<int>(undecodable_.size()); }
    // Counts the picture of `data`, too large to decode, unless counted
    // already.
    void Note(const unsigned char* data, std::size_t size);
    // Counts the picture of `data`, which cannot be decoded, unless counted
    // already.
    void NoteUndecodable(const unsigned char* data, std::size_t size);
    // Counts the picture of `data`, whose decode does not fit beside what its
    // page holds, unless counted already.
    void NoteWithoutRoom(const unsigned char* data, std::size_t size);
    int WithoutRoom() const { return static_cast<int>(withoutRoom_.size()); }

private:
    RefusedPictures* outer_;
    std::vector<std::uint64_t> seen_;
    std::vector<std::uint64_t> undecodable_;
    std::vector<std::uint64_t> withoutRoom_;
};

// The innermost RefusedPictures of this thread; null when none lives.
RefusedPictures* RefusedOnThisThread();

// A JPEG 2000 picture within the bound decoded whole, at full resolution: in
// bands as `plan` cuts them, or as the decoder's speed does when null
// (DecodeJpxInBands), so that a render of the thread told to stop ends it at
// the next band with the library's abort error, or by the library itself when
// the bands cannot give its pixmap. Throws as the library's decode does.
fz_pixmap* LoadJpxWhole(fz_context* ctx, const unsigned char* data, std::size_t size, fz_colorspace* colours,
                        const JpxBandPlan* plan = nullptr);

// Opens a clip that lets nothing through, in place of a clip by a mask
// picture that is not decoded, so that the clip it closes stays paired.
void ClipToNothing(fz_context* ctx, fz_device* dev, fz_rect scissor);
