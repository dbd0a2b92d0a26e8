// The main window's preview hosting: each document's preview layout, which
// pages the preview shows, at what zoom and origin, with which scroll bars, the page number and count beside
// the navigation buttons, page rotation, and the view mapping the area editor
// works through. It answers the preview's PreviewHost calls; the area
// commands among them go on to the area tools.
//
// The window makes the widgets and owns them and the document list; the
// hosting borrows them. The preview, its area services and the area tools are
// made after the hosting (each needs it) and are handed to Attach, with the
// widgets around the preview, before any other call. UI thread only.
#pragma once

#include "ui/preview/PDFPreview.h"

#include <QFont>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QRect>

#include <functional>
#include <map>
#include <memory>
#include <utility>

class CAreaTools;
class CDocumentAreaServices;
class CDocumentItem;
class CDocumentList;
class CPreviewLayout;
class QLabel;
class QLineEdit;
class ScrollBarEx;

// The widgets around the preview that the hosting drives.
struct PreviewHostingWidgets {
    ScrollBarEx* vScroll = nullptr;
    ScrollBarEx* hScroll = nullptr;
    QLineEdit* pageEdit = nullptr;
    QLabel* pageCount = nullptr;
};

// What the hosting asks of the window about the file list and the worker.
struct PreviewWindowState {
    std::function<bool()> isListEmpty;
    std::function<bool()> isNothingConvertible;
    std::function<bool()> isConverting;
    std::function<void()> focusFileList;
};

class CPreviewHosting : public QObject, public PreviewHost {
public:
    CPreviewHosting(CDocumentList& documents, PreviewWindowState window);
    ~CPreviewHosting() override;

    CPreviewHosting(const CPreviewHosting&) = delete;
    CPreviewHosting& operator=(const CPreviewHosting&) = delete;

    // Binds what the hosting drives and follows the bars and the page number.
    void Attach(PreviewHostingWidgets widgets, CPDFPreview& preview, CDocumentAreaServices& services,
                CAreaTools& tools);

    CPDFPreview& Preview() const { return *preview; }

    // Where the preview sits in the window, without the bars' room.
    QRect ViewArea() const { return area; }
    void SetViewArea(QRect viewArea) { area = viewArea; }

    // The document the preview shows when it is open, and its layout.
    CDocumentItem* ShownDocument() const;
    CPreviewLayout* ShownLayout() const;

    // The preview layout of each document, made when it is imported or its
    // password is accepted; a document's layout must go before its record.
    void SetLayout(CDocumentItem& item, std::unique_ptr<CPreviewLayout> layout);
    // Null for a document without one (a locked document).
    CPreviewLayout* LayoutOf(const CDocumentItem& item) const;
    void ForgetLayout(CDocumentItem& item);
    void ForgetAllLayouts();

    // PreviewHost
    void SetAutoDetection(bool on) override;
    void DetectTablesOnCurrentPage() override;
    void DetectTablesOnAllPages() override;
    void AnalyseSelectedByBorder() override;
    void AnalyseSelectedByStructure() override;
    void AnalyseSelectedByData() override;
    void AnalyseAllByBorder() override;
    void AnalyseAllByStructure() override;
    void AnalyseAllByData() override;
    void ApplyLayoutToAllPages() override;
    void SetEditMode(int mode) override;
    void RemoveSelectedArea() override;
    void RemoveAllAreas() override;
    void RotatePage(int degrees) override;
    void ZoomBy(int dpi) override;
    bool IsListEmpty() override;
    bool IsNothingConvertible() override;
    void FocusFileList() override;
    void OnPreviewWheel(int delta) override;
    bool IsDocumentShown() override;
    int ShownPageCount() override;
    bool IsShownOcrEnabled() override;
    bool IsShownAutoDetectOn() override;
    // While converting, nothing may change a document's areas or rotations.
    bool IsAreaEditingLocked() override;

    // The view mapping of the area services.
    int PageAtPoint(QPoint view);
    // The first and last page shown in the view's rows 0 to `height`, from
    // the layout; first past last for none.
    std::pair<int, int> PagesInView(int height);
    int GetPageXOffset(int page);
    QPointF ViewToPage(QPoint view, int page);
    QPoint PageToView(QPointF point, int page);
    // The page shown, which the commands on the current page act on (table
    // detection, the layout applied to all pages, rotation, Prev and Next)
    // and the page box names: the page gone to while the view stands where
    // going there put it, else the page at the view's centre; 0 when nothing
    // is shown.
    int ShownPage() const;

    // The bound document (set on the services by the window) fitted to the
    // width, from its first page.
    void ShowFittedToWidth();
    void RefreshPreview();
    void UpdatePreviewScrollBars(long long contentWidth, long long contentHeight);
    void SetPreviewScrollRange(long long contentSize, ScrollBarEx* bar, int viewSize);
    int ScaleScrollPos(long long position);
    void HidePreviewScrollBars();
    // The page count beside "/", in a size that fits its room; 0 clears it.
    void ShowPageCount(int pages);
    // -2 the previous page, -1 the next page, otherwise a page number.
    void GoToPage(int page);
    void RotateCurrentPage(bool left);
    int GetPageCount();
    void OnVScroll(int code, int position);
    void OnHScroll(int code, int position);
    void OnPreviewLineScroll(int down);
    void OnPreviewPage(int page);
    void OnPageNumberKillFocus();
    // A number typed into the page box, while it has the focus, is gone to
    // as leaving the box goes to it; the box showing the page only is left
    // alone, so that the view stays where it is.
    void EndPageNumberEditing();
    // The fit of the shown document after the window changed size.
    void FitPreviewAfterResize();

private:
    int ScrollBarThickness() const;
    // The view area with the room of the bars shown now given back.
    QRect AreaWithoutBars() const;
    // The origin against the view after the bars settled: a dimension that
    // fits is centred, any other kept within the content; the bars follow.
    void SettlePreviewOrigin(CPreviewLayout& layout);
    void SyncScrollBarPositions(const CPreviewLayout& layout);
    // Moves the view up or down by this many pixels, within the content.
    void ScrollPreviewBy(CPreviewLayout& layout, double pixels);
    // The page gone to (or turned, which brings it to the top); 0 once the
    // view moved up or down or zoomed since, or a document was shown.
    int StandingPageGoneTo() const;
    // The view stands now where going to the page put it.
    void NotePageGoneTo(const CPreviewLayout& layout, int page);

    CDocumentList& documents;
    PreviewHostingWidgets widgets;
    PreviewWindowState window;
    CPDFPreview* preview = nullptr;
    CDocumentAreaServices* services = nullptr;
    CAreaTools* tools = nullptr;
    std::map<CDocumentItem*, std::unique_ptr<CPreviewLayout>> layouts;
    QRect area;
    // In pixels: a strip of billions of pages is taller than an int counts.
    long long contentWidth = 0;
    long long contentHeight = 0;
    // A page shorter than half the view, put at its top, leaves the middle on
    // the page after it: the page gone to is kept with the view it left, so
    // that the commands on the page shown act on it, and Prev and Next step
    // one page from it, for as long as that view stands.
    struct PageGoneTo {
        const CPreviewLayout* layout = nullptr;
        int page = 0;
        float zoom = 0.0f;
        double scrollY = 0.0;
        long long contentHeight = 0;
    };
    PageGoneTo pageGoneTo;
};
