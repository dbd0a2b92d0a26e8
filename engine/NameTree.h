// A document's tree of named destinations, read without trusting it. The
// library's own lookup recurses once per level and, where a node's /Limits
// claim a key its kids lack, searches each level twice: a 4 KB chain of forty
// such nodes never ends, and a chain of many thousand levels overflows the
// stack. It runs on every page load (link annotations are resolved then). So
// each document's tree is read once, by a bounded iterative walk, and the
// document held in memory gets the flattened result, one leaf, in its place:
// the library and our own link reading then search one array.
// Called on the engine's thread with the engine's context; nothing throws,
// and a tree that cannot be read gives fewer names, never an error.
#pragma once

#include "engine/devices/Fitz.h"

#include <functional>
#include <vector>

// Bounds of one walk: a real tree is a few levels deep, with a few hundred
// names a leaf.
struct NameTreeLimits {
    int maxDepth = 64;          // levels below the root still read
    long maxNodes = 200000;     // nodes read, kids and leaves alike
    long maxNames = 1000000;    // key and value pairs kept
};

// One entry of a name tree; both borrowed from the document.
struct NameTreeEntry {
    pdf_obj* key = nullptr;
    pdf_obj* value = nullptr;
};

struct NameTreeRead {
    std::vector<NameTreeEntry> entries;  // in the order a depth-first walk meets them
    bool complete = true;                // false: a bound or the cancel stopped the walk
};

// The entries of the tree rooted at `root`. Each node is read once however
// often it is referred to (a node met again is skipped, so cycles and shared
// subtrees cost nothing); `cancelled`, when set, is asked every few hundred
// nodes and stops the walk.
NameTreeRead ReadNameTree(fz_context* ctx, pdf_obj* root, const NameTreeLimits& limits = {},
                          const std::function<bool()>& cancelled = {});

// Puts one leaf holding the entries of the document's /Names /Dests tree in
// place of that tree, in the document held in memory (the file is not
// touched). Does nothing when the tree is already a single leaf, so it is
// cheap to call before each page load; false when a bound or the cancel cut
// the walk short (the leaf then holds what was read). Only PDF documents have
// such a tree.
bool FlattenDestinationNameTree(fz_context* ctx, fz_document* doc, const std::function<bool()>& cancelled = {},
                                const NameTreeLimits& limits = {});
