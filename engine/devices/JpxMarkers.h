// A JPEG 2000 picture's boxes and markers, read without the decoder: what
// they declare of the picture and of what decoding it builds, where its
// codestream is, and whether its file maps its channels. Engine-internal;
// functions of the bytes, any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

// What a codestream's markers say of the picture: its size, its components,
// how many times it can be halved (the fewest resolutions of any tile's
// component, less one), and what the decoder builds for it whatever
// resolution it stops at: its account of every tile and component, the
// precincts and code-blocks of every resolution of the largest tile (it
// decodes one tile at a time), and the coded data it copies.
struct JpxLevels {
    int width = 0;
    int height = 0;
    int components = 0;
    int reductions = 0;
    double structureBytes = 0.0;
    // The samples of the largest tile, all components, when there are
    // several: the decoder holds one tile's besides the picture's.
    double tileSamples = 0.0;
    // The samples of all components at full resolution, each component
    // sampled as it declares.
    double samples = 0.0;
    // The most bit-planes any quantisation marker gives a sample of a
    // sub-band (its guard bits and largest exponent, less one, with the
    // largest region shift): the decoder may make three coding passes over
    // every sample for each, which is what its time goes with.
    int bitPlanes = 0;
    // The quality layers, the most any marker declares, and whether every
    // packet comes layer by layer (no other progression anywhere), so that
    // the first layers are a picture of their own, of lower quality.
    int layers = 1;
    bool layerByLayer = false;
    // The packets the decoder walks in each layer, of every tile, each
    // whether it holds data or not; the entries of the table of them it
    // keeps for a tile, for each layer and one more; and the most layers
    // that can hold any of the coded data (a packet takes a byte at least,
    // and those past the data's end are empty).
    double packets = 0.0;
    double packetTable = 0.0;
    double layersWithData = 0.0;

    bool operator==(const JpxLevels&) const = default;
};

// The markers of the JP2 file or bare codestream in `data`: the main
// header and every tile-part's, where a tile's coding may be set again;
// nothing when it is neither or its main header cannot be read. Reads the
// bytes alone: nothing is allocated for what they declare.
std::optional<JpxLevels> ReadJpxLevels(const unsigned char* data, std::size_t size);

// The bytes the decoder is to read of the picture in `data` (of `levels`):
// a copy whose coding markers declare no more than the layers the decode
// takes, when it takes fewer than the picture declares; else empty, and the
// picture's own bytes are read.
std::string JpxDecodedData(const unsigned char* data, std::size_t size, const JpxLevels& levels);


namespace jpx {

// Where the codestream is in `data`: a bare one, or the JP2 file's box that
// holds it, found however many boxes come first. Its offset and size.
std::optional<std::pair<std::size_t, std::size_t>> FindCodestream(const unsigned char* data, std::size_t size);

// True when a JP2 file's header maps its components through a palette or
// defines its channels (the decoder applies either to what each decode
// gives, once a decoder), or cannot be read; false for a bare codestream.
bool ChannelsMapped(const unsigned char* data, std::size_t size);

}  // namespace jpx
