#include "analysis/LinkAttachment.h"

#include "analysis/BoxGrid.h"

#include "model/Encoding.h"
#include "model/PdfData.h"
#include "model/TextPage.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

constexpr const char* kMailto = "mailto:";
constexpr const char* kHttp = "http://";

// True for an address that begins with a scheme and "://" ("https://",
// "ftp://"): such an address is complete as it stands.
bool HasSchemeAndAuthority(const std::string& address)
{
    const size_t colon = address.find("://");
    if (colon == std::string::npos || colon == 0)
        return false;
    if (!std::isalpha(static_cast<unsigned char>(address[0])))
        return false;
    for (size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(address[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

std::string NormaliseWebAddress(const std::string& address)
{
    if (address.starts_with(kHttp) || HasSchemeAndAuthority(address))
        return address;
    if (address.size() <= 7)
        return kHttp + address;
    const size_t http = address.find(kHttp);
    if (http != std::string::npos)
        return address.substr(http);
    return kHttp + address;
}

// The scheme an address begins with ("http" of "http://x", "javascript" of
// "javascript:x"), lower case; empty when it begins with none. A name with a
// dot before the colon is a host ("www.example.com:8080"), and a colon with
// digits after it a port ("localhost:8080"): neither is a scheme.
std::string LeadingScheme(const std::string& address)
{
    const size_t colon = address.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(address[0])))
        return {};
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(address[i]);
        if (!std::isalnum(c) && c != '+' && c != '-')
            return {};
        scheme += static_cast<char>(std::tolower(c));
    }
    if (colon + 1 < address.size() && std::isdigit(static_cast<unsigned char>(address[colon + 1])))
        return {};
    return scheme;
}

// Only these open a page or a mail program in every reader; anything else
// (scripts, network shares, local programs) stays plain text.
bool IsWebScheme(const std::string& scheme)
{
    return scheme == "http" || scheme == "https" || scheme == "ftp";
}

// The address a web link goes to, or empty when it must not be a link: its
// own scheme is not a web one, and "http://" put in front would only hide it.
std::string SafeWebAddress(const std::string& address)
{
    const std::string target = NormaliseWebAddress(address);
    const std::string own = LeadingScheme(address);
    const bool prefixed = target.size() == std::strlen(kHttp) + address.size() && target.starts_with(kHttp) &&
                          target.compare(std::strlen(kHttp), std::string::npos, address) == 0;
    if (prefixed && !own.empty() && !IsWebScheme(own))
        return {};
    return IsWebScheme(LeadingScheme(target)) ? target : std::string();
}

// The length of the UTF-8 sequence at `i` when it is one of the marks that
// turn the direction of text around (U+061C, U+200E, U+200F, U+202A to
// U+202E, U+2066 to U+2069); 0 for anything else.
size_t DirectionMarkLength(const std::string& text, size_t i)
{
    const auto at = [&text, i](size_t k) { return static_cast<unsigned char>(text[i + k]); };
    if (i + 1 < text.size() && at(0) == 0xD8 && at(1) == 0x9C)
        return 2;
    if (i + 2 >= text.size() || at(0) != 0xE2)
        return 0;
    const bool marks = at(1) == 0x80 && (at(2) == 0x8E || at(2) == 0x8F || (at(2) >= 0xAA && at(2) <= 0xAE));
    const bool isolates = at(1) == 0x81 && at(2) >= 0xA6 && at(2) <= 0xA9;
    return marks || isolates ? 3 : 0;
}

// The address as a reader may be handed it: control characters go (a line
// break in a mail address would start a header of its own), and direction
// marks are percent-encoded, so that the address shows in the order in
// which it opens.
std::string CleanAddress(const std::string& address)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(address.size());
    for (size_t i = 0; i < address.size(); ++i) {
        const auto c = static_cast<unsigned char>(address[i]);
        if (c < 0x20 || c == 0x7F)
            continue;
        const size_t mark = DirectionMarkLength(address, i);
        for (size_t k = 0; k < mark; ++k) {
            const auto byte = static_cast<unsigned char>(address[i + k]);
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
        if (mark > 0)
            i += mark - 1;
        else
            out += static_cast<char>(c);
    }
    return out;
}

// True for a mail address: "mailto:" in any letter case at the start, and
// only there ("https://x/?via=mailto:y" is a web address).
bool IsMailAddress(const std::string& address)
{
    if (address.size() < std::strlen(kMailto))
        return false;
    for (size_t i = 0; i < std::strlen(kMailto); ++i) {
        if (std::tolower(static_cast<unsigned char>(address[i])) != kMailto[i])
            return false;
    }
    return true;
}

std::wstring Widen(const std::string& text)
{
    std::wstring out;
    NarrowToWString(text.c_str(), text.size(), out);
    return out;
}

bool Overlaps(const RectF& a, const RectF& b)
{
    RectF i;
    RectIntersection(a, b, i);
    return i.width > 0.0f && i.height > 0.0f;
}

// A word takes a jump when it lies horizontally inside the link's rectangle
// and at least nine tenths of the lower of the two overlap: TeX draws a
// jump's rectangle from the line's own height and depth, lower than the
// word's box from the font's ascender to its descender, so a rectangle that
// lies within the word's height covers it, while one that reaches into the
// next line does not. A web or mail address goes to any word the rectangle
// covers for more than half its width and half its height: producers draw
// such rectangles from the line's height too, and an address must not be
// lost over that.
bool WordUnderLink(const nsPDFData::CTextWord& word, const PageLink& link)
{
    const float top = std::max(word.y, link.y);
    const float bottom = std::min(word.y + word.height, link.y + link.height);
    if (IsExternalLink(link.linkKind)) {
        const float left = std::max(word.x, link.x);
        const float right = std::min(word.x + word.width, link.x + link.width);
        return right - left > 0.5f * word.width && bottom - top > 0.5f * word.height;
    }
    if (word.x < link.x || word.x + word.width > link.x + link.width)
        return false;
    return bottom - top >= 0.9f * std::min(word.height, link.height);
}

void GiveLinkToWord(nsPDFData::CTextWord& word, PageLink& link, int& anchorCounter)
{
    link.used = true;
    word.linkKind = link.linkKind;
    word.linkTarget = link.targetText;
    if (link.linkKind == LinkKind::Anchor) {
        if (link.anchorNumber == 0)
            link.anchorNumber = anchorCounter++;
        word.anchorNumber = link.anchorNumber;
    }
}

// The page's words and pictures filed by place once, so that each link looks
// at those around its rectangle only: a page of thousands of links is not
// walked whole for each. A word counts for a link as it lies in a raw line of
// the blocks' columns, or in a line out of the flow, whose box overlaps the
// link's rectangle; every word a link takes gets the same values, so the
// order the words are visited in changes nothing.
class LinkTargets {
public:
    explicit LinkTargets(nsPDFData::CTextPage& page)
    {
        for (nsPDFData::CTextBase* block : page.blocks) {
            auto* blockLine = dynamic_cast<nsPDFData::CTextLine*>(block);
            if (!blockLine)
                continue;
            for (nsPDFData::CTextBase* column : blockLine->childLines) {
                auto* columnLine = dynamic_cast<nsPDFData::CTextLine*>(column);
                if (!columnLine)
                    continue;
                for (nsPDFData::CTextBase* raw : columnLine->childLines) {
                    auto* rawLine = dynamic_cast<nsPDFData::CTextLine*>(raw);
                    if (rawLine && rawLine->kind == nsPDFData::TEXT_KIND_RAW_LINE)
                        FileWords(*rawLine);
                }
            }
        }
        for (OutOfFlowItem* item : page.outOfFlow)
            if (auto* line = item ? dynamic_cast<nsPDFData::CTextLine*>(item->item) : nullptr)
                FileWords(*line);
        for (ImageRecord* image : page.images) {
            images_.push_back(image);
            imageGrid_.Add(RectF{image->x, image->y, image->width, image->height});
        }
    }

    void Give(PageLink& link, int& anchorCounter)
    {
        const RectF rect{link.x, link.y, link.width, link.height};
        wordGrid_.ForEachNear(rect, [&](std::size_t id) {
            const FiledWord& filed = words_[id];
            if (Overlaps(filed.line->Box(), rect) && WordUnderLink(*filed.word, link))
                GiveLinkToWord(*filed.word, link, anchorCounter);
            return false;
        });
        if (link.used)
            return;
        imageGrid_.ForEachNear(rect, [&](std::size_t id) {
            ImageRecord* image = images_[id];
            if (image->x >= link.x && image->y >= link.y && image->x + image->width <= link.x + link.width &&
                image->y + image->height <= link.y + link.height) {
                image->linkKind = link.linkKind;
                image->linkTarget = link.targetText;
            }
            return false;
        });
    }

private:
    struct FiledWord {
        nsPDFData::CTextWord* word;
        const nsPDFData::CTextLine* line;
    };

    void FileWords(const nsPDFData::CTextLine& line)
    {
        for (nsPDFData::CTextBase* child : line.children) {
            if (auto* word = dynamic_cast<nsPDFData::CTextWord*>(child)) {
                words_.push_back(FiledWord{word, &line});
                // Filed by the box both tests share: a word a link takes
                // meets the link's rectangle, or (a box of no or negative
                // size) is asked by every link.
                wordGrid_.Add(word->Box());
            }
        }
    }

    std::vector<FiledWord> words_;
    BoxGrid wordGrid_;
    std::vector<ImageRecord*> images_;
    BoxGrid imageGrid_;
};

}  // namespace

std::unique_ptr<PageLink> MakePageLink(const SourceLink& source)
{
    auto link = std::make_unique<PageLink>();
    link->x = source.rect.x;
    link->y = source.rect.y;
    link->width = source.rect.width;
    link->height = source.rect.height;
    link->used = false;
    if (source.kind == SourceLink::Jump) {
        // The anchor goes to the end of the page before the target, so a jump
        // to the first page has nowhere to go.
        if (source.targetPage == 0)
            return nullptr;
        link->linkKind = LinkKind::Anchor;
        link->targetY = source.targetY;
        link->targetPage = source.targetPage;
        link->anchorNumber = 0;
        char number[16];
        std::snprintf(number, sizeof number, "%d", source.targetPage);
        NarrowToWStringUserLocale(number, link->targetText);
        return link;
    }
    const std::string address = CleanAddress(source.address);
    if (address.find(' ') != std::string::npos)
        return nullptr;
    if (IsMailAddress(address)) {
        link->linkKind = LinkKind::MailAddress;
        link->targetText = Widen(address.substr(std::strlen(kMailto)));
    } else {
        const std::string target = SafeWebAddress(address);
        if (target.empty())
            return nullptr;
        link->linkKind = LinkKind::WebAddress;
        link->targetText = Widen(target);
    }
    return link;
}

void AttachPageLinks(const std::vector<SourceLink>& links, nsPDFData::CTextPage& page)
{
    int anchorCounter = 1;
    std::optional<LinkTargets> targets;
    for (const SourceLink& source : links) {
        std::unique_ptr<PageLink> link = MakePageLink(source);
        if (!link)
            continue;
        if (!targets)
            targets.emplace(page);
        targets->Give(*link, anchorCounter);
        if (link->linkKind == LinkKind::Anchor)
            page.jumpLinks.push_back(std::move(*link));
    }
}
