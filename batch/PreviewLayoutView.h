// What a document record asks of its preview layout: the laid-out size, the
// scroll origin, the page at the view's middle, the mapping of a view point
// onto a page and each page's box. The windows make, own and drop the
// layout; the record only borrows it, on the UI thread, for as long as the
// windows keep it set.
#pragma once

#include "model/Geometry.h"
#include "model/PageSizeRuns.h"

#include <memory>
#include <vector>

class PreviewLayoutView {
public:
    virtual ~PreviewLayoutView() = default;
    // Width and height of the laid-out pages in pixels.
    virtual void GetContentSize(float& width, float& height) const = 0;
    // The scroll origin in points.
    virtual void GetScrollPosPoints(float& x, float& y) const = 0;
    // The view point (pixels) as a point of the 1-based page, in points.
    virtual void ViewToPage(int viewX, int viewY, int page, float& x, float& y) const = 0;
    // The 1-based page whose band holds the view's vertical middle.
    virtual int PageAtViewCenter(float viewHeight) const = 0;
    // The 1-based page's box in points, unturned, from its top left: where
    // its areas may lie. Empty for a page the layout does not have.
    virtual RectF PageBox(int page) const = 0;

    // The unturned sizes in points of pages 1 to `pageCount` as runs, which
    // a caller may keep past the layout and read on any thread; a page the
    // layout could not measure is 0 x 0. Asked page by page unless the
    // layout keeps its sizes as runs.
    virtual std::shared_ptr<const PageSizeRuns> PageSizes(int pageCount) const
    {
        auto sizes = std::make_shared<PageSizeRuns>();
        std::vector<PageSizeRuns::Piece> pieces;
        for (int page = 1; page <= pageCount; ++page) {
            const RectF box = PageBox(page);
            PageSizeRuns::Append(pieces, PageSizeRuns::Piece{1, -1, {box.width, box.height}});
        }
        sizes->SetPages(sizes->Fold(std::move(pieces)));
        return sizes;
    }
};
