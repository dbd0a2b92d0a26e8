// One page as one slide: pictures and freeform shapes stacked by their z
// order (near-white fills at the back), then the out-of-flow items, then a
// text box (or table frame) for every text container of the page.
#include "model/FileHelpers.h"
#include "model/Numbers.h"
#include "model/TextPage.h"
#include "model/XmlEscape.h"
#include "writers/common/LinkTargets.h"
#include "writers/pptx/PptxFreeform.h"
#include "writers/pptx/PptxSlideContext.h"
#include "writers/pptx/PptxSlidePart.h"
#include "writers/pptx/PptxText.h"
#include "writers/pptx/PptxUnits.h"
#include "writers/pptx/PptxWriter.h"

#include <algorithm>

namespace {

// The type name, such as "image" or "slide", is appended to this prefix.
constexpr const wchar_t* kRelationshipType = L"http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// One entry of the slide's stacking list: a picture or a path group.
struct SlideItem {
    int z = 0;
    // Tells which pointer is set, `path` or `picture`; the other stays null. Both point into the
    // page.
    bool isPath = false;
    const ImageRecord* picture = nullptr;
    const PathGroup* path = nullptr;
};

// Filled, unstroked and near white: a page background, kept at the back.
bool IsBackgroundFill(const PathGroup& group)
{
    // Only the first segment's stroke is looked at; a group without segments, or with a null first
    // one, is no background.
    const ShapeSegment* first = group.segments.empty() ? nullptr : group.segments.front();
    // Each channel must truncate to at least 251: 250.9 becomes 250 and fails.
    return group.filled && first && !first->stroked && TruncateToInt(group.red) > 250 &&
           TruncateToInt(group.green) > 250 && TruncateToInt(group.blue) > 250;
}

// Later shapes of a slide are drawn over earlier ones, so the list runs from back to front.
// Background fills get z 1 in place of their sequence number. Paths go in before pictures and the
// sort is stable, so at equal z a path lies under a picture.
std::vector<SlideItem> StackingList(const nsPDFData::CTextPage& page)
{
    std::vector<SlideItem> items;
    for (const PathGroup* group : page.pathGroups) {
        if (group)
            items.push_back(SlideItem{IsBackgroundFill(*group) ? 1 : group->sequence, true, nullptr, group});
    }
    for (const ImageRecord* picture : page.images) {
        if (picture)
            items.push_back(SlideItem{picture->sequence, false, picture, nullptr});
    }
    std::stable_sort(items.begin(), items.end(), [](const SlideItem& a, const SlideItem& b) { return a.z < b.z; });
    return items;
}

// `target` goes in as it stands and must already be escaped. Without the External mode a reader
// would look for the target inside the package.
std::wstring Relationship(int id, const std::wstring& type, const std::wstring& target, bool external)
{
    return Lf(1) + L"<Relationship Id=\"rId" + IntText(id) + L"\" Type=\"" + kRelationshipType + type +
           L"\" Target=\"" + target + (external ? L"\" TargetMode=\"External\"/>" : L"\"/>");
}

// `id` is the shape id, while `embed` numbers the relationship of the media file; the two count
// independently. `link` is a finished child element, or empty.
std::wstring PictureElement(int id, const std::wstring& link, int embed, const ImageRecord& picture)
{
    const std::wstring number = IntText(id);
    return Lf(3) + L"<p:pic>" + Lf(4) + L"<p:nvPicPr>" + Lf(5) + L"<p:cNvPr id=\"" + number + L"\" name=\"Picture " +
           number + L"\">" + link + Lf(5) + L"</p:cNvPr>" + Lf(5) + L"<p:cNvPicPr>" + Lf(6) +
           L"<a:picLocks noChangeAspect=\"1\" />" + Lf(5) + L"</p:cNvPicPr>" + Lf(5) + L"<p:nvPr />" + Lf(4) +
           L"</p:nvPicPr>" + Lf(4) + L"<p:blipFill>" + Lf(5) + L"<a:blip r:embed=\"rId" + IntText(embed) + L"\" />" +
           Lf(5) + L"<a:stretch>" + Lf(6) + L"<a:fillRect />" + Lf(5) + L"</a:stretch>" + Lf(4) + L"</p:blipFill>" +
           Lf(4) + L"<p:spPr>" + Lf(5) + L"<a:xfrm>" + Lf(6) + L"<a:off x=\"" + PointsToEmuString(picture.x) +
           L"\" y=\"" + PointsToEmuString(picture.y) + L"\" />" + Lf(6) + L"<a:ext cx=\"" +
           PointsToEmuString(picture.width) + L"\" cy=\"" + PointsToEmuString(picture.height) + L"\" />" + Lf(5) +
           L"</a:xfrm>" + Lf(5) + L"<a:prstGeom prst=\"rect\">" + Lf(6) + L"<a:avLst />" + Lf(5) + L"</a:prstGeom>" +
           Lf(4) + L"</p:spPr>" + Lf(3) + L"</p:pic>";
}

// Asked twice: the slide loop passes over an empty picture without failing the slide, while
// WritePicture itself returns false for one.
bool HasBytes(const ImageRecord& picture)
{
    return picture.data && picture.dataSize > 0;
}

}  // namespace

// Assembles the part in memory from the same head and tail that SlidePartFile writes.
std::wstring BuildSlidePart(const std::wstring& shapes)
{
    return SlidePartHead() + shapes + SlidePartTail();
}

// The record order decides the ids, which have to match the numbers already standing in the
// slide's markup: an image followed by a web link becomes rId2 and rId3.
std::wstring BuildSlideRelationships(const std::vector<PackageRelationship>& relationships)
{
    std::wstring text = L"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>" + Lf(0) +
                        L"<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    text += Relationship(1, L"slideLayout", L"../slideLayouts/slideLayout1.xml", false);
    int id = 2;
    for (const PackageRelationship& record : relationships) {
        switch (record.kind) {
        case REL_KIND_IMAGE:
            // The record holds the bare name, such as "image5"; WritePicture adds the same
            // extension to the file it saves.
            text += Relationship(id, L"image", L"../media/" + record.target + L".jpeg", false);
            break;
        case REL_KIND_WEB_LINK:
        case REL_KIND_MAIL_LINK: {
            std::wstring target;
            // An ampersand in a web address would otherwise break the XML attribute.
            AppendXmlAttributeEscaped(LinkTarget(record.kind, record.target), target);
            text += Relationship(id, L"hyperlink", target, true);
            break;
        }
        case REL_KIND_SLIDE_JUMP:
            // A jump's target is the slide position as text, so "3" leads to slide3.xml in the
            // same folder.
            text += Relationship(id, L"slide", L"slide" + record.target + L".xml", false);
            break;
        default:
            break;
        }
        // Counts a record of an unknown kind too, or the ids after it would no longer match the
        // markup.
        ++id;
    }
    return text + Lf(0) + L"</Relationships>";
}

// Saves the media file first and adds relationships only once that has succeeded, so a failure
// leaves no record of a missing file. `shapeId` and `number` are merely used here; the caller
// counts them up after success. On failure `out` is empty.
bool WritePicture(SlideContext& context, std::wstring& out, const std::wstring& mediaFolder,
                  const ImageRecord& picture, int shapeId, int number)
{
    out.clear();
    if (!HasBytes(picture))
        return false;
    const std::wstring target = L"image" + IntText(number);
    if (!WriteBytesToFile(mediaFolder + L"/" + target + L".jpeg", picture.data,
                          static_cast<std::size_t>(picture.dataSize)))
        return false;
    std::wstring link;
    if (picture.linkKind != LinkKind::None) {
        if (const auto linkNumber = context.AddLink(picture.linkKind, picture.linkTarget))
            link = Lf(6) + HyperlinkClickElement(picture.linkKind, *linkNumber);
    }
    const int embed = context.AddImage(target);
    out = PictureElement(shapeId, link, embed, picture);
    return true;
}

// Builds the markup from back to front and streams it to the part file on the way. The context
// gathers relationships meanwhile, and EndSlideParts gets it together with the outcome of the
// part.
bool CPptxWriter::WriteSlide(const nsPDFData::CTextPage& page, int position)
{
    SlideContext context;
    context.nextShapeId = shapeCounter_;
    context.measure = textMeasureHook_.measure;
    context.slideOfPdfPage = &slideOfPdfPage_;

    const std::wstring mediaFolder = tempFolder_ + L"/ppt/media";
    SlidePartFile part(SlidePartPath(position));
    std::wstring shapes;
    // A text box of many paragraphs hands its markup on as it grows, after
    // the shapes before it.
    context.handOn = [&part, &shapes](std::wstring& markup) {
        // Append empties what it is given, so the rest of the text box, added to `shapes` when its
        // writer returns, follows the paragraphs already handed on. The order of these two calls
        // is the stacking order.
        part.Append(shapes);
        part.Append(markup);
    };
    const auto handOnLarge = [&part, &shapes] {
        if (shapes.size() >= kSlideHandOnChars)
            part.Append(shapes);
    };
    std::wstring element;
    bool written = true;
    for (const SlideItem& item : StackingList(page)) {
        if (item.isPath) {
            // A group without segments adds no markup but still uses up its id, which leaves a gap
            // in the numbering.
            shapes += WriteFreeformShape(context, element, *item.path, context.NextShapeId());
        } else if (HasBytes(*item.picture)) {
            // Shape and media numbers are taken only once the file stands.
            if (WritePicture(context, element, mediaFolder, *item.picture, context.nextShapeId, pictureCounter_ + 1)) {
                context.NextShapeId();
                ++pictureCounter_;
                shapes += element;
            } else {
                // The remaining shapes are still written; only the result turns false.
                written = false;
            }
        }
        handOnLarge();
    }
    for (const OutOfFlowItem* item : page.outOfFlow) {
        if (item)
            shapes += WriteOutOfFlowItem(context, *item, element);
        handOnLarge();
    }
    for (const nsPDFData::CTextBase* entry : page.blocks) {
        // Entries that are not a CTextLine, null ones included, give no text box. The boxes come
        // from the child lines of an entry, each with its own position and size.
        const auto* block = dynamic_cast<const nsPDFData::CTextLine*>(entry);
        if (!block)
            continue;
        for (const nsPDFData::CTextBase* child : block->childLines) {
            if (child)
                shapes += WriteTextBox(context, element, 0, *child, false, child->x, child->y, child->width,
                                       child->height);
            handOnLarge();
        }
    }
    // Handed back so that the next slide's ids go on from here.
    shapeCounter_ = context.nextShapeId;
    // Whatever stayed below the hand-on size must go out before End writes the tail.
    part.Append(shapes);
    // EndSlideParts stands first because a false `written` on the left would skip the call and
    // leave the part without its tail.
    return EndSlideParts(position, part.End(), context) && written;
}
