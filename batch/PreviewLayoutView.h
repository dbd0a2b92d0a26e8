// What a document record asks of its preview layout: the laid-out size, the
// scroll origin, the page at the view's middle, the mapping of a view point
// onto a page and each page's box. The windows make, own and drop the
// layout; the record only borrows it, on the UI thread, for as long as the
// windows keep it set.
#pragma once

#include "model/Geometry.h"
#include "model/PageSizeRuns.h"

#include <algorithm>
#include <iterator>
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

    // Each box holds from its first page until the next run's.
    struct PageBoxRun {
        int firstPage = 1;
        RectF box;
    };
    // The boxes of pages 1 to `pageCount` as runs of pages of one box, which
    // a caller may keep past the layout and read on any thread. Asked page by
    // page unless the layout keeps its sizes as runs.
    virtual std::vector<PageBoxRun> PageBoxRuns(int pageCount) const
    {
        std::vector<PageBoxRun> runs;
        for (int page = 1; page <= pageCount; ++page) {
            const RectF box = PageBox(page);
            if (runs.empty() || !(runs.back().box == box))
                runs.push_back({page, box});
        }
        return runs;
    }
    // The unturned page sizes in points as runs, which a caller may keep
    // past the layout and read on any thread; null when the layout keeps
    // none, and PageBoxRuns says.
    virtual std::shared_ptr<const PageSizeRuns> PageSizes() const { return nullptr; }
};

// The box of the 1-based page in `runs` (rising by first page); empty
// before the first run.
inline RectF PageBoxInRuns(const std::vector<PreviewLayoutView::PageBoxRun>& runs, int page)
{
    const auto after = std::upper_bound(runs.begin(), runs.end(), page,
                                        [](int wanted, const PreviewLayoutView::PageBoxRun& run) {
                                            return wanted < run.firstPage;
                                        });
    return after == runs.begin() ? RectF{} : std::prev(after)->box;
}
