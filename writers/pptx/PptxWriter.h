// The presentation writer: one slide per page of a job, every slide as large
// as the largest page. The conversion worker holds one object and reuses it
// for every PPTX job, on its thread only. The package is assembled in
// "TempCreateDir" under the temporary base folder handed to the begin step
// (the process's private temporary folder); only the final zipping puts a
// file at the output path, and any failure leaves nothing there. Pages are
// only read.
#pragma once

#include "platform/TextMeasure.h"
#include "model/PageList.h"
#include "writers/common/HeldPageLinks.h"
#include "writers/common/PackageRelationship.h"

#include <map>
#include <string>
#include <vector>

namespace nsPDFData {
class CTextPage;
}
struct ImageRecord;
struct SlideContext;

class CPptxWriter {
public:
    CPptxWriter() = default;
    CPptxWriter(const CPptxWriter&) = delete;
    CPptxWriter& operator=(const CPptxWriter&) = delete;

    // Resets the writer for a job whose pages are `pageList` (1-based PDF
    // page numbers in job order: one slide each) and recreates the package
    // folder from the template under `programFolder`. False when the package
    // folder cannot be made or the template's master, first layout, theme or
    // table styles did not arrive in it.
    bool BeginDocument(const std::wstring& outputPath, const PageList& pageList,
                       const std::wstring& programFolder, const std::wstring& tempBase);
    // `position` is the 1-based place of the page in the page list. False
    // when a part of the slide cannot be written, or the position lies
    // outside the page list.
    bool AddPage(const nsPDFData::CTextPage& page, int position);
    // Writes an empty slide for every position no page reached, the parts
    // that depend on the whole document, zips the package to the output path
    // and deletes the package folder. True only when the complete package
    // stands at the output path; on false nothing is there.
    bool EndDocument();

    // The package folder; empty before a begin step.
    const std::wstring& TempFolder() const { return tempFolder_; }
    // Where the finished output went: the output path, or the next free
    // "name(N)" when another file took that name meanwhile.
    const std::wstring& PlacedPath() const { return placedPath_; }
    float SlideWidth() const { return slideWidth_; }
    // The slides of the job begun (one per entry of its page list), and the
    // positions whose slide is written, as runs: neither grows with the
    // slides a job has.
    long long SlideCount() const { return pageCount_; }
    const PageList& WrittenSlides() const { return slideWritten_; }
    float SlideHeight() const { return slideHeight_; }

    // What the slides' text is measured with when it is fitted to its boxes:
    // the platform's measure unless another is set.
    void SetTextMeasure(TextMeasureCallback measure) { textMeasureHook_.measure = measure; }

private:
    bool WritePackageParts();
    // The page's rendered image over the template's thumbnail; without an
    // image file the template's stays.
    bool CopyThumbnail(const nsPDFData::CTextPage& page);
    bool WriteSlide(const nsPDFData::CTextPage& page, int position);
    bool WriteSlideParts(int position, const std::wstring& shapes, const SlideContext& context);
    // The slide's relationships after its part, `slide` telling whether that
    // was written: true when both were.
    bool EndSlideParts(int position, bool slide, const SlideContext& context);
    std::wstring SlidePartPath(int position) const;

    std::wstring tempFolder_;
    std::wstring programFolder_;
    std::wstring outputPath_;
    std::wstring placedPath_;
    long long pageCount_ = 0;  // slides of the job
    int pictureCounter_ = 0;  // number of the last media file written
    int shapeCounter_ = 2;    // the next shape id, over the whole document
    float slideWidth_ = 0.0f;
    float slideHeight_ = 0.0f;
    TextMeasureHook textMeasureHook_{0, MeasureTextExtent};
    PagePositions slideOfPdfPage_;  // PDF page -> first position holding it
    PageList slideWritten_;         // positions whose slide is written
};

// The three parts that depend on the number of slides and the slide size.
std::wstring BuildPptxContentTypes(long long slideCount);
std::wstring BuildPresentationRelationships(long long slideCount);
std::wstring BuildPresentationPart(long long slideCount, float slideWidth, float slideHeight);

// A slide part around the given shape elements, and the slide's relationship
// part for its records (record k, from 0, is "rId" k + 2).
std::wstring BuildSlidePart(const std::wstring& shapes);
std::wstring BuildSlideRelationships(const std::vector<PackageRelationship>& relationships);

// One picture as `p:pic` with its link, and its JPEG as media file
// "image<number>.jpeg" in `mediaFolder`. False, with `out` empty, when the
// picture has no bytes (the slide writer leaves such pictures out) or its
// file cannot be written.
bool WritePicture(SlideContext& context, std::wstring& out, const std::wstring& mediaFolder,
                  const ImageRecord& picture, int shapeId, int number);

// Slide size limits of the format, in EMU.
constexpr int kMinSlideEmu = 914400;
constexpr int kMaxSlideEmu = 51206400;
