#include "writers/common/ParallelDeflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <new>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The package format asks for level 8.
constexpr int kLevel = 8;

// The compressor of a thread, kept for all its blocks so that a thread
// allocates nothing for them once it has compressed its first.
class ThreadCompressor {
public:
    ThreadCompressor() : compressor_(libdeflate_alloc_compressor(kLevel)) {}
    ~ThreadCompressor() { libdeflate_free_compressor(compressor_); }
    ThreadCompressor(const ThreadCompressor&) = delete;
    ThreadCompressor& operator=(const ThreadCompressor&) = delete;

    // Null when the library could not allocate it.
    libdeflate_compressor* Get() const { return compressor_; }

private:
    libdeflate_compressor* compressor_;
};

// Reads a complete raw deflate stream to find where its last deflate block
// starts and how many bits of its last byte are padding, so that the stream
// can be made to go on: inflate stops at every block boundary when asked.
class BlockScanner {
public:
    BlockScanner() { ready_ = scratch_ && inflateInit2(&stream_, -MAX_WBITS) == Z_OK; }
    ~BlockScanner()
    {
        if (ready_)
            inflateEnd(&stream_);
    }
    BlockScanner(const BlockScanner&) = delete;
    BlockScanner& operator=(const BlockScanner&) = delete;

    struct Ends {
        std::size_t lastBlockBit = 0;  // the bit that marks the last block
        unsigned paddingBits = 0;      // unused bits at the end of the last byte
    };

    // False when `bytes` is not one complete deflate stream.
    bool Scan(const std::string& bytes, Ends& ends)
    {
        if (!ready_ || inflateReset(&stream_) != Z_OK)
            return false;
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        stream_.avail_in = static_cast<uInt>(bytes.size());
        std::size_t boundary = 0;  // in bits: where the block being read began
        for (;;) {
            // The output is not wanted: the library keeps its own window.
            stream_.next_out = scratch_.get();
            stream_.avail_out = kScratchBytes;
            const int result = inflate(&stream_, Z_BLOCK);
            // Anything but a stop, a stream that stops short among them,
            // cannot be continued.
            if (result != Z_OK)
                return false;
            // At the end of a block: the next one's header starts here, or,
            // after the last, the padding does.
            if ((stream_.data_type & 128) == 0)
                continue;
            const unsigned unused = static_cast<unsigned>(stream_.data_type & 7);
            if ((stream_.data_type & 64) == 0) {
                boundary = static_cast<std::size_t>(stream_.total_in) * 8 - unused;
                continue;
            }
            ends.lastBlockBit = boundary;
            ends.paddingBits = unused;
            return stream_.avail_in == 0;
        }
    }

private:
    static constexpr uInt kScratchBytes = 64 * 1024;

    z_stream stream_{};
    bool ready_ = false;
    // On the heap, not in the object: the scanner is thread_local, and every
    // thread the process starts has its thread_local storage cleared page by
    // page as it starts, whether it ever compresses or not.
    std::unique_ptr<Bytef[]> scratch_{new (std::nothrow) Bytef[kScratchBytes]};
};

// Turns a complete raw deflate stream into one that goes on: its last block is
// no longer marked the last, and an empty stored block brings it to a byte
// boundary (the marker of a sync flush), so that the next block's stream can
// simply follow. False when the stream cannot be read.
bool MakeContinuable(std::string& bytes)
{
    thread_local BlockScanner scanner;
    BlockScanner::Ends ends;
    if (!scanner.Scan(bytes, ends))
        return false;
    bytes[ends.lastBlockBit / 8] =
        static_cast<char>(static_cast<unsigned char>(bytes[ends.lastBlockBit / 8]) & ~(1u << (ends.lastBlockBit % 8)));
    // The stored block's three header bits, all zero, fit in the padding of
    // the last byte or take one more; then its length 0 and the length's
    // complement.
    if (ends.paddingBits < 3)
        bytes.push_back('\0');
    bytes.append("\0\0\xff\xff", 4);
    return true;
}

// Whether a deflate block of `input` counts as text, by the rule zlib applies
// to the literals of a block, here to all its bytes: none of the control codes
// that text never holds, and at least one tab, line end or printable byte.
bool LooksLikeText(const std::string& input)
{
    bool text = false;
    for (const unsigned char c : input) {
        if (c <= 6 || (c >= 14 && c <= 25) || (c >= 28 && c <= 31))
            return false;
        if (c == 9 || c == 10 || c == 13 || c >= 32)
            text = true;
    }
    return text;
}

// Short inputs compressed lately, for the process. A package's template
// parts (theme, styles, settings) are the same in every output of a batch,
// and the same input always gives the same bytes. When the budget is spent
// the store starts again: what repeats is soon back.
class RecentWholes {
public:
    static RecentWholes& Instance()
    {
        static RecentWholes* recent = new RecentWholes();
        return *recent;
    }

    bool Find(const std::string& input, ParallelDeflater::Whole& whole)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = wholes_.find(input);
        if (found == wholes_.end())
            return false;
        whole = found->second;
        return true;
    }

    void Keep(const std::string& input, const ParallelDeflater::Whole& whole)
    {
        if (whole.bytes.empty())
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        const std::size_t cost = input.size() + whole.bytes.size();
        if (bytes_ + cost > kBudget) {
            wholes_.clear();
            bytes_ = 0;
        }
        if (wholes_.emplace(input, whole).second)
            bytes_ += cost;
    }

private:
    static constexpr std::size_t kBudget = 4u << 20;

    RecentWholes() = default;

    std::mutex mutex_;
    std::unordered_map<std::string, ParallelDeflater::Whole> wholes_;
    std::size_t bytes_ = 0;
};

}  // namespace

// One block as raw deflate into `block`, whose buffer is reused; no bytes
// when the compressor fails (a block's output is never empty: even an empty
// last block takes two bytes).
void ParallelDeflater::DeflateBlock(const std::string& input, bool first, bool last, Block& block)
{
    thread_local ThreadCompressor compressor;
    std::string& output = block.bytes;
    output.clear();
    // Only the first block's verdict is kept.
    block.text = first && LooksLikeText(input);
    block.crc = libdeflate_crc32(0, input.data(), input.size());
    block.inputSize = input.size();
    if (!compressor.Get())
        return;
    // Room for the marker that MakeContinuable appends.
    output.resize(libdeflate_deflate_compress_bound(compressor.Get(), input.size()) + 8);
    const std::size_t produced =
        libdeflate_deflate_compress(compressor.Get(), input.data(), input.size(), output.data(), output.size());
    output.resize(produced);
    if (produced > 0 && !last && !MakeContinuable(output))
        output.clear();
}

// A block on its way: filled by its stream, compressed by a helper, and kept
// by the stream for a later block once handed out, buffers and all.
struct ParallelDeflater::Job {
    const void* owner = nullptr;  // the stream or the Each it is for
    std::string input;
    Loader load;        // reads `input` first, when set
    bool whole = false;  // a part of an Each: kept for the process once compressed
    bool first = false;
    bool last = false;
    Block output;       // the helper's, until done
    bool done = false;  // under the pool's mutex
};

void ParallelDeflater::RunJob(Job& job)
{
    if (job.load) {
        std::optional<std::string> input = std::exchange(job.load, nullptr)();
        job.output = Block{};
        // A longer input would be cut into blocks: its bytes would differ.
        if (!input || input->size() > kBlockSize)
            return;
        job.input = std::move(*input);
        Whole cached;
        if (RecentWholes::Instance().Find(job.input, cached)) {
            job.output.bytes = std::move(cached.bytes);
            job.output.crc = cached.crc;
            job.output.text = cached.text;
            job.output.inputSize = job.input.size();
            return;
        }
    }
    DeflateBlock(job.input, job.first, job.last, job.output);
    if (job.whole && !job.output.bytes.empty()) {
        Whole kept;
        kept.bytes = job.output.bytes;
        kept.crc = job.output.crc;
        kept.size = job.input.size();
        kept.text = job.output.text;
        RecentWholes::Instance().Keep(job.input, kept);
    }
}

// The helper threads of the process and the blocks waiting for them, from
// every stream.
class ParallelDeflater::Pool {
public:
    // Never destroyed: helpers wait for work until the process ends.
    static Pool& Instance()
    {
        static Pool* pool = new Pool();
        return *pool;
    }

    // False when no helper thread can be had.
    bool Start()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return StartHelpers();
    }

    // Queues a block; false when no helper thread can be had.
    bool Submit(std::shared_ptr<Job> job)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!StartHelpers())
                return false;
            queue_.push_back(std::move(job));
        }
        queued_.notify_one();
        return true;
    }

    // Queues many blocks at once (null ones are passed over), waking the
    // helpers once; false when no helper thread can be had.
    bool SubmitAll(const std::vector<std::shared_ptr<Job>>& jobs)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!StartHelpers())
                return false;
            for (const std::shared_ptr<Job>& job : jobs)
                if (job)
                    queue_.push_back(job);
        }
        queued_.notify_all();
        return true;
    }

    void WaitFor(const Job& job)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&job] { return job.done; });
    }

    // Compresses the job on the calling thread when no helper has taken it
    // yet, which spares the wait for a helper to wake; false when one has.
    bool RunHere(const std::shared_ptr<Job>& job)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto queued = std::find(queue_.begin(), queue_.end(), job);
            if (queued == queue_.end())
                return false;
            queue_.erase(queued);
        }
        RunJob(*job);
        std::lock_guard<std::mutex> lock(mutex_);
        job->done = true;
        return true;
    }

    // The job compressed, here or by a helper.
    void Complete(const std::shared_ptr<Job>& job)
    {
        if (!RunHere(job))
            WaitFor(*job);
    }

    bool IsDone(const Job& job)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return job.done;
    }

    // Drops the blocks of `owner` that no helper has taken yet.
    void Forget(const void* owner)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                                    [owner](const std::shared_ptr<Job>& job) { return job->owner == owner; }),
                     queue_.end());
    }

private:
    Pool() = default;

    // Under mutex_.
    bool StartHelpers()
    {
        const unsigned wanted = std::min(std::max(1u, std::thread::hardware_concurrency()), kMaxHelpers);
        while (threads_.size() < wanted) {
            try {
                threads_.emplace_back(&Pool::HelperProc, this);
            } catch (const std::system_error&) {
                break;  // those there are do the work
            }
        }
        return !threads_.empty();
    }

    void HelperProc()
    {
        // Pages converting at the same time come first: the compressors
        // take the cores the page threads leave.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kHelperNice);
        ::pthread_setname_np(::pthread_self(), kHelperThreadName);
        // The compressor's state is allocated and touched before the first
        // block comes.
        Block warm;
        DeflateBlock(std::string(), true, true, warm);
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            queued_.wait(lock, [this] { return !queue_.empty(); });
            std::shared_ptr<Job> job = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            RunJob(*job);
            lock.lock();
            job->done = true;
            // The stream may reuse the job as soon as it sees it done.
            job.reset();
            done_.notify_all();
        }
    }

    static constexpr unsigned kMaxHelpers = 8;
    static constexpr int kHelperNice = 10;

    std::mutex mutex_;
    std::condition_variable queued_;  // with mutex_: helpers wait for blocks
    std::condition_variable done_;    // with mutex_: streams wait for their blocks
    std::deque<std::shared_ptr<Job>> queue_;
    std::vector<std::thread> threads_;
};

ParallelDeflater::ParallelDeflater(Sink sink, unsigned helpers) : sink_(std::move(sink)), helpers_(helpers)
{
}

ParallelDeflater::~ParallelDeflater()
{
    if (!pending_.empty())
        Pool::Instance().Forget(this);
}

unsigned ParallelDeflater::HelpersFor(std::uint64_t size)
{
    if (size <= kFirstBlockSize)
        return 0;
    std::uint64_t blocks = 0;
    for (std::uint64_t covered = 0; covered < size && blocks < 8; ++blocks)
        covered += BlockSizeAt(blocks);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::uint64_t>({blocks, cores, 8}));
}

void ParallelDeflater::StartHelpers()
{
    Pool::Instance().Start();
}

ParallelDeflater::Each::Each(std::vector<std::string> inputs) : results_(inputs.size())
{
    Pool& pool = Pool::Instance();
    RecentWholes& recent = RecentWholes::Instance();
    jobs_.reserve(inputs.size());
    bool anyJob = false;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        std::string& input = inputs[i];
        // A longer input is cut into blocks: its bytes would differ.
        if (input.size() > kBlockSize || recent.Find(input, results_[i])) {
            jobs_.push_back(nullptr);
            continue;
        }
        std::shared_ptr<Job> job = NewJob();
        job->input = std::move(input);
        jobs_.push_back(std::move(job));
        anyJob = true;
    }
    if (anyJob && !pool.SubmitAll(jobs_)) {
        // No thread to be had: each is compressed here when taken.
        helped_ = false;
    }
}

ParallelDeflater::Each::Each(std::vector<Loader> loaders) : results_(loaders.size())
{
    jobs_.reserve(loaders.size());
    for (Loader& loader : loaders) {
        std::shared_ptr<Job> job = NewJob();
        job->load = std::move(loader);
        jobs_.push_back(std::move(job));
    }
    if (!jobs_.empty() && !Pool::Instance().SubmitAll(jobs_))
        helped_ = false;
}

std::shared_ptr<ParallelDeflater::Job> ParallelDeflater::Each::NewJob()
{
    auto job = std::make_shared<Job>();
    job->owner = this;
    job->whole = true;
    job->first = true;
    job->last = true;
    return job;
}

ParallelDeflater::Each::~Each()
{
    if (helped_)
        Pool::Instance().Forget(this);
}

ParallelDeflater::Whole ParallelDeflater::Each::Take(std::size_t index)
{
    const std::shared_ptr<Job>& job = jobs_[index];
    if (!job)
        return std::move(results_[index]);
    if (!helped_)
        RunJob(*job);
    else
        Pool::Instance().Complete(job);
    Whole whole;
    whole.bytes = std::move(job->output.bytes);
    whole.text = job->output.text;
    whole.crc = job->output.crc;
    whole.size = job->output.inputSize;
    jobs_[index].reset();
    return whole;
}

bool ParallelDeflater::Write(const char* bytes, std::size_t count)
{
    if (!ok_ || finished_)
        return false;
    inputSize_ += count;
    while (count > 0 && ok_) {
        // A full block is only sent once more input shows it is not the last.
        if (block_.size() == BlockSizeAt(blocksStarted_))
            StartBlock(false);
        const std::size_t taken = std::min(count, BlockSizeAt(blocksStarted_) - block_.size());
        block_.append(bytes, taken);
        bytes += taken;
        count -= taken;
    }
    return ok_;
}

bool ParallelDeflater::EndInput()
{
    if (!ok_ || finished_)
        return false;
    StartBlock(true);
    finished_ = true;
    return ok_;
}

bool ParallelDeflater::Finish()
{
    if (!finished_ && !EndInput())
        return false;
    return DrainTo(0) && ok_;
}

void ParallelDeflater::StartBlock(bool last)
{
    std::shared_ptr<Job> job;
    if (spare_.empty()) {
        job = std::make_shared<Job>();
    } else {
        job = std::move(spare_.back());
        spare_.pop_back();
    }
    // The block's input moves into the job; the spare's buffer takes its place.
    job->owner = this;
    job->input.swap(block_);
    block_.clear();
    job->first = blocksStarted_ == 0;
    ++blocksStarted_;
    job->last = last;
    job->done = false;

    if (helpers_ > 0) {
        if (!DrainTo(kBlocksPerHelper * helpers_ - 1))
            return;
        pending_.push_back(job);
        if (Pool::Instance().Submit(job))
            return;
        // No thread to be had: this block and all after it are compressed
        // here, after those before it, to the same bytes.
        pending_.pop_back();
        helpers_ = 0;
    }
    if (DrainTo(0)) {
        DeflateBlock(job->input, job->first, job->last, job->output);
        ok_ = HandOut(job->output);
        spare_.push_back(std::move(job));
    }
}

bool ParallelDeflater::HandOut(const Block& block)
{
    if (block.bytes.empty())
        return false;
    if (!handedOut_)
        firstBlockText_ = block.text;
    handedOut_ = true;
    crc_ = static_cast<std::uint32_t>(crc32_combine64(crc_, block.crc, static_cast<z_off64_t>(block.inputSize)));
    return sink_(block.bytes.data(), block.bytes.size());
}

bool ParallelDeflater::DrainTo(std::size_t waiting)
{
    Pool& pool = Pool::Instance();
    while (ok_ && !pending_.empty()) {
        Job& front = *pending_.front();
        if (pending_.size() > waiting)
            pool.Complete(pending_.front());
        else if (!pool.IsDone(front))
            break;
        ok_ = HandOut(front.output);
        spare_.push_back(std::move(pending_.front()));
        pending_.pop_front();
    }
    return ok_;
}
