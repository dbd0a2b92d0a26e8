// The preview hosting of the main window: which document the preview shows,
// its zoom, origin and scroll bars, page navigation and rotation, and the view
// mapping the area editor works through.
//
// The view origin is kept in the layout in pixels; positions on the bars are
// pixels divided by a factor, so that a bar's range stays below 32768 for
// documents of thousands of pages.
#include "app/PreviewHosting.h"

#include "app/AreaTools.h"
#include "batch/DocumentItem.h"
#include "batch/DocumentList.h"
#include "ui/controls/ScrollBarEx.h"
#include "ui/preview/DocumentAreaServices.h"
#include "ui/preview/PreviewLayout.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <utility>

namespace {

constexpr float kLineStep = 30.0f;  // pixels per bar arrow, arrow key and wheel notch
constexpr float kMinZoom = 36.0f;
constexpr float kMaxZoom = 640.0f;
constexpr int kLargestUnscaledRange = 32767;

long long CeilDiv(long long value, long long divisor)
{
    return (value + divisor - 1) / divisor;
}

// Bar positions are pixel positions divided by this. A strip of billions of
// pages is taller than an int counts: its bar steps by millions of pixels,
// and the view's origin, a double, keeps the pixel.
long long ScrollFactor(long long content)
{
    return content > kLargestUnscaledRange ? CeilDiv(content, kLargestUnscaledRange) : 1;
}

// Content sizes count in whole pixels: a fitted page of 537.00003 pixels
// fits a view of 537.
long long WholePixels(double size)
{
    constexpr double kMostPixels = 1e18;  // far past any strip, far within a long long
    if (!(size > 0.0))
        return 0;
    return static_cast<long long>(std::min(size, kMostPixels));
}

// The laid-out width and height in pixels, the height to the pixel however
// tall the strip is.
std::pair<double, double> ContentSize(const CPreviewLayout& layout)
{
    float width = 0.0f;
    float height = 0.0f;
    layout.GetContentSize(width, height);
    return {width, layout.ContentHeight()};
}

// The origin of a dimension whose content fits the view: centred.
double CentredOrigin(int view, double content)
{
    return -0.5 * (static_cast<double>(view) - content);
}

double PixelsFromPoints(double points, float zoom)
{
    return points * zoom / 72.0;
}

// The origin in pixels a bar's scroll code asks for, before it is held
// within the content; none for the codes that change nothing.
std::optional<double> ScrollTarget(int code, int track, double origin, int view, long long factor)
{
    origin = std::max(origin, 0.0);
    switch (code) {
    case SB_LINEUP: return origin - kLineStep;
    case SB_LINEDOWN: return origin + kLineStep;
    case SB_PAGEUP: return origin - static_cast<double>(view);
    case SB_PAGEDOWN: return origin + static_cast<double>(view);
    case SB_THUMBTRACK: return static_cast<double>(track) * static_cast<double>(factor);
    default: return std::nullopt;
    }
}

bool Turned(int rotation)
{
    return rotation == 90 || rotation == 270;
}

}  // namespace

CPreviewHosting::CPreviewHosting(CDocumentList& documents_, PreviewWindowState window_)
    : documents(documents_), window(std::move(window_))
{
}

CPreviewHosting::~CPreviewHosting() = default;

void CPreviewHosting::Attach(PreviewHostingWidgets widgets_, CPDFPreview& preview_, CDocumentAreaServices& services_,
                             CAreaTools& tools_)
{
    widgets = std::move(widgets_);
    preview = &preview_;
    services = &services_;
    tools = &tools_;
    connect(widgets.vScroll, &ScrollBarEx::Scroll, this, [this](int code, int position) { OnVScroll(code, position); });
    connect(widgets.hScroll, &ScrollBarEx::Scroll, this, [this](int code, int position) { OnHScroll(code, position); });
    connect(widgets.pageEdit, &QLineEdit::editingFinished, this, [this] { OnPageNumberKillFocus(); });
}

// ---- The shown document ----

CDocumentItem* CPreviewHosting::ShownDocument() const
{
    return services != nullptr && services->IsOpen() ? services->Document() : nullptr;
}

CPreviewLayout* CPreviewHosting::ShownLayout() const
{
    const CDocumentItem* item = ShownDocument();
    return item != nullptr ? LayoutOf(*item) : nullptr;
}

void CPreviewHosting::SetLayout(CDocumentItem& item, std::unique_ptr<CPreviewLayout> layout)
{
    // The record forwards its preview questions to the layout it is lent.
    item.SetPreviewLayout(layout.get());
    layouts[&item] = std::move(layout);
}

CPreviewLayout* CPreviewHosting::LayoutOf(const CDocumentItem& item) const
{
    const auto found = layouts.find(const_cast<CDocumentItem*>(&item));
    return found != layouts.end() ? found->second.get() : nullptr;
}

void CPreviewHosting::ForgetLayout(CDocumentItem& item)
{
    if (pageGoneTo.layout == LayoutOf(item))
        pageGoneTo = {};
    item.SetPreviewLayout(nullptr);
    layouts.erase(&item);
}

void CPreviewHosting::ForgetAllLayouts()
{
    pageGoneTo = {};
    for (const auto& [item, layout] : layouts)
        item->SetPreviewLayout(nullptr);
    layouts.clear();
}

int CPreviewHosting::ScrollBarThickness() const
{
    return widgets.vScroll->width();
}

QRect CPreviewHosting::AreaWithoutBars() const
{
    const int thickness = ScrollBarThickness();
    QRect room = area;
    if (!widgets.vScroll->isHidden())
        room.setRight(room.right() + thickness);
    if (!widgets.hScroll->isHidden())
        room.setBottom(room.bottom() + thickness);
    return room;
}

bool CPreviewHosting::IsAreaEditingLocked()
{
    return window.isConverting();
}

// ---- PreviewHost ----

// The area commands are the area tools'.

void CPreviewHosting::SetAutoDetection(bool on)
{
    tools->SetAutoDetection(on);
}

void CPreviewHosting::DetectTablesOnCurrentPage()
{
    tools->OnRecognizeTable();
}

void CPreviewHosting::DetectTablesOnAllPages()
{
    tools->DetectTablesOnAllPages();
}

void CPreviewHosting::AnalyseSelectedByBorder()
{
    tools->AnalyseSelectedArea(false, false);
}

void CPreviewHosting::AnalyseSelectedByStructure()
{
    tools->AnalyseSelectedArea(true, false);
}

void CPreviewHosting::AnalyseSelectedByData()
{
    tools->AnalyseSelectedArea(true, true);
}

void CPreviewHosting::AnalyseAllByBorder()
{
    tools->AnalyseAllByBorder();
}

void CPreviewHosting::AnalyseAllByStructure()
{
    tools->AnalyseAllByStructure();
}

void CPreviewHosting::AnalyseAllByData()
{
    tools->AnalyseAllByData();
}

void CPreviewHosting::ApplyLayoutToAllPages()
{
    tools->ApplyLayoutToAllPages();
}

void CPreviewHosting::SetEditMode(int mode)
{
    tools->SetEditMode(mode);
}

void CPreviewHosting::RemoveSelectedArea()
{
    tools->OnDeleteSelectedArea();
}

void CPreviewHosting::RemoveAllAreas()
{
    tools->OnClearAreas();
}

bool CPreviewHosting::IsListEmpty()
{
    return window.isListEmpty();
}

bool CPreviewHosting::IsNothingConvertible()
{
    return window.isNothingConvertible();
}

void CPreviewHosting::FocusFileList()
{
    window.focusFileList();
}

void CPreviewHosting::RotatePage(int degrees)
{
    RotateCurrentPage(degrees > 0);
}

void CPreviewHosting::ZoomBy(int dpi)
{
    CPreviewLayout* layout = ShownLayout();
    if (layout == nullptr)
        return;
    pageGoneTo = {};
    const float oldZoom = layout->zoom;
    const int anchorPage = std::max(layout->firstVisiblePage, 1);
    const float anchorOffset = layout->anchorOffset;
    const float zoom = std::clamp(oldZoom + static_cast<float>(dpi), kMinZoom, kMaxZoom);
    layout->SetZoom(zoom);
    const auto [width, height] = ContentSize(*layout);
    const long long shownWidth = WholePixels(width);
    const long long shownHeight = WholePixels(height);
    const int viewWidth = area.width();
    const int viewHeight = area.height();

    // The content at the view's top left stays there.
    layout->scrollX = viewWidth > shownWidth ? CentredOrigin(viewWidth, width)
                                             : std::max(0.0, layout->scrollX * zoom / oldZoom);
    layout->scrollY = viewHeight > shownHeight
                          ? CentredOrigin(viewHeight, height)
                          : std::max(0.0, PixelsFromPoints(layout->PageTopInPoints(anchorPage, oldZoom, anchorOffset),
                                                           zoom));
    UpdatePreviewScrollBars(shownWidth, shownHeight);
    SettlePreviewOrigin(*layout);
    RefreshPreview();
    preview->window()->update();
}

void CPreviewHosting::OnPreviewWheel(int delta)
{
    CPreviewLayout* layout = ShownLayout();
    if (layout == nullptr || contentHeight <= area.height())
        return;
    // A notch of 120 moves 30 pixels at any zoom.
    ScrollPreviewBy(*layout, -static_cast<double>(delta) / 4.0);
    if (QGuiApplication::mouseButtons() & Qt::LeftButton) {
        const QPoint point = preview->mapFromGlobal(QCursor::pos());
        if (preview->Editor().ContinueDragAfterScroll(point))
            preview->repaint();
    }
}

bool CPreviewHosting::IsDocumentShown()
{
    return services != nullptr && services->Document() != nullptr;
}

int CPreviewHosting::ShownPageCount()
{
    return GetPageCount();
}

bool CPreviewHosting::IsShownOcrEnabled()
{
    return services != nullptr && services->IsSelectedOcrEnabled();
}

bool CPreviewHosting::IsShownAutoDetectOn()
{
    const CDocumentItem* item = ShownDocument();
    return item != nullptr && item->autoDetect != 0;
}

// ---- View mapping ----

int CPreviewHosting::PageAtPoint(QPoint view)
{
    const CPreviewLayout* layout = ShownLayout();
    return layout != nullptr ? layout->PageAtPoint(view.x(), view.y()) : 0;
}

std::pair<int, int> CPreviewHosting::PagesInView(int height)
{
    const CPreviewLayout* layout = ShownLayout();
    return layout != nullptr ? layout->PagesInView(static_cast<float>(height)) : std::pair<int, int>{1, 0};
}

int CPreviewHosting::GetPageXOffset(int page)
{
    const CPreviewLayout* layout = ShownLayout();
    return layout != nullptr ? layout->PageXOffset(page) : 0;
}

// The layout centres upright pages itself; for turned pages the window takes
// the offset the layout stored when it drew them.
QPointF CPreviewHosting::ViewToPage(QPoint view, int page)
{
    const CPreviewLayout* layout = ShownLayout();
    if (layout == nullptr)
        return {};
    int x = view.x();
    if (Turned(services->GetPageRotation(page)))
        x -= GetPageXOffset(page);
    float pageX = 0.0f;
    float pageY = 0.0f;
    layout->ViewToPage(x, view.y(), page, pageX, pageY);
    return {pageX, pageY};
}

QPoint CPreviewHosting::PageToView(QPointF point, int page)
{
    const CPreviewLayout* layout = ShownLayout();
    if (layout == nullptr)
        return {};
    int x = 0;
    int y = 0;
    layout->PageToView(static_cast<float>(point.x()), static_cast<float>(point.y()), page, x, y);
    if (Turned(services->GetPageRotation(page)))
        x += GetPageXOffset(page);
    return {x, y};
}

int CPreviewHosting::ShownPage() const
{
    const CPreviewLayout* layout = ShownLayout();
    if (layout == nullptr)
        return 0;
    const int goneTo = StandingPageGoneTo();
    return goneTo > 0 ? goneTo : layout->PageAtViewCenter(static_cast<float>(area.height()));
}

// ---- Showing and scrolling ----

void CPreviewHosting::ShowFittedToWidth()
{
    CDocumentItem* item = services->Document();
    CPreviewLayout* layout = ShownLayout();
    ShowPageCount(layout != nullptr ? layout->PageCount() : 0);
    // A document shown again starts from its top, gone to or not.
    pageGoneTo = {};
    // A locked document has no pages to go to: no number of the last one.
    if (layout == nullptr)
        widgets.pageEdit->clear();
    widgets.vScroll->SetScrollInfo(SIF_POS, 0, 0, 0, 0);
    CPreviewLayout::SetShownLayout(layout);
    if (layout == nullptr) {
        // A locked document shows the password picture: no bars of the last one.
        UpdatePreviewScrollBars(0, 0);
        RefreshPreview();
        preview->window()->update();
        return;
    }
    // Reports may come after the window or the document is gone.
    layout->SetPageCallback([hosting = QPointer<CPreviewHosting>(this), item](int page) {
        if (hosting && hosting->services->Document() == item)
            hosting->OnPreviewPage(page);
    });

    const int thickness = ScrollBarThickness();
    QRect room = AreaWithoutBars();
    layout->SetZoom(layout->FitWidthZoom(static_cast<float>(room.width())));
    auto [width, height] = ContentSize(*layout);
    if (room.height() < WholePixels(height)) {
        // The vertical bar takes its room from the width the pages fill.
        room.setRight(room.right() - thickness);
        layout->SetZoom(layout->FitWidthZoom(static_cast<float>(room.width())));
        std::tie(width, height) = ContentSize(*layout);
        layout->scrollX = 0.0;
        layout->scrollY = 0.0;
    } else {
        layout->scrollX = 0.0;
        layout->scrollY = CentredOrigin(room.height(), height);
    }
    UpdatePreviewScrollBars(WholePixels(width), WholePixels(height));
    RefreshPreview();
    preview->window()->update();
}

void CPreviewHosting::RefreshPreview()
{
    if (services == nullptr || services->Document() == nullptr)
        return;
    if (!services->IsOpen()) {
        preview->ShowPasswordHint();
        return;
    }
    CPreviewLayout* layout = ShownLayout();
    if (layout == nullptr)
        return;
    CPreviewLayout::SetShownLayout(layout);
    layout->SetPixelRatio(static_cast<float>(preview->devicePixelRatioF()));
    preview->SetPageBitmap(layout->RenderView(static_cast<float>(area.width()),
                                                static_cast<float>(area.height())));
}

void CPreviewHosting::UpdatePreviewScrollBars(long long width, long long height)
{
    const int thickness = ScrollBarThickness();
    QRect room = AreaWithoutBars();

    bool horizontal = room.width() < width;
    bool vertical = room.height() < height;
    if (vertical && !horizontal && room.width() - thickness < width)
        horizontal = true;
    else if (horizontal && !vertical && room.height() - thickness < height)
        vertical = true;
    if (horizontal)
        room.setBottom(room.bottom() - thickness);
    if (vertical)
        room.setRight(room.right() - thickness);
    widgets.hScroll->setVisible(horizontal);
    if (horizontal)
        widgets.hScroll->setGeometry(room.left(), room.bottom() + 1, room.width(), thickness);
    widgets.vScroll->setVisible(vertical);
    if (vertical)
        widgets.vScroll->setGeometry(room.right() + 1, room.top(), thickness, room.height());
    area = room;
    preview->setGeometry(area);

    contentWidth = width;
    contentHeight = height;
    if (horizontal && room.width() < width)
        SetPreviewScrollRange(width, widgets.hScroll, room.width());
    if (vertical && room.height() < height)
        SetPreviewScrollRange(height, widgets.vScroll, room.height());
}

// Both bars are scaled alike: a horizontal bar of a page wider than 32767
// pixels with unscaled positions could not reach the page's right part.
void CPreviewHosting::SetPreviewScrollRange(long long contentSize, ScrollBarEx* bar, int viewSize)
{
    const long long factor = ScrollFactor(contentSize);
    bar->SetScrollInfo(SIF_RANGE | SIF_PAGE, 0, static_cast<int>(CeilDiv(contentSize, factor)),
                       static_cast<int>(viewSize / factor), 0);
    if (bar == widgets.vScroll)
        contentHeight = contentSize;
    else
        contentWidth = contentSize;
}

int CPreviewHosting::ScaleScrollPos(long long position)
{
    return static_cast<int>(position / ScrollFactor(contentHeight));
}

void CPreviewHosting::ShowPageCount(int pages)
{
    if (pages <= 0) {
        widgets.pageCount->clear();
        return;
    }
    // In the caption font (Arial 16 bold) at its fixed place, whatever its length.
    widgets.pageCount->setText(QString::number(pages));
}

void CPreviewHosting::HidePreviewScrollBars()
{
    const int thickness = ScrollBarThickness();
    if (!widgets.vScroll->isHidden())
        area.setRight(area.right() + thickness);
    if (!widgets.hScroll->isHidden())
        area.setBottom(area.bottom() + thickness);
    widgets.vScroll->hide();
    widgets.hScroll->hide();
    contentWidth = 0;
    contentHeight = 0;
    pageGoneTo = {};
    preview->setGeometry(area);
    preview->SetPageBitmap(QImage());
    widgets.pageEdit->clear();
    widgets.pageCount->clear();
    CPreviewLayout::SetShownLayout(nullptr);
    preview->update();
}

void CPreviewHosting::SyncScrollBarPositions(const CPreviewLayout& layout)
{
    if (!widgets.vScroll->isHidden())
        widgets.vScroll->SetScrollInfo(SIF_POS, 0, 0, 0, ScaleScrollPos(WholePixels(layout.scrollY)));
    if (!widgets.hScroll->isHidden())
        widgets.hScroll->SetScrollInfo(SIF_POS, 0, 0, 0,
                                       static_cast<int>(WholePixels(layout.scrollX) / ScrollFactor(contentWidth)));
}

void CPreviewHosting::SettlePreviewOrigin(CPreviewLayout& layout)
{
    const auto [width, height] = ContentSize(layout);
    const auto settle = [](double origin, int view, double content) {
        if (WholePixels(content) <= view)
            return CentredOrigin(view, content);
        return std::clamp(origin, 0.0, static_cast<double>(WholePixels(content) - view));
    };
    layout.scrollX = settle(layout.scrollX, area.width(), width);
    layout.scrollY = settle(layout.scrollY, area.height(), height);
    SyncScrollBarPositions(layout);
}

void CPreviewHosting::ScrollPreviewBy(CPreviewLayout& layout, double pixels)
{
    const auto limit = static_cast<double>(std::max<long long>(contentHeight - area.height(), 0));
    layout.scrollY = std::clamp(layout.scrollY + pixels, 0.0, limit);
    SyncScrollBarPositions(layout);
    RefreshPreview();
}

int CPreviewHosting::StandingPageGoneTo() const
{
    const CPreviewLayout* layout = ShownLayout();
    // A zoom or another document forgets it outright; a move up or down
    // (bar, wheel, arrow keys, a resize) changes the origin. A sideways
    // scroll, or a move stopped at the content's end before it began, leaves
    // the page at the top as it was.
    const bool stands = layout != nullptr && layout == pageGoneTo.layout && layout->zoom == pageGoneTo.zoom &&
                        layout->scrollY == pageGoneTo.scrollY && contentHeight == pageGoneTo.contentHeight;
    return stands ? pageGoneTo.page : 0;
}

void CPreviewHosting::NotePageGoneTo(const CPreviewLayout& layout, int page)
{
    pageGoneTo = {&layout, page, layout.zoom, layout.scrollY, contentHeight};
}

void CPreviewHosting::GoToPage(int page)
{
    CPreviewLayout* layout = ShownLayout();
    if (layout == nullptr || layout->PageCount() < 1)
        return;
    const int viewHeight = area.height();
    if (page == -2 || page == -1) {
        const int from = ShownPage();
        page = page == -2 ? from - 1 : from + 1;
    }
    page = std::clamp(page, 1, layout->PageCount());
    // Pages that fit the view stay centred. A page near the end cannot come
    // to the top; the origin stops at the content's end.
    if (contentHeight > viewHeight) {
        const double top = PixelsFromPoints(layout->PageTopInPoints(page, layout->zoom, 0.0f), layout->zoom);
        layout->scrollY = std::clamp(top, 0.0, static_cast<double>(contentHeight - viewHeight));
        SyncScrollBarPositions(*layout);
    }
    NotePageGoneTo(*layout, page);
    // The render's report comes later, and none when the view's middle row
    // falls into a gap.
    OnPreviewPage(page);
    RefreshPreview();
    preview->window()->update();
}

void CPreviewHosting::RotateCurrentPage(bool left)
{
    CPreviewLayout* layout = ShownLayout();
    CDocumentItem* item = ShownDocument();
    if (layout == nullptr || window.isConverting())
        return;
    const int viewWidth = area.width();
    const int viewHeight = area.height();
    const int page = ShownPage();
    if (page < 1 || page > static_cast<int>(item->pageRotations.size()))
        return;
    {
        const auto lock = documents.Lock();
        const auto index = static_cast<size_t>(page - 1);
        item->pageRotations.Set(index, (item->pageRotations.Get(index) + (left ? 90 : 270)) % 360);
    }
    layout->Relayout();
    const auto [width, height] = ContentSize(*layout);
    const long long shownWidth = WholePixels(width);
    const long long shownHeight = WholePixels(height);
    layout->scrollX = shownWidth < viewWidth ? CentredOrigin(viewWidth, width) : 0.0;
    layout->scrollY =
        shownHeight < viewHeight
            ? CentredOrigin(viewHeight, height)
            : std::max(0.0, PixelsFromPoints(layout->PageTopInPoints(page, layout->zoom, 0.0f), layout->zoom));
    UpdatePreviewScrollBars(shownWidth, shownHeight);
    SettlePreviewOrigin(*layout);
    // The turned page is brought to the top as going there would: it stays
    // the page shown, however short it is, until the view moves.
    NotePageGoneTo(*layout, page);
    OnPreviewPage(page);
    RefreshPreview();
    preview->window()->update();
}

int CPreviewHosting::GetPageCount()
{
    const CPreviewLayout* layout = ShownLayout();
    return layout != nullptr ? layout->PageCount() : 0;
}

void CPreviewHosting::OnVScroll(int code, int position)
{
    CPreviewLayout* layout = ShownLayout();
    if (layout == nullptr)
        return;
    const std::optional<double> y = ScrollTarget(code, position, layout->scrollY, area.height(),
                                                 ScrollFactor(contentHeight));
    if (y)
        ScrollPreviewBy(*layout, *y - layout->scrollY);
}

void CPreviewHosting::OnHScroll(int code, int position)
{
    CPreviewLayout* layout = ShownLayout();
    if (layout == nullptr)
        return;
    const std::optional<double> x = ScrollTarget(code, position, layout->scrollX, area.width(),
                                                 ScrollFactor(contentWidth));
    if (!x)
        return;
    const auto limit = static_cast<double>(std::max<long long>(contentWidth - area.width(), 0));
    layout->scrollX = std::clamp(*x, 0.0, limit);
    SyncScrollBarPositions(*layout);
    RefreshPreview();
}

void CPreviewHosting::OnPreviewLineScroll(int down)
{
    CPreviewLayout* layout = ShownLayout();
    if (layout == nullptr || contentHeight <= area.height())
        return;
    ScrollPreviewBy(*layout, down == 1 ? kLineStep : -kLineStep);
}

void CPreviewHosting::OnPreviewPage(int page)
{
    const int goneTo = StandingPageGoneTo();
    widgets.pageEdit->setText(QString::number(goneTo > 0 ? goneTo : page));
}

void CPreviewHosting::OnPageNumberKillFocus()
{
    // -1 and -2 stand for "next" and "previous": a typed number below 1 means page 1.
    GoToPage(std::max(widgets.pageEdit->text().trimmed().toInt(), 1));
}

void CPreviewHosting::EndPageNumberEditing()
{
    // Each page report sets the box's text, which clears its modified flag:
    // a set flag means a number typed since.
    if (!widgets.pageEdit->hasFocus() || !widgets.pageEdit->isModified())
        return;
    widgets.pageEdit->setModified(false);
    OnPageNumberKillFocus();
}

void CPreviewHosting::FitPreviewAfterResize()
{
    CPreviewLayout* layout = ShownLayout();
    if (layout == nullptr)
        return;
    UpdatePreviewScrollBars(contentWidth, contentHeight);
    SettlePreviewOrigin(*layout);
}
