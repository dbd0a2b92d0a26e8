/*
 * Supplies both ends of a conversion test: it writes small PDFs, some deliberately broken, and
 * reads back what a conversion produced. Word-processor XML is searched as plain strings rather
 * than parsed, so the readers depend on tags and attributes being spelled as a writer normally
 * spells them. Text pulled out that way, or read from a text file, is split into words, which are
 * then compared with the expected words strictly in order, as an in-order share, or as a share in
 * any order. Page images are decoded in full by libjpeg, so a truncated or corrupt one can show up
 * as a failure value. The functions keep no state between calls; most failures come back as an
 * empty or negative result, which the calling test has to check.
 */
#include "tests/batch/EndToEndSupport.h"

#include "tests/support/OfficeSuite.h"
#include "tests/support/PdfFixtures.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <fstream>

namespace e2etest {

namespace fs = std::filesystem;

namespace {

// Punctuation that Tokens strips from the two ends of a word only; inside a word it stays, so
// "3.14" and "don't" survive whole.
bool IsTrimmed(char c)
{
    return std::string_view(".,;:!?()[]\"'").find(c) != std::string_view::npos;
}

// The value of `name="..."` inside `element`; "" when absent.
std::string Attribute(const std::string& element, const std::string& name)
{
    // The leading space stops the name from matching the tail of a longer one: "Id" is not found
    // inside "rId=". It also means the attribute must follow a space and use double quotes.
    const std::string key = " " + name + "=\"";
    const size_t at = element.find(key);
    if (at == std::string::npos)
        return {};
    const size_t start = at + key.size();
    const size_t end = element.find('"', start);
    return end == std::string::npos ? std::string() : element.substr(start, end - start);
}

// Makes one pass and never rescans its output, so "&amp;lt;" becomes "&lt;" and not "<". Numeric
// references and unknown entities are copied as they stand.
std::string DecodeEntities(const std::string& text)
{
    static const std::vector<std::pair<std::string, char>> kEntities = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& [entity, c] : kEntities) {
                if (text.compare(i, entity.size(), entity) == 0) {
                    out += c;
                    i += entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += text[i++];
    }
    return out;
}

// Spans [open, close) of every element `tag` ("<w:r" matches "<w:r>" and
// "<w:r ..." but not "<w:rPr").
std::vector<std::pair<size_t, size_t>> Elements(const std::string& xml, const std::string& tag)
{
    std::vector<std::pair<size_t, size_t>> spans;
    // The closing tag is built from the opening one without its "<": "<w:r" gives "</w:r>".
    const std::string closing = "</" + tag.substr(1) + ">";
    for (size_t at = xml.find(tag); at != std::string::npos; at = xml.find(tag, at + 1)) {
        const char next = at + tag.size() < xml.size() ? xml[at + tag.size()] : '\0';
        // The character after the tag decides: '>' or a space means the name ended here, while 'P'
        // in "<w:rPr" means a longer name that only starts the same.
        if (next != '>' && next != ' ')
            continue;
        // Takes the first closing tag after the opening, so an element that holds another of the
        // same name ends at the inner one's close.
        const size_t end = xml.find(closing, at);
        if (end == std::string::npos)
            break;
        spans.emplace_back(at, end + closing.size());
    }
    return spans;
}

// Returns the first run whose decoded text contains `word`, also as part of a longer word. A word
// split over two runs is found in neither, and the result is then empty.
std::string RunHolding(const std::string& xml, const std::string& word)
{
    for (const auto& [start, end] : Elements(xml, "<w:r")) {
        const std::string run = xml.substr(start, end - start);
        if (XmlText(run).find(word) != std::string::npos)
            return run;
    }
    return {};
}

// `base` must stay the first member: libjpeg only keeps a pointer to it, and OnJpegError casts
// that pointer back to the whole struct to reach `jump`.
struct JpegErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// libjpeg requires that its error_exit never returns, and its default one ends the process. The
// jump instead lands at the setjmp in DecodeJpegFile, which must still be on the stack.
void OnJpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// Decodes the whole stream; false on any error. Only plain C objects live
// across the jump.
// `mean` takes the mean of the samples of the rows from `top` to `bottom`,
// fractions of the height.
bool DecodeJpegFile(std::FILE* file, JpegSize& size, double* mean = nullptr, double top = 0.0, double bottom = 1.0)
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnJpegError;
    // Keeps libjpeg's warnings off the standard error stream.
    errors.base.output_message = [](j_common_ptr) {};
    // setjmp gives 0 when first called and 1 after OnJpegError jumps back, so this block runs only
    // on an error. It frees what the decoder had allocated; the file stays open for the caller to
    // close.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    const size_t rowBytes = static_cast<size_t>(info.output_width) * info.output_components;
    // The row buffer belongs to the decoder's own pool and goes with it. A std::vector here would
    // be a C++ object whose destructor the jump skips.
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               static_cast<JDIMENSION>(rowBytes), 1);
    const double height = info.output_height;
    double sum = 0.0;
    double rows = 0.0;
    while (info.output_scanline < info.output_height) {
        // Read before jpeg_read_scanlines advances the counter, so this is the index of the row
        // about to be decoded.
        const double at = info.output_scanline;
        jpeg_read_scanlines(&info, row, 1);
        // Rows outside the band are still decoded, because the whole stream is to be checked. The
        // band is half open: with a height of 100, 0.25 to 0.5 takes rows 25 to 49.
        if (!mean || at < top * height || at >= bottom * height)
            continue;
        rows += 1.0;
        for (size_t i = 0; i < rowBytes; ++i)
            sum += row[0][i];
    }
    size = JpegSize{static_cast<int>(info.output_width), static_cast<int>(info.output_height)};
    // The mean runs over every component of every pixel alike. A band without rows divides 0 by 1
    // and gives 0 rather than a division by zero.
    if (mean)
        *mean = sum / std::max<double>(1.0, static_cast<double>(rowBytes) * rows);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

// Splits at ASCII white space, then trims punctuation from both ends of each piece: "(Hello,
// world.)" gives "Hello" and "world". A piece made only of such punctuation gives no token.
std::vector<std::string> Tokens(const std::string& text)
{
    std::vector<std::string> tokens;
    std::string current;
    auto flush = [&] {
        size_t begin = 0, end = current.size();
        while (begin < end && IsTrimmed(current[begin]))
            ++begin;
        while (end > begin && IsTrimmed(current[end - 1]))
            --end;
        if (end > begin)
            tokens.push_back(current.substr(begin, end - begin));
        current.clear();
    };
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v')
            flush();
        else
            current += c;
    }
    // The last word has no white space after it, so it would be lost without this.
    flush();
    return tokens;
}

// Looks for each word after the place of the one before it; other tokens may stand between.
// Returns "" when all are found, otherwise a message for the test to print, so callers compare the
// result with "".
std::string MissingInOrder(const std::vector<std::string>& tokens, const std::vector<std::string>& words)
{
    size_t at = 0;
    for (const std::string& word : words) {
        const auto found = std::find(tokens.begin() + static_cast<std::ptrdiff_t>(at), tokens.end(), word);
        if (found == tokens.end()) {
            std::string context;
            // Shows at most twelve tokens from where the search for the missing word began.
            for (size_t i = at; i < tokens.size() && i < at + 12; ++i)
                context += " " + tokens[i];
            return "\"" + word + "\" missing or out of order; the text went on with:" + context;
        }
        // Steps past the matched token, so a word expected twice needs two tokens.
        at = static_cast<size_t>(found - tokens.begin()) + 1;
    }
    return {};
}

// The length of the longest common subsequence over the number of expected words. Tokens a, c, b
// against expected a, b, c share two words in order, giving 2/3. Extra tokens cost nothing, and
// nothing expected counts as 1.
double InOrderShare(const std::vector<std::string>& tokens, const std::vector<std::string>& expected)
{
    if (expected.empty())
        return 1.0;
    // Two rows of the longest-common-subsequence table.
    std::vector<size_t> previous(tokens.size() + 1, 0), current(tokens.size() + 1, 0);
    for (const std::string& word : expected) {
        // `previous` is the row for the expected words before this one. Cell 0 stays 0 in both
        // rows, and the remaining stale cells of `current` are overwritten from left to right
        // before they are read.
        for (size_t j = 1; j <= tokens.size(); ++j)
            current[j] = tokens[j - 1] == word ? previous[j - 1] + 1 : std::max(previous[j], current[j - 1]);
        std::swap(previous, current);
    }
    // The swap at the end of each round leaves the newest row in `previous`.
    return static_cast<double>(previous.back()) / static_cast<double>(expected.size());
}

// Ignores order but respects counts: expected a, a, b against tokens b, a finds two of three.
// Comparing it with InOrderShare tells lost words from misplaced ones.
double AnyOrderShare(const std::vector<std::string>& tokens, const std::vector<std::string>& expected)
{
    if (expected.empty())
        return 1.0;
    std::map<std::string, int> available;
    for (const std::string& token : tokens)
        ++available[token];
    size_t found = 0;
    for (const std::string& word : expected) {
        auto at = available.find(word);
        if (at != available.end() && at->second > 0) {
            // Uses the token up, so one token cannot satisfy two expected words.
            --at->second;
            ++found;
        }
    }
    return static_cast<double>(found) / static_cast<double>(expected.size());
}

// Joins the content of the w:t elements in document order. Neighbouring runs are joined without a
// gap, so "Hel" and "lo" give "Hello"; paragraph ends, tabs and breaks add a space. Markup cut off
// in the middle ends the scan, and the text gathered so far is returned.
std::string XmlText(const std::string& documentXml)
{
    std::string text;
    for (size_t at = 0; at < documentXml.size();) {
        const size_t open = documentXml.find('<', at);
        if (open == std::string::npos)
            break;
        const size_t close = documentXml.find('>', open);
        if (close == std::string::npos)
            break;
        const std::string tag = documentXml.substr(open, close - open + 1);
        // Both spellings are tested in full because a bare "<w:t" would also match "<w:tab" and
        // "<w:tbl".
        if (tag.rfind("<w:t>", 0) == 0 || tag.rfind("<w:t ", 0) == 0) {
            const size_t end = documentXml.find("</w:t>", close);
            if (end == std::string::npos)
                break;
            text += DecodeEntities(documentXml.substr(close + 1, end - close - 1));
            // 6 is the length of "</w:t>".
            at = end + 6;
            continue;
        }
        // The prefix match takes in "<w:tabs" too; the extra space makes no difference once Tokens
        // has split the text.
        if (tag == "</w:p>" || tag.rfind("<w:tab", 0) == 0 || tag.rfind("<w:br", 0) == 0)
            text += ' ';
        at = close + 1;
    }
    return text;
}

// Hands back the whole run element, its text included, so a test can search it for any property
// tag.
std::string RunProperties(const std::string& documentXml, const std::string& word)
{
    return RunHolding(documentXml, word);
}

// Reads six hex digits in pairs: "FF8000" gives 255, 128, 0. A missing run, a run without a
// colour, and a value of another length such as "auto" all give a default Color.
Color RunColor(const std::string& documentXml, const std::string& word)
{
    const std::string run = RunHolding(documentXml, word);
    const size_t at = run.find("<w:color ");
    if (at == std::string::npos)
        return {};
    const std::string hex = Attribute(run.substr(at, run.find('>', at) - at), "w:val");
    if (hex.size() != 6)
        return {};
    auto component = [&](size_t i) { return std::stoi(hex.substr(i, 2), nullptr, 16); };
    return Color{component(0), component(2), component(4)};
}

std::string RunFont(const std::string& documentXml, const std::string& word)
{
    const std::string run = RunHolding(documentXml, word);
    const size_t at = run.find("<w:rFonts ");
    return at == std::string::npos ? std::string() : Attribute(run.substr(at, run.find('>', at) - at), "w:ascii");
}

// Finds the first hyperlink whose text contains `text`; the id it returns is the one to pass to
// FindRelationship.
std::string HyperlinkIdAround(const std::string& documentXml, const std::string& text)
{
    for (const auto& [start, end] : Elements(documentXml, "<w:hyperlink")) {
        const std::string link = documentXml.substr(start, end - start);
        // Cut down to the opening tag, so an r:id on something inside the link cannot be taken for
        // the link's own.
        if (XmlText(link).find(text) != std::string::npos)
            return Attribute(link.substr(0, link.find('>')), "r:id");
    }
    return {};
}

RelationshipInfo FindRelationship(const std::string& relsXml, const std::string& id)
{
    // The closing quote keeps "rId1" from matching "rId10".
    const size_t at = relsXml.find(" Id=\"" + id + "\"");
    if (at == std::string::npos)
        return {};
    // Goes back to the start of the element, since Target may be written before Id.
    const size_t start = relsXml.rfind('<', at);
    const std::string element = relsXml.substr(start, relsXml.find('>', at) - start);
    return RelationshipInfo{Attribute(element, "Target"), Attribute(element, "TargetMode")};
}

std::map<std::string, std::string> OfficeTexts(const std::vector<fs::path>& files, const fs::path& work)
{
    return OfficeTexts(files, work, "txt:Text", "txt");
}

// The result is keyed by file name without folder or extension, so the input files need distinct
// stems. A file for which no output appeared has no entry, which a test must look for.
std::map<std::string, std::string> OfficeTexts(const std::vector<fs::path>& files, const fs::path& work,
                                               const std::string& filter, const std::string& extension)
{
    pwtest::RunOfficeSuite(files, filter, work / extension, work);
    std::map<std::string, std::string> texts;
    for (const fs::path& file : files) {
        const fs::path text = work / extension / (file.stem().string() + "." + extension);
        if (fs::is_regular_file(text))
            texts[file.stem().string()] = ReadBytes(text);
    }
    return texts;
}

// Walks the bytes sequence by sequence. For C3 A9, C3 shifted right by five is 6, so the length is
// 2, and A9 has the top bits 10 that a following byte needs. An empty string is valid.
bool IsValidUtf8(const std::string& bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        // Length 0 is a byte that cannot start a sequence. The other tests catch a sequence
        // running past the end and the leads C0 and C1, which could only encode ASCII in two
        // bytes.
        if (length == 0 || i + length > bytes.size() || (length == 2 && lead < 0xC2))
            return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

// Lists folders as well as files, at every depth, relative to `folder`. The order is whatever the
// file system gives, so sort before comparing.
std::vector<std::string> EntriesBelow(const fs::path& folder)
{
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        entries.push_back(entry.path().lexically_relative(folder).string());
    return entries;
}

// EXPECT_EQ records a failure but lets the test go on, so with no entry or several the caller gets
// an empty path. Only the top level is counted, and a folder there counts as one entry.
fs::path OnlyOutput(const fs::path& out)
{
    std::vector<fs::path> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(out))
        found.push_back(entry.path());
    EXPECT_EQ(found.size(), 1u) << out;
    return found.size() == 1 ? found.front() : fs::path();
}

// Each of the three files carries a word of its own ("Pictured", "Plainly", "Tabled"), so an
// output can be traced to its source.
void WriteBatchFiles(const fs::path& dir)
{
    pwtest::PdfBuilder pictured;
    pwtest::PdfPage& page = pictured.AddPage(400, 400);
    page.Text(50, 50, "Pictured");
    page.Image(50, 100, 200, 200, pwtest::RgbImage::Quadrants(64, 64));
    pictured.AddPage(400, 400).Text(50, 50, "Second page");
    pictured.Save(dir / "pictured.pdf");
    pwtest::PdfBuilder plain;
    plain.AddPage(400, 400).Text(50, 50, "Plainly");
    plain.Save(dir / "plain.pdf");
    pwtest::PdfBuilder table;
    pwtest::PdfPage& grid = table.AddPage(400, 400);
    // Three columns 100 apart and three rows 20 apart. The first row reads Tabled, c0, c0, the
    // next c1 three times, the last c2 three times.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            grid.Text(50 + 100 * column, 50 + 20 * row, row == 0 && column == 0 ? "Tabled" : "c" + std::to_string(row));
    table.Save(dir / "table.pdf");
}

JpegSize DecodeJpegSize(const fs::path& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return {};
    JpegSize size;
    // An error while finishing comes after the size has been written, so it is reset here.
    if (!DecodeJpegFile(file, size))
        size = {};
    std::fclose(file);
    return size;
}

// Returns -1 when the file cannot be opened or decoded; a real mean is never negative, so the two
// cannot be confused.
double JpegMeanLevel(const fs::path& path, double top, double bottom)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return -1.0;
    JpegSize size;
    double mean = 0.0;
    if (!DecodeJpegFile(file, size, &mean, top, bottom))
        mean = -1.0;
    std::fclose(file);
    return mean;
}

namespace {

// A PDF of `objects` numbered from 1, the first the catalog, with an exact
// cross-reference table.
void WritePdfObjects(const fs::path& path, const std::vector<std::string>& objects)
{
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it is the byte position where "N 0 obj" will
        // start.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // One more than the number of objects, because the table begins with entry 0, the head of the
    // free list.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const size_t offset : offsets) {
        char line[32];
        // A cross-reference entry must be exactly 20 bytes, and the space before the newline makes
        // up the count: 10 digits, 5 digits, the letter, three spaces and the newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    // Binary mode keeps newlines as single bytes; translating them would shift every offset
    // recorded above.
    std::ofstream(path, std::ios::binary) << pdf;
}

// Length is measured from the finished content, so it matches the bytes written. `entries` goes
// into the stream's dictionary and needs its own leading space. The text is not escaped, so
// unbalanced parentheses or a backslash would change the string.
std::string TextStream(const std::string& text, const std::string& entries = "")
{
    const std::string content = "BT /F1 14 Tf 72 700 Td (" + text + ") Tj ET";
    return "<< /Length " + std::to_string(content.size()) + entries + " >>\nstream\n" + content + "\nendstream";
}

// Left open on purpose: the caller adds the reference to the content stream and the closing ">>".
// It fixes the numbering, with the page tree root as object 2 and the font as object 6.
const std::string kPageStart = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                               "/Resources << /Font << /F1 6 0 R >> >> /Contents ";

// Pages 1 and 3 show their texts; page 2 is object 8, the first of `middle`.
void WriteThreePages(const fs::path& path, const std::string& firstText, const std::string& lastText,
                     const std::vector<std::string>& middle)
{
    WritePdfWithPageTree(path, firstText, lastText, "<< /Type /Pages /Kids [3 0 R 8 0 R 5 0 R] /Count 3 >>", middle);
}

}  // namespace

// Objects 1 to 7 are fixed: 3 and 5 are the pages, 4 and 7 their contents. `root` becomes object 2
// and must name its kids by those numbers; `more` is numbered from 8.
void WritePdfWithPageTree(const fs::path& path, const std::string& firstText, const std::string& lastText,
                          const std::string& root, const std::vector<std::string>& more)
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        root,
        kPageStart + "4 0 R >>",
        TextStream(firstText),
        kPageStart + "7 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        TextStream(lastText),
    };
    objects.insert(objects.end(), more.begin(), more.end());
    WritePdfObjects(path, objects);
}

void WritePdfWithUnloadablePage(const fs::path& path, const std::string& firstText, const std::string& lastText)
{
    // A reference to an object the file lacks: an entry the tree holds, no page.
    WritePdfWithPageTree(path, firstText, lastText, "<< /Type /Pages /Kids [3 0 R 99 0 R 5 0 R] /Count 3 >>", {});
}

// The root's count of 5 is one for each of objects 3, 8 and 5 plus the two that object 10 claims.
void WritePdfWithDamagedPageTree(const fs::path& path, const std::string& firstText, const std::string& middleText,
                                 const std::string& lastText)
{
    // The second kid has kids and a media box but no type: a page to the
    // library. The last kid counts two pages and holds none.
    WritePdfObjects(path, {
                              "<< /Type /Catalog /Pages 2 0 R >>",
                              "<< /Type /Pages /Kids [3 0 R 8 0 R 5 0 R 10 0 R] /Count 5 >>",
                              kPageStart + "4 0 R >>",
                              TextStream(firstText),
                              kPageStart + "7 0 R >>",
                              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
                              TextStream(lastText),
                              "<< /Parent 2 0 R /Kids [] /MediaBox [0 0 612 792] "
                              "/Resources << /Font << /F1 6 0 R >> >> /Contents 9 0 R >>",
                              TextStream(middleText),
                              "<< /Type /Pages /Parent 2 0 R /Count 2 >>",
                          });
}

// `parameters` is the inside of the DecodeParms dictionary, without its brackets. The middle page,
// object 8, is itself well formed; only its content stream, object 9, is affected, and "Lost leaf"
// is the text a test can look for.
void WritePdfWithUnrunnablePage(const fs::path& path, const std::string& firstText, const std::string& lastText,
                                const std::string& parameters)
{
    // Parameters the library refuses: it cannot even open the content stream.
    WriteThreePages(path, firstText, lastText,
                    {kPageStart + "9 0 R >>",
                     TextStream("Lost leaf", " /Filter /FlateDecode /DecodeParms << " + parameters + " >>")});
}

}  // namespace e2etest
