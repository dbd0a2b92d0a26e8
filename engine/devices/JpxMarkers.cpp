#include "engine/devices/JpxMarkers.h"
#include "engine/devices/JpxReduce.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

namespace {

// What the decoder builds, by what the markers make of the picture (its
// structures, with the allocator's own words, rounded up from what it was
// measured to take): each code-block, with its tag-tree nodes and its
// segments, decoded or not (about 450 bytes); each precinct of each band,
// with its two tag trees; each resolution of a tile's component; each
// tile's account of its coding (per tile and per tile's component); and
// twice the coded data, which it copies into its code-blocks.
constexpr double kDecoderBytesPerCodeBlock = 512.0;
constexpr double kDecoderBytesPerPrecinct = 256.0;
constexpr double kDecoderBytesPerResolution = 512.0;
constexpr double kDecoderBytesPerTile = 12.0 * 1024;
constexpr double kDecoderBytesPerTileComponent = 1536.0;
constexpr double kDecoderBytesPerCodedByte = 2.0;

// ---- The codestream's markers, read without the decoder ----

// A component's coding as a COD or COC marker sets it.
struct Coding {
    int levels = 0;       // decomposition levels: the resolutions less one
    int blockWidth = 6;   // the code-blocks' size, as exponents of two
    int blockHeight = 6;
    bool precinctsGiven = false;
    unsigned char precincts[33] = {};  // per resolution: PPx | PPy << 4
};

// The markers that set one tile's coding again in its tile-part headers.
struct TileCoding {
    std::vector<Coding> all;                       // COD
    std::vector<std::pair<unsigned, Coding>> one;  // COC, by component
};

// Big-endian reads over the bytes; a read past the end gives 0 and fails.
class Reader {
public:
    Reader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    std::size_t At() const { return at_; }
    std::size_t Left() const { return size_ - at_; }
    void Seek(std::size_t at)
    {
        if (at > size_)
            failed_ = true;
        at_ = std::min(at, size_);
    }
    unsigned Byte()
    {
        if (at_ >= size_) {
            failed_ = true;
            return 0;
        }
        return data_[at_++];
    }
    unsigned Word()
    {
        const unsigned high = Byte();
        return high << 8 | Byte();
    }
    double Long()
    {
        const double high = Word();
        return high * 65536.0 + Word();
    }
    bool Failed() const { return failed_; }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

// SPcod or SPcoc, after the style byte that says whether precincts follow.
Coding ReadCoding(Reader& in, unsigned style)
{
    Coding coding;
    coding.levels = static_cast<int>(std::min(in.Byte(), 32u));
    coding.blockWidth = static_cast<int>(std::min(in.Byte(), 8u)) + 2;
    coding.blockHeight = static_cast<int>(std::min(in.Byte(), 8u)) + 2;
    in.Byte();  // code-block style
    in.Byte();  // wavelet
    coding.precinctsGiven = (style & 1) != 0;
    for (int r = 0; coding.precinctsGiven && r <= coding.levels; ++r)
        coding.precincts[r] = static_cast<unsigned char>(in.Byte());
    return coding;
}

Coding ReadCod(Reader& in)
{
    const unsigned style = in.Byte();
    in.Byte();  // progression
    in.Word();  // layers
    in.Byte();  // component transform
    return ReadCoding(in, style);
}

std::pair<unsigned, Coding> ReadCoc(Reader& in, unsigned components)
{
    const unsigned component = components < 257 ? in.Byte() : in.Word();
    const unsigned style = in.Byte();
    return {component, ReadCoding(in, style)};
}

// How many cells of 2^exponent cover `extent` samples, wherever it starts.
double Cells(double extent, int exponent)
{
    return extent > 0.0 ? std::ceil(extent / std::ldexp(1.0, exponent)) + 1.0 : 0.0;
}

// What the decoder builds for one tile's component of `width` by `height`
// samples: every precinct and code-block of every resolution.
double ComponentBytes(const Coding& coding, double width, double height)
{
    double bytes = 0.0;
    for (int r = 0; r <= coding.levels; ++r) {
        const int level = coding.levels - r;
        const double resWidth = Cells(width, level), resHeight = Cells(height, level);
        const int ppx = coding.precinctsGiven ? coding.precincts[r] & 15 : 15;
        const int ppy = coding.precinctsGiven ? coding.precincts[r] >> 4 : 15;
        const double precincts = Cells(resWidth, ppx) * Cells(resHeight, ppy);
        // A band of a finer resolution is half its size, and so is the
        // share of a precinct its code-blocks take.
        const int bands = r == 0 ? 1 : 3;
        const double bandWidth = r == 0 ? resWidth : Cells(resWidth, 1);
        const double bandHeight = r == 0 ? resHeight : Cells(resHeight, 1);
        const int blockWidth = std::min(coding.blockWidth, std::max(0, r == 0 ? ppx : ppx - 1));
        const int blockHeight = std::min(coding.blockHeight, std::max(0, r == 0 ? ppy : ppy - 1));
        const double blocks = Cells(bandWidth, blockWidth) * Cells(bandHeight, blockHeight);
        bytes += kDecoderBytesPerResolution +
                 bands * (precincts * kDecoderBytesPerPrecinct + blocks * kDecoderBytesPerCodeBlock);
    }
    return bytes;
}

// The most bit-planes a QCD or QCC marker, read from its style up to `end`,
// gives a sample of any of its sub-bands: its guard bits and largest
// exponent, less one.
int QuantisedBitPlanes(Reader& in, std::size_t end)
{
    const unsigned style = in.Byte();
    const int guard = static_cast<int>(style >> 5);
    // Not quantised: an exponent a byte; else a word each, exponent and mantissa.
    const bool bytes = (style & 0x1f) == 0;
    int most = 0;
    while (!in.Failed() && in.At() + (bytes ? 1 : 2) <= end) {
        const int exponent = static_cast<int>(bytes ? in.Byte() >> 3 : in.Word() >> 11);
        most = std::max(most, guard + exponent - 1);
    }
    return most;
}

// Skips the component index of a QCC or RGN marker.
void SkipComponent(Reader& in, unsigned components)
{
    if (components < 257)
        in.Byte();
    else
        in.Word();
}

std::optional<JpxLevels> ReadCodestream(const unsigned char* data, std::size_t size)
{
    Reader in(data, size);
    if (in.Word() != 0xff4f || in.Word() != 0xff51)
        return std::nullopt;
    // SIZ: the picture's and tiles' grid, and each component's sampling.
    const std::size_t sizAt = in.At();
    const unsigned sizLength = in.Word();
    in.Word();  // capabilities
    const double right = in.Long(), bottom = in.Long(), left = in.Long(), top = in.Long();
    const double tileWidth = in.Long(), tileHeight = in.Long(), tileLeft = in.Long(), tileTop = in.Long();
    const unsigned components = in.Word();
    if (in.Failed() || !(right > left) || !(bottom > top) || tileWidth <= 0 || tileHeight <= 0 || tileLeft > left ||
        tileTop > top || tileLeft + tileWidth <= left || tileTop + tileHeight <= top || components == 0 ||
        components > 16384)
        return std::nullopt;
    std::vector<std::pair<unsigned, unsigned>> sampling(components);
    for (auto& [dx, dy] : sampling) {
        in.Byte();  // depth
        dx = in.Byte();
        dy = in.Byte();
        if (dx == 0 || dy == 0)
            return std::nullopt;  // refused by the decoder itself
    }
    in.Seek(sizAt + sizLength);
    const double tiles = std::ceil((right - tileLeft) / tileWidth) * std::ceil((bottom - tileTop) / tileHeight);

    // The main header, up to the first tile-part.
    Coding main;
    bool mainGiven = false;
    int bitPlanes = 0;
    int regionShift = 0;
    // What a quantisation or region marker says of the bit-planes.
    const auto readPlanes = [&](unsigned marker, std::size_t end) {
        if (marker == 0xff5c) {
            bitPlanes = std::max(bitPlanes, QuantisedBitPlanes(in, end));
        } else if (marker == 0xff5d) {
            SkipComponent(in, components);
            bitPlanes = std::max(bitPlanes, QuantisedBitPlanes(in, end));
        } else if (marker == 0xff5e) {
            SkipComponent(in, components);
            in.Byte();  // the region's style
            regionShift = std::max(regionShift, static_cast<int>(in.Byte()));
        }
    };
    std::vector<std::pair<unsigned, Coding>> mainOne;
    unsigned marker = in.Word();
    while (!in.Failed() && marker != 0xff90) {
        const std::size_t at = in.At();
        const unsigned length = in.Word();
        if ((marker & 0xff00) != 0xff00 || length < 2)
            return std::nullopt;
        if (marker == 0xff52) {
            main = ReadCod(in);
            mainGiven = true;
        } else if (marker == 0xff53) {
            mainOne.push_back(ReadCoc(in, components));
        } else {
            readPlanes(marker, at + length);
        }
        in.Seek(at + length);
        marker = in.Word();
    }
    if (in.Failed() || !mainGiven)
        return std::nullopt;

    // The tile-parts: a tile's coding may be set again in any of them.
    std::map<unsigned, TileCoding> tileCodings;
    while (marker == 0xff90 && !in.Failed()) {
        const std::size_t start = in.At() - 2;
        const unsigned sotLength = in.Word();
        const unsigned tile = in.Word();
        const double partLength = in.Long();
        in.Seek(start + 2 + sotLength);
        if (in.Failed() || tile >= tiles)
            break;
        TileCoding& coding = tileCodings[tile];
        marker = in.Word();
        while (!in.Failed() && marker != 0xff93) {
            const std::size_t at = in.At();
            const unsigned length = in.Word();
            if ((marker & 0xff00) != 0xff00 || length < 2)
                break;
            if (marker == 0xff52)
                coding.all.push_back(ReadCod(in));
            else if (marker == 0xff53)
                coding.one.push_back(ReadCoc(in, components));
            else
                readPlanes(marker, at + length);
            in.Seek(at + length);
            marker = in.Word();
        }
        if (marker != 0xff93 || partLength < 14 || partLength > static_cast<double>(size - start))
            break;  // the last part, or one cut short
        in.Seek(start + static_cast<std::size_t>(partLength));
        marker = in.Word();
    }

    // The coding of each component in the main header, and what the
    // decoder builds for it in the largest tile.
    const double largestWidth = std::min(tileWidth, right - left);
    const double largestHeight = std::min(tileHeight, bottom - top);
    std::vector<Coding> mainCoding(components, main);
    for (const auto& [component, coding] : mainOne)
        if (component < components)
            mainCoding[component] = coding;
    const auto cost = [&](const Coding& coding, unsigned component) {
        return ComponentBytes(coding, std::ceil(largestWidth / sampling[component].first) + 1,
                              std::ceil(largestHeight / sampling[component].second) + 1);
    };
    int fewestLevels = 32;
    std::vector<double> mainCost(components);
    double mainTile = 0.0;
    for (unsigned c = 0; c < components; ++c) {
        fewestLevels = std::min(fewestLevels, mainCoding[c].levels);
        mainCost[c] = cost(mainCoding[c], c);
        mainTile += mainCost[c];
    }
    // A tile coded again: every marker for it counted, the costliest taken.
    double largestTile = mainTile;
    for (const auto& [tile, coding] : tileCodings) {
        double tileBytes = 0.0;
        std::map<unsigned, double> costliest;
        for (const auto& [component, one] : coding.one)
            if (component < components) {
                fewestLevels = std::min(fewestLevels, one.levels);
                costliest[component] = std::max(costliest[component], cost(one, component));
            }
        for (const Coding& all : coding.all)
            fewestLevels = std::min(fewestLevels, all.levels);
        for (unsigned c = 0; c < components; ++c) {
            double bytes = coding.all.empty() ? mainCost[c] : 0.0;
            for (const Coding& all : coding.all)
                bytes = std::max(bytes, cost(all, c));
            const auto found = costliest.find(c);
            tileBytes += found == costliest.end() ? bytes : std::max(bytes, found->second);
        }
        largestTile = std::max(largestTile, tileBytes);
    }

    JpxLevels levels;
    levels.width = static_cast<int>(std::min(right - left, static_cast<double>(std::numeric_limits<int>::max())));
    levels.height = static_cast<int>(std::min(bottom - top, static_cast<double>(std::numeric_limits<int>::max())));
    levels.components = static_cast<int>(components);
    levels.reductions = fewestLevels;
    levels.bitPlanes = bitPlanes + regionShift;
    levels.structureBytes = tiles * (kDecoderBytesPerTile + components * kDecoderBytesPerTileComponent) +
                            largestTile + static_cast<double>(size) * kDecoderBytesPerCodedByte;
    for (const auto& [dx, dy] : sampling) {
        levels.samples += std::ceil((right - left) / dx) * std::ceil((bottom - top) / dy);
        if (tiles > 1)
            levels.tileSamples += std::ceil(largestWidth / dx) * std::ceil(largestHeight / dy);
    }
    return levels;
}

}  // namespace

namespace jpx {

// Where the codestream is in `data`: a bare one, or the JP2 file's box that
// holds it, found however many boxes come first. Its offset and size.
std::optional<std::pair<std::size_t, std::size_t>> FindCodestream(const unsigned char* data, std::size_t size)
{
    static constexpr unsigned char kCodestream[] = {0xff, 0x4f, 0xff, 0x51};
    if (size >= sizeof kCodestream && std::memcmp(data, kCodestream, sizeof kCodestream) == 0)
        return std::make_pair(std::size_t{0}, size);
    Reader in(data, size);
    while (in.Left() >= 8) {
        const std::size_t start = in.At();
        double length = in.Long();
        const double type = in.Long();
        std::size_t header = 8;
        if (length == 1) {
            length = in.Long() * 4294967296.0 + in.Long();
            header = 16;
        }
        if (in.Failed())
            return std::nullopt;
        if (length == 0)
            length = static_cast<double>(size - start);  // the last box
        if (length < header || length > static_cast<double>(size - start))
            return std::nullopt;
        if (type == 0x6a703263)  // "jp2c"
            return std::make_pair(start + header, static_cast<std::size_t>(length) - header);
        in.Seek(start + static_cast<std::size_t>(length));
    }
    return std::nullopt;
}

// True when a JP2 file's header maps its components through a palette or
// defines its channels (the decoder applies either to what each decode
// gives, once a decoder), or cannot be read; false for a bare codestream.
bool ChannelsMapped(const unsigned char* data, std::size_t size)
{
    const std::optional<std::pair<std::size_t, std::size_t>> found = FindCodestream(data, size);
    if (!found)
        return true;
    if (found->first == 0)
        return false;
    Reader in(data, found->first);
    std::size_t end = found->first;  // of the box whose boxes are walked
    while (in.At() + 8 <= end) {
        const std::size_t start = in.At();
        const double length = in.Long();
        const double type = in.Long();
        if (in.Failed() || length < 8 || length > static_cast<double>(end - start))
            return true;
        if (type == 0x6a703268) {  // "jp2h": its boxes
            end = start + static_cast<std::size_t>(length);
            continue;
        }
        if (type == 0x70636c72 || type == 0x636d6170 || type == 0x63646566)  // "pclr", "cmap", "cdef"
            return true;
        in.Seek(start + static_cast<std::size_t>(length));
    }
    return false;
}

}  // namespace jpx

std::optional<JpxLevels> ReadJpxLevels(const unsigned char* data, std::size_t size)
{
    const std::optional<std::pair<std::size_t, std::size_t>> found = jpx::FindCodestream(data, size);
    if (!found)
        return std::nullopt;
    return ReadCodestream(data + found->first, found->second);
}
