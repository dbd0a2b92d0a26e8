#include "writers/common/ParallelDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The package format asks for level 8; window and memory as the archive
// library sets them for its own deflated entries.
constexpr int kLevel = 8;
constexpr int kMemoryLevel = 8;
constexpr std::size_t kWindow = 32 * 1024;

}  // namespace

// One block as raw deflate; no bytes when the compressor fails (a block's
// output is never empty: even an empty last block takes two bytes).
ParallelDeflater::Block ParallelDeflater::DeflateBlock(const std::string& input, const std::string& dictionary,
                                                       bool last)
{
    z_stream stream{};
    if (deflateInit2(&stream, kLevel, Z_DEFLATED, -MAX_WBITS, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    Block block;
    std::string& output = block.bytes;
    bool ok = dictionary.empty() ||
              deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(dictionary.data()),
                                   static_cast<uInt>(dictionary.size())) == Z_OK;
    if (ok) {
        // The bound is that of a finished stream; a sync flush adds a few
        // bytes, and the loop grows the buffer should it ever be short.
        output.resize(deflateBound(&stream, static_cast<uLong>(input.size())) + 64);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        stream.avail_in = static_cast<uInt>(input.size());
        std::size_t produced = 0;
        for (;;) {
            stream.next_out = reinterpret_cast<Bytef*>(output.data() + produced);
            stream.avail_out = static_cast<uInt>(output.size() - produced);
            const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
            produced = output.size() - stream.avail_out;
            if (result == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            const bool done = last ? result == Z_STREAM_END : stream.avail_out != 0 && stream.avail_in == 0;
            if (done)
                break;
            if (stream.avail_out == 0)
                output.resize(output.size() * 2);
        }
        output.resize(produced);
    }
    block.text = stream.data_type == Z_TEXT;
    deflateEnd(&stream);
    if (!ok)
        output.clear();
    return block;
}

ParallelDeflater::ParallelDeflater(Sink sink, unsigned helpers) : sink_(std::move(sink)), helpers_(helpers)
{
    crc_ = static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0));
}

ParallelDeflater::~ParallelDeflater()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    queued_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

unsigned ParallelDeflater::HelpersFor(std::uint64_t size)
{
    if (size <= kBlockSize)
        return 0;
    const std::uint64_t blocks = size / kBlockSize + (size % kBlockSize != 0 ? 1 : 0);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::uint64_t>({blocks, cores, 8}));
}

bool ParallelDeflater::Write(const char* bytes, std::size_t count)
{
    if (!ok_ || finished_)
        return false;
    crc_ = static_cast<std::uint32_t>(crc32_z(crc_, reinterpret_cast<const Bytef*>(bytes), count));
    inputSize_ += count;
    while (count > 0 && ok_) {
        // A full block is only sent once more input shows it is not the last.
        if (block_.size() == kBlockSize)
            StartBlock(false);
        const std::size_t taken = std::min(count, kBlockSize - block_.size());
        block_.append(bytes, taken);
        bytes += taken;
        count -= taken;
    }
    return ok_;
}

bool ParallelDeflater::Finish()
{
    if (!ok_ || finished_)
        return false;
    StartBlock(true);
    finished_ = true;
    return DrainTo(0) && ok_;
}

bool ParallelDeflater::StartHelpers()
{
    while (threads_.size() < helpers_) {
        try {
            threads_.emplace_back(&ParallelDeflater::HelperProc, this);
        } catch (const std::system_error&) {
            // Fewer threads than asked: those there are do the work.
            helpers_ = static_cast<unsigned>(threads_.size());
        }
    }
    return !threads_.empty();
}

void ParallelDeflater::HelperProc()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_)
            return;
        const std::shared_ptr<Job> job = queue_.front();
        queue_.pop_front();
        lock.unlock();
        Block output = DeflateBlock(job->input, job->dictionary, job->last);
        lock.lock();
        job->output = std::move(output);
        job->done = true;
        jobDone_.notify_all();
    }
}

void ParallelDeflater::StartBlock(bool last)
{
    if (helpers_ > 0 && StartHelpers()) {
        if (DrainTo(kBlocksPerHelper * helpers_ - 1)) {
            auto job = std::make_shared<Job>();
            job->input = block_;
            job->dictionary = dictionary_;
            job->last = last;
            pending_.push_back(job);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                queue_.push_back(std::move(job));
            }
            queued_.notify_one();
        }
    } else if (DrainTo(0)) {
        ok_ = HandOut(DeflateBlock(block_, dictionary_, last));
    }
    if (block_.size() >= kWindow) {
        dictionary_.assign(block_, block_.size() - kWindow, kWindow);
    } else {
        dictionary_ += block_;
        if (dictionary_.size() > kWindow)
            dictionary_.erase(0, dictionary_.size() - kWindow);
    }
    block_.clear();
}

bool ParallelDeflater::HandOut(const Block& block)
{
    if (block.bytes.empty())
        return false;
    if (!handedOut_)
        firstBlockText_ = block.text;
    handedOut_ = true;
    return sink_(block.bytes.data(), block.bytes.size());
}

bool ParallelDeflater::DrainTo(std::size_t waiting)
{
    while (ok_ && !pending_.empty()) {
        Job& front = *pending_.front();
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (pending_.size() > waiting)
                jobDone_.wait(lock, [&front] { return front.done; });
            else if (!front.done)
                break;
        }
        ok_ = HandOut(front.output);
        pending_.pop_front();
    }
    return ok_;
}
