// A JPEG 2000 picture's boxes and markers, read without the decoder: where
// its codestream is, and whether its file maps its channels. Engine-internal;
// functions of the bytes, any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>

namespace jpx {

// Where the codestream is in `data`: a bare one, or the JP2 file's box that
// holds it, found however many boxes come first. Its offset and size.
std::optional<std::pair<std::size_t, std::size_t>> FindCodestream(const unsigned char* data, std::size_t size);

// True when a JP2 file's header maps its components through a palette or
// defines its channels (the decoder applies either to what each decode
// gives, once a decoder), or cannot be read; false for a bare codestream.
bool ChannelsMapped(const unsigned char* data, std::size_t size);

}  // namespace jpx
