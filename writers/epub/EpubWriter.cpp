#include "writers/epub/EpubWriter.h"

#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "model/WriteFailure.h"
#include "model/TextPage.h"
#include "writers/common/LinkTargets.h"
#include "writers/common/ZipPackager.h"
#include "writers/epub/EpubPackage.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

namespace {

bool MakeFolder(const std::wstring& folder)
{
    std::error_code ec;
    const std::filesystem::path path = WidePathToFilesystem(folder);
    if (std::filesystem::create_directory(path, ec); ec)
        NoteWriteFailure(path, ec.value());
    return std::filesystem::is_directory(path, ec);
}

// The pictures are named "<n>.jpg" with n from 1.
bool PictureNumber(const std::string& name, int& number)
{
    if (name.size() < 5 || name.size() > 13 || name.compare(name.size() - 4, 4, ".jpg") != 0 || name[0] == '0')
        return false;
    const size_t digits = name.size() - 4;
    number = 0;
    for (size_t i = 0; i < digits; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return false;
        number = number * 10 + (name[i] - '0');
    }
    return true;
}

// Validators warn of an empty folder in a book.
void RemoveIfEmpty(const std::wstring& folder)
{
    std::error_code ec;
    const std::filesystem::path path = WidePathToFilesystem(folder);
    if (std::filesystem::is_empty(path, ec) && !ec)
        std::filesystem::remove(path, ec);
}

std::string AnchorElement(const std::string& id)
{
    return "<a id=\"" + id + "\"></a>";
}

}  // namespace

std::wstring CEpubWriter::BeginDocument(const std::wstring& title, int pageCount, const std::wstring& outputPath,
                                        const std::wstring& tempFolder)
{
    AbandonDocument();
    packageFolder_.clear();
    imagesFolder_.clear();
    textFolder_.clear();
    outputPath_ = outputPath;
    placedPath_.clear();
    title_ = title;
    bookId_ = NewEpubBookId();
    // Room for the pages ahead, within what a page list of a real book holds:
    // a count a file declares never sizes memory before its pages arrive.
    constexpr int kPagesReserved = 4096;
    if (pageCount > 0)
        pages_.reserve(static_cast<size_t>(std::min(pageCount, kPagesReserved)));
    // Without a temporary folder the package would land wherever the process runs.
    if (tempFolder.empty())
        return {};

    const wchar_t last = tempFolder.back();
    const std::wstring folder = tempFolder + (last == L'/' || last == L'\\' ? L"" : L"/") + L"EPubDir";
    packageFolder_ = folder;
    const std::wstring oebps = folder + L"/OEBPS";
    // Never a folder an earlier book left: one that cannot be emptied gives
    // way to a fresh one, or the book fails here.
    const bool made = MakeFreshFolder(folder) && WriteStringToFile(folder + L"/mimetype", "application/epub+zip") &&
                      MakeFolder(folder + L"/META-INF") &&
                      WriteStringToFile(folder + L"/META-INF/container.xml", EpubContainerXml()) &&
                      MakeFolder(oebps) && MakeFolder(oebps + L"/Images") && MakeFolder(oebps + L"/Text") &&
                      WriteStringToFile(oebps + L"/toc.ncx", BuildEpubNcx(bookId_, title_));
    if (!made) {
        AbandonDocument();
        return {};
    }
    imagesFolder_ = oebps + L"/Images";
    textFolder_ = oebps + L"/Text";
    return imagesFolder_;
}

// A jump is filed under the page before its target, and that page, once
// added, gives it to the pool where it waits for the target page itself; a
// page thus takes the jumps of the pages added up to it. Anchors that reach
// the pool after their page was added are never placed: links to them lead
// to the top of their page instead.
void CEpubWriter::FileJumps(const nsPDFData::CTextPage& page, unsigned anchorBase)
{
    for (const PageLink& link : page.jumpLinks) {
        if (link.linkKind == LinkKind::Anchor && link.anchorNumber > 0 && link.targetPage >= 1)
            filedJumps_[link.targetPage].push_back(
                EpubAnchor{anchorBase + static_cast<unsigned>(link.anchorNumber), link.targetY});
    }
}

void CEpubWriter::CollectAnchors(int pdfPage)
{
    const auto filed = filedJumps_.find(pdfPage);
    if (filed == filedJumps_.end())
        return;
    for (const EpubAnchor& anchor : filed->second) {
        if (anchorsSeen_.insert(anchor.id).second)
            anchorPool_.push_back(PendingAnchor{pdfPage + 1, anchor});
    }
}

std::vector<EpubAnchor> CEpubWriter::TakeAnchorsOf(int pdfPage)
{
    std::vector<EpubAnchor> anchors;
    auto mine = [pdfPage](const PendingAnchor& pending) { return pending.pdfPage == pdfPage; };
    for (const PendingAnchor& pending : anchorPool_)
        if (mine(pending))
            anchors.push_back(pending.anchor);
    anchorPool_.erase(std::remove_if(anchorPool_.begin(), anchorPool_.end(), mine), anchorPool_.end());
    return anchors;
}

bool CEpubWriter::PicturesSaved(const std::vector<int>& numbers) const
{
    const std::filesystem::path images = WidePathToFilesystem(imagesFolder_);
    for (const int number : numbers) {
        std::error_code ec;
        const std::filesystem::path picture = images / (std::to_string(number) + ".jpg");
        if (imagesFolder_.empty() || !std::filesystem::is_regular_file(picture, ec) ||
            std::filesystem::file_size(picture, ec) == 0 || ec)
            return false;
    }
    return true;
}

// Each numbered picture of the page becomes its file under the book's number;
// the first PDF page's render, when it came with one, becomes the cover.
void CEpubWriter::SavePictures(const nsPDFData::CTextPage& page, int pictureBase) const
{
    if (imagesFolder_.empty())
        return;
    if (page.pageNumber == 1 && !page.imagePath.empty())
        CopyFileOver(page.imagePath, imagesFolder_ + L"/cover.jpg");
    for (const ImageRecord* image : page.images) {
        if (!image || image->imageNumber <= 0 || !image->data || image->dataSize <= 0)
            continue;
        const std::wstring path = imagesFolder_ + L"/" + std::to_wstring(pictureBase + image->imageNumber) + L".jpg";
        // A path this long names no picture: the page that shows it is refused.
        if (path.size() > kMaxPicturePathLength)
            continue;
        WriteBytesToFile(path, image->data, static_cast<size_t>(image->dataSize));
    }
}

bool CEpubWriter::AddPage(const nsPDFData::CTextPage& page, int /*ordinal*/)
{
    // The page numbered its pictures and jump targets from 1; in the book
    // they follow those of the pages added before it.
    const EpubNumbering numbering{pictureCount_, anchorCount_};
    for (const ImageRecord* image : page.images)
        if (image)
            pictureCount_ = std::max(pictureCount_, numbering.pictureBase + image->imageNumber);
    for (const PageLink& link : page.jumpLinks)
        if (link.anchorNumber > 0)
            anchorCount_ = std::max(anchorCount_, numbering.anchorBase + static_cast<unsigned>(link.anchorNumber));
    FileJumps(page, numbering.anchorBase);
    CollectAnchors(page.pageNumber);
    SavePictures(page, numbering.pictureBase);

    Page added;
    added.pdfPage = page.pageNumber;
    // A page listed twice keeps its anchors on its first copy, so ids stay unique.
    added.firstCopy = pdfPagesSeen_.insert(page.pageNumber).second;
    std::vector<EpubAnchor> anchors = added.firstCopy ? TakeAnchorsOf(page.pageNumber) : std::vector<EpubAnchor>{};
    EpubPageXhtml xhtml =
        BuildEpubPageXhtml(page, anchors, imageCount_, false, false, blankLineBetweenParagraphs, numbering);
    // A picture that could not be written leaves the book incomplete.
    if (!PicturesSaved(xhtml.pictures))
        return false;
    added.textOffset = texts_.Size();
    added.textSize = xhtml.text.size();
    added.jumps = std::move(xhtml.jumps);
    added.placedAnchors = std::move(xhtml.placedAnchors);
    // A failed spool write is seen by the end step.
    texts_.Append(xhtml.text);
    pages_.push_back(std::move(added));
    return true;
}

// Each internal link names the file that holds its target page: the anchor
// placed for it there, or else the top of that page's text. A link to a page
// that is not in the book keeps its text without the link.
bool CEpubWriter::WriteTextFiles()
{
    const int count = static_cast<int>(pages_.size());
    const int files = EpubTextFileCount(count);
    std::map<int, int> firstCopyAt;       // PDF page -> index in pages_
    std::map<unsigned, int> anchorAt;     // anchor id -> index in pages_
    for (int i = 0; i < count; ++i) {
        const Page& page = pages_[static_cast<size_t>(i)];
        if (page.firstCopy)
            firstCopyAt.emplace(page.pdfPage, i);
        for (const unsigned id : page.placedAnchors)
            anchorAt.emplace(id, i);
    }
    std::set<int> topAnchorsUsed;
    for (const Page& page : pages_)
        for (const EpubJump& jump : page.jumps)
            if (!anchorAt.count(jump.anchorId) && firstCopyAt.count(jump.pdfPage))
                topAnchorsUsed.insert(jump.pdfPage);

    std::vector<std::string> parts;
    EpubPageXhtml xhtml;
    int index = 0;
    for (int file = 1; file <= files; ++file) {
        parts.clear();
        parts.push_back(EpubXhtmlHead());
        for (; index < count && EpubTextFileOfPage(index, files) == file; ++index) {
            const Page& page = pages_[static_cast<size_t>(index)];
            auto href = [&](const EpubJump& jump) -> std::string {
                int target = -1;
                std::string fragment;
                if (const auto placed = anchorAt.find(jump.anchorId); placed != anchorAt.end()) {
                    target = placed->second;
                    fragment = "C" + std::to_string(jump.anchorId);
                } else if (const auto top = firstCopyAt.find(jump.pdfPage); top != firstCopyAt.end()) {
                    target = top->second;
                    fragment = "P" + std::to_string(jump.pdfPage);
                } else {
                    return {};
                }
                const int targetFile = EpubTextFileOfPage(target, files);
                return (targetFile == file ? std::string() : std::to_string(targetFile) + ".html") + "#" + fragment;
            };
            const bool top = page.firstCopy && topAnchorsUsed.count(page.pdfPage);
            xhtml.text.clear();
            if (!texts_.Read(page.textOffset, page.textSize, xhtml.text))
                return false;
            xhtml.jumps = page.jumps;
            parts.push_back(
                ResolveEpubPageText(xhtml, href, top ? AnchorElement("P" + std::to_string(page.pdfPage)) : ""));
        }
        // A book without pages still has the file its spine names.
        if (parts.size() == 1)
            parts.push_back("\t<div></div>\n");
        parts.push_back(EpubXhtmlTail());
        const std::wstring path = textFolder_ + L"/" + std::to_wstring(file) + L".html";
        if (!WriteStringRangeToFile(path, parts, 0, static_cast<int>(parts.size())))
            return false;
    }
    return true;
}

// The manifest lists exactly the pictures saved, and the cover only when
// page 1 was converted.
bool CEpubWriter::WritePackageDocument()
{
    std::vector<int> pictures;
    std::error_code ec;
    const std::filesystem::path images = WidePathToFilesystem(imagesFolder_);
    for (std::filesystem::directory_iterator it(images, ec), end; !ec && it != end; it.increment(ec)) {
        int number = 0;
        if (it->is_regular_file(ec) && PictureNumber(it->path().filename().string(), number))
            pictures.push_back(number);
    }
    if (ec)
        return false;
    std::sort(pictures.begin(), pictures.end());
    const bool cover = std::filesystem::is_regular_file(images / "cover.jpg", ec);
    const int files = EpubTextFileCount(static_cast<int>(pages_.size()));
    return WriteStringToFile(packageFolder_ + L"/OEBPS/content.opf",
                             BuildEpubOpf(bookId_, title_, files, pictures, cover));
}

bool CEpubWriter::EndDocument()
{
    bool written = !packageFolder_.empty() && !textFolder_.empty() && !texts_.Failed() && WriteTextFiles() &&
                   WritePackageDocument();
    if (written) {
        RemoveIfEmpty(imagesFolder_);
        written = PackFolderToZip(outputPath_, packageFolder_, &placedPath_) == 0;
    }
    AbandonDocument();
    return written;
}

void CEpubWriter::AbandonDocument()
{
    // Gone from its name at once and deleted on a thread of its own, so a
    // cancel does not wait for a long book's files.
    if (!packageFolder_.empty())
        DiscardFolderTree(packageFolder_);
    Clear();
}

void CEpubWriter::Clear()
{
    pages_.clear();
    pages_.shrink_to_fit();
    texts_.Reset();
    pdfPagesSeen_.clear();
    anchorsSeen_.clear();
    anchorPool_.clear();
    filedJumps_.clear();
    imageCount_ = 0;
    pictureCount_ = 0;
    anchorCount_ = 0;
}
