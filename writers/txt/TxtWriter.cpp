#include "writers/txt/TxtWriter.h"

#include "model/Encoding.h"
#include "writers/txt/TxtPageText.h"

bool CTxtWriter::BeginOcrDocument(bool pageHeaders)
{
    pageHeaders_ = pageHeaders;
    // Swapped out so that an earlier job's text gives its memory back.
    std::vector<std::string>().swap(parts_);
    return true;
}

bool CTxtWriter::AddOcrPage(const nsPDFData::CTextPage& page, int position)
{
    parts_.push_back(WStringToUtf8(BuildOcrTxtPageText(page, position, pageHeaders_)));
    // The encoder doubles its buffer at the first character beyond ASCII, so
    // a part could otherwise hold twice its size for the rest of the job.
    parts_.back().shrink_to_fit();
    return true;
}

void CTxtWriter::Discard()
{
    std::vector<std::string>().swap(parts_);
}

std::wstring CTxtWriter::Body() const
{
    std::wstring body;
    for (const std::string& part : parts_)
        body += Utf8ToWString(part);
    return body;
}

std::string CTxtWriter::TextWithByteOrderMark() const
{
    std::size_t size = 3;
    for (const std::string& part : parts_)
        size += part.size();
    std::string text;
    text.reserve(size);
    text = "\xEF\xBB\xBF";
    for (const std::string& part : parts_)
        text += part;
    return text;
}
