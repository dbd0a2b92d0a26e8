// How the package writers turn a page model link target into what their
// formats write: web and mail addresses as a reader opens them, page jumps as
// the PDF page they name. Pure string work, safe from any thread.
#pragma once

#include "writers/common/PackageRelationship.h"

#include <optional>
#include <string>

// The address a web (REL_KIND_WEB_LINK) or mail (REL_KIND_MAIL_LINK) link
// opens: "mailto:" before a bare mail address, "http://" before a web target
// without a scheme; a target that already has its scheme stays as it is.
// The result is raw text: escape it for the format that writes it.
std::wstring LinkTarget(int kind, const std::wstring& target);
// The same for the link of a word or picture of the page model.
inline std::wstring LinkTarget(LinkKind kind, const std::wstring& target)
{
    return LinkTarget(RelationshipKindOf(kind), target);
}

// The 1-based PDF page that an internal link target names. The page model
// gives the destination's page index counted from 0 as decimal text (empty
// for the first page). Nothing when the target is no such number.
std::optional<int> LinkTargetPdfPage(const std::wstring& target);

// Copies `source` over `target` when `source` is a regular file; false when
// it is not or the copy fails. A failed copy leaves the target as it was.
// The writers copy the page picture over their package's thumbnail with it.
bool CopyFileOver(const std::wstring& source, const std::wstring& target);
