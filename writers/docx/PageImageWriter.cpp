/*
 * Opens the output folder once for the whole document; a failed open still returns true here and
 * shows up as false from each page.
 */
#include "writers/docx/PageImageWriter.h"

#include "writers/docx/TextPageOutput.h"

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
