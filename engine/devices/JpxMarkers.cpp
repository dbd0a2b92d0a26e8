#include "engine/devices/JpxMarkers.h"
#include "engine/devices/JpxReduce.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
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
    int progression = 0;  // 0: layer by layer (COD only)
    int layers = 1;       // quality layers (COD only)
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
    const int progression = static_cast<int>(in.Byte());
    const int layers = static_cast<int>(in.Word());
    in.Byte();  // component transform
    Coding coding = ReadCoding(in, style);
    coding.progression = progression;
    coding.layers = std::max(layers, 1);
    return coding;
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

// The packets the decoder walks in one layer of a tile: one a precinct of
// each resolution of each component, each visited whether it holds data or
// not, in a table of as many entries for every resolution of every
// component as the most precincts any has (the decoder's packet iterator).
struct Packets {
    double perLayer = 0.0;
    double fewest = 0.0;  // at least so many, wherever the tile lies
    double mostPrecincts = 0.0;
    int resolutions = 0;
    double Table(unsigned components) const { return mostPrecincts * resolutions * components; }
};

// The packets of a tile's component of about `width` by `height` samples
// (each counted one over, as ComponentBytes takes them).
Packets PacketsOf(const Coding& coding, double width, double height)
{
    Packets packets;
    packets.resolutions = coding.levels + 1;
    for (int r = 0; r <= coding.levels; ++r) {
        const int level = coding.levels - r;
        const int ppx = coding.precinctsGiven ? coding.precincts[r] & 15 : 15;
        const int ppy = coding.precinctsGiven ? coding.precincts[r] >> 4 : 15;
        const double precincts = Cells(Cells(width, level), ppx) * Cells(Cells(height, level), ppy);
        packets.perLayer += precincts;
        packets.mostPrecincts = std::max(packets.mostPrecincts, precincts);
        // The fewest samples the resolution can have, each precinct at most
        // its full size.
        const double fewestWidth = std::floor(std::max(0.0, width - 2.0) / std::ldexp(1.0, level));
        const double fewestHeight = std::floor(std::max(0.0, height - 2.0) / std::ldexp(1.0, level));
        packets.fewest += std::ceil(fewestWidth / std::ldexp(1.0, ppx)) * std::ceil(fewestHeight / std::ldexp(1.0, ppy));
    }
    return packets;
}

// The more of two codings' packets of one component.
Packets Costliest(const Packets& a, const Packets& b)
{
    if (a.resolutions == 0)
        return b;
    return {std::max(a.perLayer, b.perLayer), std::min(a.fewest, b.fewest), std::max(a.mostPrecincts, b.mostPrecincts),
            std::max(a.resolutions, b.resolutions)};
}

// The packets of two components together.
Packets Together(const Packets& a, const Packets& b)
{
    return {a.perLayer + b.perLayer, a.fewest + b.fewest, std::max(a.mostPrecincts, b.mostPrecincts),
            std::max(a.resolutions, b.resolutions)};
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

// The picture's grid as the SIZ marker gives it: its extent and its
// tiles', and each component's sampling.
struct Grid {
    double right = 0.0, bottom = 0.0, left = 0.0, top = 0.0;
    double tileWidth = 0.0, tileHeight = 0.0, tileLeft = 0.0, tileTop = 0.0;
    double tiles = 0.0;
    std::vector<std::pair<unsigned, unsigned>> sampling;
    unsigned Components() const { return static_cast<unsigned>(sampling.size()); }
};

// The SOC and SIZ markers; nothing when the grid is not one the decoder takes.
std::optional<Grid> ReadGrid(Reader& in)
{
    if (in.Word() != 0xff4f || in.Word() != 0xff51)
        return std::nullopt;
    const std::size_t sizAt = in.At();
    const unsigned sizLength = in.Word();
    in.Word();  // capabilities
    Grid grid;
    grid.right = in.Long(), grid.bottom = in.Long(), grid.left = in.Long(), grid.top = in.Long();
    grid.tileWidth = in.Long(), grid.tileHeight = in.Long(), grid.tileLeft = in.Long(), grid.tileTop = in.Long();
    const unsigned components = in.Word();
    if (in.Failed() || !(grid.right > grid.left) || !(grid.bottom > grid.top) || grid.tileWidth <= 0 ||
        grid.tileHeight <= 0 || grid.tileLeft > grid.left || grid.tileTop > grid.top ||
        grid.tileLeft + grid.tileWidth <= grid.left || grid.tileTop + grid.tileHeight <= grid.top || components == 0 ||
        components > 16384)
        return std::nullopt;
    grid.sampling.resize(components);
    for (auto& [dx, dy] : grid.sampling) {
        in.Byte();  // depth
        dx = in.Byte();
        dy = in.Byte();
        if (dx == 0 || dy == 0)
            return std::nullopt;  // refused by the decoder itself
    }
    in.Seek(sizAt + sizLength);
    grid.tiles = std::ceil((grid.right - grid.tileLeft) / grid.tileWidth) *
                 std::ceil((grid.bottom - grid.tileTop) / grid.tileHeight);
    return grid;
}

// Calls `visit(marker, tile, end)` for each marker segment of the main
// header (tile -1) and of each tile-part's header, the reader after the
// segment's length, up to `end`. False when the main header cannot be read;
// the tile-parts are read until one cannot be.
template <typename Visit>
bool WalkHeaders(Reader& in, std::size_t size, double tiles, Visit&& visit)
{
    unsigned marker = in.Word();
    while (!in.Failed() && marker != 0xff90) {
        const std::size_t at = in.At();
        const unsigned length = in.Word();
        if ((marker & 0xff00) != 0xff00 || length < 2)
            return false;
        visit(marker, -1, at + length);
        in.Seek(at + length);
        marker = in.Word();
    }
    if (in.Failed())
        return false;
    while (marker == 0xff90 && !in.Failed()) {
        const std::size_t start = in.At() - 2;
        const unsigned sotLength = in.Word();
        const unsigned tile = in.Word();
        const double partLength = in.Long();
        in.Seek(start + 2 + sotLength);
        if (in.Failed() || tile >= tiles)
            break;
        marker = in.Word();
        while (!in.Failed() && marker != 0xff93) {
            const std::size_t at = in.At();
            const unsigned length = in.Word();
            if ((marker & 0xff00) != 0xff00 || length < 2)
                break;
            visit(marker, static_cast<int>(tile), at + length);
            in.Seek(at + length);
            marker = in.Word();
        }
        if (marker != 0xff93 || partLength < 14 || partLength > static_cast<double>(size - start))
            break;  // the last part, or one cut short
        in.Seek(start + static_cast<std::size_t>(partLength));
        marker = in.Word();
    }
    return true;
}

// What the markers of the main header and the tile-parts' set.
struct Codings {
    Coding main;
    bool mainGiven = false;
    std::vector<std::pair<unsigned, Coding>> mainOne;  // COC, by component
    std::map<unsigned, TileCoding> tiles;
    int bitPlanes = 0;
    int regionShift = 0;
    bool progressionChanged = false;  // a POC marker anywhere

    void Read(Reader& in, unsigned components, unsigned marker, int tile, std::size_t end)
    {
        if (marker == 0xff52) {
            if (tile < 0)
                main = ReadCod(in), mainGiven = true;
            else
                tiles[static_cast<unsigned>(tile)].all.push_back(ReadCod(in));
        } else if (marker == 0xff53) {
            (tile < 0 ? mainOne : tiles[static_cast<unsigned>(tile)].one).push_back(ReadCoc(in, components));
        } else if (marker == 0xff5c) {
            bitPlanes = std::max(bitPlanes, QuantisedBitPlanes(in, end));
        } else if (marker == 0xff5d) {
            SkipComponent(in, components);
            bitPlanes = std::max(bitPlanes, QuantisedBitPlanes(in, end));
        } else if (marker == 0xff5e) {
            SkipComponent(in, components);
            in.Byte();  // the region's style
            regionShift = std::max(regionShift, static_cast<int>(in.Byte()));
        } else if (marker == 0xff5f) {
            progressionChanged = true;
        }
    }

    // The layers, the most any marker declares, and whether every packet
    // comes layer by layer, so that the first layers are a picture of their own.
    int Layers() const
    {
        int layers = main.layers;
        for (const auto& [tile, coding] : tiles)
            for (const Coding& all : coding.all)
                layers = std::max(layers, all.layers);
        return layers;
    }
    bool LayerByLayer() const
    {
        bool layered = !progressionChanged && main.progression == 0;
        for (const auto& [tile, coding] : tiles)
            for (const Coding& all : coding.all)
                layered = layered && all.progression == 0;
        return layered;
    }
};

// What the decoder builds for the largest tile, and walks in it: the
// costliest of the codings any marker gives each component there.
struct TileBuild {
    double bytes = 0.0;
    Packets packets;
    int fewestLevels = 32;
};

TileBuild LargestTile(const Grid& grid, const Codings& codings)
{
    const unsigned components = grid.Components();
    const double largestWidth = std::min(grid.tileWidth, grid.right - grid.left);
    const double largestHeight = std::min(grid.tileHeight, grid.bottom - grid.top);
    std::vector<Coding> mainCoding(components, codings.main);
    for (const auto& [component, coding] : codings.mainOne)
        if (component < components)
            mainCoding[component] = coding;
    TileBuild build;
    std::vector<Packets> packets(components);
    const auto take = [&](const Coding& coding, unsigned c) {
        const double width = std::ceil(largestWidth / grid.sampling[c].first) + 1;
        const double height = std::ceil(largestHeight / grid.sampling[c].second) + 1;
        build.fewestLevels = std::min(build.fewestLevels, coding.levels);
        packets[c] = Costliest(packets[c], PacketsOf(coding, width, height));
        return ComponentBytes(coding, width, height);
    };
    std::vector<double> mainCost(components);
    for (unsigned c = 0; c < components; ++c) {
        mainCost[c] = take(mainCoding[c], c);
        build.bytes += mainCost[c];
    }
    // A tile coded again: every marker for it counted, the costliest taken.
    for (const auto& [tile, coding] : codings.tiles) {
        double tileBytes = 0.0;
        std::map<unsigned, double> costliest;
        for (const auto& [component, one] : coding.one)
            if (component < components)
                costliest[component] = std::max(costliest[component], take(one, component));
        for (unsigned c = 0; c < components; ++c) {
            double bytes = coding.all.empty() ? mainCost[c] : 0.0;
            for (const Coding& all : coding.all)
                bytes = std::max(bytes, take(all, c));
            const auto found = costliest.find(c);
            tileBytes += found == costliest.end() ? bytes : std::max(bytes, found->second);
        }
        build.bytes = std::max(build.bytes, tileBytes);
    }
    for (const Packets& component : packets)
        build.packets = Together(build.packets, component);
    return build;
}

std::optional<JpxLevels> ReadCodestream(const unsigned char* data, std::size_t size)
{
    Reader in(data, size);
    const std::optional<Grid> grid = ReadGrid(in);
    if (!grid)
        return std::nullopt;
    Codings codings;
    const unsigned components = grid->Components();
    const bool read = WalkHeaders(in, size, grid->tiles, [&](unsigned marker, int tile, std::size_t end) {
        codings.Read(in, components, marker, tile, end);
    });
    if (!read || !codings.mainGiven)
        return std::nullopt;
    const TileBuild largest = LargestTile(*grid, codings);

    JpxLevels levels;
    const double width = grid->right - grid->left, height = grid->bottom - grid->top;
    levels.width = static_cast<int>(std::min(width, static_cast<double>(std::numeric_limits<int>::max())));
    levels.height = static_cast<int>(std::min(height, static_cast<double>(std::numeric_limits<int>::max())));
    levels.components = static_cast<int>(components);
    levels.reductions = largest.fewestLevels;
    levels.bitPlanes = codings.bitPlanes + codings.regionShift;
    levels.structureBytes = grid->tiles * (kDecoderBytesPerTile + components * kDecoderBytesPerTileComponent) +
                            largest.bytes + static_cast<double>(size) * kDecoderBytesPerCodedByte;
    for (const auto& [dx, dy] : grid->sampling) {
        levels.samples += std::ceil(width / dx) * std::ceil(height / dy);
        if (grid->tiles > 1)
            levels.tileSamples += std::ceil(std::min(grid->tileWidth, width) / dx) *
                                  std::ceil(std::min(grid->tileHeight, height) / dy);
    }
    levels.layers = codings.Layers();
    levels.layerByLayer = codings.LayerByLayer();
    levels.packets = grid->tiles * largest.packets.perLayer;
    levels.packetTable = largest.packets.Table(components);
    // Past the coded data every packet is empty, and each before it takes a
    // byte at least: with one tile coded once, the layers after those the
    // data can reach add nothing to the picture.
    if (grid->tiles == 1 && codings.tiles.empty() && largest.packets.fewest > 0)
        levels.layersWithData = std::ceil(static_cast<double>(size) / largest.packets.fewest);
    else
        levels.layersWithData = levels.layers;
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
        // The last box, or a codestream's box that claims more than the file
        // holds (a file cut short, or written wrong): what is there is read.
        if (length == 0 || (type == 0x6a703263 && length > static_cast<double>(size - start)))
            length = static_cast<double>(size - start);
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

std::string JpxDecodedData(const unsigned char* data, std::size_t size, const JpxLevels& levels)
{
    const int layers = JpxDecodedLayers(levels);
    const std::optional<std::pair<std::size_t, std::size_t>> found = jpx::FindCodestream(data, size);
    if (layers < 1 || layers >= levels.layers || !found)
        return {};
    std::string copy(reinterpret_cast<const char*>(data), size);
    unsigned char* codestream = reinterpret_cast<unsigned char*>(copy.data()) + found->first;
    Reader in(codestream, found->second);
    const std::optional<Grid> grid = ReadGrid(in);
    if (!grid)
        return {};
    // A COD marker's layers follow its length, its style and its progression.
    WalkHeaders(in, found->second, grid->tiles, [&](unsigned marker, int, std::size_t end) {
        const std::size_t at = in.At() + 2;
        if (marker == 0xff52 && at + 2 <= std::min(end, found->second) &&
            (codestream[at] << 8 | codestream[at + 1]) > layers) {
            codestream[at] = static_cast<unsigned char>(layers >> 8);
            codestream[at + 1] = static_cast<unsigned char>(layers & 0xff);
        }
    });
    return copy;
}
