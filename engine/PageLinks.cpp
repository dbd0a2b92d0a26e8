#include "engine/PageLinks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// ---- Reading the document's links (library boundary) ----

// Uri: what the library makes of a destination or action; Address: the
// text of a URI action as the document gives it.
enum class RawKind { None, Uri, Address };

// What one annotation gives; only trivially destructible members, as it is
// filled inside the library's error handling.
struct RawLink {
    RawKind kind = RawKind::None;
    fz_rect rect = fz_empty_rect;
    char* uri = nullptr;  // the library's allocation; freed by TakeUri
};

std::string TakeUri(fz_context* ctx, RawLink& raw)
{
    std::string uri = raw.uri ? raw.uri : "";
    fz_free(ctx, raw.uri);
    raw.uri = nullptr;
    return uri;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Plain locals only: called inside the library's error handling.
pdf_obj* LookupNamedDestination(fz_context* ctx, pdf_document* doc, pdf_obj* needle)
{
    pdf_obj* found = pdf_lookup_dest(ctx, doc, needle);
    if (found || (!pdf_is_name(ctx, needle) && !pdf_is_string(ctx, needle)))
        return found;
    // A document may keep both the old dictionary of names and the name tree;
    // the library looks only into the first. The tree's keys are strings.
    if (pdf_is_string(ctx, needle))
        return pdf_lookup_name(ctx, doc, PDF_NAME(Dests), needle);
    const char* name = pdf_to_name(ctx, needle);
    pdf_obj* key = pdf_new_string(ctx, name, std::strlen(name));
    fz_var(found);
    fz_try(ctx) {
        found = pdf_lookup_name(ctx, doc, PDF_NAME(Dests), key);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, key);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
    return found;
}

// The explicit destination (page and view) a link's destination stands for:
// a name or string is looked up among the document's named destinations, a
// dictionary gives its /D. What cannot be resolved is returned as it came, so
// that the library reports it as it always did.
pdf_obj* ExplicitDestination(fz_context* ctx, pdf_document* doc, pdf_obj* dest)
{
    pdf_obj* current = dest;
    for (int depth = 0; depth < 10 && current && !pdf_is_array(ctx, current); ++depth) {
        if (pdf_is_dict(ctx, current))
            current = pdf_dict_get(ctx, current, PDF_NAME(D));
        else
            current = LookupNamedDestination(ctx, doc, current);
    }
    return pdf_is_array(ctx, current) ? current : dest;
}

// The text of a URI action. A relative one is resolved against the
// document's base address when it states one; without a base it stays as it
// is, as a web address without its scheme ("www.example.com/docs") is
// written more often than a relative one. The result is the library's
// allocation. Plain locals only: called inside the library's error handling.
char* ReadUriAction(fz_context* ctx, pdf_document* doc, pdf_obj* action)
{
    const char* uri = pdf_dict_get_text_string(ctx, action, PDF_NAME(URI));
    pdf_obj* base = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/URI/Base");
    if (!uri || !*uri || !pdf_is_string(ctx, base) || fz_is_external_link(ctx, uri) || uri[0] == '#')
        return fz_strdup(ctx, uri ? uri : "");
    return fz_asprintf(ctx, "%s%s", pdf_to_text_string(ctx, base), uri);
}

// Named actions (next page, first page...) come back from the library as
// page jumps; they are navigation commands, not links of the content, so the
// action's type is looked at before the library turns it into a URI.
RawLink ReadLinkAnnotation(fz_context* ctx, pdf_document* doc, pdf_obj* annots, int index, fz_matrix ctm,
                           int pageIndex)
{
    RawLink raw;
    fz_var(raw);
    fz_try(ctx) {
        pdf_obj* annot = pdf_array_get(ctx, annots, index);
        if (pdf_name_eq(ctx, pdf_dict_get(ctx, annot, PDF_NAME(Subtype)), PDF_NAME(Link))) {
            raw.rect = fz_transform_rect(pdf_dict_get_rect(ctx, annot, PDF_NAME(Rect)), ctm);
            pdf_obj* dest = pdf_dict_get(ctx, annot, PDF_NAME(Dest));
            pdf_obj* action = pdf_dict_get(ctx, annot, PDF_NAME(A));
            if (dest) {
                raw.uri = pdf_parse_link_dest(ctx, doc, ExplicitDestination(ctx, doc, dest));
            } else if (action) {
                pdf_obj* type = pdf_dict_get(ctx, action, PDF_NAME(S));
                pdf_obj* goTo = pdf_dict_get(ctx, action, PDF_NAME(D));
                if (pdf_name_eq(ctx, type, PDF_NAME(GoTo)) && goTo)
                    raw.uri = pdf_parse_link_dest(ctx, doc, ExplicitDestination(ctx, doc, goTo));
                else if (pdf_name_eq(ctx, type, PDF_NAME(URI)))
                    raw.uri = ReadUriAction(ctx, doc, action);
                else if (pdf_name_eq(ctx, type, PDF_NAME(GoTo)))
                    raw.uri = pdf_parse_link_action(ctx, doc, action, pageIndex);
                if (raw.uri && pdf_name_eq(ctx, type, PDF_NAME(URI)))
                    raw.kind = RawKind::Address;
            }
            if (raw.uri && raw.kind == RawKind::None)
                raw.kind = RawKind::Uri;
        }
    }
    fz_catch(ctx) {
        fz_free(ctx, raw.uri);
        raw.uri = nullptr;
        raw.kind = RawKind::None;
    }
    return raw;
}

struct ResolvedJump {
    int page = -1;
    float targetY = 0.0f;
};

ResolvedJump ResolveJump(fz_context* ctx, fz_document* doc, const char* uri)
{
    ResolvedJump jump;
    fz_link_dest dest = fz_make_link_dest_none();
    int page = -1;
    fz_var(dest);
    fz_var(page);
    fz_try(ctx) {
        dest = fz_resolve_link_dest(ctx, doc, uri);
        page = dest.loc.page < 0 ? -1 : fz_page_number_from_location(ctx, doc, dest.loc);
    }
    fz_catch(ctx) page = -1;
    jump.page = page;
    // The smaller y of the destination's corners; a view without a position
    // shows the page from its top.
    float y = std::isfinite(dest.y) ? dest.y : 0.0f;
    if (dest.type == FZ_LINK_DEST_FIT_R && std::isfinite(dest.h))
        y = std::min(y, y + dest.h);
    jump.targetY = y;
    return jump;
}

void AddAddress(const fz_rect& rect, const std::string& uri, std::vector<SourceLink>& out)
{
    // Launch actions and jumps into other files.
    if (StartsWith(uri, "file:"))
        return;
    SourceLink link;
    link.rect = RectF{rect.x0, rect.y0, rect.x1 - rect.x0, rect.y1 - rect.y0};
    link.kind = SourceLink::Address;
    link.address = uri;
    out.push_back(std::move(link));
}

void AddFromUri(fz_context* ctx, fz_document* doc, const fz_rect& rect, const std::string& uri,
                std::vector<SourceLink>& out)
{
    if (uri.empty())
        return;
    SourceLink link;
    link.rect = RectF{rect.x0, rect.y0, rect.x1 - rect.x0, rect.y1 - rect.y0};
    int external = 0;
    fz_var(external);
    fz_try(ctx) external = fz_is_external_link(ctx, uri.c_str());
    fz_catch(ctx) external = 0;
    if (external) {
        AddAddress(rect, uri, out);
        return;
    }
    const ResolvedJump jump = ResolveJump(ctx, doc, uri.c_str());
    link.kind = SourceLink::Jump;
    link.targetPage = jump.page;
    link.targetY = jump.targetY;
    out.push_back(std::move(link));
}

// Other document kinds have no named actions: the library's own list serves.
std::vector<SourceLink> LoadLibraryLinks(fz_context* ctx, fz_page* page)
{
    std::vector<SourceLink> out;
    fz_link* links = nullptr;
    fz_var(links);
    fz_try(ctx) links = fz_load_links(ctx, page);
    fz_catch(ctx) return out;
    for (fz_link* link = links; link; link = link->next)
        AddFromUri(ctx, page->doc, link->rect, link->uri ? link->uri : "", out);
    fz_drop_link(ctx, links);
    return out;
}

}  // namespace

std::vector<SourceLink> LoadSourceLinks(fz_context* ctx, fz_page* page)
{
    std::vector<SourceLink> out;
    if (!ctx || !page)
        return out;
    pdf_page* pdfPage = pdf_page_from_fz_page(ctx, page);
    if (!pdfPage)
        return LoadLibraryLinks(ctx, page);

    pdf_obj* annots = nullptr;
    int count = 0;
    fz_matrix ctm = fz_identity;
    fz_var(annots);
    fz_var(count);
    fz_var(ctm);
    fz_try(ctx) {
        annots = pdf_dict_get(ctx, pdfPage->obj, PDF_NAME(Annots));
        count = pdf_array_len(ctx, annots);
        pdf_page_transform(ctx, pdfPage, nullptr, &ctm);
    }
    fz_catch(ctx) return out;
    for (int i = 0; i < count; ++i) {
        RawLink raw = ReadLinkAnnotation(ctx, pdfPage->doc, annots, i, ctm, page->number);
        if (raw.kind == RawKind::None)
            continue;
        const fz_rect rect = raw.rect;
        const bool address = raw.kind == RawKind::Address;
        const std::string uri = TakeUri(ctx, raw);
        // A URI action names a place on the web or a mail address, with or
        // without its scheme; only "#..." points into the document.
        if (address && !uri.empty() && uri[0] != '#')
            AddAddress(rect, uri, out);
        else
            AddFromUri(ctx, page->doc, rect, uri, out);
    }
    return out;
}
