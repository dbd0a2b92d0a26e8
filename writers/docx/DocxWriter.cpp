#include "writers/docx/DocxWriter.h"

#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "model/WriteFailure.h"
#include "model/Numbers.h"
#include "model/TextPage.h"
#include "model/XmlEscape.h"
#include "platform/TextMeasure.h"
#include "writers/common/LinkTargets.h"
#include "writers/common/TextEdits.h"
#include "writers/common/ZipPackager.h"
#include "writers/docx/DocxBodySpool.h"
#include "writers/docx/DocxDrawings.h"
#include "writers/docx/DocxOcrPageBody.h"
#include "writers/docx/DocxPageBody.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string_view>
#include <system_error>
#include <vector>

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

// A page body is built in wide text that each thread keeps from page to
// page, up to this (64 KB; its UTF-8 scratch as many bytes). The text is
// handed on in pieces of some tens of kilobytes, but one entry (a table, a
// text box) can be larger: kept at that size, every page thread would hold
// it between its pages. The programs' heap lies in huge pages that the
// allocator keeps once touched, so a larger buffer grown again on the next
// page costs no faults, only the copies of its growth.
constexpr std::size_t kKeptPageBodyChars = 16u << 10;

// Hands `take` the UTF-8 of the page body that `build(buffer, flush)` writes
// into the thread's buffer, piece by piece as `build` hands its text to
// `flush`: the wide buffer then holds some tens of kilobytes, not a whole page
// four bytes a character, and stays within what the thread keeps. The pieces
// are never joined: a page of text can be some hundreds of megabytes, and a
// joined copy beside its pieces would hold it twice. Each piece holds its
// bytes and no room left from growing. `build` hands text on between whole
// elements only, so no element is cut between two pieces. `stopped`, when
// set, is asked at each piece; false once it answers true.
template <typename Build>
bool EncodePageBody(Build build, const std::function<void(std::string)>& take,
                    const std::function<bool()>* stopped = nullptr)
{
    thread_local std::wstring buffer;
    thread_local std::string scratch;
    bool ended = false;  // a NUL ended the text: as a whole, nothing after it would be written
    bool stop = false;
    const std::function<bool(std::wstring&)> flush = [&](std::wstring& text) {
        if (!ended) {
            scratch.clear();
            ended = !AppendWStringAsUtf8(text, scratch);
            if (!scratch.empty())
                take(std::string(scratch));
        }
        text.clear();
        stop = stopped && *stopped && (*stopped)();
        return !stop;
    };
    build(buffer, flush);
    if (!stop)
        flush(buffer);
    if (buffer.capacity() > kKeptPageBodyChars)
        std::wstring().swap(buffer);
    if (scratch.capacity() > kKeptPageBodyChars * sizeof(wchar_t))
        std::string().swap(scratch);
    return !stop;
}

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

const std::string& PictureShapeTypeUtf8()
{
    static const std::string shapeType = WStringToUtf8(DocxPictureShapeType());
    return shapeType;
}

bool HasPicture(const std::vector<PackageRelationship>& relationships)
{
    return std::any_of(relationships.begin(), relationships.end(),
                       [](const PackageRelationship& relationship) { return relationship.kind == REL_KIND_IMAGE; });
}

std::wstring PicturePath(const std::wstring& packageFolder, int id)
{
    return packageFolder + L"/word/media/image/" + DecimalWString(id) + L".jpeg";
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

bool CDocxWriter::BeginDocument(const std::wstring& tempBaseFolder, int pageCount, DocxPages pages,
                                int wordLayoutMode, const std::wstring& outputPath, const std::wstring& programFolder)
{
    pageCount_ = pageCount;
    // An earlier job that was cancelled may still have its body open.
    body_.Abandon();
    bodyStart_ = 0;
    wrapped_ = false;
    pages_ = pages;
    textMeasureHook_.wordLayoutMode = wordLayoutMode;
    relationships_.clear();
    pageAnchors_.Clear();

    outputPath_ = outputPath;
    placedPath_.clear();
    programFolder_ = programFolder;
    // Without a base folder the package would land at the file-system root.
    tempFolder_ = tempBaseFolder.empty() ? std::wstring() : JoinPath(tempBaseFolder, L"TempCreateDir");
    if (tempFolder_.empty())
        return false;
    if (!preparedFolder_.empty())
        DeleteFolderTree(preparedFolder_);
    preparedFolder_.clear();

    // Never a folder an earlier package left: one that cannot be emptied
    // gives way to a fresh one, or the job fails here.
    if (!MakeFreshFolder(tempFolder_))
        return false;
    CreatePackageFolders();
    CopyTemplateFiles();
    std::error_code error;
    if (!fs::is_directory(WidePathToFilesystem(JoinPath(tempFolder_, L"word/media/image")), error))
        return false;
    if (!body_.Open(DocumentPartPath()) || !body_.Append(DocumentHeadUtf8()))
        return false;
    bodyStart_ = body_.Size();
    // Outside the package folder: a picture of a page prepared twice, or
    // never added, must not end up in the package. Pictures are named there
    // by their page's place, so an earlier job's must not be there either.
    preparedFolder_ = JoinPath(tempBaseFolder, L"TempCreatePages");
    if (!MakeFreshFolder(preparedFolder_)) {
        preparedFolder_.clear();
        return false;
    }
    return true;
}

bool CDocxWriter::AddPage(const nsPDFData::CTextPage& page, int position)
{
    if (tempFolder_.empty())
        return true;
    if (position == 1)
        CopyThumbnail(page);
    pageAnchors_.PageWritten(page.pageNumber, position);
    if (pages_ == DocxPages::Recognised) {
        AppendDocxPage(WStringToUtf8(BuildDocxOcrPageBody(textMeasureHook_.measure, page, relationships_, tempFolder_,
                                                          position == 1, position == pageCount_, position,
                                                          textMeasureHook_.wordLayoutMode)));
        return true;
    }
    // The body goes to the document part as it is built.
    EncodePageBody(
        [&](std::wstring& body, const std::function<bool(std::wstring&)>& flush) {
            BuildDocxPageBody(body, relationships_, page, tempFolder_, position == pageCount_, position, flush);
        },
        [this](std::string piece) { AppendDocxPage(std::move(piece)); });
    return true;
}

std::optional<DocxPreparedPage> CDocxWriter::PreparePage(const nsPDFData::CTextPage& page, int position,
                                                         const std::function<bool()>* stopped) const
{
    if (pages_ != DocxPages::Converted || tempFolder_.empty() || preparedFolder_.empty())
        return std::nullopt;
    const auto stop = [stopped] { return stopped && *stopped && (*stopped)(); };
    if (stop())
        return std::nullopt;
    DocxPreparedPage prepared;
    // Named by the page's place, so that a page prepared again writes over
    // its earlier pictures.
    const std::wstring folder = JoinPath(preparedFolder_, DecimalWString(position));
    if (!page.images.empty()) {
        MakeFoldersUnder(preparedFolder_, DecimalWString(position) + L"/word/media/image");
        prepared.pictureFolder = folder;
    }
    // The body waits among the pages converted ahead of the writer as the
    // pieces it was handed on in, each holding its bytes; a large one waits
    // in a file. It is split, and searched for the links the writer's thread
    // would otherwise look for, part by part as it comes.
    PreparedBodyPieces pieces(WidePathToFilesystem(JoinPath(folder, L"body.xml")));
    if (!EncodePageBody(
            [&](std::wstring& body, const std::function<bool(std::wstring&)>& flush) {
                BuildDocxPageBody(body, prepared.relationships, page, folder, position == pageCount_, position, flush);
            },
            [&](std::string part) {
                prepared.pageLinks = prepared.pageLinks || HasPendingPageLinks(part);
                pieces.AddPart(std::move(part), prepared.relationships.size(),
                               HasPicture(prepared.relationships) ? PictureShapeTypeUtf8() : std::string());
            },
            stopped))
        return std::nullopt;
    // A body that cannot wait in its file is built again as the page is added.
    if (stop() || !pieces.Finish(prepared))
        return std::nullopt;
    return prepared;
}

bool CDocxWriter::AddPreparedPage(const nsPDFData::CTextPage& page, int position, DocxPreparedPage prepared)
{
    if (pages_ != DocxPages::Converted || tempFolder_.empty())
        return AddPage(page, position);
    if (position == 1)
        CopyThumbnail(page);
    pageAnchors_.PageWritten(page.pageNumber, position);

    // The picture type is defined by the document's first picture only.
    const int offset = static_cast<int>(relationships_.size());
    const bool withPictureType = !HasPicture(relationships_);
    SpooledBodyReader spool;
    if (!spool.Open(prepared))
        return false;
    for (std::size_t i = 0; i < prepared.relationships.size(); ++i) {
        if (prepared.relationships[i].kind != REL_KIND_IMAGE)
            continue;
        const int id = kFirstDocumentRelationshipId + static_cast<int>(i);
        const std::string from = WidePathToFilesystem(PicturePath(prepared.pictureFolder, id)).string();
        const std::string to = WidePathToFilesystem(PicturePath(tempFolder_, id + offset)).string();
        // A picture that cannot be put in place would leave the body naming
        // a part the package lacks: the page fails instead.
        if (::rename(from.c_str(), to.c_str()) != 0 &&
            !CopyFileOver(PicturePath(prepared.pictureFolder, id), PicturePath(tempFolder_, id + offset)))
            return false;
    }
    // The page's folder, without its pictures now, goes with the prepared
    // pages' folder at the end, on a thread of its own: deleting it here held
    // up every page with pictures by a millisecond or more.
    relationships_.insert(relationships_.end(), std::make_move_iterator(prepared.relationships.begin()),
                          std::make_move_iterator(prepared.relationships.end()));
    // Each part as it was handed on, never the page whole.
    std::vector<DocxPreparedPage::Piece> part;
    for (DocxPreparedPage::Piece& piece : prepared.pieces) {
        const bool partEnd = piece.partEnd;
        if (!spool.Load(piece))
            return false;
        part.push_back(std::move(piece));
        if (partEnd) {
            AppendDocxPage(AssemblePreparedBody(std::move(part), offset, withPictureType), prepared.pageLinks);
            part.clear();
        }
    }
    if (!part.empty())
        AppendDocxPage(AssemblePreparedBody(std::move(part), offset, withPictureType), prepared.pageLinks);
    return true;
}

void CDocxWriter::ExpectPages(const PageList& pageList)
{
    body_.ExpectPages(pageList);
}

void CDocxWriter::AppendDocxPage(std::string page, bool pageLinks)
{
    // Without a body file the job has already failed; nothing is kept.
    if (!body_.IsOpen())
        return;
    // Pending links never cross a page body.
    std::vector<HeldPageLink> held;
    if (pageLinks)
        pageAnchors_.ResolveWritten(page, body_.Size(), held);
    body_.Append(page, std::move(held));
}

std::filesystem::path CDocxWriter::DocumentPartPath() const
{
    return WidePathToFilesystem(JoinPath(tempFolder_, L"word/document.xml"));
}

bool CDocxWriter::EndDocument()
{
    const bool result = FinishDocxPackage();
    Discard();
    return result;
}

void CDocxWriter::Discard()
{
    // The body file leaves with the package folder.
    body_.Abandon();
    // The package folders are gone from their names at once and deleted on
    // a thread of their own.
    if (!tempFolder_.empty())
        DiscardFolderTree(tempFolder_);
    if (!preparedFolder_.empty())
        DiscardFolderTree(preparedFolder_);
}

bool CDocxWriter::FinishDocxPackage()
{
    if (tempFolder_.empty() || !body_.IsOpen())
        return false;
    WrapDocumentBody();
    // Links to pages that were never written lose their hyperlink now, and
    // the last blocks of the document part are compressed before the
    // packager lists the package folder.
    DeflatedEntry document;
    document.name = "word/document.xml";
    document.complete = [this](DeflatedEntry& entry) { return body_.Finish(entry.name, entry); };
    const bool documentEnded = body_.EndInput();
    // The body file is no part of the package. Deleting megabytes here would
    // hold up the package: it goes with the prepared pages' folder, which is
    // deleted on a thread of its own.
    body_.Remove(preparedFolder_.empty() ? std::filesystem::path() : WidePathToFilesystem(preparedFolder_));
    const bool relsWritten =
        WriteUtf8File(JoinPath(tempFolder_, L"word/_rels/document.xml.rels"), BuildDocxDocumentRels(relationships_));
    // A package without its document part would only look like a result. On
    // failure the packager has left nothing; what stands at the output path
    // then is another's, and stays.
    return documentEnded && relsWritten && PackFolderToZip(outputPath_, tempFolder_, &placedPath_, {document}) == 0;
}

void CDocxWriter::CreateSubfolder(const std::wstring& name)
{
    std::error_code error;
    const fs::path folder = WidePathToFilesystem(JoinPath(tempFolder_, name));
    // The parts that then cannot be written fail the package.
    if (fs::create_directory(folder, error); error)
        NoteWriteFailure(folder, error.value());
}

void CDocxWriter::CreatePackageFolders()
{
    if (tempFolder_.empty())
        return;
    std::error_code error;
    if (fs::create_directory(WidePathToFilesystem(tempFolder_), error); error)
        NoteWriteFailure(WidePathToFilesystem(tempFolder_), error.value());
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
    // Without a body file the job has failed, or none was begun.
    if (wrapped_ || !body_.IsOpen())
        return;
    body_.Append(kDocumentTail);
    bodyStart_ = 0;
    wrapped_ = true;
}

std::wstring CDocxWriter::Body() const
{
    return Utf8ToWString(body_.ReadFrom(bodyStart_));
}
