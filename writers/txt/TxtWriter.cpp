#include "writers/txt/TxtWriter.h"

#include "model/Encoding.h"
#include "writers/txt/TxtPageText.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

bool CTxtWriter::BeginOcrDocument(bool pageHeaders)
{
    pageHeaders_ = pageHeaders;
    Discard();
    return true;
}

bool CTxtWriter::AddOcrPage(const nsPDFData::CTextPage& page, int position)
{
    const std::string part = WStringToUtf8(BuildOcrTxtPageText(page, position, pageHeaders_));
    if (spool_.Empty() && held_.size() + part.size() <= kHeldTextBytes) {
        held_ += part;
        return true;
    }
    // Past the bound the text held so far goes to the spool first, so the
    // spool always holds the text's beginning.
    if (!held_.empty()) {
        spool_.Append(held_);
        std::string().swap(held_);
    }
    return spool_.Append(part);
}

void CTxtWriter::Discard()
{
    // Swapped out so that an earlier job's text gives its memory back.
    std::string().swap(held_);
    spool_.Reset();
}

std::wstring CTxtWriter::Body()
{
    return Utf8ToWString(spool_.ReadAll() + held_);
}

std::string CTxtWriter::TextWithByteOrderMark()
{
    return std::string(kByteOrderMark) + spool_.ReadAll() + held_;
}

bool CTxtWriter::WriteTextWithByteOrderMark(int fd)
{
    return WriteSpooledToDescriptor(fd, kByteOrderMark, spool_, held_);
}
