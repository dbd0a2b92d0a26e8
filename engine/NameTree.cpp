#include "engine/NameTree.h"

#include <algorithm>
#include <unordered_set>

namespace {

// What the walk needs of one node. Filled inside the library's error
// handling, so only plain members.
struct NodeView {
    pdf_obj* resolved = nullptr;  // the node itself, the same for every reference to it
    pdf_obj* kids = nullptr;
    pdf_obj* names = nullptr;
    int kidCount = 0;
    int nameCount = 0;  // items of /Names: keys and values
};

NodeView ReadNode(fz_context* ctx, pdf_obj* node)
{
    NodeView view;
    fz_var(view);
    fz_try(ctx) {
        pdf_obj* resolved = pdf_resolve_indirect_chain(ctx, node);
        if (pdf_is_dict(ctx, resolved)) {
            view.resolved = resolved;
            view.kids = pdf_dict_get(ctx, resolved, PDF_NAME(Kids));
            view.names = pdf_dict_get(ctx, resolved, PDF_NAME(Names));
            view.kidCount = pdf_is_array(ctx, view.kids) ? pdf_array_len(ctx, view.kids) : 0;
            view.nameCount = pdf_is_array(ctx, view.names) ? pdf_array_len(ctx, view.names) : 0;
        }
    }
    fz_catch(ctx) view = NodeView{};
    return view;
}

pdf_obj* ArrayItem(fz_context* ctx, pdf_obj* array, int index)
{
    pdf_obj* item = nullptr;
    fz_var(item);
    fz_try(ctx) item = pdf_array_get(ctx, array, index);
    fz_catch(ctx) item = nullptr;
    return item;
}

// Appends the node's key and value pairs; false when the bound on names cut
// them short.
bool AddNames(fz_context* ctx, const NodeView& node, const NameTreeLimits& limits, NameTreeRead& read)
{
    for (int i = 0; i + 1 < node.nameCount; i += 2) {
        if (static_cast<long>(read.entries.size()) >= limits.maxNames)
            return false;
        read.entries.push_back({ArrayItem(ctx, node.names, i), ArrayItem(ctx, node.names, i + 1)});
    }
    return true;
}

struct Pending {
    pdf_obj* node;
    int depth;
};

// The node's kids go on the stack last first, so that the first is read
// first; `pushed` counts every node ever put there, which bounds the stack.
bool PushKids(fz_context* ctx, const NodeView& node, int depth, const NameTreeLimits& limits,
              std::vector<Pending>& stack, long& pushed)
{
    const long room = limits.maxNodes - pushed;
    const int taken = static_cast<int>(std::min<long>(node.kidCount, std::max<long>(room, 0)));
    for (int i = taken; i-- > 0;)
        stack.push_back({ArrayItem(ctx, node.kids, i), depth + 1});
    pushed += taken;
    return taken == node.kidCount;
}

// The document's /Names dictionary and the root of its /Dests tree, when
// that root has kids; both null otherwise.
struct DestinationTree {
    pdf_obj* names = nullptr;
    pdf_obj* root = nullptr;
};

DestinationTree FindDestinationTree(fz_context* ctx, pdf_document* pdf)
{
    DestinationTree tree;
    fz_var(tree);
    fz_try(ctx) {
        pdf_obj* names = pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/Names");
        pdf_obj* root = pdf_dict_get(ctx, names, PDF_NAME(Dests));
        if (pdf_dict_get(ctx, root, PDF_NAME(Kids))) {
            tree.names = names;
            tree.root = root;
        }
    }
    fz_catch(ctx) tree = DestinationTree{};
    return tree;
}

// Puts a leaf of `count` entries in place of the /Dests tree of `names`. Should
// the library fail to make it, the tree goes without a replacement: its names
// are lost, but no page load walks it again.
void ReplaceTree(fz_context* ctx, pdf_document* pdf, pdf_obj* names, const NameTreeEntry* entries, size_t count)
{
    pdf_obj* leaf = nullptr;
    fz_var(leaf);
    fz_try(ctx) {
        leaf = pdf_new_dict(ctx, pdf, 1);
        pdf_obj* array = pdf_dict_put_array(ctx, leaf, PDF_NAME(Names), static_cast<int>(2 * count));
        for (size_t i = 0; i < count; ++i) {
            pdf_array_push(ctx, array, entries[i].key ? entries[i].key : PDF_NULL);
            pdf_array_push(ctx, array, entries[i].value ? entries[i].value : PDF_NULL);
        }
        pdf_dict_put(ctx, names, PDF_NAME(Dests), leaf);
    }
    fz_always(ctx) pdf_drop_obj(ctx, leaf);
    fz_catch(ctx) {
        fz_try(ctx) pdf_dict_del(ctx, names, PDF_NAME(Dests));
        fz_catch(ctx) {
            // Nothing more can be done with a document the library cannot change.
        }
    }
}

}  // namespace

NameTreeRead ReadNameTree(fz_context* ctx, pdf_obj* root, const NameTreeLimits& limits,
                          const std::function<bool()>& cancelled)
{
    NameTreeRead read;
    std::vector<Pending> stack{{root, 0}};
    std::unordered_set<pdf_obj*> seen;
    long pushed = 1;
    long visited = 0;
    while (!stack.empty()) {
        if (++visited % 256 == 0 && cancelled && cancelled()) {
            read.complete = false;
            break;
        }
        const Pending next = stack.back();
        stack.pop_back();
        const NodeView node = ReadNode(ctx, next.node);
        if (!node.resolved || !seen.insert(node.resolved).second)
            continue;
        if (!AddNames(ctx, node, limits, read)) {
            read.complete = false;
            break;
        }
        if (node.kidCount > 0 && next.depth >= limits.maxDepth)
            read.complete = false;
        else if (node.kidCount > 0 && !PushKids(ctx, node, next.depth, limits, stack, pushed))
            read.complete = false;
    }
    return read;
}

bool FlattenDestinationNameTree(fz_context* ctx, fz_document* doc, const std::function<bool()>& cancelled,
                                const NameTreeLimits& limits)
{
    pdf_document* pdf = doc ? pdf_specifics(ctx, doc) : nullptr;
    if (!pdf)
        return true;
    // A damaged node read on the way can make the library rebuild the
    // document's cross-reference from the file, and with it a fresh copy of
    // the whole tree, which the library would then walk: the tree is read
    // again from the rebuilt document. The library rebuilds a document once.
    for (int pass = 0;; ++pass) {
        const int rebuilds = pdf->repair_attempted;
        const DestinationTree tree = FindDestinationTree(ctx, pdf);
        if (!tree.root)
            return true;
        const NameTreeRead read = ReadNameTree(ctx, tree.root, limits, cancelled);
        if (pdf->repair_attempted != rebuilds && pass == 0)
            continue;
        ReplaceTree(ctx, pdf, tree.names, read.entries.data(), read.entries.size());
        return read.complete;
    }
}
