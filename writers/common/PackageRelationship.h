// The relationship records that the package writers collect while they build
// a document's parts. Plain values.
#pragma once

#include "model/LinkKind.h"

#include <string>

enum : int {
    REL_KIND_IMAGE = 0,       // a picture; the file name follows from the relationship number
    REL_KIND_WEB_LINK = 1,    // external hyperlink
    REL_KIND_MAIL_LINK = 2,   // external e-mail link
    REL_KIND_SLIDE_JUMP = 3,  // presentation writer only
};

// Entry i (from 0) of a document's relationship vector is written as the
// relationship "rId" + (7 + i): ids 1 to 6 are the package's fixed parts.
struct PackageRelationship {
    int kind = REL_KIND_IMAGE;
    std::wstring target;

    bool operator==(const PackageRelationship&) const = default;
};

constexpr int kFirstDocumentRelationshipId = 7;

// The relationship kind a link is kept under; -1, a kind with no part, for
// no link. An anchor becomes a slide jump, which only the presentation
// writer keeps as a relationship.
constexpr int RelationshipKindOf(LinkKind kind)
{
    switch (kind) {
    case LinkKind::WebAddress: return REL_KIND_WEB_LINK;
    case LinkKind::MailAddress: return REL_KIND_MAIL_LINK;
    case LinkKind::Anchor: return REL_KIND_SLIDE_JUMP;
    case LinkKind::None: break;
    }
    return -1;
}
