// The EPUB writer: turns the converted pages of one document into an EPUB 2
// book. One object serves the conversion worker for its whole life, used only
// by its thread, one book at a time: BeginDocument, AddPage per page,
// EndDocument (or AbandonDocument). The book is assembled in "EPubDir" under
// the temporary folder handed to the begin step. A page comes numbering its
// pictures and jump targets from 1; the writer gives them the book's numbers
// in the order the pages are added, so pages may convert side by side in any
// order, and writes the page's pictures under those numbers into
// ImageFolder(), with the first PDF page's render (its imagePath) as the
// cover. The text files are written by the end
// step from the pages received, because which file a page lands in and where
// its internal links lead is known only then: meanwhile each page's text
// waits in a spool file in the private temporary folder, and memory holds
// only its place there, its jumps and its anchors. Only the final zipping
// puts a file at the output path: any failure leaves nothing there. Pages are
// only read.
#pragma once

#include "writers/common/SpoolFile.h"
#include "writers/epub/EpubPageXhtml.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace nsPDFData {
class CTextPage;
}

class CEpubWriter {
public:
    CEpubWriter() = default;
    CEpubWriter(const CEpubWriter&) = delete;
    CEpubWriter& operator=(const CEpubWriter&) = delete;

    // Drops whatever an earlier book left, makes the package folder under
    // `tempFolder` with the book's fixed files and a new book id, and returns
    // the Images folder; empty when the folder or a fixed file cannot be made.
    std::wstring BeginDocument(const std::wstring& title, int pageCount, const std::wstring& outputPath,
                               const std::wstring& tempFolder);
    // Adds the page after those added so far; `ordinal` is its 1-based place
    // in the job's page list (a page that could not be converted leaves a
    // gap, and the book simply goes on without it). False, with the page not
    // added, when a picture the page shows could not be written into
    // ImageFolder() (a full disk): a book without it would be incomplete.
    bool AddPage(const nsPDFData::CTextPage& page, int ordinal);
    // Writes the text files and the package document, zips the book to the
    // output path and deletes the package folder. True only when the complete
    // book stands at the output path; on false nothing is there.
    bool EndDocument();
    // Deletes the package folder and drops the pages of a begun book.
    void AbandonDocument();

    // Set right after BeginDocument from the job's options: an empty line
    // between paragraphs.
    bool blankLineBetweenParagraphs = true;

    const std::wstring& OutputPath() const { return outputPath_; }
    // Where the last finished book went: the output path, or the next free
    // "name(N)" when another file took that name meanwhile.
    const std::wstring& PlacedPath() const { return placedPath_; }
    const std::wstring& ImageFolder() const { return imagesFolder_; }
    const std::wstring& PackageFolder() const { return packageFolder_; }
    const std::wstring& BookId() const { return bookId_; }
    // The highest picture number the pages placed so far.
    int ImageCount() const { return imageCount_; }

private:
    struct Page {
        int pdfPage = 0;
        bool firstCopy = false;  // the first page of the book made from this PDF page
        std::uint64_t textOffset = 0;  // the page's text (with its markers) in the spool
        std::size_t textSize = 0;
        std::vector<EpubJump> jumps;
        std::vector<unsigned> placedAnchors;
    };
    struct PendingAnchor {
        int pdfPage = 0;
        EpubAnchor anchor;
    };

    // True when every numbered picture is a file in the Images folder.
    bool PicturesSaved(const std::vector<int>& numbers) const;
    void SavePictures(const nsPDFData::CTextPage& page, int pictureBase) const;
    void FileJumps(const nsPDFData::CTextPage& page, unsigned anchorBase);
    // Moves the jumps filed under `pdfPage` to the pool of their target page.
    void CollectAnchors(int pdfPage);
    std::vector<EpubAnchor> TakeAnchorsOf(int pdfPage);
    bool WriteTextFiles();
    bool WritePackageDocument();
    void Clear();

    std::wstring outputPath_;
    std::wstring placedPath_;
    std::wstring packageFolder_;
    std::wstring imagesFolder_;
    std::wstring textFolder_;
    std::wstring title_;
    std::wstring bookId_;
    int imageCount_ = 0;
    int pictureCount_ = 0;    // the book's picture numbers used so far
    unsigned anchorCount_ = 0;  // the book's jump target numbers used so far
    std::vector<Page> pages_;
    SpoolFile texts_{"epub-pages-"};
    std::set<int> pdfPagesSeen_;
    std::set<unsigned> anchorsSeen_;
    std::vector<PendingAnchor> anchorPool_;  // not yet given to their page
    // The jumps of the pages added, by their 0-based target page: in the
    // order the pages and their links came.
    std::map<int, std::vector<EpubAnchor>> filedJumps_;
    // Longer picture paths are not written.
    static constexpr std::size_t kMaxPicturePathLength = 512;
};
