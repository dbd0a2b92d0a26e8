/*
 * Converts between wide strings, taken as one code point per wchar_t, and UTF-8 bytes. Decoding
 * rests on DecodeUtf8, and its callers choose what an invalid byte turns into; encoding rests on
 * AppendUtf8, which replaces code points that UTF-8 cannot carry. The path pair has its own
 * mapping so that undecodable bytes survive. A NUL ends the text in both directions.
 */
#include "model/Encoding.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(char32_t c, std::string& out)
{
    // A negative wchar_t arrives here as a value above 0x10FFFF and is replaced as well.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC, for example, splits into 2, 0x02 and 0x2C and gives the bytes E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 sequence at `i`; returns false (and consumes nothing) for
// an invalid, overlong or truncated sequence.
bool DecodeUtf8(const std::string& in, size_t& i, char32_t& c)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(in[k]); };
    const unsigned char b0 = byte(i);
    size_t len;
    // The smallest code point that needs this length. It exposes overlong forms: C0 80 decodes to
    // 0, which is below 0x80, and is refused.
    char32_t min;
    if (b0 < 0x80) {
        c = b0;
        ++i;
        return true;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2; c = b0 & 0x1F; min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3; c = b0 & 0x0F; min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4; c = b0 & 0x07; min = 0x10000;
    } else {
        return false;
    }
    // Checked before the continuation bytes are read, which would otherwise run past the end of a
    // truncated text.
    if (i + len > in.size())
        return false;
    for (size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return false;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // By now `c` has been written to, so callers must not use it after a false return.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return false;
    i += len;
    return true;
}

// `fallback` is what an invalid byte becomes: U+FFFD, or the byte as Latin-1.
std::wstring DecodeText(const std::string& in, bool latin1Fallback)
{
    std::wstring out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        char32_t c;
        if (DecodeUtf8(in, i, c)) {
            if (c == 0)
                break;  // the text ends at its first NUL, as a C string would
            out += static_cast<wchar_t>(c);
        } else {
            out += latin1Fallback ? static_cast<wchar_t>(static_cast<unsigned char>(in[i]))
                                  : static_cast<wchar_t>(kReplacement);
            // Moving on by a single byte guarantees progress and lets decoding resume at the next
            // valid start: E2 82 41 gives two replacements and then the letter A.
            ++i;
        }
    }
    return out;
}

// Appends the UTF-8 of `in` up to its first NUL; false when it met one.
bool AppendEncodedText(const std::wstring& in, std::string& out)
{
    out.reserve(out.size() + in.size());
    // Runs of ASCII, most of any text we write, are copied without a
    // call per character.
    std::size_t i = 0;
    while (i < in.size()) {
        const std::size_t runStart = i;
        // The test for above 0 stops the run at a NUL and also at negative values, which
        // AppendUtf8 then replaces.
        while (i < in.size() && in[i] > 0 && in[i] < 0x80)
            ++i;
        // Narrowed through a small buffer: growing `out` first would clear
        // every byte before it is written.
        for (std::size_t k = runStart; k < i;) {
            char narrow[256];
            // A run of 600 characters goes out in pieces of 256, 256 and 88.
            const std::size_t count = std::min(sizeof narrow, i - k);
            for (std::size_t n = 0; n < count; ++n)
                narrow[n] = static_cast<char>(in[k + n]);
            out.append(narrow, count);
            k += count;
        }
        if (i == in.size())
            break;
        if (in[i] == 0)
            return false;
        AppendUtf8(static_cast<char32_t>(in[i++]), out);
    }
    return true;
}

std::string EncodeText(const std::wstring& in)
{
    std::string out;
    AppendEncodedText(in, out);
    return out;
}

}  // namespace

void Utf8ToWString(const std::string& in, std::wstring& out)
{
    // Tests the input, not the result: text that starts with a NUL is not empty and does clear
    // `out`.
    if (!in.empty())
        out = DecodeText(in, false);
}

std::wstring Utf8ToWString(const std::string& in)
{
    return DecodeText(in, false);
}

void WStringToUtf8(const std::wstring& in, std::string& out)
{
    if (!in.empty())
        out = EncodeText(in);
}

std::string WStringToUtf8(const std::wstring& in)
{
    return EncodeText(in);
}

bool AppendWStringAsUtf8(const std::wstring& in, std::string& out)
{
    return AppendEncodedText(in, out);
}

void WStringToChsNarrow(const std::wstring& in, std::string& out)
{
    // An empty input clears `out` here, unlike in WStringToUtf8.
    out = EncodeText(in);
}

std::string WStringToChsNarrow(const std::wstring& in)
{
    return EncodeText(in);
}

std::wstring PathBytesToWide(const std::string& bytes)
{
    std::wstring out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        char32_t c;
        if (DecodeUtf8(bytes, i, c)) {
            if (c == 0)
                break;
            out += static_cast<wchar_t>(c);
        } else {
            // Single bytes below 0x80 decode, so a byte that lands here is 0x80 or above and maps
            // into U+DC80..U+DCFF: E9 becomes U+DCE9. Decoded text cannot collide with these
            // values, because DecodeUtf8 refuses surrogates.
            out += static_cast<wchar_t>(0xDC00 + static_cast<unsigned char>(bytes[i]));
            ++i;
        }
    }
    return out;
}

std::string WideToPathBytes(const std::wstring& path)
{
    std::string out;
    out.reserve(path.size());
    for (wchar_t w : path) {
        if (w == 0)
            break;
        const auto c = static_cast<char32_t>(w);
        // This must be tested before AppendUtf8, which would turn the kept bytes into U+FFFD.
        // Surrogates outside this range do get replaced.
        if (c >= 0xDC80 && c <= 0xDCFF)
            out += static_cast<char>(c - 0xDC00);
        else
            AppendUtf8(c, out);
    }
    return out;
}

void NarrowToWStringUserLocale(const std::string& in, std::wstring& out)
{
    out = DecodeText(in, true);
}

void NarrowToWString(const char* in, size_t /*length*/, std::wstring& out)
{
    // A null `in` leaves `out` empty.
    out.clear();
    if (in)
        out = DecodeText(std::string(in), true);
}

int WStringToNarrowBuffer(const wchar_t* in, char* buffer, size_t size)
{
    if (!in)
        return -1;
    const std::string text = EncodeText(std::wstring(in));
    if (buffer && size > 0) {
        // One byte is kept back for the terminator. A text of 6 bytes fits a size of 7 and returns
        // 0; with a size of 6 the buffer gets 5 bytes and the result is 7.
        const size_t n = std::min(text.size(), size - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    // An empty text returns 1 whatever the size, even though a usable buffer has received its
    // terminator.
    if (text.empty())
        return 1;
    return text.size() < size ? 0 : static_cast<int>(text.size() + 1);
}
