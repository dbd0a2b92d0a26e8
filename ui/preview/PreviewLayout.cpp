/*
 * Lays out a document's pages as one vertical strip and paints the part in view, taking page tops,
 * the widest page and hit tests from sums over the size runs, corrected for turned pages. The
 * constructor reads the sizes; SetZoom or Relayout must then run before drawing or mapping,
 * because contentWidth and contentHeight stay 0 until one does. RenderView halves its way to the
 * first visible page and goes down from there, and GetPageBitmap hands it a held picture or
 * renders one and passes it to Store. Bitmaps are kept unrotated and turned while drawn, so a new
 * rotation needs a Relayout but no new render. The lists and counters at the top tie the layouts
 * to one cache and one limit on open engines, without any locking.
 */
#include "ui/preview/PreviewLayout.h"

#include "engine/ConversionEngine.h"
#include "engine/PageImages.h"
#include "model/Encoding.h"
#include "model/PageRecords.h"
#include "platform/StopSignalPipe.h"
#include "ui/controls/BitmapHelpers.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <optional>

namespace {

constexpr float kGap = 10.0f;
constexpr float kDefaultWidth = 612.0f;   // a page the engine cannot measure
constexpr float kDefaultHeight = 792.0f;
constexpr float kMinFitZoom = 36.0f;
constexpr float kMaxFitZoom = 640.0f;
constexpr QRgb kBackground = 0xFF565656;
constexpr QRgb kFailedPage = 0xFFC8C8C8;
constexpr QRgb kFailedText = 0xFF404040;

// Every layout, the layouts whose engine is open (most recent first), and
// the cache they share.
std::list<CPreviewLayout*> g_layouts;
std::list<CPreviewLayout*> g_openEngines;
// 512 shifted left by 20 is 536,870,912 bytes. At four bytes a pixel that holds three pictures of
// the largest size allowed, 40 million pixels, or many ordinary ones.
std::size_t g_cacheBudget = std::size_t{512} << 20;
// Must equal the sizeInBytes of the bitmaps held in all layouts' page slots. Store adds to it and
// DropBitmap subtracts, so a slot's bitmap must not be replaced or cleared anywhere else.
std::size_t g_cachedBytes = 0;
const CPreviewLayout* g_shownLayout = nullptr;
// Counts renders across all layouts, not per layout, so that the lastDrawn stamps of different
// layouts can be compared when EvictOne looks for the oldest page.
std::uint64_t g_serial = 0;
long g_renderCount = 0;

// A top-down RGB32 picture of the engine's bottom-up blue-green-red-alpha render.
QImage ImageFromRender(const ImageRecord& record)
{
    const int width = static_cast<int>(record.pixelWidth);
    const int height = static_cast<int>(record.pixelHeight);
    // The product is taken in 64 bits, as 4 * width * height can pass an int. A record with less
    // data than its size claims gives a null image instead of a read past its end.
    if (width <= 0 || height <= 0 || record.data == nullptr ||
        static_cast<long long>(record.dataSize) < 4LL * width * height)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    for (int row = 0; row < height; ++row) {
        uchar* line = image.scanLine(row);
        // Source rows run from the bottom up, so with a height of 3 the picture's row 0 takes
        // source row 2 and row 2 takes source row 0. A 32-bit row has no padding, so both sides
        // use width * 4 bytes.
        std::memcpy(line, record.data + static_cast<std::size_t>(height - 1 - row) * rowBytes, rowBytes);
        // The fourth byte of each pixel holds the render's alpha. RGB32 expects 0xFF there, so it
        // is overwritten, not blended.
        for (std::size_t a = 3; a < rowBytes; a += 4)
            line[a] = 0xFF;
    }
    return image;
}

}  // namespace

CPreviewLayout::CPreviewLayout(const std::wstring& path, const std::string& passwordA,
                               const std::string& passwordB, CDocumentItem* owner, TextMeasureCallback measure)
    : owner(owner), path(path), passwordA(passwordA), passwordB(passwordB), measure(measure)
{
    // Sizes are read now, once, from the page tree as runs; the document is
    // opened again only to render. A stop signal ends the walk: the pages
    // then keep the stand-in size.
    EngineSettings settings;
    settings.ocrCancelled = [] { return StopSignalCount() > 0; };
    std::unique_ptr<CConversionEngine> sizer(CConversionEngine::InitWithoutFontMap(settings));
    pageCount = sizer->OpenDocument(path, passwordA, passwordB);
    const PageSizeRuns::Size fallback{kDefaultWidth, kDefaultHeight};
    std::optional<PageSizeRuns> sizes = sizer->MeasurePageSizes(PageCount(), fallback);
    // An empty result from the measuring gives every page the fallback size, so pageSizes is set
    // from here on and the other methods use it without a null check.
    pageSizes = std::make_shared<const PageSizeRuns>(sizes ? std::move(*sizes) : PageSizeRuns(PageCount(), fallback));
    sizer->CloseDocument();
    // Listed once made: a layout whose pages do not fit in memory is never listed.
    g_layouts.push_back(this);
}

CPreviewLayout::~CPreviewLayout()
{
    // The shared state holds bare pointers to this layout and counts its bytes. The bitmaps are
    // dropped one by one to give their bytes back to g_cachedBytes, and the layout leaves both
    // lists and g_shownLayout, or EvictOne and OpenEngine would later follow a dangling pointer.
    DropAllBitmaps();
    CloseEngine();
    g_layouts.remove(this);
    if (g_shownLayout == this)
        g_shownLayout = nullptr;
}

void CPreviewLayout::GetPageSize(int page, float& width, float& height) const
{
    width = height = 0.0f;
    if (page < 1 || page > PageCount())
        return;
    const PageSizeRuns::Size size = pageSizes->At(page - 1);
    width = size.width;
    height = size.height;
    // A quarter turn swaps the sides: a 612 x 792 page at 90 is displayed as 792 x 612. Callers
    // get the displayed size, while PageBox gives the unturned one.
    if (Rotation(page) == 90 || Rotation(page) == 270)
        std::swap(width, height);
}

RectF CPreviewLayout::PageBox(int page) const
{
    if (page < 1 || page > PageCount())
        return {};
    const PageSizeRuns::Size size = pageSizes->At(page - 1);
    return RectF{0.0f, 0.0f, size.width, size.height};
}

namespace {

bool IsTurned(int rotation)
{
    return rotation == 90 || rotation == 270;
}

}  // namespace

// Sums as if each page with a rotation entry had the default rotation, then corrects the pages
// that hold their own. Example: three 612 x 792 pages, default 0, page 2 at 90, heights asked: the
// base is 3 * 792 = 2376, page 2 adds 612 - 792 = -180, and the result is 2196. The cost grows
// with the pages holding their own rotation, not with the page count.
double CPreviewLayout::DisplayedSum(int count, bool widths) const
{
    // Pages past the record's rotations are never turned; before them,
    // every page is turned as the record's default says but those that hold
    // a rotation of their own, which are few.
    const SparsePageValues<int>& rotations = owner->pageRotations;
    count = std::clamp(count, 0, PageCount());
    const int ruled = std::min(count, static_cast<int>(rotations.size()));
    const bool turned = IsTurned(rotations.Fallback());
    const PageSizeRuns::Totals inRuled = pageSizes->Before(ruled);
    const PageSizeRuns::Totals all = pageSizes->Before(count);
    // The comparison acts as an exclusive or: widths of unturned pages and heights of turned pages
    // both come from the stored widths, the other two cases from the stored heights. Pages from
    // `ruled` on are unturned, so they add their plain side.
    double sum = (widths != turned ? inRuled.width : inRuled.height) +
                 (widths ? all.width - inRuled.width : all.height - inRuled.height);
    for (const auto& [index, rotation] : rotations.HeldValues()) {
        // Stopping here relies on the held values coming in ascending index order; in any other
        // order, corrections for earlier pages would be missed.
        if (index >= static_cast<std::size_t>(ruled))
            break;
        if (IsTurned(rotation) == turned)
            continue;
        const PageSizeRuns::Size size = pageSizes->At(static_cast<long long>(index));
        const double own = widths != IsTurned(rotation) ? size.width : size.height;
        const double usual = widths != turned ? size.width : size.height;
        sum += own - usual;
    }
    return sum;
}

// Takes the maximum over whole stretches of equally turned pages. With 8 pages, 5 of them covered
// by the rotations and index 2 holding its own, it asks for the stretches 0 to 2, 3 to 5 and 5 to
// 8, ends excluded, and looks at index 2 alone.
float CPreviewLayout::WidestDisplayed() const
{
    if (PageCount() < 1)
        return -1.0f;
    const SparsePageValues<int>& rotations = owner->pageRotations;
    const long long ruled = std::min<long long>(PageCount(), static_cast<long long>(rotations.size()));
    const bool turned = IsTurned(rotations.Fallback());
    float widest = -1.0f;
    const auto stretch = [&](long long first, long long end, bool turnedHere) {
        if (first >= end)
            return;
        const PageSizeRuns::Totals t = pageSizes->Between(first, end);
        // In a turned stretch the displayed width is the stored height, so the tallest page there
        // is the widest on screen.
        widest = std::max(widest, turnedHere ? t.tallest : t.widest);
    };
    // The stretches between the pages with a rotation of their own, then those.
    long long from = 0;
    for (const auto& [index, rotation] : rotations.HeldValues()) {
        const auto at = static_cast<long long>(index);
        if (at >= ruled)
            break;
        stretch(from, at, turned);
        const PageSizeRuns::Size size = pageSizes->At(at);
        widest = std::max(widest, IsTurned(rotation) ? size.height : size.width);
        from = at + 1;
    }
    stretch(from, ruled, turned);
    stretch(ruled, PageCount(), false);
    return widest;
}

// Halves the range from low to high, where high is a possible answer but is not itself asked, so
// `past` is never called with PageCount() + 1. With 5 pages and `past` true from page 4 on, it
// asks 3, 5 and 4 and returns 4. A predicate that turns false again on a later page would give an
// arbitrary result.
long long CPreviewLayout::FirstPageWhere(const std::function<bool(int)>& past) const
{
    long long low = 1;
    long long high = static_cast<long long>(PageCount()) + 1;
    while (low < high) {
        const long long middle = low + (high - low) / 2;
        if (past(static_cast<int>(middle)))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

int CPreviewLayout::Rotation(int page) const
{
    const SparsePageValues<int>& rotations = owner->pageRotations;
    return page >= 1 && page <= static_cast<int>(rotations.size()) ? rotations.Get(static_cast<size_t>(page - 1)) : 0;
}

void CPreviewLayout::SetZoom(float dpi)
{
    // A change of at most 0.1 dpi keeps the rendered pictures, which DrawPageAt can still place. A
    // larger one drops them and clears the failed marks, so pages that could not be rendered get
    // another try at the new zoom.
    if (std::fabs(zoom - dpi) > 0.1f) {
        DropAllBitmaps();
        for (auto& [page, slot] : pages)
            slot.failed = false;
    }
    zoom = dpi;
    Relayout();
}

void CPreviewLayout::Relayout()
{
    const float scale = zoom / 72.0f;
    // Without pages WidestDisplayed gives -1, so contentWidth is then a small negative number, not
    // 0.
    contentWidth = std::max(-255.0f, WidestDisplayed() * scale);
    // Heights in doubles all through, the scale too: a float's last bit of
    // the scale is tens of thousands of pixels down a strip of billions of
    // pages, and every page's top is found from these same sums.
    contentHeight = DisplayedSum(PageCount(), false) * (zoom / 72.0) + double{kGap} * PageCount() - kGap;
}

float CPreviewLayout::FitWidthZoom(float width) const
{
    const float widest = WidestDisplayed();
    if (widest <= 0.0f)
        return 72.0f;
    // A view 1224 pixels wide and a widest page of 612 points give 1224 / 612 * 72 = 144 dpi. The
    // check above keeps a width of zero out of the division.
    return std::clamp(width / widest * 72.0f, kMinFitZoom, kMaxFitZoom);
}

void CPreviewLayout::GetContentSize(float& width, float& height) const
{
    width = contentWidth;
    height = static_cast<float>(contentHeight);
}

void CPreviewLayout::GetScrollPosPoints(float& x, float& y) const
{
    x = static_cast<float>(scrollX * 72.0 / zoom);
    y = static_cast<float>(scrollY * 72.0 / zoom);
}

// The pages before this one plus one gap for each: at 72 dpi, with pages 792 points high, page 3
// starts at 2 * 792 + 2 * 10 = 1604. The gap is in pixels and does not grow with the zoom.
double CPreviewLayout::PageTop(int page) const
{
    const int before = std::clamp(page - 1, 0, PageCount());
    return DisplayedSum(before, false) * (zoom / 72.0) + double{kGap} * before;
}

// The result is in points, although contentWidth is in pixels: in a strip 792 points wide, a page
// displayed 612 wide is set in by 90. The widest page gets 0.
float CPreviewLayout::PageCentring(float width) const
{
    const float scale = zoom / 72.0f;
    return contentWidth / scale > width ? (contentWidth / scale - width) / 2.0f : 0.0f;
}

void CPreviewLayout::ViewToPage(int viewX, int viewY, int page, float& x, float& y) const
{
    x = y = 0.0f;
    if (page < 1 || page > PageCount())
        return;
    const float scale = zoom / 72.0f;
    float w = 0.0f;
    float h = 0.0f;
    // w and h are the displayed sides, already swapped for a quarter turn, and the cases below
    // rely on it. For a 612 x 792 page at 90, h is 612: at 72 dpi and no scroll, the view point
    // (50, 100) on page 1 becomes x = 612 - 100 = 512 and y = 50.
    GetPageSize(page, w, h);
    const auto vx = static_cast<float>(viewX + scrollX);
    // The view's rows and the page's top are far out on a long strip; their
    // difference is not.
    const auto vy = static_cast<float>(viewY + scrollY - PageTop(page));
    const float c = PageCentring(w);
    switch (Rotation(page)) {
    case 0: x = vx / scale - c; y = vy / scale; break;
    case 90: x = h - vy / scale; y = vx / scale; break;
    case 180: x = w - (vx / scale - c); y = h - vy / scale; break;
    case 270: x = vy / scale; y = w - vx / scale; break;
    default: break;
    }
}

void CPreviewLayout::PageToView(float pageX, float pageY, int page, int& x, int& y) const
{
    x = y = 0;
    if (page < 1 || page > PageCount())
        return;
    const float s = zoom / 72.0f;
    float w = 0.0f;
    float h = 0.0f;
    GetPageSize(page, w, h);
    // The page's top in the view's rows: near, however far down the strip.
    const auto top = static_cast<float>(PageTop(page) - scrollY);
    const auto left = static_cast<float>(scrollX);
    const float c = PageCentring(w);
    // Truncates once before and once after adding the centring, which is in points and so is
    // scaled by s. The result is a whole pixel, so going through ViewToPage and back may land a
    // pixel off.
    const auto centred = [&](float value) {
        int result = static_cast<int>(value);
        if (c > 0.0f)
            result = static_cast<int>(static_cast<float>(result) + c * s);
        return result;
    };
    switch (Rotation(page)) {
    case 0:
        x = centred(pageX * s - left);
        y = static_cast<int>(pageY * s + top);
        break;
    case 90:
        x = static_cast<int>(pageY * s - left);
        y = static_cast<int>((h - pageX) * s + top);
        break;
    case 180:
        x = centred((w - pageX) * s - left);
        y = static_cast<int>((h - pageY) * s + top);
        break;
    case 270:
        x = static_cast<int>((w - pageY) * s - left);
        y = static_cast<int>(pageX * s + top);
        break;
    default: break;
    }
}

int CPreviewLayout::PageAtPoint(int viewX, int viewY) const
{
    const double scale = zoom / 72.0;
    const double py = viewY + scrollY;
    // The first page whose bottom is not above the point.
    const long long found = FirstPageWhere([&](int p) {
        float w = 0.0f;
        float h = 0.0f;
        GetPageSize(p, w, h);
        return !(py > PageTop(p) + h * scale);
    });
    if (found > PageCount())
        return 0;
    const auto page = static_cast<int>(found);
    // A point in the gap finds the page below it, since the page above already ends higher up.
    // Being above that page's top, it belongs to no page.
    if (py < PageTop(page))
        return 0;
    if (scrollX >= 0.0)
        return page;
    float w = 0.0f;
    float h = 0.0f;
    GetPageSize(page, w, h);
    const double px = viewX;
    // With a negative scrollX the strip begins -scrollX pixels to the right of the view's edge. At
    // scrollX -100 and 72 dpi, a page 612 points wide is hit for viewX from 101 to 711. With
    // scrollX at 0 or more, the row alone decides.
    return -scrollX < px && px < w * scale - scrollX ? page : 0;
}

int CPreviewLayout::PageXOffset(int page) const
{
    return page >= 1 && page <= static_cast<int>(pageOffsets.size()) ? pageOffsets.Get(static_cast<size_t>(page - 1)) : 0;
}

int CPreviewLayout::PageAtViewCenter(float viewHeight) const
{
    const double scale = zoom / 72.0;
    const double middle = scrollY + viewHeight * 0.5;
    // The last page but one at most whose top is above the middle, when the
    // middle lies within it or the gap below it.
    const long long above = FirstPageWhere([&](int p) { return !(PageTop(p) < middle); }) - 1;
    // The last page needs no test, as it is also the answer when nothing matches. With 3 pages and
    // the middle inside page 3, `above` is 3 and `page` is 2, they differ, and the page count 3 is
    // returned.
    const auto page = static_cast<int>(std::min<long long>(above, PageCount() - 1));
    if (page >= 1) {
        float w = 0.0f;
        float h = 0.0f;
        GetPageSize(page, w, h);
        if (page == above && middle < PageTop(page) + h * scale + kGap)
            return page;
    }
    return pageCount;
}

std::pair<int, int> CPreviewLayout::PagesInView(float viewHeight) const
{
    const double scale = zoom / 72.0;
    const double viewTop = scrollY;
    const double viewBottom = scrollY + viewHeight;
    const long long first = FirstPageWhere([&](int p) {
        float w = 0.0f;
        float h = 0.0f;
        GetPageSize(p, w, h);
        return viewTop < PageTop(p) + h * scale;
    });
    if (first > PageCount())
        return {1, 0};
    // When the whole view lies inside one gap, the first search finds the page below and this one
    // the page above, so first is greater than last and a loop over the range does nothing.
    const long long last = FirstPageWhere([&](int p) { return !(PageTop(p) < viewBottom); }) - 1;
    return {static_cast<int>(first), static_cast<int>(last)};
}

double CPreviewLayout::PageTopInPoints(int page, float previousZoom, float offset) const
{
    const int before = std::clamp(page - 1, 0, PageCount());
    // 720 / zoom is the 10-pixel gap in points: 5 points at 144 dpi, 20 at 36 dpi. The page
    // heights are already in points and need no scaling.
    const double top = DisplayedSum(before, false) + 720.0 / zoom * before;
    return offset >= 0.0f ? top + offset : top + double{offset} * zoom / previousZoom;
}

namespace {

// A render rounds its box outward and a cached render may come from a zoom a
// hair away, so a page's picture is often a pixel wider or taller than its
// place. Scaled down by that pixel it would lose a whole column or row in
// the middle of the page, and with it the strokes of every letter on that
// line: such a picture is drawn at its own size and cut to the place. Only a
// picture made smaller on purpose (a huge page) is scaled, and smoothly.
void DrawPageAt(QPainter& painter, const QRect& place, QImage shown, float pixelRatio)
{
    constexpr int kRoundingSlack = 2;
    const int deviceWidth = static_cast<int>(static_cast<float>(place.width()) * pixelRatio);
    const int deviceHeight = static_cast<int>(static_cast<float>(place.height()) * pixelRatio);
    // A place 612 wide at pixel ratio 1.5 is 918 device pixels. A picture of 919 is within the
    // slack and is drawn pixel for pixel, while one of 700 is scaled up into the place.
    if (std::abs(shown.width() - deviceWidth) > kRoundingSlack ||
        std::abs(shown.height() - deviceHeight) > kRoundingSlack) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(place, shown);
        painter.restore();
        return;
    }
    // One picture pixel on one screen pixel, at any pixel ratio.
    shown.setDevicePixelRatio(pixelRatio);
    painter.save();
    painter.setClipRect(place, Qt::IntersectClip);
    // A picture one or two pixels short would leave a line of the grey background at the page's
    // right or bottom edge, so the place is first painted white.
    if (shown.width() < deviceWidth || shown.height() < deviceHeight)
        painter.fillRect(place, Qt::white);
    painter.drawImage(place.topLeft(), shown);
    painter.restore();
}

// A page that cannot be rendered keeps its place, and says so there.
void DrawUnshownPage(QPainter& painter, const QRect& place)
{
    painter.fillRect(place, QColor::fromRgb(kFailedPage));
    painter.setPen(QColor::fromRgb(kFailedText));
    painter.drawText(place, Qt::AlignCenter, QStringLiteral("This page cannot be shown"));
}

// A view of the given size in view pixels, at the pixel ratio, on the
// background; everything drawn on it is in view pixels, which the painter
// scales.
QImage BlankView(float viewWidth, float viewHeight, float pixelRatio)
{
    // At least one pixel each way, because an image of zero size is null and could not be painted
    // on.
    QImage view(std::max(static_cast<int>(viewWidth * pixelRatio), 1),
                std::max(static_cast<int>(viewHeight * pixelRatio), 1), QImage::Format_RGB32);
    view.setDevicePixelRatio(pixelRatio);
    view.fill(kBackground);
    return view;
}

}  // namespace

void CPreviewLayout::SetPixelRatio(float ratio)
{
    if (ratio <= 0.0f || std::fabs(ratio - pixelRatio) < 0.001f)
        return;
    pixelRatio = ratio;
    DropAllBitmaps();
}

QImage CPreviewLayout::RenderView(float viewWidth, float viewHeight)
{
    QImage view = BlankView(viewWidth, viewHeight, pixelRatio);
    // Pages drawn from here on are stamped with this serial, and EvictOne passes over them.
    // Without that, rendering one visible page could evict another of the same view.
    renderSerial = ++g_serial;

    const double scale = zoom / 72.0;
    const auto viewTop = static_cast<long long>(scrollY);
    const auto viewBottom = static_cast<long long>(scrollY + viewHeight);
    // Slightly below the true middle: in a view of 800 rows it is row 405 from the top. If that
    // row falls in a gap, middlePage stays 0 and nothing is reported.
    const long long middleRow = viewTop + (viewBottom - viewTop + 10) / 2;
    int middlePage = 0;
    bool drawnAny = false;
    QPainter painter(&view);
    // The pages above the view are not walked: the first page whose bottom
    // reaches into it is found by halving, and drawing goes on from there
    // until a page lies below the view.
    const long long first = FirstPageWhere([&](int p) {
        float w = 0.0f;
        float h = 0.0f;
        GetPageSize(p, w, h);
        return static_cast<double>(viewTop) < PageTop(p) + h * scale;
    });
    // The first drawn page takes its top from the sums; the pages after it are stepped from the
    // pixel height just drawn plus the gap.
    double top = first <= PageCount() ? PageTop(static_cast<int>(first)) : 0.0;
    for (long long at = first; at <= PageCount(); ++at) {
        const auto page = static_cast<int>(at);
        float w = 0.0f;
        float h = 0.0f;
        GetPageSize(page, w, h);
        const double height = h * scale;
        if (static_cast<double>(viewBottom) <= top || static_cast<double>(viewTop) >= top + height)
            break;
        const PageRows rows = DrawPageInView(painter, page, top, viewTop, viewBottom, viewWidth);
        if (middleRow >= rows.visibleTop && middleRow < rows.visibleBottom)
            middlePage = page;
        if (!drawnAny)
            NoteAnchor(page, top, rows.visibleTop);
        drawnAny = true;
        top += static_cast<double>(rows.height) + kGap;
    }
    painter.end();
    ReportMiddlePage(middlePage);
    return view;
}

CPreviewLayout::PageRows CPreviewLayout::DrawPageInView(QPainter& painter, int page, double top, long long viewTop,
                                                        long long viewBottom, float viewWidth)
{
    const float scale = zoom / 72.0f;
    float w = 0.0f;
    float h = 0.0f;
    GetPageSize(page, w, h);
    const int rotation = Rotation(page);
    const bool turned = rotation == 90 || rotation == 270;
    // The page's place in pixels, and the unrotated picture's size.
    const int placeWidth = static_cast<int>(w * scale);
    const int placeHeight = static_cast<int>(h * scale);
    const int deviceWidth = static_cast<int>(static_cast<float>(placeWidth) * pixelRatio);
    const int deviceHeight = static_cast<int>(static_cast<float>(placeHeight) * pixelRatio);
    // The cache holds unrotated pictures, so for a quarter turn the sides are swapped back: a page
    // shown as 792 x 612 asks for a 612 x 792 picture.
    const QImage bitmap =
        GetPageBitmap(page, turned ? deviceHeight : deviceWidth, turned ? deviceWidth : deviceHeight);

    const long long pageTop = static_cast<long long>(top);
    const PageRows rows{std::max(pageTop, viewTop), std::min(pageTop + placeHeight, viewBottom), placeHeight};
    const auto x0 = static_cast<float>((contentWidth - static_cast<float>(placeWidth)) * 0.5 - scrollX);
    const int drawX = x0 >= 0.0f ? static_cast<int>(x0) : -static_cast<int>(-x0);
    // The page reaches into the view: its rows there count as an int.
    const QRect place(drawX, static_cast<int>(pageTop - viewTop), placeWidth, placeHeight);
    painter.save();
    // Truncation can put the page's end above the view's top. With top 0.9, height 100.5 and
    // viewTop 101, the page still counts as in view, but its rows end at 100. The height is
    // therefore held at 0 or more.
    painter.setClipRect(QRect(0, static_cast<int>(rows.visibleTop - viewTop), static_cast<int>(viewWidth),
                              static_cast<int>(std::max(rows.visibleBottom - rows.visibleTop, 0LL))));
    if (bitmap.isNull())
        DrawUnshownPage(painter, place);
    else
        DrawPageAt(painter, place, rotation != 0 ? RotateBitmap(bitmap, static_cast<float>(rotation)) : bitmap,
                   pixelRatio);
    painter.restore();
    StorePageOffset(page, placeWidth);
    return rows;
}

// Keeps half the width left over beside the page, cut to whole pixels: 792 - 612 gives 90, and so
// does 793 - 612. Pages beyond the record's own count are not stored, and the table grows to that
// count but does not shrink.
void CPreviewLayout::StorePageOffset(int page, int placeWidth)
{
    if (page > owner->pageCount)
        return;
    if (pageOffsets.size() < static_cast<std::size_t>(owner->pageCount))
        pageOffsets.Resize(static_cast<std::size_t>(owner->pageCount));
    pageOffsets.Set(static_cast<std::size_t>(page - 1),
        static_cast<int>(0.5f * static_cast<float>(static_cast<int>(contentWidth - static_cast<float>(placeWidth)))));
}

void CPreviewLayout::NoteAnchor(int page, double top, long long visibleTop)
{
    firstVisiblePage = page;
    anchorScrollX = static_cast<float>(scrollX);
    // Zero or a fraction of a pixel below zero when the page starts inside the view, positive when
    // its top is scrolled out. Only the positive distance is turned into points: 200 pixels at 144
    // dpi become 100 points.
    anchorOffset = static_cast<float>(static_cast<double>(visibleTop) - top);
    if (anchorOffset > 0.0f)
        anchorOffset *= 72.0f / zoom;
}

void CPreviewLayout::ReportMiddlePage(int page)
{
    // The zero timer runs the callback from the event loop, after RenderView has returned, so a
    // callback that scrolls or renders again does not re-enter it. The callback is copied, so
    // replacing it later does not affect a report already queued.
    if (page > 0 && pageCallback)
        QTimer::singleShot(0, &reportContext, [callback = pageCallback, page] { callback(page); });
}

QImage CPreviewLayout::GetPageBitmap(int page, int fullWidth, int fullHeight)
{
    // Creates the slot if the page has none. The reference stays valid while Store works on the
    // same map, since a std::map does not move its entries.
    CachedPage& slot = pages[page];
    slot.lastDrawn = renderSerial;
    if (!slot.bitmap.isNull())
        return slot.bitmap;
    if (slot.failed)
        return {};
    float renderZoom = zoom * pixelRatio;
    const double pixels = static_cast<double>(fullWidth) * static_cast<double>(fullHeight);
    // Pixels grow with the square of the zoom, hence the root: 160 million pixels wanted at 600
    // dpi give 600 * 0.5 * 0.999 = 299.7 dpi. The 0.999 leaves room for a render that rounds its
    // sides up, as a picture over the limit is refused below.
    if (pixels > kMaxPagePixels)
        renderZoom = static_cast<float>(renderZoom * std::sqrt(kMaxPagePixels / pixels) * 0.999);
    // Counted before the render, so failed tries count too, as do those of a replaced render
    // function; cached pages do not.
    ++g_renderCount;
    QImage image = renderFunction ? renderFunction(page, renderZoom) : RenderPageWithEngine(page, renderZoom);
    if (image.isNull() || static_cast<double>(image.width()) * image.height() > kMaxPagePixels) {
        slot.failed = true;
        return {};
    }
    if (image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    Store(page, image);
    return image;
}

QImage CPreviewLayout::RenderPageWithEngine(int page, float renderZoom)
{
    if (!OpenEngine())
        return {};
    const std::unique_ptr<ImageRecord> record = CConversionEngine::RenderPagePreview(*engine, page, renderZoom);
    return record ? ImageFromRender(*record) : QImage();
}

void CPreviewLayout::Store(int page, const QImage& bitmap)
{
    const auto bytes = static_cast<std::size_t>(bitmap.sizeInBytes());
    // Ends when the picture fits or when only pages of the current render are left, which EvictOne
    // will not drop. GetPageBitmap still returns the image in that case, so it is shown but must
    // be rendered again next time.
    while (g_cachedBytes + bytes > g_cacheBudget && EvictOne(this)) {
    }
    // What still does not fit is drawn this once and not kept.
    if (g_cachedBytes + bytes > g_cacheBudget)
        return;
    // Expects the slot to be empty, as it is when GetPageBitmap calls: overwriting a held bitmap
    // would leave its bytes counted for good.
    pages[page].bitmap = bitmap;
    g_cachedBytes += bytes;
}

// Scans the held bitmaps of all layouts for one victim. A page of a layout that is not shown goes
// before any page of the shown one, even if drawn later; among equals the lowest lastDrawn goes
// first. False means nothing could be dropped, which ends the callers' loops.
bool CPreviewLayout::EvictOne(const CPreviewLayout* rendering)
{
    CPreviewLayout* victimLayout = nullptr;
    int victimPage = 0;
    bool victimShown = true;
    std::uint64_t victimDrawn = 0;
    for (CPreviewLayout* layout : g_layouts) {
        const bool shown = layout == g_shownLayout;
        for (const auto& [page, slot] : layout->pages) {
            if (slot.bitmap.isNull())
                continue;
            // With `rendering` null, as from SetCacheBudget, no layout matches and no page is
            // spared.
            if (layout == rendering && slot.lastDrawn == rendering->renderSerial)
                continue;
            const bool better = victimLayout == nullptr || (!shown && victimShown) ||
                                (shown == victimShown && slot.lastDrawn < victimDrawn);
            if (better) {
                victimLayout = layout;
                victimPage = page;
                victimShown = shown;
                victimDrawn = slot.lastDrawn;
            }
        }
    }
    if (victimLayout == nullptr)
        return false;
    victimLayout->DropBitmap(victimPage);
    return true;
}

// Empties the bitmap but keeps the slot, with its failed mark. As nothing is erased from the map,
// DropAllBitmaps can call this while walking it.
void CPreviewLayout::DropBitmap(int page)
{
    const auto found = pages.find(page);
    if (found == pages.end() || found->second.bitmap.isNull())
        return;
    QImage& bitmap = found->second.bitmap;
    g_cachedBytes -= static_cast<std::size_t>(bitmap.sizeInBytes());
    bitmap = QImage();
}

void CPreviewLayout::DropAllBitmaps()
{
    for (auto& [page, slot] : pages)
        DropBitmap(page);
}

// Keeps the rule that a layout is in g_openEngines exactly while it holds an engine. One already
// open only moves to the front, so the back is the layout that has gone longest without rendering.
bool CPreviewLayout::OpenEngine()
{
    if (engine) {
        g_openEngines.remove(this);
        g_openEngines.push_front(this);
        return true;
    }
    engine = CConversionEngine::InitWithoutFontMap();
    if (engine->OpenDocument(path, passwordA, passwordB) < 1) {
        engine.reset();
        return false;
    }
    g_openEngines.push_front(this);
    // CloseEngine takes the layout off the list, which is what makes this loop end. This layout
    // was just put at the front, so with a limit of 4 the fifth entry, at the back, is another
    // one.
    while (static_cast<int>(g_openEngines.size()) > kMaxOpenEngines)
        g_openEngines.back()->CloseEngine();
    return true;
}

void CPreviewLayout::CloseEngine()
{
    if (!engine)
        return;
    engine.reset();
    g_openEngines.remove(this);
}

// A lower budget takes effect at once and may drop pages now on screen; they are rendered again at
// the next RenderView.
void CPreviewLayout::SetCacheBudget(std::size_t bytes)
{
    g_cacheBudget = bytes;
    while (g_cachedBytes > g_cacheBudget && EvictOne(nullptr)) {
    }
}

std::size_t CPreviewLayout::CacheBudget() { return g_cacheBudget; }
std::size_t CPreviewLayout::CachedBytes() { return g_cachedBytes; }
// The pointer is only compared with others, never followed, and null simply means that no layout
// is preferred.
void CPreviewLayout::SetShownLayout(const CPreviewLayout* layout) { g_shownLayout = layout; }
int CPreviewLayout::OpenEngineCount() { return static_cast<int>(g_openEngines.size()); }
long CPreviewLayout::RenderCount() { return g_renderCount; }

std::unique_ptr<CPreviewLayout> CDocumentItem::CreatePreviewLayout(const std::wstring& path, const std::string& userPassword,
                                                                   const std::string& ownerPassword,
                                                                   TextMeasureCallback measure)
{
    // The record passes itself as the owner, so the layout reads its rotations live: page tops
    // follow a change at once, while the stored content width and height wait for the next
    // Relayout.
    return std::make_unique<CPreviewLayout>(path, userPassword, ownerPassword, this, measure);
}
