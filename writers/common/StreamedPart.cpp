/*
 * Appended bytes go to a plain file first and from there, in order, to the compressor, with held
 * links rewritten on the way. fed_ and linksFed_ mark how far the compressor has come, size_ where
 * the appended bytes end. Append and EndInput both drive FeedSettled, which asks SettledPosition
 * about each link it meets and moves the bytes with ReadBytes and FeedBytes. ExpectPages belongs
 * after Open, which clears the expected list, and EndInput before Finish and Remove.
 */
#include "writers/common/StreamedPart.h"

#include "model/FolderClaim.h"
#include "model/WriteFailure.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>

StreamedPart::~StreamedPart()
{
    CloseFile();
    CloseReader();
}

bool StreamedPart::Open(const std::filesystem::path& part)
{
    Abandon();
    part_ = part;
    // Created exclusively beside the part it is the text of.
    std::filesystem::path created;
    file_ = OpenNewStreamBeside(part, created);
    if (!file_)
        return false;
    path_ = created.string();
    return deflated_.Open(part);
}

// Positions count from 1 across the runs, both ends of a run included: runs 5 to 7 and then 2 to 2
// give pages 5, 6 and 7 the positions 1, 2 and 3, and page 2 the position 4.
void StreamedPart::ExpectPages(const PageList& pageList)
{
    expectedPositions_.Clear();
    long long position = 1;
    for (const PageList::Run& run : pageList.Runs()) {
        const int count = run.last - run.first + 1;
        expectedPositions_.PagesWritten(run.first, static_cast<int>(position), count);
        position += count;
    }
    pagesExpected_ = true;
}

bool StreamedPart::Append(const std::string& bytes, std::vector<HeldPageLink> held)
{
    // Recorded before anything is fed, as FeedSettled would otherwise pass the bytes of a new link
    // on unedited.
    held_.insert(held_.end(), std::make_move_iterator(held.begin()), std::make_move_iterator(held.end()));
    if (!file_ || failed_)
        return false;
    // Flushed page by page so that ReadFrom reads what was appended.
    failed_ = std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() || std::fflush(file_) != 0;
    if (failed_)
        NoteWriteFailure(path_, errno);
    const std::uint64_t start = size_;
    size_ += bytes.size();
    // Bytes held back by a link catch up a little with every page, so that
    // the compressor's helpers take them on while the pages go on.
    constexpr std::uint64_t kCatchUp = 16 * ParallelDeflater::kBlockSize;
    failed_ = failed_ || !FeedSettled(&bytes, start, bytes.size() + kCatchUp);
    return !failed_;
}

bool StreamedPart::EndInput()
{
    if (!file_)
        return false;
    // The order matters: the check for wrong assumptions may rewind to byte 0, CloseFile then sets
    // ended_, which makes every remaining link count as settled, and only then can the feed run
    // through to the last byte. CloseFile also reports an earlier failed write, so a broken part
    // stops here.
    const bool ended = RestartIfAssumedWrong() && CloseFile() && FeedSettled(nullptr, 0, UINT64_MAX) &&
                       deflated_.EndInput();
    CloseReader();
    return ended;
}

std::string StreamedPart::ReadFrom(std::uint64_t offset) const
{
    if (path_.empty())
        return std::string();
    std::ifstream in(path_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void StreamedPart::Abandon()
{
    CloseFile();
    CloseReader();
    deflated_.Abandon();
    path_.clear();
    std::vector<HeldPageLink>().swap(held_);
    size_ = 0;
    failed_ = false;
    ended_ = false;
    fed_ = 0;
    linksFed_ = 0;
    expectedPositions_.Clear();
    assumedPositions_.clear();
    pagesExpected_ = false;
}

void StreamedPart::Remove(const std::filesystem::path& asideFolder)
{
    if (path_.empty())
        return;
    // The rename fails when the name is taken or the folder lies on another file system; the file
    // is then unlinked on the spot.
    const std::filesystem::path aside = asideFolder / "body";
    if (asideFolder.empty() || RenameWithoutReplacing(AT_FDCWD, path_.c_str(), AT_FDCWD, aside.c_str()) != 0)
        ::unlink(path_.c_str());
    path_.clear();
}

// Setting ended_ here is what lets SettledPosition stop waiting for pages. False also when no file
// was open or an earlier append failed.
bool StreamedPart::CloseFile()
{
    if (!file_)
        return false;
    const bool closed = std::fclose(file_) == 0;
    if (!closed)
        NoteWriteFailure(path_, errno);
    file_ = nullptr;
    ended_ = true;
    return closed && !failed_;
}

void StreamedPart::CloseReader()
{
    if (reader_ >= 0)
        ::close(reader_);
    reader_ = -1;
}

// Works link by link: the plain bytes before a link, then the link's own bytes with its edits
// applied. A link that starts below the limit is fed whole, so fed_ can pass the limit: with a
// limit of 520, a link over 500 to 540 leaves fed_ at 540.
bool StreamedPart::FeedSettled(const std::string* recent, std::uint64_t recentStart, std::uint64_t budget)
{
    // The budget is capped by what is left before it is added, so UINT64_MAX cannot overflow the
    // sum.
    const std::uint64_t limit = fed_ + std::min(budget, size_ - fed_);
    while (linksFed_ < held_.size()) {
        const HeldPageLink& link = held_[linksFed_];
        if (link.start >= limit)
            break;
        std::optional<int> position;
        // Everything up to the link still goes out; the link and all after it wait, as the
        // compressor takes bytes only in order.
        if (!SettledPosition(link.pdfPage, position))
            return FeedBytes(fed_, link.start, recent, recentStart);
        std::string bytes;
        if (!FeedBytes(fed_, link.start, recent, recentStart) ||
            !ReadBytes(link.start, link.end, recent, recentStart, bytes))
            return false;
        std::vector<TextEdit> edits = EditsFor(link, position);
        // Edit offsets count from the start of the part, while `bytes` begins at the link.
        for (TextEdit& edit : edits)
            edit.offset -= link.start;
        ApplyTextEdits(bytes, edits);
        if (!deflated_.Write(bytes))
            return false;
        fed_ = link.end;
        ++linksFed_;
    }
    // The max makes this an empty range when the last link ran past the limit.
    return FeedBytes(fed_, std::max(fed_, limit), recent, recentStart);
}

// True with an empty `position` is a settled answer too: the link has no page to land on. A place
// really taken goes before an expected one.
bool StreamedPart::SettledPosition(int pdfPage, std::optional<int>& position)
{
    position = positions_.PositionOf(pdfPage);
    if (position || ended_)
        return true;
    if (!pagesExpected_)
        return false;
    const std::optional<int> expected = expectedPositions_.PositionOf(pdfPage);
    if (!expected)
        return true;  // not in the list: it is never written
    position = expected;
    // Remembered so that RestartIfAssumedWrong can compare it with the place the page really took.
    assumedPositions_.emplace(pdfPage, *expected);
    return true;
}

bool StreamedPart::RestartIfAssumedWrong()
{
    // A page that was never written has no position, which differs from any assumed one and so
    // counts as wrong as well.
    const bool wrong = std::any_of(assumedPositions_.begin(), assumedPositions_.end(), [this](const auto& assumed) {
        return positions_.PositionOf(assumed.first) != std::optional<int>(assumed.second);
    });
    if (!wrong)
        return true;
    deflated_.Abandon();
    fed_ = 0;
    linksFed_ = 0;
    // Without the expected list the second pass cannot assume again; it uses only the recorded
    // positions.
    pagesExpected_ = false;
    assumedPositions_.clear();
    return deflated_.Open(part_);
}

bool StreamedPart::FeedBytes(std::uint64_t from, std::uint64_t to, const std::string* recent,
                             std::uint64_t recentStart)
{
    // Bytes held back are read from the file a block at a time; the caller's
    // go on as they stand (a page can be a hundred megabytes).
    constexpr std::uint64_t kReadBlock = 1 << 20;
    // Splits the range where the caller's bytes begin: for 100 to 400 with recentStart 300, bytes
    // 100 to 300 come from the file and the rest from `recent`. Without `recent` the loop covers
    // the whole range, so the pointer is not touched below.
    const std::uint64_t fileEnd = recent ? std::min(to, recentStart) : to;
    std::string bytes;
    for (; from < fileEnd; from = std::min(fileEnd, from + kReadBlock))
        if (!ReadBytes(from, std::min(fileEnd, from + kReadBlock), recent, recentStart, bytes) ||
            !deflated_.Write(bytes))
            return false;
    if (from < to && (to - recentStart > recent->size() ||
                      !deflated_.Write(recent->data() + (from - recentStart), static_cast<std::size_t>(to - from))))
        return false;
    fed_ = std::max(fed_, to);
    return true;
}

// A range is served from one source, picked by where it starts. The reader is opened on first need
// and kept for later calls; pread takes its own offset, so calls do not depend on one another.
bool StreamedPart::ReadBytes(std::uint64_t from, std::uint64_t to, const std::string* recent,
                             std::uint64_t recentStart, std::string& bytes)
{
    bytes.clear();
    if (recent && from >= recentStart) {
        if (to - recentStart > recent->size())
            return false;
        bytes.assign(*recent, static_cast<std::size_t>(from - recentStart), static_cast<std::size_t>(to - from));
        return true;
    }
    if (reader_ < 0)
        reader_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (reader_ < 0) {
        NoteWriteFailure(path_, errno);
        return false;
    }
    bytes.resize(static_cast<std::size_t>(to - from));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count =
            ::pread(reader_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(from + done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            // None: the file is shorter than what was appended.
            NoteWriteFailure(path_, count < 0 ? errno : EIO);
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    return true;
}
