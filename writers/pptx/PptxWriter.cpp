/*
 * Assembles a PPTX package in a temporary folder and zips it. The calls go in order: BeginDocument
 * copies the template and maps PDF pages to slide positions, AddPage writes one slide and raises
 * the common slide size, and EndDocument fills the positions left over, writes the parts that list
 * the slides, packs the folder and deletes it. The content types, relationships and presentation
 * part are built separately but must agree on slide names and rId numbers.
 */
#include "writers/pptx/PptxWriter.h"

#include "model/FileHelpers.h"
#include "model/WriteFailure.h"
#include "model/TextPage.h"
#include "platform/TextMeasure.h"
#include "writers/common/LinkTargets.h"
#include "writers/common/TemplateCopy.h"
#include "writers/common/ZipPackager.h"
#include "writers/pptx/PptxSlideContext.h"
#include "writers/pptx/PptxUnits.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr const wchar_t* kRelationshipType = L"http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr const wchar_t* kDeclaration = L"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

// The writer makes these: git keeps no empty folder, and a placeholder file
// in the template would become a part without a content type.
constexpr const wchar_t* kPackageFolders[] = {L"ppt", L"ppt/_rels", L"ppt/slides", L"ppt/slides/_rels", L"ppt/media"};

// Template parts every slide depends on: without them the package would only
// look like a presentation.
constexpr const wchar_t* kRequiredTemplateParts[] = {
    L"_rels/.rels", L"ppt/slideMasters/slideMaster1.xml", L"ppt/slideMasters/_rels/slideMaster1.xml.rels",
    L"ppt/slideLayouts/slideLayout1.xml", L"ppt/theme/theme1.xml", L"ppt/tableStyles.xml",
};

std::wstring SlideLayoutOverride(int layout)
{
    return Lf(1) + L"<Override PartName=\"/ppt/slideLayouts/slideLayout" + IntText(layout) +
           L".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml\"/>";
}

// An Override names one part by its path from the package root, while a Default covers a file
// extension. Slides need the former, as the extension xml is already given the plain XML type.
std::wstring Override(const std::wstring& part, const std::wstring& type)
{
    return Lf(1) + L"<Override PartName=\"" + part + L"\" ContentType=\"" + type + L"\"/>";
}

std::wstring Default(const std::wstring& extension, const std::wstring& type)
{
    return Lf(1) + L"<Default Extension=\"" + extension + L"\" ContentType=\"" + type + L"\"/>";
}

std::wstring PresentationRelationship(long long id, const std::wstring& type, const std::wstring& target)
{
    // Targets are relative to ppt, the folder of presentation.xml.
    return Lf(1) + L"<Relationship Id=\"rId" + std::to_wstring(id) + L"\" Type=\"" + kRelationshipType + type +
           L"\" Target=\"" + target + L"\"/>";
}

std::wstring SlideSizeEmu(float points)
{
    // A side of 612 pt gives 7772400. A size still at 0, because no page was added, is raised to
    // kMinSlideEmu.
    return IntText(ClampInt(PointsToEmu(points), kMinSlideEmu, kMaxSlideEmu));
}

std::wstring LevelStyles()
{
    std::wstring text;
    for (int n = 1; n <= 9; ++n) {
        const std::wstring level = IntText(n);
        text += L"<a:lvl" + level + L"pPr marL=\"" + IntText(457200 * (n - 1)) +
                L"\" algn=\"l\" defTabSz=\"914400\" rtl=\"0\" eaLnBrk=\"1\" latinLnBrk=\"0\" hangingPunct=\"1\">"
                L"<a:defRPr sz=\"1800\" kern=\"1200\"><a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill>"
                L"<a:latin typeface=\"+mn-lt\"/><a:ea typeface=\"+mn-ea\"/><a:cs typeface=\"+mn-cs\"/></a:defRPr>"
                L"</a:lvl" + level + L"pPr>";
    }
    return text;
}

}  // namespace

std::wstring BuildPptxContentTypes(long long slideCount)
{
    const std::wstring ml = L"application/vnd.openxmlformats-officedocument.presentationml.";
    std::wstring text = std::wstring(kDeclaration) +
                        L"<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
    text += Override(L"/docProps/core.xml", L"application/vnd.openxmlformats-package.core-properties+xml");
    text += Default(L"rels", L"application/vnd.openxmlformats-package.relationships+xml");
    // The five groups in this function together announce layouts 1 to 11 once each. Their order
    // means nothing to the format, but a layout left out would fall to the plain XML default.
    for (int layout : {6, 8, 1, 11, 3})
        text += SlideLayoutOverride(layout);
    text += Default(L"xml", L"application/xml");
    text += Override(L"/docProps/app.xml", L"application/vnd.openxmlformats-officedocument.extended-properties+xml");
    text += Override(L"/ppt/slideMasters/slideMaster1.xml", ml + L"slideMaster+xml");
    text += SlideLayoutOverride(5);
    text += Override(L"/ppt/viewProps.xml", ml + L"viewProps+xml");
    for (int layout : {7, 9, 10})
        text += SlideLayoutOverride(layout);
    text += Override(L"/ppt/presProps.xml", ml + L"presProps+xml");
    text += Override(L"/ppt/presentation.xml", ml + L"presentation.main+xml");
    text += SlideLayoutOverride(2);
    text += Default(L"bin", ml + L"printerSettings");
    text += Default(L"jpeg", L"image/jpeg");
    // Cutting two characters drops the line break and the single tab that Lf(1) puts in front.
    text += SlideLayoutOverride(4).substr(2);  // on the line of the JPEG default
    text += Override(L"/ppt/tableStyles.xml", ml + L"tableStyles+xml");
    text += Override(L"/ppt/theme/theme1.xml", L"application/vnd.openxmlformats-officedocument.theme+xml");
    // Every position is announced, written or not, which is why EndDocument must give each one a
    // file.
    for (long long k = 1; k <= slideCount; ++k)
        text += Override(L"/ppt/slides/slide" + std::to_wstring(k) + L".xml", ml + L"slide+xml");
    return text + Lf(0) + L"</Types>";
}

std::wstring BuildPresentationRelationships(long long slideCount)
{
    std::wstring text = std::wstring(kDeclaration) + Lf(0) +
                        L"<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    text += PresentationRelationship(3, L"printerSettings", L"printerSettings/printerSettings1.bin");
    text += PresentationRelationship(4, L"presProps", L"presProps.xml");
    text += PresentationRelationship(5, L"viewProps", L"viewProps.xml");
    text += PresentationRelationship(6, L"theme", L"theme/theme1.xml");
    text += PresentationRelationship(7, L"tableStyles", L"tableStyles.xml");
    text += PresentationRelationship(1, L"slideMaster", L"slideMasters/slideMaster1.xml");
    // Ids up to 7 are kept for the fixed parts, so slide 1 is rId8 and slide 20 is rId27.
    // BuildPresentationPart counts the same way and takes rId1 for the master; change both
    // together.
    for (long long k = 1; k <= slideCount; ++k)
        text += PresentationRelationship(k + 7, L"slide", L"slides/slide" + std::to_wstring(k) + L".xml");
    return text + Lf(0) + L"</Relationships>";
}

std::wstring BuildPresentationPart(long long slideCount, float slideWidth, float slideHeight)
{
    std::wstring text =
        std::wstring(kDeclaration) + Lf(0) +
        L"<p:presentation xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
        L"xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        L"xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
        L"xmlns:mv=\"urn:schemas-microsoft-com:mac:vml\" mc:Ignorable=\"mv\" mc:PreserveAttributes=\"mv:*\" "
        L"xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" saveSubsetFonts=\"1\" "
        L"autoCompressPictures=\"0\">";
    text += Lf(1) + L"<p:sldMasterIdLst>" + Lf(2) + L"<p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/>" + Lf(1) +
            L"</p:sldMasterIdLst>" + Lf(1) + L"<p:sldIdLst>";
    // PresentationML wants slide ids of 256 or more, so slide 1 gets 256, paired with rId8.
    for (long long k = 1; k <= slideCount; ++k)
        text += Lf(2) + L"<p:sldId id=\"" + std::to_wstring(255 + k) + L"\" r:id=\"rId" + std::to_wstring(7 + k) + L"\"/>";
    text += Lf(1) + L"</p:sldIdLst>";
    // The format takes slides of 1 to 56 inches a side; a job without pages
    // has no size at all.
    text += Lf(1) + L"<p:sldSz cx=\"" + SlideSizeEmu(slideWidth) + L"\" cy=\"" + SlideSizeEmu(slideHeight) + L"\"/>";
    text += L"<p:notesSz cx=\"6858000\" cy=\"9144000\"/><p:defaultTextStyle><a:defPPr><a:defRPr lang=\"en-US\"/>"
            L"</a:defPPr>" +
            LevelStyles() + L"</p:defaultTextStyle></p:presentation>";
    return text;
}

bool CPptxWriter::BeginDocument(const std::wstring& outputPath, const PageList& pageList,
                                const std::wstring& programFolder, const std::wstring& tempBase)
{
    // The sizes, counters and page map start anew, so nothing of an earlier job mixes into this
    // one.
    slideWidth_ = 0.0f;
    slideHeight_ = 0.0f;
    pageCount_ = static_cast<long long>(pageList.size());
    pictureCounter_ = 0;
    shapeCounter_ = 2;
    outputPath_ = outputPath;
    placedPath_.clear();
    programFolder_ = programFolder;
    slideOfPdfPage_.Clear();
    // Positions are counted wide: a job may list every page a tree numbers,
    // and the position after its last is past what an int holds.
    long long position = 1;
    for (const PageList::Run& run : pageList.Runs()) {
        // The numbers are widened first, since the sum could pass the range of an int. Runs 5 to 7
        // and then 2 to 2 take positions 1 to 3 and 4.
        const long long count = static_cast<long long>(run.last) - run.first + 1;
        if (position + count - 1 > INT_MAX)
            break;  // no page can be added there
        slideOfPdfPage_.PagesWritten(run.first, static_cast<int>(position), static_cast<int>(count));
        position += count;
    }
    slideWritten_.clear();

    // Without a base folder the package would land at the file-system root.
    tempFolder_ = tempBase.empty() ? std::wstring() : JoinPath(tempBase, L"TempCreateDir");
    if (tempFolder_.empty())
        return false;
    // Never a folder an earlier package left: one that cannot be emptied
    // gives way to a fresh one, or the job fails here.
    if (!MakeFreshFolder(tempFolder_))
        return false;
    std::error_code error;
    CopyTemplateTree(JoinPath(programFolder_, L"Resource/PptxRes"), tempFolder_);
    bool made = true;
    // Parents are listed before their children, because create_directory makes one level at a
    // time.
    for (const wchar_t* folder : kPackageFolders) {
        const fs::path path = WidePathToFilesystem(JoinPath(tempFolder_, folder));
        // A folder the template has already brought is no error here; is_directory then has the
        // last word on whether it stands.
        if (fs::create_directory(path, error); error)
            NoteWriteFailure(path, error.value());
        made = made && fs::is_directory(path, error);
    }
    // Nothing is read back from the copy above, so finding these parts is what shows that the
    // template arrived.
    for (const wchar_t* part : kRequiredTemplateParts)
        made = made && fs::is_regular_file(WidePathToFilesystem(JoinPath(tempFolder_, part)), error);
    return made;
}

bool CPptxWriter::AddPage(const nsPDFData::CTextPage& page, int position)
{
    if (tempFolder_.empty() || position < 1 || position > pageCount_)
        return false;
    // Position 1 sets the size outright, so it has to come before the others; later pages can only
    // raise it. Pages of 612 x 792 and 842 x 595 give a slide size of 842 x 792.
    if (position == 1) {
        slideWidth_ = page.width;
        slideHeight_ = page.height;
        CopyThumbnail(page);
    } else {
        if (page.width > slideWidth_)
            slideWidth_ = page.width;
        if (page.height > slideHeight_)
            slideHeight_ = page.height;
    }
    return WriteSlide(page, position);
}

// The result is true whatever the copy did, so a page image that cannot be copied does not stop
// the slide.
bool CPptxWriter::CopyThumbnail(const nsPDFData::CTextPage& page)
{
    CopyFileOver(page.imagePath, JoinPath(tempFolder_, L"docProps/thumbnail.jpeg"));
    return true;
}

std::wstring CPptxWriter::SlidePartPath(int position) const
{
    // The name must match the one in BuildPptxContentTypes and BuildPresentationRelationships.
    return JoinPath(tempFolder_, L"ppt/slides/slide" + IntText(position) + L".xml");
}

bool CPptxWriter::WriteSlideParts(int position, const std::wstring& shapes, const SlideContext& context)
{
    return EndSlideParts(position, WriteUtf8File(SlidePartPath(position), BuildSlidePart(shapes)), context);
}

bool CPptxWriter::EndSlideParts(int position, bool slide, const SlideContext& context)
{
    const bool relationships =
        WriteUtf8File(JoinPath(tempFolder_, L"ppt/slides/_rels/slide" + IntText(position) + L".xml.rels"),
                      BuildSlideRelationships(context.relationships));
    // A position counts as written when both files stand. One that failed stays off the list, and
    // EndDocument then puts an empty slide in its place.
    if (slide && relationships)
        slideWritten_.push_back(position);
    return slide && relationships;
}

bool CPptxWriter::WritePackageParts()
{
    // Each result is taken before they are combined, so one failure does not keep the other parts
    // from being written. The slide size is final after the last AddPage, so this cannot run
    // earlier.
    const bool types = WriteUtf8File(JoinPath(tempFolder_, L"[Content_Types].xml"), BuildPptxContentTypes(pageCount_));
    const bool relationships = WriteUtf8File(JoinPath(tempFolder_, L"ppt/_rels/presentation.xml.rels"),
                                             BuildPresentationRelationships(pageCount_));
    const bool presentation = WriteUtf8File(JoinPath(tempFolder_, L"ppt/presentation.xml"),
                                            BuildPresentationPart(pageCount_, slideWidth_, slideHeight_));
    return types && relationships && presentation;
}

bool CPptxWriter::EndDocument()
{
    bool complete = !tempFolder_.empty();
    if (complete) {
        // The parts announce every position's slide: one whose page could not
        // be converted stands empty rather than missing. The gaps between the
        // runs written are walked, never every position.
        std::vector<PageList::Run> written = slideWritten_.Runs();
        // Slides may be finished out of order, and the walk below needs the runs ascending. The
        // list is a copy, so positions that WriteSlideParts adds to slideWritten_ meanwhile do not
        // disturb it.
        std::sort(written.begin(), written.end(),
                  [](const PageList::Run& a, const PageList::Run& b) { return a.first < b.first; });
        long long next = 1;
        // Writes empty slides from `next` up to but not including `end`, and stops at the first
        // failure. With 6 positions and runs 2 to 3 and 5 to 5 written, the calls fill 1, then 4,
        // then 6.
        const auto fillUpTo = [&](long long end) {
            for (; next < end && next <= pageCount_ && complete; ++next) {
                SlideContext empty;
                complete = WriteSlideParts(static_cast<int>(next), std::wstring(), empty);
            }
        };
        for (const PageList::Run& run : written) {
            fillUpTo(run.first);
            // The maximum keeps `next` from stepping back over runs that overlap, which would
            // replace a finished slide with an empty one.
            next = std::max(next, static_cast<long long>(run.last) + 1);
        }
        fillUpTo(pageCount_ + 1);
        // The chain stops at the first failure, so the folder is packed only when the slides and
        // the listing parts are complete; 0 is the packer's success.
        complete = complete && WritePackageParts() && PackFolderToZip(outputPath_, tempFolder_, &placedPath_) == 0;
        DeleteFolderTree(tempFolder_);
    }
    // On failure the packager has left nothing: what stands at the output
    // path then is another's, and stays.
    return complete;
}
