// Absolutely placed drawings of a DOCX page (pictures, vector shapes, text
// boxes for out-of-flow items) and the VML path text of curve segments. Pure
// string builders except that a picture writes its file into the package
// folder and appends its relationship. Each builder returns one bare w:pict
// (or ""); the page bodies put the drawings of a page into one paragraph with
// WrapDrawingsInParagraph or DocxDrawingsParagraph. Any thread, for a relationship vector and a
// folder of its own (the normal pages are built on the page threads).
#pragma once

#include "model/Geometry.h"
#include "writers/common/PackageRelationship.h"

#include <string>
#include <vector>

struct ImageRecord;
struct OutOfFlowItem;
struct PathGroup;
struct ShapeSegment;

namespace nsPDFData {
class CTextLine;
}

// The picture drawing, an unstroked shape of the picture type; behind the
// text when `behindText` is set. Stores the record's JPEG bytes as
// word/media/image/<k>.jpeg under the package folder and appends the
// relationship rId<k>. The part's first picture (the first picture
// relationship in `relationships`) also defines the picture type, once for
// the whole part. A record without data, or whose file cannot be written,
// gives "" and no relationship, so the package never refers to a missing
// part.
std::wstring BuildDocxPictureXml(const std::wstring& packageFolder, const ImageRecord& image,
                                 std::vector<PackageRelationship>& relationships, bool behindText);

// The picture of a recognised page, with the arguments in the order the OCR
// page body passes them: the same drawing, file and relationship as
// BuildDocxPictureXml.
std::wstring BuildDocxPictureShape(const ImageRecord& image, std::vector<PackageRelationship>& relationships,
                                   const std::wstring& packageFolder, bool behindText);

// The VML definition of the picture shape type "_x0000_t75".
const std::wstring& DocxPictureShapeType();

// The vector drawing of a path group, "" for a group without segments; always
// behind the text.
std::wstring BuildDocxVectorShapeXml(const PathGroup& group);
// The same with the layer chosen by the caller (z-index -10 behind the text,
// 0 in front).
std::wstring BuildOcrVmlShape(const PathGroup& group, bool behindText);

// A horizontal text box at `box` holding the container's paragraphs.
std::wstring BuildDocxTextBoxXml(const RectF& box, std::vector<PackageRelationship>& relationships, int position,
                                 const nsPDFData::CTextLine& container);

// A text box holding an out-of-flow item: vertical for angles within one
// degree of 90 (bottom to top) or 270 (top to bottom), horizontal otherwise.
std::wstring BuildDocxOutOfFlowItemXml(int position, std::vector<PackageRelationship>& relationships,
                                       const OutOfFlowItem& item);

// One paragraph of exact line height 1 twip whose runs hold the drawings, so
// that they stand inside the body's block content where readers look for
// them. With `bookmarkPosition` above 0 it also carries the page's bookmark
// "PageMark<position>" (id position - 1). "" when it would hold nothing.
std::wstring WrapDrawingsInParagraph(const std::vector<std::wstring>& drawings, int bookmarkPosition = 0);
// The same paragraph appended to `out`; nothing when it would hold nothing.
void AppendDrawingsParagraph(std::wstring& out, const std::vector<std::wstring>& drawings, int bookmarkPosition);

// The same paragraph appended to `out` a drawing at a time, so that a page's
// drawings need never be held all at once: `out` may be handed on and
// emptied between two drawings. Add each drawing ("" adds nothing), then
// End. The paragraph opens at its first drawing, or at End when it carries
// the bookmark; the text is the same as AppendDrawingsParagraph's.
class DocxDrawingsParagraph {
public:
    DocxDrawingsParagraph(std::wstring& out, int bookmarkPosition);
    DocxDrawingsParagraph(const DocxDrawingsParagraph&) = delete;
    DocxDrawingsParagraph& operator=(const DocxDrawingsParagraph&) = delete;

    void Add(const std::wstring& drawing);
    void End();

private:
    void Open();

    std::wstring& out_;
    int bookmarkPosition_;
    bool open_ = false;
};

// The VML path points of one segment in twips: 120 samples of the curve. The
// first segment opens the attribute (` path="m<x>,<y>l<x>,<y>`); later ones
// continue the comma-separated list. The caller ends the value and the
// attribute.
std::wstring BuildVmlPathData(const ShapeSegment& segment, bool firstSegment);
// The same text under the name the normal-page body knows it by.
std::wstring BuildVmlPathSegment(const ShapeSegment& segment, bool firstSegment);
