// The fixed parts of an EPUB 2 book (container, table of contents, package
// document), the book id, and how pages are grouped into text files. Pure
// string work (the book id draws from the system's random source); safe from
// any thread. All texts are UTF-8.
#pragma once

#include <string>
#include <vector>

// "META-INF/container.xml": points the reader at "OEBPS/content.opf".
const std::string& EpubContainerXml();

// A new book id: a random UUID (version 4) in upper-case 8-4-4-4-12 form.
std::wstring NewEpubBookId();

// "OEBPS/toc.ncx": one entry, "begin", at the first text file.
std::string BuildEpubNcx(const std::wstring& bookId, const std::wstring& title);

// "OEBPS/content.opf": text files 1 to `textFiles` in the manifest and the
// spine, the pictures "Images/<n>.jpg" of `pictureNumbers` in that order, and
// the cover's meta and item only when `hasCover`.
std::string BuildEpubOpf(const std::wstring& bookId, const std::wstring& title, int textFiles,
                         const std::vector<int>& pictureNumbers, bool hasCover);

// Text files of a book of `pages` pages: one per 50 pages, a remainder of
// up to 20 pages joining the last full file; at least one.
int EpubTextFileCount(int pages);

// The 1-based text file that holds the page at 0-based position `index` in
// a book of `textFiles` files.
int EpubTextFileOfPage(int index, int textFiles);
