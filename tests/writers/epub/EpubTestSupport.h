// Laid-out pages for the EPUB tests, and readers of finished books: entries
// through `unzip`, and the EPUB validator (epubcheck, a Java program) over
// many books in one Java run, since each start of it costs seconds. Runs on
// the calling thread; commands run through the shell and leave their files in
// the folder given.
#pragma once

#include "model/PageRecords.h"
#include "model/TextPage.h"
#include "tests/writers/docx/DocxTestSupport.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace epubtest {

namespace fs = std::filesystem;

// ---- Pages as reflow layout leaves them: page -> block -> column ->
// paragraph -> lines -> words ----

struct WordSpec {
    std::wstring text{};
    bool bold = false;
    bool italic = false;
    LinkKind linkKind = LinkKind::None;
    std::wstring target{};
    int anchor = 0;
};

// Words of one line, 20 points wide with 10 points between them, at `y`.
inline nsPDFData::CTextLine* LineOf(const std::vector<WordSpec>& specs, float y)
{
    auto* line = docxtest::Line({});
    float x = 72.0f;
    for (const WordSpec& spec : specs) {
        nsPDFData::CTextWord* word = docxtest::Word(spec.text);
        word->SetBox(RectF{x, y, 20.0f, 12.0f});
        word->style.bold = spec.bold;
        word->style.italic = spec.italic;
        word->linkKind = spec.linkKind;
        word->linkTarget = spec.target;
        word->anchorNumber = spec.anchor;
        line->children.push_back(word);
        x += 30.0f;
    }
    line->SetBox(RectF{72.0f, y, x - 72.0f, 12.0f});
    return line;
}

using ParagraphSpec = std::vector<std::vector<WordSpec>>;  // lines of words

// One block with one column holding the paragraphs, 100 points apart from y 100.
inline void AddParagraphs(nsPDFData::CTextPage& page, const std::vector<ParagraphSpec>& paragraphs)
{
    auto* column = docxtest::Column({});
    float y = 100.0f;
    for (const ParagraphSpec& lines : paragraphs) {
        auto* paragraph = docxtest::Paragraph({});
        float lineY = y;
        for (const auto& words : lines) {
            paragraph->childLines.push_back(LineOf(words, lineY));
            lineY += 14.0f;
        }
        paragraph->SetBox(RectF{72.0f, y, 400.0f, lineY - y});
        column->childLines.push_back(paragraph);
        y += 100.0f;
    }
    page.blocks.push_back(docxtest::Block({column}));
}

inline void AddPicture(nsPDFData::CTextPage& page, int number, RectF box, float pixelWidth, float pixelHeight)
{
    auto* image = new ImageRecord();
    image->x = box.x;
    image->y = box.y;
    image->width = box.width;
    image->height = box.height;
    image->pixelWidth = pixelWidth;
    image->pixelHeight = pixelHeight;
    image->imageNumber = number;
    page.images.push_back(image);
}

// ---- Reading books ----

inline const char* kEpubcheckJar = "/usr/share/java/epubcheck.jar";

// The message used to skip a test when the validator is not installed.
inline const char* kNoEpubcheck = "epubcheck is not installed: the books are not validated";

inline bool EpubcheckInstalled()
{
    return fs::exists(kEpubcheckJar) && docxtest::OnPath("java");
}

struct EpubcheckVerdict {
    bool given = false;  // the validator finished the book
    bool clean = false;  // no fatal error, error or warning
    std::string messages;
};

// Reads the validator's output for books announced by "@@BOOK <path>" lines.
inline void ReadEpubcheckOutput(const std::string& output, std::map<std::string, EpubcheckVerdict>& verdicts)
{
    std::string current;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("@@BOOK ", 0) == 0) {
            current = line.substr(7);
        } else if (current.empty()) {
            continue;
        } else if (line.rfind("ERROR", 0) == 0 || line.rfind("WARNING", 0) == 0 || line.rfind("FATAL", 0) == 0) {
            verdicts[current].messages += line + "\n";
        } else if (line.rfind("Messages: ", 0) == 0) {
            verdicts[current].given = true;
            verdicts[current].clean = line.rfind("Messages: 0 fatals / 0 errors / 0 warnings", 0) == 0;
        }
    }
}

// What the validator says of each book: "" for a book with no fatal error,
// error or warning, otherwise its messages. Empty when the validator is not
// installed.
inline std::map<fs::path, std::string> EpubcheckProblems(const std::vector<fs::path>& books, const fs::path& work)
{
    std::map<fs::path, std::string> problems;
    if (!EpubcheckInstalled() || books.empty())
        return problems;
    // One Java run checks every book through the validator's own command
    // object, as starting the jar costs seconds per book.
    static const char* kChecker = R"JAVA(
import com.adobe.epubcheck.tool.EpubChecker;
public class CheckBooks {
    public static void main(String[] args) {
        for (String book : args) {
            System.out.println("@@BOOK " + book);
            new EpubChecker().run(new String[] { book });
        }
    }
}
)JAVA";
    const fs::path source = work / "CheckBooks.java";
    std::ofstream(source) << kChecker;
    std::string command = "java -Xss1024k -cp " + docxtest::Quote(kEpubcheckJar) + " " + docxtest::Quote(source);
    for (const fs::path& book : books)
        command += " " + docxtest::Quote(book);
    int status = 0;
    std::map<std::string, EpubcheckVerdict> verdicts;
    const std::string output = docxtest::RunCommand(command + " 2>&1", status);
    ReadEpubcheckOutput(output, verdicts);
    fs::remove(source);

    for (const fs::path& book : books) {
        // A Java without its compiler cannot run the checker above: the jar
        // then checks the book on its own.
        if (!verdicts[book.string()].given) {
            const std::string single = docxtest::RunCommand(
                "echo '@@BOOK '" + docxtest::Quote(book) + "; java -jar " + docxtest::Quote(kEpubcheckJar) + " " +
                    docxtest::Quote(book) + " 2>&1",
                status);
            ReadEpubcheckOutput(single, verdicts);
        }
        const EpubcheckVerdict& verdict = verdicts[book.string()];
        if (!verdict.given)
            problems[book] = "no verdict; the validator said:\n" + output.substr(0, 2000);
        else
            problems[book] = verdict.clean ? verdict.messages : "not clean:\n" + verdict.messages;
    }
    return problems;
}

// The text of one entry of a book; "" when it has none.
inline std::string EpubEntry(const fs::path& book, const std::string& name)
{
    return docxtest::ZipEntry(book, name);
}

// The text files of a book ("OEBPS/Text/1.html"...), by their number.
inline std::vector<std::string> EpubTextFiles(const fs::path& book)
{
    std::vector<std::string> files;
    const std::string names = docxtest::ZipNames(book);
    for (int k = 1;; ++k) {
        const std::string name = "OEBPS/Text/" + std::to_string(k) + ".html";
        if (names.find(name + "\n") == std::string::npos)
            break;
        files.push_back(EpubEntry(book, name));
    }
    return files;
}

}  // namespace epubtest
