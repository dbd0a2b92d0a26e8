// Small replacements in a long text, by byte offset: how a writer that
// streams a part to a file still mends a few places once later pages are
// known, without holding the part. Plain values and pure functions; safe
// from any thread.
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

// Streams the file at `source` into a new file at `target` (created or
// truncated) with the edits applied, reading a block at a time. False when
// either file fails or an edit reaches past the end of the source; the target
// may then be incomplete.
bool CopyFileWithEdits(const std::string& source, const std::string& target, const std::vector<TextEdit>& edits);
