#include "writers/docx/TextPageOutput.h"

#include "engine/model/FileHelpers.h"
#include "engine/model/Numbers.h"
#include "engine/model/TextPage.h"
#include "writers/docx/DocxWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

namespace {

namespace fs = std::filesystem;

const nsPDFData::CTextLine* AsLine(const nsPDFData::CTextBase* object)
{
    return dynamic_cast<const nsPDFData::CTextLine*>(object);
}

// A word of its own font's common space when layout measured none.
constexpr float kCommonSpace = 0.25f;
// As in the Word output: a gap up to this part of a space is no space.
constexpr float kNoSpaceGap = 0.3f;

// Two words of a line with (almost) no gap between them are pieces of one
// word in different styles: the Word output writes them without a space, and
// so does the text. Words without character boxes (recognised on a scanned
// page) were made whole by the recogniser and are always parted.
bool SpaceBetween(const nsPDFData::CTextWord& word, const nsPDFData::CTextWord& next)
{
    if (word.charBoxes.empty() || next.charBoxes.empty())
        return true;
    const float space = word.spaceWidth > 0 ? word.spaceWidth : kCommonSpace * word.style.size;
    const float gap = next.x - (word.x + word.width);
    // Words that only share a line (one jumps back, or sits higher) stay apart.
    const float top = std::max(word.y, next.y);
    const float bottom = std::min(word.y + word.height, next.y + next.height);
    if (gap < -space || bottom - top < 0.5f * std::min(word.height, next.height))
        return true;
    return gap > kNoSpaceGap * space;
}

// The words' texts with one blank between two words; a table line has no
// words and gives nothing.
void AppendWords(const nsPDFData::CTextLine& line, std::wstring& text)
{
    const nsPDFData::CTextWord* previous = nullptr;
    for (const nsPDFData::CTextBase* child : line.children) {
        const auto* word = dynamic_cast<const nsPDFData::CTextWord*>(child);
        if (!word)
            continue;
        if (previous && SpaceBetween(*previous, *word))
            text += L' ';
        text += word->text;
        previous = word;
    }
}

}  // namespace

std::wstring BuildPlainPageText(const nsPDFData::CTextPage& page, int n, bool pageHeader)
{
    static const std::wstring kStars(28, L'*');
    std::wstring text;
    if (pageHeader) {
        std::wstring number;
        FormatInteger(number, n, 10);
        text += kStars + L" Page " + number + kStars + L"\r\n";
    }
    for (const nsPDFData::CTextBase* blockObject : page.blocks) {
        const nsPDFData::CTextLine* block = AsLine(blockObject);
        if (!block)
            continue;
        for (const nsPDFData::CTextBase* columnObject : block->childLines) {
            const nsPDFData::CTextLine* column = AsLine(columnObject);
            if (!column)
                continue;
            std::size_t index = 0;
            for (const nsPDFData::CTextBase* lineObject : column->childLines) {
                ++index;
                if (const nsPDFData::CTextLine* line = AsLine(lineObject))
                    AppendWords(*line, text);
                if (index < column->childLines.size())
                    text += L' ';
            }
            text += L"\r\n";
        }
        text += L"\r\n";
    }
    for (const OutOfFlowItem* item : page.outOfFlow) {
        if (!item)
            continue;
        if (const nsPDFData::CTextLine* line = AsLine(item->item))
            AppendWords(*line, text);
        text += L"\r\n";
    }
    return text;
}

std::wstring BuildTxtPageText(const nsPDFData::CTextPage& page, int n)
{
    return BuildPlainPageText(page, n, g_docxTxtPageHeaders);
}

std::wstring BuildOcrTxtPageText(const nsPDFData::CTextPage& page, int position)
{
    return BuildPlainPageText(page, position, g_docxOcrTxtPageHeaders);
}

OutputFolder::OutputFolder(const std::wstring& path)
    : fd_(path.empty() ? -1
                       : ::open(WidePathToFilesystem(path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
{
}

OutputFolder::~OutputFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

OutputFolder::OutputFolder(OutputFolder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

OutputFolder& OutputFolder::operator=(OutputFolder&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool CopyPageImageToOutput(int n, const OutputFolder& folder, const nsPDFData::CTextPage& page)
{
    std::error_code error;
    const fs::path source = WidePathToFilesystem(page.imagePath);
    if (page.imagePath.empty() || !folder.IsOpen() || !fs::is_regular_file(source, error))
        return false;
    std::ifstream in(source, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof())
        return false;
    std::wstring number;
    FormatInteger(number, n, 10);
    const std::string name = WidePathToFilesystem(number + L".jpeg").native();
    // A file of the name is replaced; a link of the name is removed, not
    // followed.
    ::unlinkat(folder.Descriptor(), name.c_str(), 0);
    const int fd = ::openat(folder.Descriptor(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += static_cast<size_t>(written);
    }
    const bool closed = ::close(fd) == 0;
    if (done != bytes.size() || !closed) {
        // The source stays for another try; a half-written copy must not pass
        // for the page.
        ::unlinkat(folder.Descriptor(), name.c_str(), 0);
        return false;
    }
    fs::remove(source, error);
    return true;
}

bool CopyPageImageToOutput(int n, const std::wstring& outputFolder, const nsPDFData::CTextPage& page)
{
    return CopyPageImageToOutput(n, OutputFolder(outputFolder), page);
}
