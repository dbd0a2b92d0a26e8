#include "writers/common/TextEdits.h"

#include <cstdio>
#include <memory>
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
        edited.append(text, copied, edit.offset - copied);
        edited.append(edit.replacement.begin(), edit.replacement.end());
        copied = edit.offset + edit.length;
    }
    edited.append(text, copied, Text::npos);
    text.swap(edited);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Copies `count` bytes from `in` to `out` (to nowhere when `out` is null).
bool CopyBytes(std::FILE* in, std::FILE* out, std::uint64_t count, std::vector<char>& buffer)
{
    while (count > 0) {
        const std::size_t wanted = count < buffer.size() ? static_cast<std::size_t>(count) : buffer.size();
        const std::size_t got = std::fread(buffer.data(), 1, wanted, in);
        if (got == 0)
            return false;
        if (out && std::fwrite(buffer.data(), 1, got, out) != got)
            return false;
        count -= got;
    }
    return true;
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

bool CopyFileWithEdits(const std::string& source, const std::string& target, const std::vector<TextEdit>& edits)
{
    File in(std::fopen(source.c_str(), "rb"));
    if (!in)
        return false;
    std::FILE* out = std::fopen(target.c_str(), "wb");
    if (!out)
        return false;
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    std::uint64_t at = 0;
    for (const TextEdit& edit : edits) {
        if (!ok)
            break;
        if (edit.offset < at)
            continue;
        ok = CopyBytes(in.get(), out, edit.offset - at, buffer) &&
             std::fwrite(edit.replacement.data(), 1, edit.replacement.size(), out) == edit.replacement.size() &&
             CopyBytes(in.get(), nullptr, edit.length, buffer);
        at = edit.offset + edit.length;
    }
    std::size_t got = 0;
    while (ok && (got = std::fread(buffer.data(), 1, buffer.size(), in.get())) > 0)
        ok = std::fwrite(buffer.data(), 1, got, out) == got;
    ok = ok && !std::ferror(in.get());
    // A full disk may only show when the file is closed.
    return std::fclose(out) == 0 && ok;
}
