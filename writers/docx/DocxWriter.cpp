#include "writers/docx/DocxWriter.h"

#include "engine/model/Encoding.h"
#include "engine/model/FileHelpers.h"
#include "engine/model/Numbers.h"
#include "engine/model/TextPage.h"
#include "engine/model/XmlEscape.h"
#include "platform/TextMeasure.h"
#include "writers/common/LinkTargets.h"
#include "writers/common/ZipPackager.h"
#include "writers/docx/DocxOcrPageBody.h"
#include "writers/docx/DocxPageBody.h"
#include "writers/docx/TextPageOutput.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

bool g_docxTxtPageHeaders = false;
bool g_docxOcrTxtPageHeaders = false;

namespace {

namespace fs = std::filesystem;

// Template parts and where they land in the package. The notes parts are
// named by the document relationships (rId4, rId5), so they come along.
struct TemplatePart {
    const wchar_t* source;
    const wchar_t* target;
};
constexpr TemplatePart kTemplateParts[] = {
    {L"_rels/temp.rels", L"_rels/.rels"},
    {L"docProps/app.xml", L"docProps/app.xml"},
    {L"docProps/core.xml", L"docProps/core.xml"},
    {L"docProps/thumbnail.jpeg", L"docProps/thumbnail.jpeg"},
    {L"word/theme/theme1.xml", L"word/theme/theme1.xml"},
    {L"word/fontTable.xml", L"word/fontTable.xml"},
    {L"word/settings.xml", L"word/settings.xml"},
    {L"word/styles.xml", L"word/styles.xml"},
    {L"word/webSettings.xml", L"word/webSettings.xml"},
    {L"word/footnotes.xml", L"word/footnotes.xml"},
    {L"word/endnotes.xml", L"word/endnotes.xml"},
    {L"[Content_Types].xml", L"[Content_Types].xml"},
};

constexpr const wchar_t* kPackageSubfolders[] = {
    L"_rels", L"docProps", L"word", L"word/_rels", L"word/theme", L"word/media", L"word/media/image",
};

constexpr const wchar_t* kRelationshipType = L"http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::wstring RelationshipLine(const std::wstring& id, const std::wstring& type, const std::wstring& target,
                              bool external)
{
    std::wstring line = L"\n\t<Relationship Id=\"" + id + L"\" Type=\"" + kRelationshipType + type + L"\" Target=\"" +
                        target + L"\"";
    if (external)
        line += L" TargetMode=\"External\"";
    return line + L" />";
}

// What stands before the first page body in document.xml, and what ends it.
const std::string& DocumentHeadUtf8()
{
    static const std::string head = WStringToUtf8(DocxDocumentStart() + L"\n<w:body>");
    return head;
}
constexpr const char* kDocumentTail = "\n</w:body>\n</w:document>";

// The start every pending page link's tag shares: what two pending links to
// different pages have in common, from their first '<' on.
const std::string& PendingPageLinkStartUtf8()
{
    static const std::string start = [] {
        const std::string one = WStringToUtf8(BuildPendingPageHyperlink(1, std::wstring()));
        const std::string two = WStringToUtf8(BuildPendingPageHyperlink(2, std::wstring()));
        std::size_t common = 0;
        while (common < one.size() && common < two.size() && one[common] == two[common])
            ++common;
        const std::size_t tag = std::min(one.find('<'), common);
        return one.substr(tag, common - tag);
    }();
    return start;
}

}  // namespace

const std::wstring& DocxDocumentStart()
{
    static const std::wstring start =
        L"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        L"<w:document xmlns:ve=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
        L" xmlns:o=\"urn:schemas-microsoft-com:office:office\""
        L" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
        L" xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\""
        L" xmlns:v=\"urn:schemas-microsoft-com:vml\""
        L" xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
        L" xmlns:w10=\"urn:schemas-microsoft-com:office:word\""
        L" xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
        L" xmlns:wne=\"http://schemas.microsoft.com/office/word/2006/wordml\""
        L" xml:space=\"preserve\">";
    return start;
}

std::wstring BuildDocxDocumentRels(const std::vector<PackageRelationship>& relationships)
{
    std::wstring rels = L"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?> "
                        L"\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    rels += RelationshipLine(L"rId1", L"styles", L"styles.xml", false) + L" ";
    rels += RelationshipLine(L"rId2", L"settings", L"settings.xml", false);
    rels += RelationshipLine(L"rId3", L"webSettings", L"webSettings.xml", false);
    rels += RelationshipLine(L"rId4", L"footnotes", L"footnotes.xml", false) + L" ";
    rels += RelationshipLine(L"rId5", L"endnotes", L"endnotes.xml", false) + L" ";
    rels += RelationshipLine(L"rId6", L"theme", L"theme/theme1.xml", false) + L" ";

    int number = kFirstDocumentRelationshipId;
    for (const PackageRelationship& relationship : relationships) {
        std::wstring digits;
        FormatInteger(digits, number++, 10);
        const std::wstring id = L"rId" + digits;
        if (relationship.kind == REL_KIND_IMAGE) {
            rels += RelationshipLine(id, L"image", L"media/image/" + digits + L".jpeg", false);
        } else if (relationship.kind == REL_KIND_WEB_LINK || relationship.kind == REL_KIND_MAIL_LINK) {
            std::wstring target;
            AppendXmlAttributeEscaped(LinkTarget(relationship.kind, relationship.target), target);
            rels += RelationshipLine(id, L"hyperlink", target, true);
        }
        // Any other kind has no part here; its number stays used up so that
        // the ids written into the body still match.
    }
    return rels + L"\n</Relationships>";
}

bool CDocxWriter::Begin(const std::wstring& tempBaseFolder, int pageCount, int format, int wordLayoutMode,
                        const std::wstring& outputPath, const std::wstring& programFolder)
{
    pageCount_ = pageCount;
    // Swapped out so that an earlier job's text gives its memory back.
    std::vector<std::string>().swap(parts_);
    if (format == FORMAT_DOCX)
        parts_.push_back(DocumentHeadUtf8());
    bodyStart_ = parts_.size();
    wrapped_ = false;
    format_ = format;
    wordLayoutMode_ = wordLayoutMode;
    relationships_.clear();
    pageAnchors_.Clear();

    TextMeasureHook& hook = EnsureTextMeasureHook();
    hook.wordLayoutMode = wordLayoutMode;
    hook.measure = MeasureTextExtent;

    outputPath_ = outputPath;
    placedPath_.clear();
    // Page pictures go into the folder made for this job, whatever its path
    // names later.
    outputFolder_ = format == FORMAT_IMAGE ? OutputFolder(outputPath) : OutputFolder();
    programFolder_ = programFolder;
    // Without a base folder the package would land at the file-system root.
    tempFolder_ = tempBaseFolder.empty() ? std::wstring() : JoinPath(tempBaseFolder, L"TempCreateDir");
    if (tempFolder_.empty())
        return false;

    DeleteFolderTree(tempFolder_);
    CreatePackageFolders();
    CopyTemplateFiles();
    std::error_code error;
    return fs::is_directory(WidePathToFilesystem(JoinPath(tempFolder_, L"word/media/image")), error);
}

bool CDocxWriter::BeginDocument(const std::wstring& tempBaseFolder, int pageCount, int format, int wordLayoutMode,
                                const std::wstring& outputPath, const std::wstring& programFolder,
                                bool txtPageHeaders)
{
    g_docxTxtPageHeaders = txtPageHeaders;
    return Begin(tempBaseFolder, pageCount, format, wordLayoutMode, outputPath, programFolder);
}

bool CDocxWriter::BeginOcrDocument(const std::wstring& tempBaseFolder, int pageCount, int format,
                                   int wordLayoutMode, const std::wstring& outputPath,
                                   const std::wstring& programFolder, bool txtPageHeaders)
{
    g_docxOcrTxtPageHeaders = txtPageHeaders;
    return Begin(tempBaseFolder, pageCount, format, wordLayoutMode, outputPath, programFolder);
}

bool CDocxWriter::AddPage(const nsPDFData::CTextPage& page, int position)
{
    switch (format_) {
    case FORMAT_DOCX:
        if (tempFolder_.empty())
            return true;
        if (position == 1)
            CopyThumbnail(page);
        pageAnchors_.PageWritten(page.pageNumber, position);
        AppendPageText(BuildDocxPageBody(relationships_, page, tempFolder_, position == pageCount_, position));
        return true;
    case FORMAT_TXT:
        AppendPageText(BuildTxtPageText(page, position));
        return true;
    case FORMAT_IMAGE:
        return CopyPageImageToOutput(position, outputFolder_, page);
    default:
        return true;
    }
}

bool CDocxWriter::AddOcrPage(const nsPDFData::CTextPage& page, int position)
{
    switch (format_) {
    case FORMAT_DOCX:
        if (tempFolder_.empty())
            return true;
        if (position == 1)
            CopyThumbnail(page);
        pageAnchors_.PageWritten(page.pageNumber, position);
        AppendPageText(BuildDocxOcrPageBody(page, relationships_, tempFolder_, position == 1, position == pageCount_,
                                            position, wordLayoutMode_));
        return true;
    case FORMAT_TXT:
        AppendPageText(BuildOcrTxtPageText(page, position));
        return true;
    case FORMAT_IMAGE:
        return CopyPageImageToOutput(position, outputFolder_, page);
    default:
        return true;
    }
}

void CDocxWriter::AppendPageText(const std::wstring& text)
{
    parts_.push_back(WStringToUtf8(text));
    // The encoder doubles its buffer at the first character beyond ASCII, so
    // a part could otherwise hold twice its size for the rest of the job.
    parts_.back().shrink_to_fit();
}

// Pending links never cross a page body, so only the pages holding one are
// decoded for the anchor table.
void CDocxWriter::ResolvePageAnchors()
{
    if (wrapped_)
        return;
    const std::string& pending = PendingPageLinkStartUtf8();
    for (std::size_t i = bodyStart_; i < parts_.size(); ++i) {
        if (parts_[i].find(pending) == std::string::npos)
            continue;
        std::wstring page = Utf8ToWString(parts_[i]);
        pageAnchors_.Resolve(page);
        parts_[i] = WStringToUtf8(page);
        parts_[i].shrink_to_fit();
    }
}

bool CDocxWriter::EndDocument()
{
    return End();
}

bool CDocxWriter::EndOcrDocument()
{
    return End();
}

bool CDocxWriter::End()
{
    bool result = true;
    if (format_ == FORMAT_DOCX)
        result = FinishDocxPackage();
    DeleteFolderTree(tempFolder_);
    outputFolder_ = OutputFolder();
    return result;
}

bool CDocxWriter::FinishDocxPackage()
{
    bool complete = false;
    if (!tempFolder_.empty()) {
        ResolvePageAnchors();
        WrapDocumentBody();
        const bool documentWritten = WriteStringRangeToFile(JoinPath(tempFolder_, L"word/document.xml"), parts_, 0,
                                                            static_cast<int>(parts_.size()));
        const bool relsWritten =
            WriteUtf8File(JoinPath(tempFolder_, L"word/_rels/document.xml.rels"), BuildDocxDocumentRels(relationships_));
        // A package without its document part would only look like a result.
        complete = documentWritten && relsWritten && PackFolderToZip(outputPath_, tempFolder_, &placedPath_) == 0;
    }
    // On failure the packager has left nothing; what stands at the output
    // path then is another's, and stays.
    return complete;
}

void CDocxWriter::CreateSubfolder(const std::wstring& name)
{
    std::error_code error;
    fs::create_directory(WidePathToFilesystem(JoinPath(tempFolder_, name)), error);
}

void CDocxWriter::CreatePackageFolders()
{
    if (tempFolder_.empty())
        return;
    std::error_code error;
    fs::create_directory(WidePathToFilesystem(tempFolder_), error);
    for (const wchar_t* name : kPackageSubfolders)
        CreateSubfolder(name);
}

bool CDocxWriter::CopyTemplateFiles()
{
    if (tempFolder_.empty())
        return true;
    const std::wstring templates = JoinPath(programFolder_, L"Resource/DocxRes");
    for (const TemplatePart& part : kTemplateParts)
        CopyFileOver(JoinPath(templates, part.source), JoinPath(tempFolder_, part.target));
    return true;
}

bool CDocxWriter::CopyThumbnail(const nsPDFData::CTextPage& page)
{
    if (!tempFolder_.empty())
        CopyFileOver(page.imagePath, JoinPath(tempFolder_, L"docProps/thumbnail.jpeg"));
    return true;
}

void CDocxWriter::WrapDocumentBody()
{
    if (wrapped_)
        return;
    // Only a writer begun for another format lacks the head here.
    if (bodyStart_ == 0)
        parts_.insert(parts_.begin(), DocumentHeadUtf8());
    parts_.push_back(kDocumentTail);
    bodyStart_ = 0;
    wrapped_ = true;
}

std::wstring CDocxWriter::Body() const
{
    std::wstring body;
    for (std::size_t i = bodyStart_; i < parts_.size(); ++i)
        body += Utf8ToWString(parts_[i]);
    return body;
}
