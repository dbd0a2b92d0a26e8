#include "engine/devices/JpegEncoder.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

namespace {

constexpr size_t kChunkSize = 4096;

// Everything libjpeg's callbacks touch. Plain C data only: libjpeg leaves by
// longjmp, which must not skip a C++ destructor.
struct JpegIoManager {
    jpeg_destination_mgr dest;  // first, so the library's pointer is ours
    FILE* file;
    unsigned char* buffer;       // the chunk libjpeg fills
    unsigned char* target;       // every byte produced so far, grown on demand
    size_t capacity;
    size_t size;
    bool outOfMemory;
    int fileError;               // errno of the write to the file that failed
};

struct JpegErrorManager {
    jpeg_error_mgr pub;  // first, so the library's pointer is ours
    jmp_buf jump;
};

JpegIoManager* IoOf(j_compress_ptr cinfo)
{
    return reinterpret_cast<JpegIoManager*>(cinfo->dest);
}

// Appends to the memory copy, growing it geometrically. The old destination
// counted bytes past a fixed buffer and then copied that many out of it; a
// growing buffer keeps the whole encoding whatever its length.
bool AppendToTarget(JpegIoManager* io, const unsigned char* bytes, size_t n)
{
    if (io->size + n > io->capacity) {
        size_t wanted = io->capacity ? io->capacity : 10240;
        while (wanted < io->size + n)
            wanted *= 2;
        auto* grown = static_cast<unsigned char*>(std::realloc(io->target, wanted));
        if (!grown)
            return false;
        io->target = grown;
        io->capacity = wanted;
    }
    std::memcpy(io->target + io->size, bytes, n);
    io->size += n;
    return true;
}

// The reason a write to the file failed, kept for the caller before the
// library's error exit.
[[noreturn]] void FailWrite(j_compress_ptr cinfo)
{
    IoOf(cinfo)->fileError = errno != 0 ? errno : EIO;
    ERREXIT(cinfo, JERR_FILE_WRITE);
    std::abort();  // the error exit never returns
}

void Flush(j_compress_ptr cinfo, size_t n)
{
    JpegIoManager* io = IoOf(cinfo);
    errno = 0;
    if (io->file && std::fwrite(io->buffer, 1, n, io->file) != n)
        FailWrite(cinfo);
    if (!AppendToTarget(io, io->buffer, n)) {
        io->outOfMemory = true;
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    }
}

void JpegInitDestination(j_compress_ptr cinfo)
{
    JpegIoManager* io = IoOf(cinfo);
    io->dest.next_output_byte = io->buffer;
    io->dest.free_in_buffer = kChunkSize;
}

boolean JpegEmptyOutputBuffer(j_compress_ptr cinfo)
{
    // libjpeg hands over a full buffer regardless of free_in_buffer here.
    Flush(cinfo, kChunkSize);
    JpegInitDestination(cinfo);
    return TRUE;
}

void JpegTermDestination(j_compress_ptr cinfo)
{
    JpegIoManager* io = IoOf(cinfo);
    size_t n = kChunkSize - io->dest.free_in_buffer;
    if (n > 0)
        Flush(cinfo, n);
    errno = 0;
    if (io->file && std::fflush(io->file) != 0)
        FailWrite(cinfo);
}

// The library's default would end the process; hand control back instead,
// once its message is printed as its warnings are (to the standard error),
// so that a failed picture leaves the library's own account of it. The
// caller still has the system's reason from the result.
[[noreturn]] void JpegErrorExit(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

bool InitJpegIoManager(JpegIoManager& io, FILE* file)
{
    std::memset(&io, 0, sizeof io);
    io.file = file;
    io.buffer = static_cast<unsigned char*>(std::malloc(kChunkSize));
    io.dest.init_destination = JpegInitDestination;
    io.dest.empty_output_buffer = JpegEmptyOutputBuffer;
    io.dest.term_destination = JpegTermDestination;
    return io.buffer != nullptr;
}

void FreeJpegIoManager(JpegIoManager& io)
{
    std::free(io.buffer);
    std::free(io.target);
    io.buffer = nullptr;
    io.target = nullptr;
}

// Only plain locals live across setjmp; see JpegIoManager.
bool Compress(const unsigned char* rgb, int width, int height, JpegIoManager* io)
{
    jpeg_compress_struct cinfo;
    JpegErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = JpegErrorExit;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    cinfo.dest = &io->dest;
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const size_t stride = static_cast<size_t>(width) * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

JpegEncodeResult EncodeRgbToJpeg(const unsigned char* rgb, size_t rgbSize, int width, int height,
                                 const std::string& path)
{
    JpegEncodeResult result;
    if (!rgb || width <= 0 || height <= 0)
        return result;
    // A raster shorter than its stated size would be read past its end.
    if (rgbSize / 3 / static_cast<size_t>(width) < static_cast<size_t>(height))
        return result;

    FILE* file = nullptr;
    if (!path.empty()) {
        file = std::fopen(path.c_str(), "wb");
        if (!file)
            result.fileError = errno;
    }

    JpegIoManager io;
    bool ok = InitJpegIoManager(io, file) && Compress(rgb, width, height, &io);
    if (io.fileError != 0)
        result.fileError = io.fileError;
    if (file && std::fclose(file) != 0) {
        ok = false;
        if (result.fileError == 0)
            result.fileError = errno != 0 ? errno : EIO;
    }
    if (ok) {
        try {
            result.bytes.assign(io.target, io.target + io.size);
            result.ok = true;
            result.fileWritten = file != nullptr;
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    FreeJpegIoManager(io);
    // A half-written JPEG would pass for a picture later on: remove it.
    if (!ok && file)
        std::remove(path.c_str());
    return result;
}
