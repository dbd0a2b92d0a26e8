// Builders of small laid-out pages for the Word writer tests, and readers of
// the files the writer produces (ZIP entries through `unzip`, XML checks
// through python3). Pages are built in the model directly, as layout leaves
// them: page -> blocks -> columns -> paragraphs or raw lines -> words.
#pragma once

#include "model/Encoding.h"
#include "model/TextPage.h"
#include "tests/support/ShellCommand.h"
#include "writers/common/PackageRelationship.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <string>

// Readable failure messages for relationship vectors.
inline void PrintTo(const PackageRelationship& relationship, std::ostream* out)
{
    *out << "{" << relationship.kind << ", \"" << WStringToUtf8(relationship.target) << "\"}";
}

namespace docxtest {

namespace fs = std::filesystem;

inline nsPDFData::CTextWord* Word(const std::wstring& text, const std::wstring& family = L"Arial", float size = 12.0f)
{
    auto* word = new nsPDFData::CTextWord();
    word->text = text;
    word->style.fontName = family;
    word->style.familyName = family;
    word->style.size = size;
    return word;
}

inline nsPDFData::CTextLine* Line(std::initializer_list<nsPDFData::CTextWord*> words, int kind = nsPDFData::TEXT_KIND_RAW_LINE)
{
    auto* line = new nsPDFData::CTextLine(kind);
    for (nsPDFData::CTextWord* word : words)
        line->children.push_back(word);
    return line;
}

inline nsPDFData::CTextLine* Holder(int kind, std::initializer_list<nsPDFData::CTextBase*> lines)
{
    auto* holder = new nsPDFData::CTextLine(kind);
    for (nsPDFData::CTextBase* line : lines)
        holder->childLines.push_back(line);
    return holder;
}

// A column of the given lines (raw lines or paragraphs).
inline nsPDFData::CTextLine* Column(std::initializer_list<nsPDFData::CTextBase*> lines)
{
    return Holder(nsPDFData::TEXT_KIND_LINE, lines);
}

inline nsPDFData::CTextLine* Block(std::initializer_list<nsPDFData::CTextBase*> columns)
{
    return Holder(nsPDFData::TEXT_KIND_BLOCK, columns);
}

inline nsPDFData::CTextLine* Paragraph(std::initializer_list<nsPDFData::CTextBase*> lines)
{
    return Holder(nsPDFData::TEXT_KIND_CONTAINER, lines);
}

inline void SetLetterPage(nsPDFData::CTextPage& page)
{
    page.width = 612.0f;
    page.height = 792.0f;
}

inline std::wstring Wide(const fs::path& path)
{
    return Utf8ToWString(path.string());
}

inline std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using pwtest::Quote;
using pwtest::RunCommand;

// One entry of a ZIP file, as stored bytes.
inline std::string ZipEntry(const fs::path& zip, const std::string& name)
{
    int status = 0;
    return RunCommand("unzip -p " + Quote(zip) + " " + Quote(name) + " 2>/dev/null", status);
}

// The names of a ZIP file's entries, one per line.
inline std::string ZipNames(const fs::path& zip)
{
    int status = 0;
    return RunCommand("unzip -Z1 " + Quote(zip) + " 2>/dev/null", status);
}

inline bool ZipTestPasses(const fs::path& zip)
{
    int status = 0;
    RunCommand("unzip -tq " + Quote(zip) + " >/dev/null 2>&1", status);
    return status == 0;
}

// Parses every .xml and .rels entry of the package with an XML parser and
// checks that every internal relationship target of every .rels part exists.
// Returns "" when all is well, otherwise what went wrong.
inline std::string PackageProblems(const fs::path& zip)
{
    static const char* kScript = R"PY(
import sys, zipfile, posixpath, xml.dom.minidom
z = zipfile.ZipFile(sys.argv[1])
names = set(z.namelist())
for name in sorted(names):
    if name.endswith('.xml') or name.endswith('.rels'):
        try:
            doc = xml.dom.minidom.parseString(z.read(name))
        except Exception as e:
            print('unparsable', name, e); continue
        if name.endswith('.rels'):
            base = posixpath.dirname(posixpath.dirname(name))
            for rel in doc.getElementsByTagName('Relationship'):
                if rel.getAttribute('TargetMode') == 'External':
                    continue
                target = posixpath.normpath(posixpath.join(base, rel.getAttribute('Target'))).lstrip('/')
                if target not in names:
                    print('unresolved', name, rel.getAttribute('Id'), target)
)PY";
    // Beside the package, in the test's own temporary folder.
    const fs::path script = zip.parent_path() / "package-check.py";
    std::ofstream(script) << kScript;
    int status = 0;
    std::string output = RunCommand("python3 " + Quote(script) + " " + Quote(zip) + " 2>&1", status);
    fs::remove(script);
    if (status != 0 && output.empty())
        output = "python3 failed";
    return output;
}

inline bool OnPath(const std::string& program)
{
    int status = 0;
    RunCommand("command -v " + program + " >/dev/null 2>&1", status);
    return status == 0;
}

// Occurrences of `needle` in `text`.
inline int CountOf(const std::string& text, const std::string& needle)
{
    int count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

}  // namespace docxtest
