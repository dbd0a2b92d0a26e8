/*
 * Reads each page's image whole into memory, writes the bytes through the OutputFolder and only
 * then removes the source; the class holds that folder from begin to end or discard, so the begin
 * step has to come before the pages.
 */
#include "writers/image/PageImageWriter.h"

#include "model/FileHelpers.h"
#include "model/Numbers.h"
#include "model/TextPage.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

bool CopyPageImageToOutput(int n, const OutputFolder& folder, const nsPDFData::CTextPage& page)
{
    std::error_code error;
    const fs::path source = WidePathToFilesystem(page.imagePath);
    if (page.imagePath.empty() || !folder.IsOpen() || !fs::is_regular_file(source, error))
        return false;
    std::ifstream in(source, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened sets the fail bit without end-of-file and stops here, before an
    // empty picture is written.
    if (!in && !in.eof())
        return false;
    std::wstring number;
    FormatInteger(number, n, 10);
    // The source stays for another try when the copy fails.
    if (!folder.WriteFile(number + L".jpeg", bytes))
        return false;
    // A failed delete is ignored: the picture already stands in the output folder, so the page
    // still counts as done.
    fs::remove(source, error);
    return true;
}

bool CPageImageWriter::BeginOcrDocument(const std::wstring& outputFolder)
{
    outputFolder_ = OutputFolder(outputFolder);
    return true;
}

bool CPageImageWriter::AddOcrPage(const nsPDFData::CTextPage& page, int position)
{
    return CopyPageImageToOutput(position, outputFolder_, page);
}

bool CPageImageWriter::EndOcrDocument()
{
    outputFolder_ = OutputFolder();
    return true;
}
