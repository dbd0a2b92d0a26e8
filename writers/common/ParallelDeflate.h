// Raw deflate at level 8 of a byte stream, compressed in fixed blocks on
// helper threads. Each block is compressed on its own, and every block but
// the last is made to go on: its last deflate block is no longer marked the
// last, and it ends on a byte boundary (the marker of a sync flush), so that
// the compressed blocks simply follow each other. The first blocks are
// smaller, so that the start of a stream, all there is of a short one, is
// compressed on several helpers while the rest comes. The output depends
// only on the input: the same bytes for any number of helpers and any way the
// input is cut into writes. An input of one first block or less gives
// exactly the bytes of one plain deflate call over it.
//
// One object per stream, used by one thread; the helpers only see copies of
// the blocks. Memory stays bounded: at most a few blocks per helper wait, and
// the writing thread waits only when that many are queued, so a burst of
// input does not hold it up while the helpers catch up. The helpers are
// threads of the process shared by every stream, started by StartHelpers or
// at the first block that needs one, and kept: the allocator's memory of a
// thread stays with it, where threads that came and went with every part
// would leave theirs spread over arenas that later threads take in another
// order. They run below the threads that convert pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ParallelDeflater {
    struct Job;  // a block waiting for, or with, a helper

public:
    // Receives the compressed bytes in order; false stops the stream.
    using Sink = std::function<bool(const char* bytes, std::size_t count)>;

    // The input size of a block: the first is kFirstBlockSize, each next one
    // twice the one before, up to kBlockSize.
    static constexpr std::size_t kBlockSize = 128 * 1024;
    static constexpr std::size_t kFirstBlockSize = 16 * 1024;
    static constexpr std::size_t BlockSizeAt(std::size_t index)
    {
        return index >= 3 ? kBlockSize : kFirstBlockSize << index;
    }
    // Blocks queued or being compressed, per helper, before Write waits.
    static constexpr std::size_t kBlocksPerHelper = 8;

    // `helpers` 0 compresses on the calling thread; otherwise up to that many
    // blocks are compressed at once, each on one of the shared helpers.
    ParallelDeflater(Sink sink, unsigned helpers);
    // Drops the blocks still waiting for a helper; those being compressed
    // finish on their own. The output not handed out is dropped.
    ~ParallelDeflater();
    ParallelDeflater(const ParallelDeflater&) = delete;
    ParallelDeflater& operator=(const ParallelDeflater&) = delete;

    // False once the sink refused bytes or the compressor failed; later calls
    // then do nothing.
    bool Write(const char* bytes, std::size_t count);
    // Sends what is left to be compressed as the last block, without waiting
    // for it; no more input follows.
    bool EndInput();
    // Ends the input when EndInput has not, and hands out every block still
    // held. The stream is complete only when this returns true.
    bool Finish();

    // Whether the compressor took the start of the input for text (the
    // verdict it makes on its first deflate block, which archive tools keep
    // as an entry's text flag). Known from the first bytes handed out on.
    bool FirstBlockIsText() const { return firstBlockText_; }

    // The checksum of the input handed out compressed so far: of all of it
    // once Finish returned true. Each block's is computed with the block.
    std::uint32_t Crc32() const { return crc_; }
    std::uint64_t InputSize() const { return inputSize_; }

    // The helpers for a stream of `size` bytes: none for a single block, and
    // no more than the machine's cores (at most 8) otherwise.
    static unsigned HelpersFor(std::uint64_t size);

    // Starts the shared helpers when they are not running yet, without
    // waiting for them; each makes its compressor ready as it starts.
    static void StartHelpers();
    // The name each helper gives its thread as it starts, as the system
    // shows it (/proc/PID/task/TID/comm).
    static constexpr const char* kHelperThreadName = "pw-deflate";

    // An input of one block or less compressed whole, by one plain deflate.
    struct Whole {
        std::string bytes;  // empty: the compressor failed, or the input could not be had
        std::uint32_t crc = 0;
        std::uint64_t size = 0;  // of the input
        bool text = false;
    };
    // Gives an input, read where it is compressed; nothing when it cannot.
    using Loader = std::function<std::optional<std::string>()>;
    // Compresses each of `inputs` no longer than a block whole, by one plain
    // deflate (what a ParallelDeflater gives only for an input of one first
    // block or less), all at once on the helpers. For many short parts of a
    // package. The inputs go to the helpers when given (or are read there,
    // each by its loader); Take waits for one, or compresses it on the calling
    // thread when no helper has started it. One thread uses it.
    class Each {
    public:
        explicit Each(std::vector<std::string> inputs);
        explicit Each(std::vector<Loader> loaders);
        // Drops the inputs no helper has started.
        ~Each();
        Each(const Each&) = delete;
        Each& operator=(const Each&) = delete;

        // Input `index` compressed, once; nothing for an input longer than a block.
        Whole Take(std::size_t index);

    private:
        // A part of this, to be compressed whole.
        std::shared_ptr<Job> NewJob();

        std::vector<std::shared_ptr<Job>> jobs_;
        std::vector<Whole> results_;  // those the process had compressed before
        bool helped_ = true;
    };

private:
    struct Block {
        std::string bytes;  // empty: the compressor failed
        bool text = false;
        std::uint32_t crc = 0;  // of the block's input
        std::size_t inputSize = 0;
    };
    class Pool;
    static void DeflateBlock(const std::string& input, bool first, bool last, Block& block);
    // Reads a loaded job's input, then compresses it, or takes what the
    // process compressed of the same input before.
    static void RunJob(Job& job);
    void StartBlock(bool last);
    bool HandOut(const Block& block);
    // Hands out the finished blocks at the front, waiting until no more than
    // `waiting` are left.
    bool DrainTo(std::size_t waiting);

    Sink sink_;
    unsigned helpers_;
    std::string block_;       // input of the block being filled
    std::size_t blocksStarted_ = 0;
    std::deque<std::shared_ptr<Job>> pending_;  // in stream order; the owner's
    std::vector<std::shared_ptr<Job>> spare_;   // handed out, for reuse; the owner's
    std::uint32_t crc_ = 0;
    std::uint64_t inputSize_ = 0;
    bool ok_ = true;
    bool handedOut_ = false;
    bool firstBlockText_ = false;
    bool finished_ = false;
};
