/*
 * Streams a slide's markup to disk as UTF-8 so that it need not be held whole. The constructor
 * opens the file and appends the head, Append encodes pieces and writes them out in large blocks,
 * and End adds the tail and closes. A failed open or write, or a NUL in the text, stops further
 * output, but only the failure makes End return false.
 */
#include "writers/pptx/PptxSlidePart.h"

#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "model/WriteFailure.h"
#include "writers/pptx/PptxUnits.h"

#include <cerrno>

namespace {

// Encoded markup is written out in pieces of about this size.
constexpr std::size_t kWrittenBytes = 1u << 20;

}  // namespace

const std::wstring& SlidePartHead()
{
    static const std::wstring head =
        L"<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
        L"xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        L"xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\">" +
        Lf(1) + L"<p:cSld>" + Lf(2) + L"<p:spTree>" + Lf(3) + L"<p:nvGrpSpPr>" + Lf(4) +
        L"<p:cNvPr id=\"1\" name=\"\"/>" + Lf(4) + L"<p:cNvGrpSpPr/>" + Lf(4) + L"<p:nvPr/>" + Lf(3) +
        L"</p:nvGrpSpPr>" + Lf(3) + L"<p:grpSpPr>" + Lf(4) + L"<a:xfrm>" + Lf(5) + L"<a:off x=\"0\" y=\"0\"/>" +
        Lf(5) + L"<a:ext cx=\"0\" cy=\"0\"/>" + Lf(5) + L"<a:chOff x=\"0\" y=\"0\"/>" + Lf(5) +
        L"<a:chExt cx=\"0\" cy=\"0\"/>" + Lf(4) + L"</a:xfrm>" + Lf(3) + L"</p:grpSpPr>";
    return head;
}

const std::wstring& SlidePartTail()
{
    static const std::wstring tail = Lf(2) + L"</p:spTree>" + Lf(1) + L"</p:cSld>" + Lf(1) + L"<p:clrMapOvr>" + Lf(2) +
                                     L"<a:masterClrMapping/>" + Lf(1) + L"</p:clrMapOvr>" + Lf(0) + L"</p:sld>";
    return tail;
}

SlidePartFile::SlidePartFile(const std::wstring& path)
    : path_(WidePathToFilesystem(path)), file_(std::fopen(path_.c_str(), "wb"))
{
    // From here `failed_` keeps Append and Flush away from the null file.
    if (!file_)
        Fail();
    std::wstring head = SlidePartHead();
    Append(head);
}

SlidePartFile::~SlidePartFile()
{
    // Still open only when End was never called.
    if (file_)
        std::fclose(file_);
}

void SlidePartFile::Append(std::wstring& markup)
{
    if (!cut_ && !failed_) {
        cut_ = !AppendWStringAsUtf8(markup, encoded_);
        if (encoded_.size() >= kWrittenBytes)
            Flush();
    }
    // Emptied after a failure too, so the caller's text cannot pile up.
    markup.clear();
}

bool SlidePartFile::Flush()
{
    if (!failed_ && !encoded_.empty() && std::fwrite(encoded_.data(), 1, encoded_.size(), file_) != encoded_.size())
        Fail();
    encoded_.clear();
    return !failed_;
}

bool SlidePartFile::End()
{
    std::wstring tail = SlidePartTail();
    Append(tail);
    Flush();
    // Closing writes out what stdio still buffers, so an error can first show here.
    if (file_ && std::fclose(file_) != 0)
        Fail();
    file_ = nullptr;
    return !failed_;
}

void SlidePartFile::Fail()
{
    // Later failures keep the first one's path and errno.
    if (!failed_)
        NoteWriteFailure(path_, errno);
    failed_ = true;
}
