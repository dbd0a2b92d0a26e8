// The preview's page strip of one document: every page one below the other,
// 10 pixels apart, centred on the widest, at a zoom in dots per inch. It
// renders the visible part of the strip into one picture, keeps rendered
// pages in a cache shared by all layouts and bounded in bytes, and maps view
// pixels to page points and back for every page rotation.
//
// Page sizes are read once, when the layout is made, as runs from the page
// tree (each distinct page object measured once, a shared node's sizes held
// once however often it stands), and every question of the strip (a page's
// top, the page at a point, the widest page) is answered from those runs and
// the pages turned, never page by page: a file of a billion pages lays out
// as fast as one of a few. The layout opens its
// document only when a page must be rendered, and only the four layouts that
// rendered last keep theirs open, so that many imported files hold few files
// and library contexts. Only the user-interface thread uses layouts.
#pragma once

#include "batch/DocumentItem.h"

#include <QImage>
#include <QObject>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CConversionEngine;
class QPainter;

class CPreviewLayout : public PreviewLayoutView {
public:
    // Renders a page at a zoom; a null picture when the page cannot be shown.
    using RenderFunction = std::function<QImage(int page, float zoom)>;

    // Passwords are the record's narrow passwords. The record's rotations are
    // read; it must outlive the layout.
    CPreviewLayout(const std::wstring& path, const std::string& passwordA, const std::string& passwordB,
                   CDocumentItem* owner, TextMeasureCallback measure);
    ~CPreviewLayout();
    CPreviewLayout(const CPreviewLayout&) = delete;
    CPreviewLayout& operator=(const CPreviewLayout&) = delete;

    int PageCount() const { return pageCount > 0 ? pageCount : 0; }
    // The displayed size in points of the 1-based page (turned with its
    // rotation); a page the engine cannot measure counts as 612 x 792.
    void GetPageSize(int page, float& width, float& height) const;
    void SetZoom(float dpi);
    // Device pixels per view pixel of the screen the view is on: pages are
    // rendered that much finer, so they stay sharp on a scaled screen.
    void SetPixelRatio(float ratio);
    float PixelRatio() const { return pixelRatio; }
    void Relayout();
    // The zoom at which the widest page fills `width` pixels, held to 36..640
    // dpi; 72 without pages.
    float FitWidthZoom(float width) const;

    // Width and height of the laid-out pages in pixels.
    void GetContentSize(float& width, float& height) const override;
    // The scroll origin in points: (scroll x, scroll y) × 72 / zoom.
    void GetScrollPosPoints(float& x, float& y) const override;
    // The view point (pixels) as a point of the 1-based page, for its rotation.
    void ViewToPage(int viewX, int viewY, int page, float& x, float& y) const override;
    // The page whose band holds the view's vertical middle; the page count
    // when none does.
    int PageAtViewCenter(float viewHeight) const override;
    // The first and last page whose bands reach into the view's rows 0 to
    // `viewHeight`, whatever their width; first past last when none does.
    // Costs two halvings, however many pages the strip holds.
    std::pair<int, int> PagesInView(float viewHeight) const;
    // The height of the laid-out pages in pixels, to the pixel however tall:
    // a strip of billions of pages is taller than a float counts exactly.
    double ContentHeight() const { return contentHeight; }
    RectF PageBox(int page) const override;
    // Every page's size, however many are asked for.
    std::shared_ptr<const PageSizeRuns> PageSizes(int) const override { return pageSizes; }
    // The unturned page sizes as the layout holds them.
    const PageSizeRuns& Sizes() const { return *pageSizes; }
    // How far the 1-based page is drawn in from the strip's left edge, in
    // pixels, as the last render placed it; 0 before it was drawn.
    int PageXOffset(int page) const;
    void PageToView(float pageX, float pageY, int page, int& x, int& y) const;
    int PageAtPoint(int viewX, int viewY) const;
    // The page's top in points of the strip at the zoom; a 64-bit float, as
    // the strip of billions of pages needs.
    double PageTopInPoints(int page, float previousZoom, float offset) const;

    // The visible part of the strip, view-sized (in view pixels, at the
    // pixel ratio), on the 0x565656 background.
    // The page under the view's middle row is reported afterwards, once, to
    // the page callback.
    QImage RenderView(float viewWidth, float viewHeight);

    // The render of the page with the layout's own engine (the default render).
    QImage RenderPageWithEngine(int page, float zoom);
    // Replaces how pages are rendered (tests put failing renders here).
    void SetRenderFunction(RenderFunction render) { renderFunction = std::move(render); }
    // Called with the page under the view's middle after a render.
    void SetPageCallback(std::function<void(int)> callback) { pageCallback = std::move(callback); }

    // Pages whose bitmap would exceed this many pixels are rendered smaller
    // and drawn scaled to their place.
    static constexpr double kMaxPagePixels = 40e6;
    static constexpr int kMaxOpenEngines = 4;
    // The cache of all layouts together keeps at most this many bytes.
    static void SetCacheBudget(std::size_t bytes);
    static std::size_t CacheBudget();
    static std::size_t CachedBytes();
    // The layout of the document shown: the others' pages are evicted first.
    static void SetShownLayout(const CPreviewLayout* layout);
    static int OpenEngineCount();
    // Pages rendered by all layouts since the program started.
    static long RenderCount();

    float zoom = 72.0f;
    float pixelRatio = 1.0f;
    // The view's origin in pixels of the strip: doubles, which count the
    // rows of a strip of billions of pages to the pixel.
    double scrollX = 0.0;
    double scrollY = 0.0;
    int firstVisiblePage = 0;
    float anchorScrollX = 0.0f;
    float anchorOffset = 0.0f;

private:
    struct CachedPage {
        QImage bitmap;          // unrotated; may be smaller than the page's place
        std::uint64_t lastDrawn = 0;
        bool failed = false;    // the render failed at this zoom: not tried again until it changes
    };

    // The rows of the strip where a page is drawn and shows in the view.
    // Rows of the strip count past an int: a strip of billions of pages.
    struct PageRows {
        long long visibleTop = 0;
        long long visibleBottom = 0;
        int height = 0;
    };

    // The steps of a render: each page in view is drawn at its place, its
    // offset from the strip's edge kept, the first one noted as the anchor a
    // zoom keeps at the top, and the page under the middle row reported.
    PageRows DrawPageInView(QPainter& painter, int page, double top, long long viewTop, long long viewBottom,
                            float viewWidth);
    void StorePageOffset(int page, int placeWidth);
    void NoteAnchor(int page, double top, long long visibleTop);
    void ReportMiddlePage(int page);
    // The record's rotation of the page; 0 for a page the record does not know.
    int Rotation(int page) const;
    double PageTop(int page) const;
    float PageCentring(float width) const;
    // The page's picture at the current zoom: cached, freshly rendered, or
    // the grey stand-in of a page that cannot be shown.
    QImage GetPageBitmap(int page, int fullWidth, int fullHeight);
    void Store(int page, const QImage& bitmap);
    void DropBitmap(int page);
    void DropAllBitmaps();
    bool OpenEngine();
    void CloseEngine();
    static bool EvictOne(const CPreviewLayout* rendering);

    // The displayed heights (or, with `widths`, widths) of pages 1..`count`
    // summed, each turned as its rotation says; in points.
    double DisplayedSum(int count, bool widths) const;
    // The widest displayed page, in points; -1 without pages.
    float WidestDisplayed() const;
    // The first page from 1 for which `past` holds, asked of pages in order
    // (it holds for every page after one it holds for); PageCount() + 1 when
    // none, which is past an int for a document of INT_MAX pages.
    long long FirstPageWhere(const std::function<bool(int)>& past) const;

    std::map<int, CachedPage> pages;  // by page: only pages drawn have an entry
    std::shared_ptr<const PageSizeRuns> pageSizes;  // unrotated, points
    float contentWidth = 0.0f;
    double contentHeight = 0.0;
    std::unique_ptr<CConversionEngine> engine;
    int pageCount = 0;
    CDocumentItem* owner;
    SparsePageValues<int> pageOffsets{0};  // by page - 1, written by each render; held for pages drawn
    std::wstring path;
    std::string passwordA;
    std::string passwordB;
    TextMeasureCallback measure;
    RenderFunction renderFunction;
    std::function<void(int)> pageCallback;
    // The page report is delivered after the render; it goes with the layout
    // when the layout goes first.
    QObject reportContext;
    std::uint64_t renderSerial = 0;  // the serial of the render in progress
};
