// A converted DOCX page built ahead of its turn, possibly on a page thread,
// and what the writer's thread does with it when the turn comes. The page is
// built as if it were the document's first page with pictures or links, and
// then kept with symbolic relationship ids: its body is a list of pieces,
// each followed by the id of one of the page's own relationships, which gets
// its number in the document only when the page is added. The first picture
// of a page defines the picture type, as the document's first picture must;
// that definition is a piece of its own, left out when the document has a
// picture already. Plain values and pure string work; any thread.
#pragma once

#include "writers/common/PackageRelationship.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

struct DocxPreparedPage {
    struct Piece {
        std::string bytes;      // UTF-8
        int relationship = -1;  // the page's relationship whose id follows; -1: none
        bool pictureType = false;  // the picture type definition, and nothing else
        bool partEnd = false;      // ends one of the parts the body was handed on in
        std::size_t spooled = 0;   // its bytes wait in the spool file, in order, instead of in `bytes`
    };
    std::vector<Piece> pieces;
    std::vector<PackageRelationship> relationships;
    std::wstring pictureFolder;  // empty when the page has no picture; the pictures by their page ids
    bool pageLinks = false;      // holds links to pages that are resolved in order
    std::filesystem::path spoolPath;  // where the spooled pieces wait; empty when every piece holds its bytes
};

// The pieces of `body`, a page body built with the page's relationships
// numbered from kFirstDocumentRelationshipId (`relationshipCount` of them);
// `pictureType` is the UTF-8 picture type definition when the page has a
// picture, empty otherwise.
std::vector<DocxPreparedPage::Piece> SplitPreparedBody(std::string body, std::size_t relationshipCount,
                                                       const std::string& pictureType);

// The body of the prepared page with the id of its relationship i numbered
// kFirstDocumentRelationshipId + `firstIndex` + i, without the picture type
// definition when `withPictureType` is false.
std::string AssemblePreparedBody(std::vector<DocxPreparedPage::Piece> pieces, int firstIndex, bool withPictureType);
