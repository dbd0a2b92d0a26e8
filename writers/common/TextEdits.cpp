/*
 * Rebuilds a text in one pass, copying the stretches between edits and putting in each
 * replacement, so many edits cost a single copy.
 */
#include "writers/common/TextEdits.h"

#include <vector>

namespace {

template <class Text>
void ApplyEdits(Text& text, const std::vector<TextEdit>& edits)
{
    if (edits.empty())
        return;
    Text edited;
    edited.reserve(text.size());
    std::uint64_t copied = 0;
    for (const TextEdit& edit : edits) {
        if (edit.offset < copied || edit.offset + edit.length > text.size())
            continue;
        // "abcdef" with edits (1, 2, "X") and (4, 1, "YZ") grows to "aX", then "aXdYZ"; the rest
        // makes it "aXdYZf".
        edited.append(text, copied, edit.offset - copied);
        edited.append(edit.replacement.begin(), edit.replacement.end());
        copied = edit.offset + edit.length;
    }
    edited.append(text, copied, Text::npos);
    text.swap(edited);
}

}  // namespace

void ApplyTextEdits(std::string& text, const std::vector<TextEdit>& edits)
{
    ApplyEdits(text, edits);
}

void ApplyTextEdits(std::wstring& text, const std::vector<TextEdit>& edits)
{
    ApplyEdits(text, edits);
}
