// Hostile trees of named destinations for tests: a two-page PDF whose first
// page holds the word "Chained" under a link to a named destination, kept in
// a chain of /Names /Dests nodes each with one kid, whose /Limits all claim
// the name. The PDF library cannot write object streams, which make a chain
// of many thousand levels small, so the file is written here byte by byte
// (the streams deflated).
#pragma once

#include <string>

namespace pwtest {

struct NameChainPdf {
    int depth = 40;              // nodes from the root down to the leaf, the leaf not counted
    bool objectStreams = false;  // the nodes packed into compressed object streams
    // When false, the chain lies: every level claims the name and the leaf
    // lacks it. When true, the leaf maps it to the top of page 2 (the jump's
    // target is y 0 of page index 1).
    bool leafHasName = false;
    std::string name = "m";  // the name the link asks for; between "a" and "z"
    // An object whose offset in the cross-reference table is a few bytes
    // off, so that the library rebuilds the table when it first reads it; 0
    // for none. 3 is page 1, 4 page 2 (the destination's page), 5 the tree's
    // root, 6 page 1's content stream, 7 on the other nodes and the leaf.
    // Only without object streams.
    int misplacedObject = 0;
};

// The bytes of the PDF.
std::string NameChainPdfBytes(const NameChainPdf& spec);

}  // namespace pwtest
