// What a link in the page model leads to. The engine sets the kind on the
// words, pictures and links it finds; the analysis and the writers only read
// it. A plain value, safe from any thread.
#pragma once

// The numbers are the ones the page dump prints for a link; keep them.
enum class LinkKind : int {
    None = 0,         // no link
    WebAddress = 1,   // an address a browser opens
    MailAddress = 2,  // an e-mail address
    Anchor = 3,       // a place in this document: a bookmark, a slide or a page
};

// The number the page dump prints for a kind.
constexpr int LinkKindNumber(LinkKind kind)
{
    return static_cast<int>(kind);
}

// A web or mail address, which leaves the document.
constexpr bool IsExternalLink(LinkKind kind)
{
    return kind == LinkKind::WebAddress || kind == LinkKind::MailAddress;
}
