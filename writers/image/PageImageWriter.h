// The page-image output: each page's rendered JPEG moves into the job's
// output folder under the page's position. The folder is opened when the job
// begins, so the pictures go to the folder made for the job whatever its path
// names later (see OutputFolder). One object per job at a time, used by the
// thread that began it.
#pragma once

#include "writers/common/OutputFolder.h"

#include <string>

namespace nsPDFData {
class CTextPage;
}

// Copies the page's image file to "<n>.jpeg" in the folder, replacing a file
// of that name (never following a link), and then deletes the source. False,
// with the source kept and no partial file left, when the page has no image
// file, the folder is not open or the copy fails.
bool CopyPageImageToOutput(int n, const OutputFolder& folder, const nsPDFData::CTextPage& page);

class CPageImageWriter {
public:
    // Opens the folder at `outputFolder` for the job's pages; a folder that
    // cannot be opened fails each page instead.
    bool BeginOcrDocument(const std::wstring& outputFolder);
    // Moves the page's image to "<position>.jpeg" (see CopyPageImageToOutput);
    // false when it could not be put into the output folder.
    bool AddOcrPage(const nsPDFData::CTextPage& page, int position);
    // Closes the folder; nothing else is written.
    bool EndOcrDocument();
    void Discard() { outputFolder_ = OutputFolder(); }

private:
    OutputFolder outputFolder_;
};
