#include "engine/PageTree.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>
#include <vector>

namespace {

using NodeKey = PageTreeIndex::NodeKey;
using Piece = PageSizeRuns::Piece;
using Size = PageSizeRuns::Size;

constexpr long kKidsBetweenCancelChecks = 4096;
// The library's lookup by number keeps the nodes on its path in a list
// that loses the first eight once it grows past them, and then may see a
// loop that is not there (or miss one that is): a deeper tree is not left
// to it.
constexpr std::size_t kLibraryLookupDepth = 8;
// More page numbers than any count holds: sums stop there.
constexpr long long kUnnumbered = 1LL << 62;

std::atomic<long long> g_pagesMeasured{0};

long long AddPages(long long a, long long b)
{
    return std::min(a + std::min(b, kUnnumbered), kUnnumbered);
}

// A node or entry by its object number; one written inside another object
// (no number) by its address, which stays put while the document is open.
NodeKey KeyOf(fz_context* ctx, pdf_obj* obj)
{
    if (pdf_is_indirect(ctx, obj))
        return static_cast<NodeKey>(pdf_to_num(ctx, obj)) << 1;
    return static_cast<NodeKey>(reinterpret_cast<std::uintptr_t>(obj)) | 1u;
}

// A kid the library's page lookup descends into: a /Pages node, or a kid
// without a type that has kids and no media box. Any other kid is a page to
// the lookup, whatever it is (a font, an annotation, a number): the library
// loads it, as an empty page when it holds nothing a page has.
bool IsPageTreeNode(fz_context* ctx, pdf_obj* kid)
{
    pdf_obj* type = pdf_dict_get(ctx, kid, PDF_NAME(Type));
    if (type)
        return pdf_name_eq(ctx, type, PDF_NAME(Pages));
    return pdf_dict_get(ctx, kid, PDF_NAME(Kids)) && !pdf_dict_get(ctx, kid, PDF_NAME(MediaBox));
}

// One kid as the walk needs it.
struct Kid {
    pdf_obj* object = nullptr;  // as the kids list holds it
    NodeKey key = 0;
    pdf_obj* node = nullptr;  // the node itself, when the kid is one
    long long taken = 0;      // the page numbers it takes in the library's numbering of its parent
    bool entry = false;       // a page entry (not a node), one the lookup finds
    bool page = false;        // a page entry that is a page dictionary
};

// Plain locals only: these run inside the library's error handling.
bool ReadKids(fz_context* ctx, pdf_obj* node, pdf_obj*& kids, int& count)
{
    int ok = 1;
    fz_var(ok);
    fz_try(ctx) {
        kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
        count = pdf_array_len(ctx, kids);
    }
    fz_catch(ctx) ok = 0;
    return ok != 0;
}

bool ReadKid(fz_context* ctx, pdf_obj* kids, int i, Kid& out)
{
    int ok = 1;
    fz_var(ok);
    fz_try(ctx) {
        pdf_obj* kid = pdf_array_get(ctx, kids, i);
        out.object = kid;
        out.key = KeyOf(ctx, kid);
        if (IsPageTreeNode(ctx, kid)) {
            out.node = pdf_resolve_indirect(ctx, kid);
            out.taken = std::max(0, pdf_dict_get_int(ctx, kid, PDF_NAME(Count)));
        } else {
            out.taken = 1;
            // A null kid takes its number, but the lookup never finds it. A
            // kid that is no dictionary (a reference to a missing or broken
            // object) is found, as a page that cannot be read.
            out.entry = kid != nullptr;
            out.page = out.entry && IsPageDictionary(ctx, kid);
        }
    }
    fz_catch(ctx) ok = 0;
    return ok != 0;
}

// The page's size as the library bounds it; false when it has none.
bool MeasurePage(fz_context* ctx, pdf_obj* entry, Size& size)
{
    g_pagesMeasured.fetch_add(1, std::memory_order_relaxed);
    int ok = 0;
    fz_rect box = fz_empty_rect;
    fz_var(ok);
    fz_try(ctx) {
        if (IsPageDictionary(ctx, entry)) {
            SettleInheritedPageItems(ctx, entry);
            fz_rect media = fz_empty_rect;
            fz_matrix ctm = fz_identity;
            pdf_page_obj_transform(ctx, entry, &media, &ctm);
            box = fz_transform_rect(media, ctm);
            ok = 1;
        }
    }
    fz_catch(ctx) ok = 0;
    size = {box.x1 - box.x0, box.y1 - box.y0};
    return ok != 0 && size.width > 0.0f && size.height > 0.0f;
}

// What a node's kids hold, numbered from 0 within the node.
struct Summary {
    long long entries = 0;
    long long pages = 0;
    Piece sizes;        // measured walks only
    bool alike = true;  // the library's lookup numbers them as the engine does
};

// Where sizes are measured: each distinct page object once.
struct Measuring {
    PageSizeRuns& runs;
    Size fallback;
    std::unordered_map<NodeKey, Size> measured;
};

class Walk {
public:
    Walk(fz_context* ctx, const std::function<bool()>& cancelled, Measuring* measuring)
        : ctx_(ctx), cancelled_(cancelled), measuring_(measuring)
    {
    }

    // The entries under `root`, numbered below `cap`, walked depth first
    // with a stack of the open nodes: a node met again on its own path is
    // a loop, not more pages.
    Summary Run(pdf_obj* root, NodeKey rootKey, long long cap)
    {
        Open(root, rootKey, cap, -1);
        while (true) {
            Frame& frame = frames_.back();
            if (frame.next < frame.count && frame.sum.entries < frame.cap && !Stopped()) {
                Step(frame);
                continue;
            }
            Frame done = std::move(frame);
            frames_.pop_back();
            open_.erase(done.key);
            const bool complete = done.complete && done.next >= done.count && !Stopped();
            if (measuring_)
                done.sum.sizes = measuring_->runs.Fold(std::move(done.pieces));
            if (frames_.empty())
                return done.sum;
            if (complete)
                done_.emplace(done.key, done.sum);
            Merge(frames_.back(), done.sum, done.taken, complete);
        }
    }

    bool Damaged() const { return damaged_; }
    bool Cancelled() const { return cancelledAnswered_; }
    // The most nodes open at once: the longest path walked.
    std::size_t Deepest() const { return deepest_; }

    // The entries under each node walked whole, and the kids that close a loop.
    std::unordered_map<NodeKey, long long> Entries() const
    {
        std::unordered_map<NodeKey, long long> entries;
        for (const auto& [key, sum] : done_)
            entries.emplace(key, sum.entries);
        return entries;
    }
    const std::set<std::pair<NodeKey, int>>& Skipped() const { return skipped_; }
    const std::set<std::pair<NodeKey, int>>& Refused() const { return refused_; }

private:
    struct Frame {
        pdf_obj* kids = nullptr;
        NodeKey key = 0;
        int count = 0;
        int next = 0;
        long long cap = 0;
        long long taken = 0;  // what the parent's numbering gives it
        bool complete = true;
        Summary sum;
        std::vector<Piece> pieces;
    };

    void Open(pdf_obj* node, NodeKey key, long long cap, long long taken)
    {
        Frame frame;
        frame.key = key;
        frame.cap = cap;
        frame.taken = taken;
        if (!ReadKids(ctx_, node, frame.kids, frame.count))
            damaged_ = true;
        open_.insert(key);
        frames_.push_back(std::move(frame));
        deepest_ = std::max(deepest_, frames_.size());
    }

    void Merge(Frame& into, const Summary& sum, long long taken, bool complete)
    {
        into.sum.entries = AddPages(into.sum.entries, sum.entries);
        into.sum.pages = AddPages(into.sum.pages, sum.pages);
        // A node that holds other than its count moves the library's numbers
        // of every page after it. One cut short by the cap is not known
        // whole, but once its entries pass its count the library numbers the
        // entries past the count from its next kid on: they part already.
        const bool countHolds = complete ? taken == sum.entries : sum.entries <= taken;
        into.sum.alike = into.sum.alike && sum.alike && countHolds;
        into.complete = into.complete && complete;
        if (measuring_)
            PageSizeRuns::Append(into.pieces, sum.sizes);
    }

    // The next kid of `frame`; a node is summarised once, whoever shares it,
    // and only one the cap cuts through is walked anew.
    void Step(Frame& frame)
    {
        if (++visits_ % kKidsBetweenCancelChecks == 0 && cancelled_ && cancelled_())
            cancelledAnswered_ = true;
        const int place = frame.next++;
        Kid kid;
        if (!ReadKid(ctx_, frame.kids, place, kid)) {
            damaged_ = true;
            return;
        }
        if (kid.node) {
            if (open_.count(kid.key)) {
                frame.sum.alike = false;
                skipped_.emplace(frame.key, place);
                return;
            }
            // A node past the deepest level walked is refused before its
            // objects are read: one entry that is no page, wherever it is
            // listed this deep, and the walk goes on with its parent's
            // next kid.
            if (frames_.size() >= kMostPageTreeDepth) {
                frame.sum.alike = false;
                refused_.emplace(frame.key, place);
                ++frame.sum.entries;
                if (measuring_)
                    PageSizeRuns::Append(frame.pieces, Piece{1, -1, measuring_->fallback});
                return;
            }
            const long long room = frame.cap - frame.sum.entries;
            if (const auto found = done_.find(kid.key); found != done_.end() && found->second.entries <= room) {
                Merge(frame, found->second, kid.taken, true);
                return;
            }
            Open(kid.node, kid.key, room, kid.taken);  // `frame` is not used past here
            return;
        }
        if (!kid.entry) {
            frame.sum.alike = false;
            return;
        }
        ++frame.sum.entries;
        frame.sum.pages += kid.page ? 1 : 0;
        if (measuring_)
            PageSizeRuns::Append(frame.pieces, Piece{1, -1, Measure(kid)});
    }

    Size Measure(const Kid& kid)
    {
        const bool shared = pdf_is_indirect(ctx_, kid.object) != 0;
        if (shared) {
            if (const auto found = measuring_->measured.find(kid.key); found != measuring_->measured.end())
                return found->second;
        }
        Size size;
        if (!kid.page || !MeasurePage(ctx_, kid.object, size))
            size = measuring_->fallback;
        if (shared)
            measuring_->measured.emplace(kid.key, size);
        return size;
    }

    bool Stopped() const { return damaged_ || cancelledAnswered_; }

    fz_context* ctx_;
    const std::function<bool()>& cancelled_;
    Measuring* measuring_;
    std::vector<Frame> frames_;
    std::unordered_map<NodeKey, Summary> done_;
    std::unordered_set<NodeKey> open_;
    std::set<std::pair<NodeKey, int>> skipped_;
    std::set<std::pair<NodeKey, int>> refused_;
    long visits_ = 0;
    std::size_t deepest_ = 0;
    bool damaged_ = false;
    bool cancelledAnswered_ = false;
};

// The root of the tree, which the library always takes as a node; one that
// has no kids at all is taken as the document's one page, as it may be.
pdf_obj* ReadRoot(fz_context* ctx, pdf_document* pdf, bool& isNode, bool& ok, NodeKey& key)
{
    pdf_obj* root = nullptr;
    int node = 0;
    int fine = 1;
    fz_var(root);
    fz_var(node);
    fz_var(fine);
    fz_try(ctx) {
        root = pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/Pages");
        if (!pdf_is_dict(ctx, root))
            root = nullptr;
        else
            node = pdf_is_array(ctx, pdf_dict_get(ctx, root, PDF_NAME(Kids))) ||
                   pdf_name_eq(ctx, pdf_dict_get(ctx, root, PDF_NAME(Type)), PDF_NAME(Pages));
        if (root) {
            key = KeyOf(ctx, root);
            root = pdf_resolve_indirect(ctx, root);
        }
    }
    fz_catch(ctx) {
        root = nullptr;
        fine = 0;
    }
    isNode = node != 0;
    ok = fine != 0;
    return root;
}

// The root a walk of at most `limit` pages starts from, or null when there
// is nothing to walk: the cancel asked first, no root that can be read (said
// as damage in `result`) or no page to take.
template <typename Result>
pdf_obj* WalkRoot(fz_context* ctx, pdf_document* pdf, long long limit, const std::function<bool()>& cancelled,
                  Result& result, bool& isNode, NodeKey& rootKey)
{
    if (cancelled && cancelled()) {
        result.cancelled = true;
        return nullptr;
    }
    bool ok = true;
    pdf_obj* root = ReadRoot(ctx, pdf, isNode, ok, rootKey);
    result.damaged = !ok;
    return limit > 0 ? root : nullptr;
}

// The walk a count and a measure share, from the root of the tree: the
// cancel asked first, a root that cannot be read said as damage, a root
// that is no node taken by `onePage` as the document's one page, any
// other walked with `measuring` (null: sizes are not read) and handed with
// its summary to `walked`.
template <typename Result, typename OnePage, typename Walked>
void WalkFromRoot(fz_context* ctx, pdf_document* pdf, long long limit, const std::function<bool()>& cancelled,
                  Measuring* measuring, Result& result, OnePage onePage, Walked walked)
{
    bool isNode = false;
    NodeKey rootKey = 0;
    pdf_obj* root = WalkRoot(ctx, pdf, limit, cancelled, result, isNode, rootKey);
    if (!root)
        return;
    if (!isNode) {
        onePage(root);
        return;
    }
    Walk walk(ctx, cancelled, measuring);
    const Summary sum = walk.Run(root, rootKey, limit);
    result.damaged = walk.Damaged();
    result.cancelled = walk.Cancelled();
    walked(root, walk, sum);
}

}  // namespace

PageTreeIndex::PageTreeIndex(pdf_document* pdf, std::unordered_map<NodeKey, long long> entries,
                             std::set<std::pair<NodeKey, int>> skipped, std::set<std::pair<NodeKey, int>> refused,
                             long long count, std::size_t depth)
    : pdf_(pdf), entries_(std::move(entries)), skipped_(std::move(skipped)), refused_(std::move(refused)),
      count_(count), depth_(depth)
{
}

pdf_obj* PageTreeIndex::Entry(fz_context* ctx, int index) const
{
    if (index < 0 || index >= count_)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot find page %d in page tree", index + 1);
    pdf_obj* node = pdf_dict_getp(ctx, pdf_trailer(ctx, pdf_), "Root/Pages");
    NodeKey key = KeyOf(ctx, node);
    long long skip = index;
    // Each step goes one node down a path the walk took: no more steps
    // than its longest path.
    for (std::size_t steps = 0; steps <= depth_; ++steps) {
        pdf_obj* kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
        const int count = pdf_array_len(ctx, kids);
        pdf_obj* down = nullptr;
        NodeKey downKey = 0;
        for (int i = 0; i < count && !down; ++i) {
            if (skipped_.count({key, i}))
                continue;
            pdf_obj* kid = pdf_array_get(ctx, kids, i);
            if (!kid)
                continue;
            if (!refused_.empty() && refused_.count({key, i})) {
                if (skip == 0)
                    fz_throw(ctx, FZ_ERROR_SYNTAX, "it lies more than %zu levels deep in the page tree",
                             kMostPageTreeDepth);
                --skip;
                continue;
            }
            if (!IsPageTreeNode(ctx, kid)) {
                if (skip == 0)
                    return kid;
                --skip;
                continue;
            }
            const NodeKey kidKey = KeyOf(ctx, kid);
            const auto found = entries_.find(kidKey);
            if (found == entries_.end() || skip < found->second) {
                down = kid;
                downKey = kidKey;
            } else {
                skip -= found->second;
            }
        }
        if (!down)
            break;
        node = down;
        key = downKey;
    }
    fz_throw(ctx, FZ_ERROR_GENERIC, "cannot find page %d in page tree", index + 1);
}

long long PagesMeasuredCount()
{
    return g_pagesMeasured.load(std::memory_order_relaxed);
}

DeclaredPages ReadDeclaredPages(fz_context* ctx, pdf_document* pdf)
{
    DeclaredPages declared;
    int isWhole = 0;
    long long value = 0;
    fz_var(isWhole);
    fz_var(value);
    fz_try(ctx) {
        pdf_obj* count = pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/Pages/Count");
        isWhole = pdf_is_int(ctx, count);
        value = isWhole ? pdf_to_int64(ctx, count) : 0;
    }
    fz_catch(ctx) isWhole = 0;
    declared.whole = isWhole && value >= 0;
    declared.count = declared.whole ? value : 0;
    return declared;
}

PageTreeCount CountPageTree(fz_context* ctx, pdf_document* pdf, long long limit,
                            const std::function<bool()>& cancelled)
{
    PageTreeCount result;
    const auto onePage = [&](pdf_obj*) { result.numbered = result.entries = result.pages = 1; };
    const auto walked = [&](pdf_obj* root, const Walk& walk, const Summary& sum) {
        pdf_obj* kids = nullptr;
        int count = 0;
        if (ReadKids(ctx, root, kids, count)) {
            for (int i = 0; i < count; ++i) {
                Kid kid;
                if (ReadKid(ctx, kids, i, kid))
                    result.rootNumbers = AddPages(result.rootNumbers, kid.taken);
            }
        }
        result.numbered = sum.entries;
        result.entries = sum.entries;
        result.pages = sum.pages;
        result.refused = static_cast<long long>(walk.Refused().size());
        result.numberedAlike = sum.alike && walk.Deepest() <= kLibraryLookupDepth;
        if (!result.numberedAlike && !result.cancelled)
            result.index = std::make_shared<PageTreeIndex>(pdf, walk.Entries(), walk.Skipped(), walk.Refused(),
                                                           sum.entries, walk.Deepest());
    };
    WalkFromRoot(ctx, pdf, limit, cancelled, nullptr, result, onePage, walked);
    return result;
}

MeasuredPages MeasurePageTree(fz_context* ctx, pdf_document* pdf, long long limit, PageSizeRuns::Size fallback,
                              const std::function<bool()>& cancelled)
{
    MeasuredPages result;
    Measuring measuring{result.sizes, fallback, {}};
    const auto onePage = [&](pdf_obj* root) {
        Size size;
        result.sizes = PageSizeRuns(1, MeasurePage(ctx, root, size) ? size : fallback);
    };
    const auto walked = [&](pdf_obj*, const Walk&, const Summary& sum) {
        if (result.cancelled)
            result.sizes = PageSizeRuns();
        else
            result.sizes.SetPages(sum.sizes);
    };
    WalkFromRoot(ctx, pdf, limit, cancelled, &measuring, result, onePage, walked);
    return result;
}
