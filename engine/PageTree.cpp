#include "engine/PageTree.h"

#include "engine/devices/PageRenderer.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr int kMaxPageTreeDepth = 64;
constexpr long kKidsBetweenCancelChecks = 4096;
// More page numbers than any count holds.
constexpr long long kUnnumbered = 1LL << 62;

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
    pdf_obj* node = nullptr;  // the node itself, when the kid is one
    long long taken = 0;      // the page numbers it takes in its parent's numbering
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

// What a node's kids hold, numbered from 0 within the node.
struct Summary {
    long long last = -1;  // the number of the last page entry, or -1
    long long entries = 0;
    long long pages = 0;
};

class Walk {
public:
    Walk(fz_context* ctx, const std::function<bool()>& cancelled) : ctx_(ctx), cancelled_(cancelled) {}

    // The kids of `node` numbered below `cap`. A node met again on its own
    // path is a cycle, not more pages.
    Summary Node(pdf_obj* node, long long cap, int depth)
    {
        Summary sum;
        if (cap <= 0 || depth > kMaxPageTreeDepth || Stopped() || !open_.insert(node).second)
            return sum;
        pdf_obj* kids = nullptr;
        int count = 0;
        if (!ReadKids(ctx_, node, kids, count))
            damaged_ = true;
        long long at = 0;
        for (int i = 0; i < count && at < cap && !Stopped(); ++i) {
            if (++visits_ % kKidsBetweenCancelChecks == 0 && cancelled_ && cancelled_())
                cancelled_answered_ = true;
            Kid kid;
            if (!ReadKid(ctx_, kids, i, kid)) {
                damaged_ = true;
                break;
            }
            if (kid.node && kid.taken > 0) {
                // A kid wholly below the cap is summarised once, whoever
                // shares it; only the kid the cap cuts through is walked anew.
                const Summary inner = at + kid.taken <= cap ? Shared(kid.node, kid.taken, depth + 1)
                                                            : Node(kid.node, cap - at, depth + 1);
                if (inner.last >= 0)
                    sum.last = at + inner.last;
                sum.entries += inner.entries;
                sum.pages += inner.pages;
            } else if (kid.entry) {
                sum.last = at;
                ++sum.entries;
                sum.pages += kid.page ? 1 : 0;
            }
            at += kid.taken;
        }
        open_.erase(node);
        return sum;
    }

    bool Damaged() const { return damaged_; }
    bool Cancelled() const { return cancelled_answered_; }

private:
    Summary Shared(pdf_obj* node, long long taken, int depth)
    {
        if (const auto found = done_.find(node); found != done_.end())
            return found->second;
        if (open_.count(node))
            return {};
        const Summary sum = Node(node, taken, depth);
        if (!Stopped())
            done_.emplace(node, sum);
        return sum;
    }

    bool Stopped() const { return damaged_ || cancelled_answered_; }

    fz_context* ctx_;
    const std::function<bool()>& cancelled_;
    std::unordered_map<pdf_obj*, Summary> done_;
    std::unordered_set<pdf_obj*> open_;
    long visits_ = 0;
    bool damaged_ = false;
    bool cancelled_answered_ = false;
};

// The root of the tree, which the library always takes as a node; one that
// has no kids at all is taken as the document's one page, as it may be.
pdf_obj* ReadRoot(fz_context* ctx, pdf_document* pdf, bool& isNode, bool& ok)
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
        if (root)
            root = pdf_resolve_indirect(ctx, root);
    }
    fz_catch(ctx) {
        root = nullptr;
        fine = 0;
    }
    isNode = node != 0;
    ok = fine != 0;
    return root;
}

}  // namespace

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
    if (cancelled && cancelled()) {
        result.cancelled = true;
        return result;
    }
    bool isNode = false;
    bool ok = true;
    pdf_obj* root = ReadRoot(ctx, pdf, isNode, ok);
    result.damaged = !ok;
    if (!root || limit <= 0)
        return result;
    if (!isNode) {
        result.numbered = result.entries = result.pages = 1;
        return result;
    }
    pdf_obj* kids = nullptr;
    int count = 0;
    if (ReadKids(ctx, root, kids, count)) {
        for (int i = 0; i < count; ++i) {
            Kid kid;
            if (ReadKid(ctx, kids, i, kid))
                result.rootNumbers = std::min(result.rootNumbers + kid.taken, kUnnumbered);
        }
    }
    Walk walk(ctx, cancelled);
    const Summary sum = walk.Node(root, limit, 0);
    result.numbered = sum.last + 1;
    result.entries = sum.entries;
    result.pages = sum.pages;
    result.damaged = walk.Damaged();
    result.cancelled = walk.Cancelled();
    return result;
}
