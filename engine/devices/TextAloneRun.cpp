#include "engine/devices/TextAloneRun.h"

namespace {

thread_local TextAloneRun* t_run = nullptr;

// The object number of a stream of the file; 0 for one written in place.
int ObjectNumber(fz_context* ctx, pdf_obj* stream) noexcept
{
    return stream && pdf_is_indirect(ctx, stream) ? pdf_to_num(ctx, stream) : 0;
}

}  // namespace

TextAloneRun::TextAloneRun() : outer_(t_run)
{
    t_run = this;
}

TextAloneRun::~TextAloneRun()
{
    t_run = outer_;
}

TextAloneRun* TextAloneRun::OfThisThread()
{
    return t_run;
}

bool TextAloneRun::ShowsNoText(fz_context* ctx, pdf_obj* stream) const noexcept
{
    const int number = ObjectNumber(ctx, stream);
    return number > 0 && textless_.count(number) > 0;
}

void TextAloneRun::ReadThrough(fz_context* ctx, pdf_obj* stream, std::size_t textsBefore) noexcept
{
    const int number = ObjectNumber(ctx, stream);
    if (number <= 0 || texts_ != textsBefore)
        return;
    try {
        textless_.insert(number);
    } catch (...) {
        // Read again next time.
    }
}
