#include "writers/common/ParallelDeflate.h"

#include "tests/support/RawInflate.h"

#include <gtest/gtest.h>

#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// Text with long-range repeats (so that blocks lean on the window before
// them) and bytes of every value.
std::string SampleInput(std::size_t size)
{
    std::string input;
    input.reserve(size);
    std::uint32_t state = 12345;
    while (input.size() < size) {
        state = state * 1103515245u + 12345u;
        if (state % 7 == 0)
            input += static_cast<char>(state >> 24);
        else
            input += "<w:r><w:t>line " + std::to_string(state % 997) + "</w:t></w:r>\n";
    }
    input.resize(size);
    return input;
}

struct Compressed {
    std::string bytes;
    std::uint32_t crc = 0;
    bool text = false;
    bool finished = false;
};

// `input` written in pieces of `piece` bytes.
Compressed Deflate(const std::string& input, unsigned helpers, std::size_t piece)
{
    Compressed out;
    ParallelDeflater deflater(
        [&](const char* bytes, std::size_t count) {
            out.bytes.append(bytes, count);
            return true;
        },
        helpers);
    for (std::size_t at = 0; at < input.size(); at += piece)
        EXPECT_TRUE(deflater.Write(input.data() + at, std::min(piece, input.size() - at)));
    out.finished = deflater.Finish();
    out.crc = deflater.Crc32();
    out.text = deflater.FirstBlockIsText();
    EXPECT_EQ(deflater.InputSize(), input.size());
    return out;
}

// One plain level-8 deflate over the whole input, as the compression
// library makes it.
std::string PlainDeflate(const std::string& input)
{
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(8);
    EXPECT_NE(compressor, nullptr);
    std::string output(libdeflate_deflate_compress_bound(compressor, input.size()), '\0');
    output.resize(libdeflate_deflate_compress(compressor, input.data(), input.size(), output.data(), output.size()));
    libdeflate_free_compressor(compressor);
    return output;
}

// Bytes that compress to stored blocks, whose ends fall on byte boundaries.
std::string RandomBytes(std::size_t size)
{
    std::string input(size, '\0');
    std::uint32_t state = 777;
    for (char& c : input) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return input;
}

}  // namespace

// Every block but the last is made to go on from its own complete stream:
// text, whose blocks end anywhere in a byte, bytes that only store, whose
// blocks end on byte boundaries, and zeros, whose blocks are a few bytes.
TEST(ParallelDeflater, SameStreamForAnyHelpersAndWritesAndItInflatesToTheInput)
{
    constexpr std::size_t kBlock = ParallelDeflater::kBlockSize;
    constexpr std::size_t kFirst = ParallelDeflater::kFirstBlockSize;
    const std::size_t sizes[] = {0,         1,      1000,      kFirst,    kFirst + 1, 3 * kFirst + 5,
                                 kBlock - 1, kBlock, kBlock + 1, 3 * kBlock + kBlock / 2, 9 * kBlock};
    const std::pair<const char*, std::string (*)(std::size_t)> kinds[] = {
        {"text", SampleInput},
        {"random", RandomBytes},
        {"zeros", [](std::size_t size) { return std::string(size, '\0'); }},
    };
    for (const auto& [kind, make] : kinds) {
        for (const std::size_t size : sizes) {
            SCOPED_TRACE(std::string(kind) + " " + std::to_string(size));
            const std::string input = make(size);
            const Compressed alone = Deflate(input, 0, kBlock);
            ASSERT_TRUE(alone.finished);
            EXPECT_TRUE(pwtest::Inflate(alone.bytes) == input) << "the stream inflates to another input";
            EXPECT_EQ(alone.crc, crc32_z(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(input.data()), size));
            if (size <= kFirst) {
                EXPECT_TRUE(alone.bytes == PlainDeflate(input)) << "one block must be one plain deflate";
            }
            for (const unsigned helpers : {1u, 3u, 8u}) {
                for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{4093}}) {
                    const Compressed helped = Deflate(input, helpers, piece);
                    EXPECT_TRUE(helped.finished);
                    EXPECT_TRUE(helped.bytes == alone.bytes) << helpers << " helpers, writes of " << piece;
                    EXPECT_EQ(helped.crc, alone.crc);
                    EXPECT_EQ(helped.text, alone.text);
                }
            }
        }
    }
}

// The archive's text flag follows the first block's bytes.
TEST(ParallelDeflater, TheFirstBlockTellsTextFromBinary)
{
    const std::pair<std::string, bool> cases[] = {
        {"<w:t>line</w:t>\r\n\t", true},
        {"caf\xc3\xa9", true},             // UTF-8 is text
        {"", false},
        {std::string("text\0more", 9), false},
        {"text\x1bmore", true},             // escape is neither
        {"\x07\x08\x0b", false},           // nothing that only text has
        {"text " + std::string(ParallelDeflater::kFirstBlockSize, 'a') + "\x01", true},  // after the first block
    };
    for (const auto& [input, text] : cases) {
        SCOPED_TRACE(input.substr(0, 20));
        EXPECT_EQ(Deflate(input, 0, 1 << 20).text, text);
        EXPECT_EQ(Deflate(input, 2, 1 << 20).text, text);
    }
}

TEST(ParallelDeflater, ARefusingSinkFailsTheStream)
{
    const std::string input = SampleInput(5 * ParallelDeflater::kBlockSize);
    for (const unsigned helpers : {0u, 2u}) {
        SCOPED_TRACE(helpers);
        int calls = 0;
        ParallelDeflater deflater(
            [&](const char*, std::size_t) {
                ++calls;
                return calls < 2;
            },
            helpers);
        bool written = true;
        for (std::size_t at = 0; at < input.size() && written; at += 1000)
            written = deflater.Write(input.data() + at, std::min<std::size_t>(1000, input.size() - at));
        EXPECT_FALSE(written && deflater.Finish());
        EXPECT_EQ(calls, 2) << "nothing is handed out after a refusal";
        EXPECT_FALSE(deflater.Write("x", 1));
        EXPECT_FALSE(deflater.Finish());
    }
}

// Parts compressed before come from the process's store: the same bytes as a
// plain deflate, also for inputs that differ in one byte only and once the
// store has been filled and started again.
TEST(ParallelDeflater, EachPartCompressedAgainGivesThePlainDeflate)
{
    std::vector<std::string> inputs;
    for (const std::size_t size : {0, 1, 700, 5000, 60000})
        inputs.push_back(SampleInput(size));
    std::string changed = inputs[3];
    changed[2500] ^= 1;
    inputs.push_back(changed);
    // Enough distinct long inputs to spend the store's budget twice over.
    std::vector<std::string> filler;
    for (int i = 0; i < 80; ++i)
        filler.push_back(SampleInput(ParallelDeflater::kBlockSize - static_cast<std::size_t>(i)));

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ParallelDeflater::Each each(inputs);
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const ParallelDeflater::Whole whole = each.Take(i);
            EXPECT_TRUE(whole.bytes == PlainDeflate(inputs[i])) << i;
            EXPECT_EQ(whole.crc, crc32_z(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(inputs[i].data()),
                                         inputs[i].size()))
                << i;
        }
        if (round == 1) {
            ParallelDeflater::Each fill(filler);
            for (std::size_t i = 0; i < filler.size(); ++i)
                fill.Take(i);
        }
    }
}

// Inputs read on the helpers: each comes out as its plain deflate with its
// size; one that cannot be read, or is longer than a block, comes out empty.
TEST(ParallelDeflater, EachPartReadWhereItIsCompressed)
{
    const std::vector<std::string> inputs = {SampleInput(0), SampleInput(900), SampleInput(70000)};
    std::vector<ParallelDeflater::Loader> loaders;
    for (const std::string& input : inputs)
        loaders.push_back([input] { return std::optional<std::string>(input); });
    loaders.push_back([] { return std::optional<std::string>(); });
    loaders.push_back([] { return std::optional<std::string>(SampleInput(ParallelDeflater::kBlockSize + 1)); });

    ParallelDeflater::Each each(std::move(loaders));
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const ParallelDeflater::Whole whole = each.Take(i);
        EXPECT_TRUE(whole.bytes == PlainDeflate(inputs[i])) << i;
        EXPECT_EQ(whole.size, inputs[i].size()) << i;
        EXPECT_EQ(whole.crc, crc32_z(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(inputs[i].data()),
                                     inputs[i].size()))
            << i;
    }
    EXPECT_TRUE(each.Take(3).bytes.empty()) << "an input that cannot be read";
    EXPECT_TRUE(each.Take(4).bytes.empty()) << "an input longer than a block";
}
