/*
 * Builds the XML texts that frame an EPUB 2 book and decides how its pages spread over text files.
 * The container leads to the package document, whose manifest and spine list the files, and the
 * NCX gives one entry into the first of them. One book id must go to both the NCX and the package
 * document, since readers match the two. The file count also has to be the one used to place
 * pages, or the manifest and the pages' files would disagree.
 */
#include "writers/epub/EpubPackage.h"

#include "model/Encoding.h"
#include "writers/epub/EpubPageXhtml.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>

namespace {

constexpr int kPagesPerFile = 50;
constexpr int kLargestJoinedRemainder = 20;

}  // namespace

const std::string& EpubContainerXml()
{
    static const std::string kContainer =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
        "\t<rootfiles>\n"
        "\t\t<rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>\n"
        "\t</rootfiles>\n"
        "</container>";
    return kContainer;
}

std::wstring NewEpubBookId()
{
    std::random_device source;
    std::uint8_t bytes[16];
    for (size_t i = 0; i < sizeof bytes; i += 4) {
        // Each draw gives 32 bits, spread over four bytes from the lowest up, so four draws fill
        // the id.
        const std::uint32_t value = source();
        for (size_t k = 0; k < 4; ++k)
            bytes[i + k] = static_cast<std::uint8_t>(value >> (8 * k));
    }
    // Only the high half of the byte is fixed, the low half stays random: 0xA7 becomes 0x47.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4: random
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // the standard variant
    // The id takes 36 characters and a terminating null, so it fits.
    char text[40];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return Utf8ToWString(text);
}

std::string BuildEpubNcx(const std::wstring& bookId, const std::wstring& title)
{
    std::string ncx =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<!DOCTYPE ncx PUBLIC \"-//NISO//DTD ncx 2005-1//EN\"\n"
        "\t\"http://www.daisy.org/z3986/2005/ncx-2005-1.dtd\">\n"
        "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\">\n"
        "\t<head>\n";
    ncx += "\t\t<meta name=\"dtb:uid\" content=\"urn:uuid:" + EscapeXmlNarrow(bookId, true) + "\" />\n";
    ncx += "\t\t<meta name=\"dtb:depth\" content=\"0\" />\n";
    ncx += "\t\t<meta name=\"dtb:totalPageCount\" content=\"0\" />\n";
    ncx += "\t\t<meta name=\"dtb:maxPageNumber\" content=\"0\" />\n";
    ncx += "\t</head>\n<docTitle>\n\t<text>";
    ncx += EscapeXmlNarrow(title, true);
    ncx += "</text>\n</docTitle>\n<navMap>\n<navPoint id=\"navPoint-1\" playOrder=\"1\">\n";
    // The target exists even for a book without pages, because the file count is never below one.
    ncx += "\t<navLabel>\n\t\t<text>begin</text>\n\t</navLabel>\n\t<content src=\"Text/1.html\" />\n"
           "</navPoint>\n</navMap>\n</ncx>";
    return ncx;
}

std::string BuildEpubOpf(const std::wstring& bookId, const std::wstring& title, int textFiles,
                         const std::vector<int>& pictureNumbers, bool hasCover)
{
    std::string opf = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    opf += "<package version=\"2.0\" unique-identifier=\"BookId\" xmlns=\"http://www.idpf.org/2007/opf\">\n";
    opf += "\t<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:opf=\"http://www.idpf.org/2007/opf\">\n";
    opf += "\t\t<dc:identifier opf:scheme=\"UUID\" id=\"BookId\">urn:uuid:" + EscapeXmlNarrow(bookId, false) +
           "</dc:identifier>\n";
    opf += "\t\t<dc:language>en</dc:language>\n";
    opf += "\t\t<dc:title>" + EscapeXmlNarrow(title, true) + "</dc:title>\n";
    // The content is the id of the cover's manifest item, not its path, so the two must change
    // together.
    if (hasCover)
        opf += "\t\t<meta name=\"cover\" content=\"cover.jpg\" />";
    opf += "\t\t<meta name=\"Orvane Pagewright version\" content=\"5.2.0\" />\n";
    opf += "\t\t<dc:date opf:event=\"modification\" xmlns:opf=\"http://www.idpf.org/2007/opf\">2016-12-09</dc:date>\n";
    opf += "\t</metadata>\n\t<manifest>\n";
    opf += "\t\t<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n";
    // The "x" is needed because an XML id may not start with a digit.
    for (int k = 1; k <= textFiles; ++k) {
        const std::string n = std::to_string(k);
        opf += "\t\t<item id=\"x" + n + ".html\" href=\"Text/" + n + ".html\" media-type=\"application/xhtml+xml\"/>\n";
    }
    // Numbers must not repeat, as each becomes an id that has to be unique in the document.
    for (const int number : pictureNumbers) {
        const std::string n = std::to_string(number);
        opf += "\t\t<item id=\"x" + n + ".jpg\" href=\"Images/" + n + ".jpg\" media-type=\"image/jpeg\"/>\n";
    }
    if (hasCover)
        opf += "\t\t<item id=\"cover.jpg\" href=\"Images/cover.jpg\" media-type=\"image/jpeg\"/>";
    opf += "\t</manifest>\n";
    opf += "\t<spine toc=\"ncx\">\n";
    // Spine order is reading order, and each idref must spell a manifest id from above exactly.
    for (int k = 1; k <= textFiles; ++k)
        opf += "\t\t<itemref idref=\"x" + std::to_string(k) + ".html\"/>\n";
    // No guide: an empty one is not valid, and the book has no landmarks.
    opf += "\t</spine>\n</package>";
    return opf;
}

int EpubTextFileCount(int pages)
{
    if (pages <= 0)
        return 1;
    // 120 pages leave a remainder of 20 and give 2 files, the last holding 70 pages; 121 pages
    // give 3. Below 21 pages this yields 0, which the next line raises to 1.
    const int files = pages / kPagesPerFile + (pages % kPagesPerFile > kLargestJoinedRemainder ? 1 : 0);
    return std::max(files, 1);
}

int EpubTextFileOfPage(int index, int textFiles)
{
    // The clamp sends a joined remainder to the last file: with 2 files, index 119 gives 2, is cut
    // to 1 and returns 2. The inner max keeps the upper bound from falling below the lower one,
    // which std::clamp does not allow.
    return std::clamp(index / kPagesPerFile, 0, std::max(textFiles - 1, 0)) + 1;
}
