// Readers of finished outputs for the end-to-end tests: words of a text in
// order, the runs and links of a Word body, the office suite's own text of a
// package, JPEG decoding, what a folder holds; the three files of a batch
// the file-system tests convert, and hand-written PDFs whose page tree leads
// nowhere for one page. Everything runs on the calling thread; commands run
// through the shell and leave their files in the folder they are given.
#pragma once

#include "tests/writers/docx/DocxTestSupport.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace e2etest {

using docxtest::OnPath;
using docxtest::PackageProblems;
using docxtest::ReadBytes;
using docxtest::ZipEntry;
using docxtest::ZipTestPasses;

// The words of a text: split at white space, with punctuation trimmed from
// both ends of each word ("frost," is "frost"; "example.org/x" stays whole).
std::vector<std::string> Tokens(const std::string& text);

// The first of `words` that does not follow the previous ones in `tokens`,
// with where the search stood; "" when all come in order.
std::string MissingInOrder(const std::vector<std::string>& tokens, const std::vector<std::string>& words);

// The share of `expected` found in `tokens` in the same order (the longest
// common subsequence over the length of `expected`).
double InOrderShare(const std::vector<std::string>& tokens, const std::vector<std::string>& expected);

// The share of `expected` found in `tokens` in any order, each token used
// once: for pages whose tables a reader may walk in another order.
double AnyOrderShare(const std::vector<std::string>& tokens, const std::vector<std::string>& expected);

// What a reader of a Word body sees: the text of its text elements, a run's
// pieces joined as they stand, a blank at each tab and paragraph end, the
// XML entities decoded.
std::string XmlText(const std::string& documentXml);

// The whole first run (from "<w:r>" to "</w:r>") whose text holds `word`;
// "" when none does.
std::string RunProperties(const std::string& documentXml, const std::string& word);

struct Color {
    int r = -1, g = -1, b = -1;  // -1: the run names no colour
};
Color RunColor(const std::string& documentXml, const std::string& word);
// The run's ASCII font family; "" when it names none.
std::string RunFont(const std::string& documentXml, const std::string& word);

// The relationship id of the hyperlink element whose text holds `text`.
std::string HyperlinkIdAround(const std::string& documentXml, const std::string& text);

struct RelationshipInfo {
    std::string target;      // as written, entities not decoded
    std::string targetMode;
};
RelationshipInfo FindRelationship(const std::string& relsXml, const std::string& id);

// Converts the packages to text with the office suite in one headless run
// (its own profile under `work`); file stem -> text, missing when a file did
// not convert.
std::map<std::string, std::string> OfficeTexts(const std::vector<std::filesystem::path>& files,
                                               const std::filesystem::path& work);
// The same with another export filter ("csv" gives a workbook's first sheet)
// and the extension of the files it writes.
std::map<std::string, std::string> OfficeTexts(const std::vector<std::filesystem::path>& files,
                                               const std::filesystem::path& work, const std::string& filter,
                                               const std::string& extension);

bool IsValidUtf8(const std::string& bytes);

// Every entry below `folder` (files and folders, at any depth), each as its
// path relative to `folder`; throws when the folder cannot be read.
std::vector<std::string> EntriesBelow(const std::filesystem::path& folder);

// The one entry a job wrote into `out`; a test failure, and an empty path,
// when it holds none or more than one.
std::filesystem::path OnlyOutput(const std::filesystem::path& out);

// The three files of a batch that the file-system tests convert, by stem.
struct BatchFile {
    const char* name;
    const char* word;  // the word its first page shows, which its output holds
    int pages;
};
inline constexpr BatchFile kBatchFiles[] = {{"pictured", "Pictured", 2}, {"plain", "Plainly", 1}, {"table", "Tabled", 1}};
// Writes them under `dir` as NAME.pdf: two pages, the first with a picture;
// a page of text alone; a grid of words.
void WriteBatchFiles(const std::filesystem::path& dir);

struct JpegSize {
    int width = 0;
    int height = 0;
    bool operator==(const JpegSize&) const = default;
};
// Decodes every scan line; {0, 0} when the file is not a decodable JPEG.
JpegSize DecodeJpegSize(const std::filesystem::path& path);
// The mean of every sample of the JPEG file (255 for a white page), or of
// the rows from `top` to `bottom` (fractions of its height); -1 when it is
// not a decodable JPEG.
double JpegMeanLevel(const std::filesystem::path& path, double top = 0.0, double bottom = 1.0);

// A three-page PDF whose second page entry refers to an object the file
// lacks: the library opens the file and loads pages 1 and 3 (each showing
// its text), but cannot load page 2.
void WritePdfWithUnloadablePage(const std::filesystem::path& path, const std::string& firstText,
                                const std::string& lastText);
// Two pages showing their texts, objects 3 and 5, under the page tree whose
// root (object 2) is `root`; `more` are objects 8 on. A reference to an
// object past them is a reference to a missing object.
void WritePdfWithPageTree(const std::filesystem::path& path, const std::string& firstText,
                          const std::string& lastText, const std::string& root, const std::vector<std::string>& more);
// A page tree that declares five pages where the library finds three, each
// showing its text: the second a page with kids of its own but no type,
// the last two promised by a node that holds none.
void WritePdfWithDamagedPageTree(const std::filesystem::path& path, const std::string& firstText,
                                 const std::string& middleText, const std::string& lastText);
// The same three pages, each loading, where the second page's content stream
// cannot be opened: the library loads that page but fails to run it. The
// stream is Flate-coded with `parameters` as the entries of its decoding
// parameters, by default a predictor of three bits a sample.
void WritePdfWithUnrunnablePage(const std::filesystem::path& path, const std::string& firstText,
                                const std::string& lastText,
                                const std::string& parameters = "/Predictor 10 /Colors 1 /BitsPerComponent 3 "
                                                                "/Columns 8");

}  // namespace e2etest
