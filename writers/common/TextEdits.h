// Small replacements in a text, by offset: how a writer that streams a part
// still mends a few places once later pages are known, a piece at a time,
// without holding the part. Plain values and pure functions; safe from any
// thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Replaces `length` bytes (characters, for a wide text) at `offset` with
// `replacement` (ASCII).
struct TextEdit {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::string replacement;

    bool operator==(const TextEdit&) const = default;
};

// Edits must be in increasing order of offset and must not overlap; one that
// reaches past the end of the text is not applied.
void ApplyTextEdits(std::string& text, const std::vector<TextEdit>& edits);
void ApplyTextEdits(std::wstring& text, const std::vector<TextEdit>& edits);
