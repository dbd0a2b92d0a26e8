/*
 * Collects the fonts, colours, settings and page texts of one RTF document and writes them out as
 * a single brace-balanced group. Page texts go to a spool while table entries gather in strings,
 * so the tables can grow until the end although they stand before the body. Saving and the string
 * forms share one assembly, which hands pieces in order to a sink. Saving fills a temporary file
 * and claims the output name only after that file is complete and closed.
 */
#include "writers/rtf/RtfDocument.h"

#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "model/FolderClaim.h"
#include "model/WriteFailure.h"
#include "writers/rtf/RtfText.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

const char* const kRtfStylesheet =
    "{\\stylesheet{\\sqformat\\spriority1 Normal}{\\s1\\sbasedon0\\sqformat\\spriority1 Body Text}"
    "{\\s2\\sbasedon0\\sqformat\\spriority1 List Paragraph}{\\s3\\sbasedon0\\sqformat\\spriority1 Table Paragraph}}";

namespace {

namespace fs = std::filesystem;

constexpr const char* kDocumentStart = "{\\rtf1\\ansi\\ansicpg936 ";

// Writes all bytes, each line feed as CR LF, as a text-mode stream of the
// format's home platform stores them.
class CrLfFile {
public:
    explicit CrLfFile(int fd) : fd_(fd) { buffer_.reserve(kChunk + 2); }

    bool Write(std::string_view text)
    {
        for (char c : text) {
            if (c == '\n')
                buffer_ += '\r';
            buffer_ += c;
            // Checked after each character, so the buffer holds at most 65537 bytes: 65535 plus a
            // CR LF pair. A pair is never split between two flushes.
            if (buffer_.size() >= kChunk && !Flush())
                return false;
        }
        return true;
    }

    // Write can leave up to 65535 bytes behind, so the end of a file needs one more call here.
    bool Flush()
    {
        if (!WriteAllToDescriptor(fd_, buffer_.data(), buffer_.size()))
            return false;
        buffer_.clear();
        return true;
    }

private:
    static constexpr std::size_t kChunk = 1 << 16;
    int fd_;
    std::string buffer_;
};

}  // namespace

// Records only the name; its table text comes separately through AddFontTableEntry. The index
// counts from 0 in order of first use.
CRtfDocument::FontResult CRtfDocument::FindOrAddFont(const std::wstring& name)
{
    for (std::size_t i = 0; i < fonts_.size(); ++i)
        if (fonts_[i] == name)
            return FontResult{static_cast<int>(i), true};
    fonts_.push_back(name);
    return FontResult{static_cast<int>(fonts_.size()) - 1, false};
}

void CRtfDocument::AddFontTableEntry(const std::string& entry)
{
    fontEntries_ += entry;
}

// Scaling first lets both input forms share one list: a normalised 1.0 matches a plain 255.
// Nothing is rounded, so 127.5 and 128 stay two colours.
CRtfDocument::FontResult CRtfDocument::FindOrAddColour(bool normalised, double red, double green, double blue)
{
    const double scale = normalised ? 255.0 : 1.0;
    const std::array<double, 3> scaled{red * scale, green * scale, blue * scale};
    for (std::size_t i = 0; i < colours_.size(); ++i)
        if (colours_[i] == scaled)
            return FontResult{static_cast<int>(i), true};
    colours_.push_back(scaled);
    return FontResult{static_cast<int>(colours_.size()) - 1, false};
}

void CRtfDocument::AddColourTableEntry(const std::string& entry)
{
    colourEntries_ += entry;
    colourTableUsed_ = true;
}

void CRtfDocument::AppendBody(std::string pageText)
{
    body_.Append(pageText);
}

void CRtfDocument::AppendDocumentSettings(const std::string& text)
{
    settings_ += text;
}

std::vector<std::string> CRtfDocument::Head(bool ocr) const
{
    std::vector<std::string> head;
    head.push_back(kDocumentStart);
    head.push_back("{\\fonttbl " + fontEntries_ + "}");
    if (!ocr)
        head.push_back(kRtfStylesheet);
    // The leading semicolon is entry 0, the reader's automatic colour, so the first entry added is
    // number 1 in the table while FindOrAddColour counts from 0.
    if (colourTableUsed_)
        head.push_back("{\\colortbl ;" + colourEntries_ + "}");
    head.push_back(settings_);
    // Ends the last control word of the settings; without it a body starting with a letter or
    // digit would be read as part of that word.
    head.push_back(" ");
    return head;
}

bool CRtfDocument::Assemble(const PieceSink& write) const
{
    return AssembleAfter(Head(false), write);
}

bool CRtfDocument::AssembleOcr(const PieceSink& write) const
{
    return AssembleAfter(Head(true), write);
}

namespace {

std::string AssembledText(const std::function<bool(const CRtfDocument::PieceSink&)>& assemble)
{
    std::string text;
    assemble([&text](std::string_view piece) {
        text += piece;
        return true;
    });
    return text;
}

}  // namespace

std::string CRtfDocument::Assemble() const
{
    return AssembledText([this](const PieceSink& write) { return Assemble(write); });
}

std::string CRtfDocument::AssembleOcr() const
{
    return AssembledText([this](const PieceSink& write) { return AssembleOcr(write); });
}

// The head, then the body streamed from its spool.
bool CRtfDocument::AssembleAfter(const std::vector<std::string>& head, const PieceSink& write) const
{
    for (const std::string& piece : head) {
        if (!write(piece))
            return false;
    }
    // The closing brace, which matches the one in kDocumentStart, goes out only after the whole
    // body was copied.
    return !body_.Failed() &&
           body_.CopyTo([&write](const char* bytes, std::size_t count) {
               return write(std::string_view(bytes, count));
           }) &&
           write("}");
}

bool CRtfDocument::Save() const
{
    return SaveWith([this](const PieceSink& write) { return Assemble(write); });
}

bool CRtfDocument::SaveOcr() const
{
    return SaveWith([this](const PieceSink& write) { return AssembleOcr(write); });
}

bool CRtfDocument::SaveWith(const std::function<bool(const PieceSink&)>& assemble) const
{
    if (outputPath.empty())
        return false;
    const fs::path target = WidePathToFilesystem(outputPath);
    fs::path temporary;
    const int fd = OpenNewFileBeside(target, temporary);
    if (fd < 0)
        return false;
    CrLfFile file(fd);
    // Cleared so that a failure that sets no errno is not reported with an old value.
    errno = 0;
    bool ok = assemble([&file](std::string_view piece) { return file.Write(piece); }) && file.Flush();
    int why = errno;
    // A full disk may only show when the file is closed.
    if (::close(fd) != 0) {
        // An earlier write error is the cause, so it is kept over the one from close.
        why = ok ? errno : why;
        ok = false;
    }
    std::error_code error;
    if (!ok) {
        // A spool that could not be read back has said where already.
        NoteWriteFailure(temporary, why);
        fs::remove(temporary, error);
        return false;
    }
    // Claimed, never renamed over: another file may have taken the name
    // while the document converted.
    placedPath = ClaimOutputName(PathBytesToWide(temporary.native()), outputPath);
    if (placedPath.empty())
        NoteWriteFailure(target, errno);
    return !placedPath.empty();
}
