// Preview hosting and the area tools of the main window: which document the
// preview shows, its zoom, origin and scroll bars, page navigation and
// rotation, the view mapping the area editor works through, and the commands
// behind the area tool buttons.
//
// The view origin is kept in the layout in pixels; positions on the bars are
// pixels divided by a factor, so that a bar's range stays below 32768 for
// documents of thousands of pages.
#include "app/DocwrightDlg.h"

#include "batch/DocumentItem.h"
#include "batch/DocumentList.h"
#include "ui/controls/HoverButtonEx.h"
#include "ui/controls/ScrollBarEx.h"
#include "ui/dialogs/GridTipsDlg.h"
#include "ui/preview/PreviewLayout.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr float kLineStep = 30.0f;  // pixels per bar arrow, arrow key and wheel notch
// Zoom is in pixels per inch and a point is 1/72 inch, so 72 shows one pixel per point. The limits
// are therefore half that size and nearly nine times it.
constexpr float kMinZoom = 36.0f;
constexpr float kMaxZoom = 640.0f;
constexpr int kLargestUnscaledRange = 32767;

// Ties a tool button to the editor mode it stands for. SetEditMode walks this table, so a new tool
// needs a row here for its button to stay in step.
struct ModeButton {
    int id;
    int mode;
};
constexpr ModeButton kModeButtons[] = {
    {CDocwrightDlg::IDC_DRAW_TABLE, EDITMODE_TABLE_AREA},
    {CDocwrightDlg::IDC_DRAW_IMAGE, EDITMODE_IMAGE_AREA},
    {CDocwrightDlg::IDC_ADD_ROW_LINE, EDITMODE_ADD_ROW_LINE},
    {CDocwrightDlg::IDC_ADD_COLUMN_LINE, EDITMODE_ADD_COLUMN_LINE},
    {CDocwrightDlg::IDC_DELETE_LINE, EDITMODE_REMOVE_LINE},
};

// Bar positions are pixel positions divided by this.
int ScrollFactor(int content)
{
    // Rounds up, so that the scaled range does not exceed the limit. A content of 32768 gives
    // 65534 / 32767 = 2, and one of 100000 gives 4, for a range of 25000.
    return content > kLargestUnscaledRange ? (content + kLargestUnscaledRange - 1) / kLargestUnscaledRange : 1;
}

int CeilDiv(int value, int divisor)
{
    // Rounding up keeps the last partial step: 100001 pixels at factor 4 make 25001 positions, not
    // 25000. Meant for positive divisors and values that are not negative.
    return (value + divisor - 1) / divisor;
}

// Content sizes count in whole pixels: a fitted page of 537.00003 pixels
// fits a view of 537.
int WholePixels(float size)
{
    // Negative sizes and origins become 0, which lets SyncScrollBarPositions pass a centred,
    // negative origin straight in.
    return size > 0.0f ? static_cast<int>(size) : 0;
}

// The origin of a dimension whose content fits the view: centred.
float CentredOrigin(int view, float content)
{
    // The result is zero or negative when the content fits: a view of 800 and a content of 600
    // give -100, which draws the content 100 pixels in from the edge.
    return -0.5f * (static_cast<float>(view) - content);
}

float PixelsFromPoints(float points, float zoom)
{
    // An 842 point page at zoom 144 is 842 * 144 / 72 = 1684 pixels.
    return points * zoom / 72.0f;
}

// The origin in pixels a bar's scroll code asks for, before it is held
// within the content; none for the codes that change nothing.
std::optional<float> ScrollTarget(int code, int track, float origin, int view, int factor)
{
    // A centred origin is negative and would swallow part of the step: from -100 a line down asks
    // for 30, not -70.
    origin = std::max(origin, 0.0f);
    switch (code) {
    case SB_LINEUP: return origin - kLineStep;
    case SB_LINEDOWN: return origin + kLineStep;
    case SB_PAGEUP: return origin - static_cast<float>(view);
    case SB_PAGEDOWN: return origin + static_cast<float>(view);
    // The bar reports its own units, so position 500 at factor 4 means pixel 2000.
    case SB_THUMBTRACK: return static_cast<float>(track) * static_cast<float>(factor);
    default: return std::nullopt;
    }
}

bool Turned(int rotation)
{
    return rotation == 90 || rotation == 270;
}

}  // namespace

// ---- The shown document ----

CDocumentItem* CDocwrightDlg::ShownDocument() const
{
    // A locked document is set in the services but not open, so it counts as not shown here.
    // Methods that must know about it ask the services directly.
    return m_areaServices && m_areaServices->IsOpen() ? m_areaServices->Document() : nullptr;
}

CPreviewLayout* CDocwrightDlg::ShownLayout() const
{
    CDocumentItem* item = ShownDocument();
    // The cast gives null for an item without a layout as well as for a layout of another type, so
    // callers have a single null test to make.
    return item != nullptr ? dynamic_cast<CPreviewLayout*>(item->GetPreviewLayout()) : nullptr;
}

int CDocwrightDlg::ScrollBarThickness() const
{
    // The vertical bar's width serves for both bars; UpdatePreviewScrollBars gives the horizontal
    // bar the same thickness as its height.
    return m_vScroll->width();
}

bool CDocwrightDlg::IsAreaEditingLocked()
{
    return IsConverting();
}

bool CDocwrightDlg::CanEditAreas() const
{
    return !IsConverting() && ShownDocument() != nullptr;
}

// ---- PreviewHost ----

void CDocwrightDlg::SetAutoDetection(bool on)
{
    CDocumentItem* item = ShownDocument();
    if (item == nullptr || IsConverting())
        return;
    // The lock is held until the end of the method, so the flag is written under it.
    const auto lock = m_documents->Lock();
    item->autoDetect = on ? 1 : 0;
}

void CDocwrightDlg::DetectTablesOnCurrentPage()
{
    OnRecognizeTable();
}

void CDocwrightDlg::AnalyseSelectedByBorder()
{
    AnalyseSelectedArea(false, false);
}

void CDocwrightDlg::AnalyseSelectedByStructure()
{
    AnalyseSelectedArea(true, false);
}

void CDocwrightDlg::AnalyseSelectedByData()
{
    // Analysis by data sets both flags; byData is not passed without byStructure.
    AnalyseSelectedArea(true, true);
}

void CDocwrightDlg::AnalyseSelectedArea(bool byStructure, bool byData)
{
    if (!CanEditAreas())
        return;
    CAreaEditor& editor = m_preview->Editor();
    // An area that is not a table is not analysed, yet the cell selection below is cleared all the
    // same.
    if (PageArea* area = editor.selectedArea; area != nullptr && area->areaKind == AREA_TABLE)
        m_areaServices->AnalyseArea(*area, byStructure, byData);
    // The rebuilt table has new cells: the selection of the old ones goes.
    editor.cellSelection.area = nullptr;
    editor.cellSelection.cells.clear();
    EnableButton(L"Merge Cells", false);
    EnableButton(L"Split Cells", false);
    m_preview->update();
}

// Changes the look of the buttons only; the editor's own mode is set in SelectAreaTool. A mode
// that is not in the table releases all the buttons.
void CDocwrightDlg::SetEditMode(int mode)
{
    for (const ModeButton& button : kModeButtons) {
        CHoverButtonEx* tool = m_buttons[button.id];
        const bool pressed = button.mode == mode;
        // SetChecked is called just for buttons whose state differs, so repeated calls with the
        // same mode change nothing.
        if (tool != nullptr && tool->IsChecked() != pressed)
            tool->SetChecked(pressed);
    }
}

void CDocwrightDlg::RemoveSelectedArea()
{
    OnDeleteSelectedArea();
}

void CDocwrightDlg::RemoveAllAreas()
{
    OnClearAreas();
}

void CDocwrightDlg::RotatePage(int degrees)
{
    // Only the sign matters: a positive angle becomes a quarter turn to the left, while zero or a
    // negative one turns to the right.
    RotateCurrentPage(degrees > 0);
}

// Changes the zoom by a number of pixels per inch and keeps the place being read. The order is
// fixed: remember the anchor, set the zoom, measure the content, place the origin, then update the
// bars and settle the origin in the view they leave.
void CDocwrightDlg::ZoomBy(int dpi)
{
    CPreviewLayout* layout = ShownLayout();
    if (layout == nullptr)
        return;
    const float oldZoom = layout->zoom;
    // The anchor is read before SetZoom, while page and offset still describe the old view. With
    // no visible page recorded, page 1 is used.
    const int anchorPage = std::max(layout->firstVisiblePage, 1);
    const float anchorOffset = layout->anchorOffset;
    // At 620 a step of 24 stops at 640; the ratio used below is taken from this held value.
    const float zoom = std::clamp(oldZoom + static_cast<float>(dpi), kMinZoom, kMaxZoom);
    layout->SetZoom(zoom);
    float width = 0.0f;
    float height = 0.0f;
    layout->GetContentSize(width, height);
    const int contentWidth = WholePixels(width);
    const int contentHeight = WholePixels(height);
    const int viewWidth = m_previewArea.width();
    const int viewHeight = m_previewArea.height();

    // The content at the view's top left stays there.
    layout->scrollX = viewWidth > contentWidth ? CentredOrigin(viewWidth, width)
                                               : std::max(0.0f, layout->scrollX * zoom / oldZoom);
    layout->scrollY = viewHeight > contentHeight
                          ? CentredOrigin(viewHeight, height)
                          : std::max(0.0f, PixelsFromPoints(layout->PageTopInPoints(anchorPage, oldZoom, anchorOffset),
                                                            zoom));
    // Bars that appear or vanish change the view's size, so the origin computed for the former
    // size is held to the new one in the next call.
    UpdatePreviewScrollBars(contentWidth, contentHeight);
    SettlePreviewOrigin(*layout);
    RefreshPreview();
    update();
}

void CDocwrightDlg::OnPreviewWheel(int delta)
{
    CPreviewLayout* layout = ShownLayout();
    if (layout == nullptr || m_contentHeight <= m_previewArea.height())
        return;
    // A notch of 120 moves 30 pixels at any zoom.
    ScrollPreviewBy(*layout, -static_cast<float>(delta) / 4.0f);
    // With the button held the mouse may rest while the page moves under it, so the editor is told
    // the pointer's place again and the drag follows the scroll.
    if (QGuiApplication::mouseButtons() & Qt::LeftButton) {
        const QPoint point = m_preview->mapFromGlobal(QCursor::pos());
        if (m_preview->Editor().ContinueDragAfterScroll(point))
            m_preview->repaint();
    }
}

bool CDocwrightDlg::IsDocumentShown()
{
    // True for a locked document too, unlike ShownDocument, which also asks for the document to be
    // open.
    return m_areaServices && m_areaServices->Document() != nullptr;
}

int CDocwrightDlg::ShownPageCount()
{
    return GetPageCount();
}

bool CDocwrightDlg::IsShownOcrEnabled()
{
    return m_areaServices && m_areaServices->IsSelectedOcrEnabled();
}

bool CDocwrightDlg::IsShownAutoDetectOn()
{
    const CDocumentItem* item = ShownDocument();
    return item != nullptr && item->autoDetect != 0;
}

// ---- View mapping ----

int CDocwrightDlg::PageAtPoint(QPoint view)
{
    const CPreviewLayout* layout = ShownLayout();
    return layout != nullptr ? layout->PageAtPoint(view.x(), view.y()) : 0;
}

int CDocwrightDlg::GetPageXOffset(int page)
{
    // Pages count from 1. A page without a stored offset yields 0, which leaves the mapping of
    // that page unshifted.
    const CDocumentItem* item = ShownDocument();
    if (item == nullptr || page < 1 || page > static_cast<int>(item->pageOffsets.size()))
        return 0;
    return item->pageOffsets[page - 1];
}

// The layout centres upright pages itself; for turned pages the window takes
// the offset the layout stored when it drew them.
QPointF CDocwrightDlg::ViewToPage(QPoint view, int page)
{
    const CPreviewLayout* layout = ShownLayout();
    if (layout == nullptr)
        return {};
    int x = view.x();
    // The offset comes off before the layout converts, and PageToView adds it after converting.
    // With an offset of 40, view x 140 is handed over as 100, and the way back gives 100 + 40 =
    // 140.
    if (Turned(m_areaServices->GetPageRotation(page)))
        x -= GetPageXOffset(page);
    float pageX = 0.0f;
    float pageY = 0.0f;
    layout->ViewToPage(x, view.y(), page, pageX, pageY);
    return {pageX, pageY};
}

QPoint CDocwrightDlg::PageToView(QPointF point, int page)
{
    const CPreviewLayout* layout = ShownLayout();
    if (layout == nullptr)
        return {};
    int x = 0;
    int y = 0;
    layout->PageToView(static_cast<float>(point.x()), static_cast<float>(point.y()), page, x, y);
    if (Turned(m_areaServices->GetPageRotation(page)))
        x += GetPageXOffset(page);
    return {x, y};
}

// ---- Showing and scrolling ----

void CDocwrightDlg::ShowDocument(int index)
{
    CDocumentItem* item = m_documents->FindByIndex(index);
    if (item == nullptr)
        return;
    ShowFormatOf(*item);
    ShowPageRangeOf(*item);
    m_areaServices->SetDocument(item);
    m_preview->ResetAreaSelection();
    UpdateControls();
    // Fetched after SetDocument, because ShownLayout finds the layout through the services'
    // current document.
    CPreviewLayout* layout = ShownLayout();
    ShowPageCount(layout != nullptr ? layout->PageCount() : 0);
    // A locked document has no pages to go to: no number of the last one.
    if (layout == nullptr)
        m_pageEdit->clear();
    // Only the position is reset here; range and page size follow in UpdatePreviewScrollBars.
    m_vScroll->SetScrollInfo(SIF_POS, 0, 0, 0, 0);
    CPreviewLayout::SetShownLayout(layout);
    if (layout == nullptr) {
        // A locked document shows the password picture: no bars of the last one.
        UpdatePreviewScrollBars(0, 0);
        RefreshPreview();
        update();
        return;
    }
    // Reports may come after the window or the document is gone.
    layout->SetPageCallback([window = QPointer<CDocwrightDlg>(this), item](int page) {
        if (window && window->m_areaServices->Document() == item)
            window->OnPreviewPage(page);
    });

    const int thickness = ScrollBarThickness();
    // m_previewArea is the room left beside the visible bars. Giving their thickness back yields
    // the whole area, so the fit does not depend on the bars of the previous document.
    QRect area = m_previewArea;
    if (!m_vScroll->isHidden())
        area.setRight(area.right() + thickness);
    if (!m_hScroll->isHidden())
        area.setBottom(area.bottom() + thickness);
    // First tried over the full width, as if no vertical bar were needed; the height that results
    // shows whether one is.
    layout->SetZoom(layout->FitWidthZoom(static_cast<float>(area.width())));
    float width = 0.0f;
    float height = 0.0f;
    layout->GetContentSize(width, height);
    if (area.height() < WholePixels(height)) {
        // The vertical bar takes its room from the width the pages fill.
        area.setRight(area.right() - thickness);
        layout->SetZoom(layout->FitWidthZoom(static_cast<float>(area.width())));
        layout->GetContentSize(width, height);
        layout->scrollX = 0.0f;
        layout->scrollY = 0.0f;
    } else {
        layout->scrollX = 0.0f;
        // A short document is centred from top to bottom and needs no second fit.
        layout->scrollY = CentredOrigin(area.height(), height);
    }
    // This call makes the final choice of bars and sets the preview area, which RefreshPreview
    // then renders at.
    UpdatePreviewScrollBars(WholePixels(width), WholePixels(height));
    RefreshPreview();
    update();
}

void CDocwrightDlg::RefreshPreview()
{
    if (!m_areaServices || m_areaServices->Document() == nullptr)
        return;
    // A locked document has no pages to render, so the password hint takes their place.
    if (!m_areaServices->IsOpen()) {
        m_preview->ShowPasswordHint();
        return;
    }
    CPreviewLayout* layout = ShownLayout();
    if (layout == nullptr)
        return;
    CPreviewLayout::SetShownLayout(layout);
    // Set before every rendering, since the ratio may change when the window moves to another
    // screen.
    layout->SetPixelRatio(static_cast<float>(m_preview->devicePixelRatioF()));
    m_preview->SetPageBitmap(layout->RenderView(static_cast<float>(m_previewArea.width()),
                                                static_cast<float>(m_previewArea.height())));
}

// Chooses the bars for a content size and divides the area among them and the preview. It rests on
// one rule: m_previewArea is the full area less the thickness of the bars that are visible, so
// visibility and area must change together.
void CDocwrightDlg::UpdatePreviewScrollBars(int contentWidth, int contentHeight)
{
    const int thickness = ScrollBarThickness();
    QRect area = m_previewArea;
    if (!m_vScroll->isHidden())
        area.setRight(area.right() + thickness);
    if (!m_hScroll->isHidden())
        area.setBottom(area.bottom() + thickness);

    bool horizontal = area.width() < contentWidth;
    bool vertical = area.height() < contentHeight;
    // One bar can make the other necessary. With a view of 600 by 800, bars 16 thick and a content
    // of 590 by 1000, the vertical bar leaves 584 of width, less than 590, so the horizontal bar
    // appears as well.
    if (vertical && !horizontal && area.width() - thickness < contentWidth)
        horizontal = true;
    else if (horizontal && !vertical && area.height() - thickness < contentHeight)
        vertical = true;
    // Both cuts are made before either bar is placed, so neither bar runs into the corner where
    // they meet.
    if (horizontal)
        area.setBottom(area.bottom() - thickness);
    if (vertical)
        area.setRight(area.right() - thickness);
    m_hScroll->setVisible(horizontal);
    // QRect::bottom() is the last row inside the area, so the bar starts one pixel below it; the
    // vertical bar sits beside right() in the same way.
    if (horizontal)
        m_hScroll->setGeometry(area.left(), area.bottom() + 1, area.width(), thickness);
    m_vScroll->setVisible(vertical);
    if (vertical)
        m_vScroll->setGeometry(area.right() + 1, area.top(), thickness, area.height());
    m_previewArea = area;
    m_preview->setGeometry(area);

    m_contentWidth = contentWidth;
    m_contentHeight = contentHeight;
    if (horizontal && area.width() < contentWidth)
        SetPreviewScrollRange(contentWidth, m_hScroll, area.width());
    if (vertical && area.height() < contentHeight)
        SetPreviewScrollRange(contentHeight, m_vScroll, area.height());
}

// Both bars are scaled alike: a horizontal bar of a page wider than 32767
// pixels with unscaled positions could not reach the page's right part.
void CDocwrightDlg::SetPreviewScrollRange(int contentSize, ScrollBarEx* bar, int viewSize)
{
    // The range rounds up and the page rounds down so that the end can be reached. A content of
    // 100000 in a view of 802 has factor 4, range 25000 and page 200; the difference of 24800
    // times 4 is 99200, past the largest origin of 99198, and the scroll handlers hold the excess.
    const int factor = ScrollFactor(contentSize);
    bar->SetScrollInfo(SIF_RANGE | SIF_PAGE, 0, CeilDiv(contentSize, factor), viewSize / factor, 0);
    // The size is stored because the handlers derive the factor from it again; a bar set with
    // another size would be read in the wrong units.
    if (bar == m_vScroll)
        m_contentHeight = contentSize;
    else
        m_contentWidth = contentSize;
}

int CDocwrightDlg::ScaleScrollPos(int position)
{
    // For the vertical bar only: at a content of 100000 pixels, origin 5000 becomes position 1250.
    return position / ScrollFactor(m_contentHeight);
}

void CDocwrightDlg::ShowPageCount(int pages)
{
    if (pages <= 0) {
        m_pageCount->clear();
        return;
    }
    const QString text = QString::number(pages);
    // Long counts take a smaller size rather than running into zoom-out.
    QFont font = m_captionFont;
    // Goes down one pixel at a time until the number fits and stops at 9, which is then used even
    // if the text is still too wide.
    for (int size = m_captionFont.pixelSize(); size > 8; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).horizontalAdvance(text) <= m_pageCount->width())
            break;
    }
    m_pageCount->setFont(font);
    m_pageCount->setText(text);
}

void CDocwrightDlg::HidePreviewScrollBars()
{
    // The thickness is given back while the bars still report whether they were visible; hiding
    // them first would leave the preview area too small.
    const int thickness = ScrollBarThickness();
    if (!m_vScroll->isHidden())
        m_previewArea.setRight(m_previewArea.right() + thickness);
    if (!m_hScroll->isHidden())
        m_previewArea.setBottom(m_previewArea.bottom() + thickness);
    m_vScroll->hide();
    m_hScroll->hide();
    // With the sizes at 0 the wheel and line steps find nothing to scroll.
    m_contentWidth = 0;
    m_contentHeight = 0;
    m_preview->setGeometry(m_previewArea);
    m_preview->SetPageBitmap(QImage());
    m_pageEdit->clear();
    m_pageCount->clear();
    CPreviewLayout::SetShownLayout(nullptr);
    m_preview->update();
}

void CDocwrightDlg::SyncScrollBarPositions(const CPreviewLayout& layout)
{
    // Hidden bars are left alone. A centred, negative origin shows as position 0.
    if (!m_vScroll->isHidden())
        m_vScroll->SetScrollInfo(SIF_POS, 0, 0, 0, ScaleScrollPos(WholePixels(layout.scrollY)));
    if (!m_hScroll->isHidden())
        m_hScroll->SetScrollInfo(SIF_POS, 0, 0, 0, WholePixels(layout.scrollX) / ScrollFactor(m_contentWidth));
}

// Brings an origin back into range after the zoom, the rotation or the view's size has changed,
// then moves the bars to match. It does not render.
void CDocwrightDlg::SettlePreviewOrigin(CPreviewLayout& layout)
{
    float width = 0.0f;
    float height = 0.0f;
    layout.GetContentSize(width, height);
    const auto settle = [](float origin, int view, float content) {
        if (WholePixels(content) <= view)
            return CentredOrigin(view, content);
        // A content of 1000 in a view of 800 allows origins from 0 to 200, so 230 becomes 200.
        return std::clamp(origin, 0.0f, static_cast<float>(WholePixels(content) - view));
    };
    layout.scrollX = settle(layout.scrollX, m_previewArea.width(), width);
    layout.scrollY = settle(layout.scrollY, m_previewArea.height(), height);
    SyncScrollBarPositions(layout);
}

void CDocwrightDlg::ScrollPreviewBy(CPreviewLayout& layout, float pixels)
{
    // Kept from going below 0, because std::clamp needs an upper bound no smaller than the lower
    // one.
    const float limit = static_cast<float>(std::max(m_contentHeight - m_previewArea.height(), 0));
    layout.scrollY = std::clamp(layout.scrollY + pixels, 0.0f, limit);
    SyncScrollBarPositions(layout);
    RefreshPreview();
}

// Takes a page number from 1, or -2 for the previous and -1 for the next page, counted from the
// page at the middle of the view.
void CDocwrightDlg::GoToPage(int page)
{
    CPreviewLayout* layout = ShownLayout();
    if (layout == nullptr || layout->PageCount() < 1)
        return;
    const int viewHeight = m_previewArea.height();
    if (page == -2 || page == -1) {
        const int centre = layout->PageAtViewCenter(static_cast<float>(viewHeight));
        page = page == -2 ? centre - 1 : centre + 1;
    }
    // "Next" on the last page stays there. The early return for an empty layout matters here: with
    // no pages the bounds would be the wrong way round.
    page = std::clamp(page, 1, layout->PageCount());
    // Pages that fit the view stay centred.
    if (m_contentHeight > viewHeight) {
        const float top = PixelsFromPoints(layout->PageTopInPoints(page, layout->zoom, 0.0f), layout->zoom);
        // The last pages may be too short to reach the top of the view; the origin then stops at
        // the end of the content.
        layout->scrollY = std::clamp(top, 0.0f, static_cast<float>(m_contentHeight - viewHeight));
        SyncScrollBarPositions(*layout);
    }
    RefreshPreview();
    update();
}

void CDocwrightDlg::RotateCurrentPage(bool left)
{
    CPreviewLayout* layout = ShownLayout();
    CDocumentItem* item = ShownDocument();
    if (layout == nullptr || IsConverting())
        return;
    const int viewWidth = m_previewArea.width();
    const int viewHeight = m_previewArea.height();
    // The page is fixed before the turn, since the new layout may put another page in the middle.
    const int page = layout->PageAtViewCenter(static_cast<float>(viewHeight));
    if (page < 1 || page > static_cast<int>(item->pageRotations.size()))
        return;
    {
        // The lock covers just the change of the angle and is released before the pages are laid
        // out again.
        const auto lock = m_documents->Lock();
        int& rotation = item->pageRotations[page - 1];
        // A turn to the right adds 270 instead of taking 90 away, which keeps the angle from 0 to
        // 359: 0 goes to 270, and a left turn from 270 gives 360 % 360 = 0.
        rotation = (rotation + (left ? 90 : 270)) % 360;
    }
    layout->Relayout();
    float width = 0.0f;
    float height = 0.0f;
    layout->GetContentSize(width, height);
    const int contentWidth = WholePixels(width);
    const int contentHeight = WholePixels(height);
    layout->scrollX = contentWidth < viewWidth ? CentredOrigin(viewWidth, width) : 0.0f;
    // The turned page is put at the top of the view, as its former position within the content no
    // longer holds.
    layout->scrollY =
        contentHeight < viewHeight
            ? CentredOrigin(viewHeight, height)
            : std::max(0.0f, PixelsFromPoints(layout->PageTopInPoints(page, layout->zoom, 0.0f), layout->zoom));
    UpdatePreviewScrollBars(contentWidth, contentHeight);
    SettlePreviewOrigin(*layout);
    RefreshPreview();
    update();
}

int CDocwrightDlg::GetPageCount()
{
    const CPreviewLayout* layout = ShownLayout();
    return layout != nullptr ? layout->PageCount() : 0;
}

void CDocwrightDlg::OnVScroll(int code, int position)
{
    CPreviewLayout* layout = ShownLayout();
    if (layout == nullptr)
        return;
    const std::optional<float> y = ScrollTarget(code, position, layout->scrollY, m_previewArea.height(),
                                                ScrollFactor(m_contentHeight));
    // ScrollPreviewBy takes a distance, so the target is turned into one. From a centred origin of
    // -100 a line down asks for 30, a distance of 130, before the limit is applied.
    if (y)
        ScrollPreviewBy(*layout, *y - layout->scrollY);
}

void CDocwrightDlg::OnHScroll(int code, int position)
{
    CPreviewLayout* layout = ShownLayout();
    if (layout == nullptr)
        return;
    const std::optional<float> x = ScrollTarget(code, position, layout->scrollX, m_previewArea.width(),
                                                ScrollFactor(m_contentWidth));
    if (!x)
        return;
    // The same limit as ScrollPreviewBy applies to the height, here for the width; content that
    // fits has a limit of 0.
    const float limit = static_cast<float>(std::max(m_contentWidth - m_previewArea.width(), 0));
    layout->scrollX = std::clamp(*x, 0.0f, limit);
    SyncScrollBarPositions(*layout);
    RefreshPreview();
}

void CDocwrightDlg::OnPreviewLineScroll(int down)
{
    CPreviewLayout* layout = ShownLayout();
    if (layout == nullptr || m_contentHeight <= m_previewArea.height())
        return;
    // The value 1 scrolls down; any other scrolls up.
    ScrollPreviewBy(*layout, down == 1 ? kLineStep : -kLineStep);
}

void CDocwrightDlg::OnPreviewPage(int page)
{
    // Reached through the callback that ShowDocument gives the layout. It writes the number and
    // does not scroll, so scrolling and the page box do not drive each other.
    m_pageEdit->setText(QString::number(page));
}

// Text that is not a number reads as 0 and so leads to page 1; a number past the end is held to
// the last page by GoToPage.
void CDocwrightDlg::OnPageNumberKillFocus()
{
    // -1 and -2 stand for "next" and "previous": a typed number below 1 means page 1.
    GoToPage(std::max(m_pageEdit->text().trimmed().toInt(), 1));
}

void CDocwrightDlg::FitPreviewAfterResize()
{
    CPreviewLayout* layout = ShownLayout();
    if (layout == nullptr)
        return;
    // Works from the stored content size, as resizing does not change the zoom here. Rendering is
    // left to the caller.
    UpdatePreviewScrollBars(m_contentWidth, m_contentHeight);
    SettlePreviewOrigin(*layout);
}

// ---- Area tool buttons ----

void CDocwrightDlg::SelectAreaTool(int mode)
{
    // Buttons and editor are set together, so that the pressed tool is the one the next click in
    // the preview uses.
    SetEditMode(mode);
    m_preview->Editor().SetMode(mode);
    m_preview->setCursor(Qt::ArrowCursor);
    m_preview->update();
}

void CDocwrightDlg::OnRecognizeTable()
{
    CPreviewLayout* layout = ShownLayout();
    if (layout == nullptr || IsConverting())
        return;
    // Detection works on the page at the middle of the view, the same one that rotation takes.
    const int page = layout->PageAtViewCenter(static_cast<float>(m_previewArea.height()));
    // The services drop the editor's pointers before the page's areas are replaced.
    m_areaServices->DetectTablesOnPage(page);
    m_preview->ResetAreaSelection();
    m_preview->repaint();
    EnableButton(L"Merge Cells", false);
    EnableButton(L"Split Cells", false);
}

void CDocwrightDlg::OnDrawTableTool()
{
    SelectAreaTool(EDITMODE_TABLE_AREA);
}

void CDocwrightDlg::OnDrawImageTool()
{
    SelectAreaTool(EDITMODE_IMAGE_AREA);
}

void CDocwrightDlg::OnAddRowLineTool()
{
    SelectAreaTool(EDITMODE_ADD_ROW_LINE);
}

void CDocwrightDlg::OnAddColumnLineTool()
{
    SelectAreaTool(EDITMODE_ADD_COLUMN_LINE);
}

void CDocwrightDlg::OnDeleteLineTool()
{
    SelectAreaTool(EDITMODE_REMOVE_LINE);
}

void CDocwrightDlg::OnDeleteSelectedArea()
{
    if (CanEditAreas()) {
        if (PageArea* area = m_preview->Editor().selectedArea; area != nullptr) {
            m_areaServices->DeletePageArea(area);
            // The editor still holds the pointer just handed over for deletion, so its selection
            // is reset before the next paint.
            m_preview->ResetAreaSelection();
            update();
        }
    }
    // Switched off even when nothing was deleted, for instance during a conversion.
    EnableButton(L"Delete Grid", false);
}

void CDocwrightDlg::OnClearAreas()
{
    if (CanEditAreas()) {
        m_areaServices->DeleteAllAreas();
        m_preview->ResetAreaSelection();
        update();
    }
    EnableButton(L"Delete Grid", false);
}

void CDocwrightDlg::OnMergeCells()
{
    // The editor is not asked to merge unless editing is allowed, and the preview is repainted
    // only when it reports a change.
    if (CanEditAreas() && m_preview->Editor().MergeSelectedCells())
        m_preview->repaint();
}

void CDocwrightDlg::OnSplitCells()
{
    if (CanEditAreas() && m_preview->Editor().SplitSelectedCells())
        m_preview->repaint();
}

void CDocwrightDlg::OnAreaToolsHelp()
{
    CGridTipsDlg tips(this);
    tips.exec();
}
