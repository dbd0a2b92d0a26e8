// The JPEG 2000 decoder the PDF library links, driven over a picture's bytes
// in memory: what the decodes at a lower resolution and in bands share.
// Engine-internal; a decoder serves one thread, and keeps nothing between
// pictures.
#pragma once

#include "engine/devices/Fitz.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace jpx {

// The picture's bytes, read by the decoder through its stream callbacks.
struct MemorySource {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
};

// The stream's callbacks over a MemorySource, and the messages' sink.
OPJ_SIZE_T ReadSource(void* buffer, OPJ_SIZE_T bytes, void* user);
OPJ_OFF_T SkipSource(OPJ_OFF_T bytes, void* user);
OPJ_BOOL SeekSource(OPJ_OFF_T to, void* user);
void Quiet(const char*, void*);

// One decode: the codec, its stream and the picture it reads. Not copyable.
class Decoder {
public:
    Decoder(const unsigned char* data, std::size_t size) : source_{data, size, 0}
    {
        static constexpr unsigned char kJp2Signature[] = {0, 0, 0, 12, 'j', 'P', ' ', ' '};
        static constexpr unsigned char kCodestream[] = {0xff, 0x4f, 0xff, 0x51};
        OPJ_CODEC_FORMAT format = OPJ_CODEC_UNKNOWN;
        if (size >= sizeof kJp2Signature && std::memcmp(data, kJp2Signature, sizeof kJp2Signature) == 0)
            format = OPJ_CODEC_JP2;
        else if (size >= sizeof kCodestream && std::memcmp(data, kCodestream, sizeof kCodestream) == 0)
            format = OPJ_CODEC_J2K;
        if (format == OPJ_CODEC_UNKNOWN)
            return;
        codec_ = opj_create_decompress(format);
        stream_ = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
        if (!codec_ || !stream_)
            return;
        opj_set_error_handler(codec_, Quiet, nullptr);
        opj_set_warning_handler(codec_, Quiet, nullptr);
        opj_set_info_handler(codec_, Quiet, nullptr);
        opj_stream_set_user_data(stream_, &source_, nullptr);
        opj_stream_set_user_data_length(stream_, size);
        opj_stream_set_read_function(stream_, ReadSource);
        opj_stream_set_skip_function(stream_, SkipSource);
        opj_stream_set_seek_function(stream_, SeekSource);
        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        if (!opj_setup_decoder(codec_, &parameters) || !opj_read_header(stream_, codec_, &image_)) {
            if (image_)
                opj_image_destroy(image_);
            image_ = nullptr;
        }
    }
    ~Decoder()
    {
        if (image_)
            opj_image_destroy(image_);
        if (stream_)
            opj_stream_destroy(stream_);
        if (codec_)
            opj_destroy_codec(codec_);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // The header, once read; null when it could not be.
    const opj_image_t* Header() const { return image_; }

    // The picture halved `reduction` times; null when decoding fails.
    const opj_image_t* Decode(int reduction)
    {
        if (!image_ || !opj_set_decoded_resolution_factor(codec_, static_cast<OPJ_UINT32>(reduction)) ||
            !opj_decode(codec_, stream_, image_))
            return nullptr;
        // What follows the last tile is not needed: a picture cut short after
        // it decodes all the same.
        opj_end_decompress(codec_, stream_);
        for (OPJ_UINT32 i = 0; i < image_->numcomps; ++i)
            if (!image_->comps[i].data || image_->comps[i].w == 0 || image_->comps[i].h == 0)
                return nullptr;
        return image_;
    }

    // The rows `top` to `bottom` of the picture, of the codestream's grid,
    // across its whole width, at full resolution: the decoder decodes only
    // the code-blocks they need. Null when decoding fails.
    const opj_image_t* DecodeRows(OPJ_UINT32 top, OPJ_UINT32 bottom)
    {
        constexpr OPJ_UINT32 kLargest = std::numeric_limits<OPJ_INT32>::max();
        if (!image_ || image_->x1 > kLargest || bottom > kLargest ||
            !opj_set_decode_area(codec_, image_, static_cast<OPJ_INT32>(image_->x0), static_cast<OPJ_INT32>(top),
                                 static_cast<OPJ_INT32>(image_->x1), static_cast<OPJ_INT32>(bottom)) ||
            !opj_decode(codec_, stream_, image_))
            return nullptr;
        return image_;
    }

    // True for a picture of one tile, whose coded data the decoder keeps
    // once read: it decodes another band of it without reading it again,
    // and keeps the code-blocks the last band shared with it.
    bool OneTile() const
    {
        opj_codestream_info_v2_t* info = image_ ? opj_get_cstr_info(codec_) : nullptr;
        const bool one = info && info->tw == 1 && info->th == 1;
        if (info)
            opj_destroy_cstr_info(&info);
        return one;
    }

    // The picture's rows that a row of code-blocks of its first component
    // covers at the finest resolution, the precincts' bound on them taken:
    // the decoder decodes every code-block a band reaches, and a few rows of
    // samples beyond it that the wavelet needs. 64 when it does not say.
    OPJ_UINT32 BlockRows() const
    {
        OPJ_UINT32 rows = 64;
        opj_codestream_info_v2_t* info = image_ ? opj_get_cstr_info(codec_) : nullptr;
        if (info && info->nbcomps > 0 && info->m_default_tile_info.tccp_info) {
            const opj_tccp_info_t& coding = info->m_default_tile_info.tccp_info[0];
            const OPJ_UINT32 finest = std::clamp<OPJ_UINT32>(coding.numresolutions, 1, OPJ_J2K_MAXRLVLS) - 1;
            // A precinct of the finest resolution splits among its bands,
            // each of half its rows, when there is a resolution below it.
            const OPJ_UINT32 precinct = finest > 0 ? coding.prch[finest] - 1 : coding.prch[finest];
            rows = OPJ_UINT32{1} << (std::clamp<OPJ_UINT32>(std::min(coding.cblkh, precinct), 1, 12) + (finest > 0 ? 1 : 0));
        }
        if (info)
            opj_destroy_cstr_info(&info);
        return rows;
    }

private:
    MemorySource source_;
    opj_codec_t* codec_ = nullptr;
    opj_stream_t* stream_ = nullptr;
    opj_image_t* image_ = nullptr;
};

// A component's decoded samples turned into bytes as the library turns
// them, whatever the decode: the sign's offset added, then shifted to 8
// bits (up for fewer bits: a 1-bit sample of 1 is 128), the low byte kept.
class SampleBytes {
public:
    explicit SampleBytes(const opj_image_comp_t& component)
        : precision_(std::clamp(static_cast<int>(component.prec), 1, 31)),
          offset_(component.sgnd ? std::int64_t{1} << (precision_ - 1) : 0)
    {
    }
    unsigned char operator()(OPJ_INT32 sample) const
    {
        const std::int64_t value = sample + offset_;
        if (precision_ > 8)
            return static_cast<unsigned char>(value >> (precision_ - 8));
        return static_cast<unsigned char>(static_cast<std::uint64_t>(value) << (8 - precision_));
    }

private:
    int precision_;
    std::int64_t offset_;
};

// A pixmap of the library's, or null when it has no memory for it.
fz_pixmap* NewPixmap(fz_context* ctx, fz_colorspace* colours, int width, int height, int alpha);

}  // namespace jpx
