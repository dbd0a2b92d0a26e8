// What a document record asks of its preview layout: the laid-out size, the
// scroll origin, the page at the view's middle, the mapping of a view point
// onto a page and each page's box. The windows make, own and drop the
// layout; the record only borrows it, on the UI thread, for as long as the
// windows keep it set.
#pragma once

#include "model/Geometry.h"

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
};
