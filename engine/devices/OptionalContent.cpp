// Whether content marked optional is hidden, decided for the library's
// interpreter, whose calls the linker hands to this (PW_MUPDF_WRAPPED). The
// library decides a membership dictionary (/Type /OCMD) by deciding every
// entry of its /OCGs anew, down to the groups, with no count and no cancel
// on the way: forty dictionaries of a few kilobytes, each listing the one
// before twice, ask 2^40 decisions of one marked-content operator or one
// form's /OC. Here one question decides each dictionary once, by the
// library's own rules as it applies them: its policies as it combines them
// (an /AllOn dictionary of a list is shown and an /AnyOff one hidden, as it
// has it), a visibility expression shown, a dictionary reached again within
// its own decision shown, a group (/Type /OCG) decided by the library. A
// graph without such a loop, as every sound file has, is answered as the
// library answers it; one with a loop gets the answer of one walk. Every
// entry decided is counted into the drawing work of the thread's run
// (DrawWork::kUnitsPerMembershipEntry), which answers a cancel there.
#include "engine/devices/DrawWork.h"
#include "engine/devices/Fitz.h"

#include <unordered_map>
#include <vector>

extern "C" {
int __real_pdf_is_ocg_hidden(fz_context* ctx, pdf_document* doc, pdf_obj* rdb, const char* usage, pdf_obj* ocg);
}

namespace {

// A name stands for the entry of the resources' /Properties it names.
pdf_obj* Named(fz_context* ctx, pdf_obj* rdb, pdf_obj* ocg)
{
    return pdf_is_name(ctx, ocg) ? pdf_dict_get(ctx, pdf_dict_get(ctx, rdb, PDF_NAME(Properties)), ocg) : ocg;
}

bool IsMembership(fz_context* ctx, pdf_obj* ocg)
{
    return ocg && pdf_name_eq(ctx, pdf_dict_get(ctx, ocg, PDF_NAME(Type)), PDF_NAME(OCMD));
}

// The library's combination of a dictionary's entries: bit 0 set, an entry
// hidden counts as is (else as shown); bit 1 set, the entries are ANDed
// (else ORed); the dictionary is hidden when what they make is false.
int Policy(fz_context* ctx, pdf_obj* membership)
{
    pdf_obj* name = pdf_dict_get(ctx, membership, PDF_NAME(P));
    if (pdf_name_eq(ctx, name, PDF_NAME(AllOn)))
        return 1;
    if (pdf_name_eq(ctx, name, PDF_NAME(AnyOff)))
        return 2;
    if (pdf_name_eq(ctx, name, PDF_NAME(AllOff)))
        return 3;
    return 0;
}

// One membership dictionary being decided.
struct Deciding {
    pdf_obj* entries;  // its /OCGs: a list, or a single entry
    int num;           // its object number; 0 for a direct dictionary
    int policy;
    int next;          // the entry to decide next
    int count;         // entries in the list; -1 for a single entry
    int on;
};

// One question's walk. Its containers live outside the library's error
// frame; the walk itself holds only plain values, so that the library's
// error may jump out of it, and it throws no C++ exception.
class MembershipWalk {
public:
    MembershipWalk(fz_context* ctx, pdf_document* doc, pdf_obj* rdb, const char* usage)
        : ctx_(ctx), doc_(doc), rdb_(rdb), usage_(usage)
    {
    }

    // 1 when `membership`, a membership dictionary, hides its content. May
    // raise the library's error: its own, memory run out, the drawing work
    // cut or cancelled.
    int Decide(pdf_obj* membership)
    {
        if (!Open(membership))
            fz_throw(ctx_, FZ_ERROR_MEMORY, "cannot decide the optional content: out of memory");
        for (;;) {
            Deciding& top = deciding_.back();
            if (top.next < (top.count < 0 ? 1 : top.count)) {
                pdf_obj* entry = top.count < 0 ? top.entries : pdf_array_get(ctx_, top.entries, top.next);
                ++top.next;
                CountOrAbort(ctx_, 1.0, DrawWork::kUnitsPerMembershipEntry);
                const int hidden = Entry(entry);
                if (hidden == kOpened)
                    continue;
                Combine(deciding_.back(), hidden);
                continue;
            }
            const int hidden = !top.on;
            // Put in place, as it stands marked, when it was opened.
            if (const auto marked = marks_.find(top.num); marked != marks_.end())
                marked->second = hidden ? Mark::Hidden : Mark::Shown;
            deciding_.pop_back();
            if (deciding_.empty())
                return hidden;
            Combine(deciding_.back(), hidden);
        }
    }

private:
    enum class Mark : char { Deciding, Hidden, Shown };
    static constexpr int kOpened = -1;

    // An entry's answer, or kOpened for a membership dictionary now being
    // decided on top of the others.
    int Entry(pdf_obj* entry)
    {
        pdf_obj* ocg = Named(ctx_, rdb_, entry);
        if (!ocg)
            return 0;
        const int num = pdf_to_num(ctx_, ocg);
        if (num > 0) {
            const auto known = marks_.find(num);
            if (known != marks_.end())
                return known->second == Mark::Hidden ? 1 : 0;  // a loop back is shown
        }
        pdf_obj* type = pdf_dict_get(ctx_, ocg, PDF_NAME(Type));
        if (pdf_name_eq(ctx_, type, PDF_NAME(OCG)))
            return __real_pdf_is_ocg_hidden(ctx_, doc_, rdb_, usage_, ocg) ? 1 : 0;
        if (!pdf_name_eq(ctx_, type, PDF_NAME(OCMD)))
            return 0;
        if (!Open(ocg))
            fz_throw(ctx_, FZ_ERROR_MEMORY, "cannot decide the optional content: out of memory");
        return kOpened;
    }

    // Puts the dictionary on top; false when memory ran out. One whose
    // visibility expression the library does not weigh is shown at once.
    bool Open(pdf_obj* membership)
    {
        const int num = pdf_to_num(ctx_, membership);
        pdf_obj* entries = pdf_dict_get(ctx_, membership, PDF_NAME(OCGs));
        const bool expression = pdf_is_array(ctx_, pdf_dict_get(ctx_, membership, PDF_NAME(VE)));
        const int policy = Policy(ctx_, membership);
        const int count = pdf_is_array(ctx_, entries) ? pdf_array_len(ctx_, entries) : -1;
        try {
            if (expression) {
                deciding_.push_back(Deciding{nullptr, num, 0, 0, 0, 1});
            } else {
                deciding_.push_back(Deciding{entries, num, policy, 0, count, policy & 1});
            }
            if (num > 0)
                marks_[num] = Mark::Deciding;
            return true;
        } catch (...) {
            return false;
        }
    }

    static void Combine(Deciding& d, int hidden)
    {
        const int counted = (d.policy & 1) ? hidden : !hidden;
        if (d.count < 0)
            d.on = counted;
        else if (d.policy & 2)
            d.on &= counted;
        else
            d.on |= counted;
    }

    fz_context* ctx_;
    pdf_document* doc_;
    pdf_obj* rdb_;
    const char* usage_;
    std::vector<Deciding> deciding_;
    std::unordered_map<int, Mark> marks_;
};

// Decides `membership` in a walk of its own, which ends before the library's
// error, if any, goes on.
int DecideMembership(fz_context* ctx, pdf_document* doc, pdf_obj* rdb, const char* usage, pdf_obj* membership)
{
    int hidden = 0;
    int failed = 0;
    {
        MembershipWalk walk(ctx, doc, rdb, usage);
        fz_var(hidden);
        fz_var(failed);
        fz_try(ctx)
        {
            hidden = walk.Decide(membership);
        }
        fz_catch(ctx)
        {
            failed = 1;
        }
    }
    if (failed)
        fz_rethrow(ctx);
    return hidden;
}

}  // namespace

extern "C" int __wrap_pdf_is_ocg_hidden(fz_context* ctx, pdf_document* doc, pdf_obj* rdb, const char* usage,
                                        pdf_obj* ocg)
{
    pdf_obj* named = Named(ctx, rdb, ocg);
    if (!usage || !IsMembership(ctx, named))
        return __real_pdf_is_ocg_hidden(ctx, doc, rdb, usage, ocg);
    // With no groups described, the library shows everything.
    if (pdf_count_layers(ctx, doc) == 0)
        return 0;
    return DecideMembership(ctx, doc, rdb, usage, named);
}
