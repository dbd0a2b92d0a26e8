// A package part written page by page, such as a document body, that holds
// links to pages of the document (HeldPageLinks.h). Its bytes go to a file of
// their own beside the part, so memory does not grow with the page count,
// and, as far as their links are settled, on through a DeflatedPartWriter,
// so the part is compressed alongside the pages instead of after the last.
// A held link keeps the bytes from it on waiting in the file until the page
// it names is written; once the job's page list is known (ExpectPages), it
// is settled at once to the place its page will take. Should a page of the
// list not be written after all, the end of the input compresses the part
// again from the start with the links as they turned out: the same bytes
// either way.
//
// One object per part, used by one thread; it reads the page positions it
// is given (owned by the caller, who records the pages written there) and
// must not outlive them. A failed write sticks: the part then fails.
#pragma once

#include "writers/common/DeflatedPart.h"
#include "model/PageList.h"
#include "writers/common/HeldPageLinks.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

class StreamedPart {
public:
    explicit StreamedPart(const PagePositions& positions) : positions_(positions) {}
    ~StreamedPart();
    StreamedPart(const StreamedPart&) = delete;
    StreamedPart& operator=(const StreamedPart&) = delete;

    // Drops an earlier part and starts the part that becomes the file
    // `part`: its bytes are written to a new file beside it. False when that
    // file or the compressed one cannot be made.
    bool Open(const std::filesystem::path& part);
    bool IsOpen() const { return file_ != nullptr; }
    // The job's page list, PDF page numbers in the order of their positions:
    // a link to a page not written yet is taken to land where its page first
    // comes in the list (or on no page, when the list lacks it).
    void ExpectPages(const PageList& pageList);
    // Appends `bytes`, whose links to pages without a place are `held`
    // (offsets in the part, in order, within these bytes). False when the
    // part has failed.
    bool Append(const std::string& bytes, std::vector<HeldPageLink> held = {});
    // Bytes appended so far.
    std::uint64_t Size() const { return size_; }
    // No more bytes: the file is closed, every held link is resolved to
    // where its page stands now (or unlinked) and the rest goes to the
    // compressor. False when any of the part failed.
    bool EndInput();
    // Completes the compressed part at its path and describes it as
    // `entryName` (see DeflatedEntry::complete).
    bool Finish(const std::string& entryName, DeflatedEntry& entry) { return deflated_.Finish(entryName, entry); }
    // The bytes from `offset` on as appended (held links still pending); empty
    // once the part is gone.
    std::string ReadFrom(std::uint64_t offset) const;
    // Stops the part and forgets it: the compressed file is removed, the file
    // of appended bytes stays where it was made (the caller's folder, which
    // the caller deletes).
    void Abandon();
    // After EndInput: removes the file of appended bytes, moved into
    // `asideFolder` when one is given and that works (deleting a large file
    // is then left to whoever deletes that folder).
    void Remove(const std::filesystem::path& asideFolder);

private:
    bool CloseFile();
    void CloseReader();
    // Hands the compressor at most `budget` bytes from `fed_` on, as far as
    // they are settled: up to the first held link whose page has no place
    // yet, or, once the input has ended, to the end with every link
    // resolved. `recent` holds the bytes from `recentStart` on, when the
    // caller has them at hand.
    bool FeedSettled(const std::string* recent, std::uint64_t recentStart, std::uint64_t budget);
    // Hands the compressor bytes [from, to) as appended.
    bool FeedBytes(std::uint64_t from, std::uint64_t to, const std::string* recent, std::uint64_t recentStart);
    bool ReadBytes(std::uint64_t from, std::uint64_t to, const std::string* recent, std::uint64_t recentStart,
                   std::string& bytes);
    // Where a held link lands now: false when that is not settled yet.
    bool SettledPosition(int pdfPage, std::optional<int>& position);
    // When a link was settled to a place its page did not take, the
    // compressed part starts again from the first byte.
    bool RestartIfAssumedWrong();

    const PagePositions& positions_;
    std::filesystem::path part_;
    std::FILE* file_ = nullptr;
    std::string path_;  // the file of appended bytes
    std::uint64_t size_ = 0;
    bool failed_ = false;
    bool ended_ = false;  // EndInput has closed the file
    std::vector<HeldPageLink> held_;
    DeflatedPartWriter deflated_;
    std::uint64_t fed_ = 0;      // bytes handed to the compressor
    std::size_t linksFed_ = 0;   // held links resolved into it
    // From ExpectPages: where each PDF page of the list first comes, and the
    // places links were settled to before their pages were written.
    PagePositions expectedPositions_;
    std::unordered_map<int, int> assumedPositions_;
    bool pagesExpected_ = false;
    int reader_ = -1;  // the file, to read held bytes back
};
