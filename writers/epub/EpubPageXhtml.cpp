#include "writers/epub/EpubPageXhtml.h"

#include "model/Encoding.h"
#include "model/PageRecords.h"
#include "model/TextPage.h"
#include "model/XmlEscape.h"
#include "writers/common/LinkTargets.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cwchar>
#include <list>
#include <map>
#include <set>

namespace {

// Markers stand for what only the end of the book decides. Their bytes are
// control characters, which the XML escaping drops from every text, so no
// page content can imitate them.
constexpr char kMarkOpen = '\x01';
constexpr char kMarkClose = '\x02';
const std::string kTopMark = std::string(1, kMarkOpen) + "T" + std::string(1, kMarkClose);
const std::string kJumpEndMark = std::string(1, kMarkOpen) + "E" + std::string(1, kMarkClose);

std::string JumpMark(size_t index)
{
    return std::string(1, kMarkOpen) + "J" + std::to_string(index) + std::string(1, kMarkClose);
}

// Pixel sizes are truncated toward zero; a value no int holds is clamped.
int PixelSize(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= static_cast<float>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(value);
}

bool IsHexDigit(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

// Where the authority of "scheme://authority/..." ends, the only part where
// "[" and "]" may stand (around an IP address); 0 when there is none.
size_t AuthorityEnd(const std::wstring& target)
{
    const size_t slashes = target.find(L"://");
    if (slashes == std::wstring::npos || target.find_first_of(L"/?#") < slashes)
        return 0;
    const size_t end = target.find_first_of(L"/?#", slashes + 3);
    return end == std::wstring::npos ? target.size() : end;
}

// Characters that no URI holds as they stand (blanks, quotation marks,
// braces, a "%" that starts no escape, a second "#", brackets outside the
// host) are percent-encoded, so that readers and validators take the address
// and it still leads where it says.
std::wstring UriText(const std::wstring& target)
{
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    const size_t authorityEnd = AuthorityEnd(target);
    bool fragment = false;
    std::wstring out;
    out.reserve(target.size());
    for (size_t i = 0; i < target.size(); ++i) {
        const wchar_t c = target[i];
        const bool badPercent =
            c == L'%' && !(i + 2 < target.size() && IsHexDigit(target[i + 1]) && IsHexDigit(target[i + 2]));
        const bool badHash = c == L'#' && fragment;
        const bool badBracket = (c == L'[' || c == L']') && i >= authorityEnd;
        fragment = fragment || c == L'#';
        if (c > L' ' && c != 0x7F && !std::wcschr(L"\"<>\\^`{|}", c) && !badPercent && !badHash && !badBracket) {
            out += c;
            continue;
        }
        const auto byte = static_cast<unsigned>(c) & 0xFF;
        out += L'%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0F];
    }
    return out;
}

class PageBuilder {
public:
    PageBuilder(const nsPDFData::CTextPage& page, std::vector<EpubAnchor>& anchors, int& imageCount, bool blankLine,
                const EpubNumbering& numbering)
        : page_(page), anchors_(anchors), imageCount_(imageCount), blankLine_(blankLine), numbering_(numbering),
          images_(page.images.begin(), page.images.end())
    {
    }

    EpubPageXhtml Build(bool head, bool tail);

private:
    const ImageRecord* TakeNextPicture(float x, float y, float height);
    void PlacePicture(const ImageRecord& image);
    void PlacePicturesBefore(float x, float y, float height);
    void WriteParagraph(const nsPDFData::CTextLine& paragraph);
    void TakeUprightLines();
    void WriteOutOfFlowText();
    void WriteLines(const std::vector<const nsPDFData::CTextLine*>& lines, int angle, size_t leadingLines = 0);
    void WriteAnchorsAbove(float bottom);
    void WriteSpaceBefore(const nsPDFData::CTextWord& word, bool firstOfLine, bool lastOfLine);
    void WriteStyle(const nsPDFData::CTextWord& word);
    void WriteLink(const nsPDFData::CTextWord& word);
    void OpenStyles();
    void CloseStyles();
    void CloseLink();

    const nsPDFData::CTextPage& page_;
    std::vector<EpubAnchor>& anchors_;
    int& imageCount_;
    bool blankLine_;
    EpubNumbering numbering_;
    std::list<const ImageRecord*> images_;  // not yet placed
    // Upright lines kept out of the flow (a drop cap), each with the
    // paragraph it starts; those that start none follow the flow.
    std::map<const nsPDFData::CTextLine*, std::vector<const nsPDFData::CTextLine*>> leadingLines_;
    std::set<const nsPDFData::CTextLine*> placedOutOfFlow_;

    EpubPageXhtml out_;
    bool bold_ = false;
    bool italic_ = false;
    LinkKind link_ = LinkKind::None;
    std::wstring linkTarget_;  // of an open web or mail link
    unsigned linkId_ = 0;      // of an open internal link
    const nsPDFData::CTextWord* previous_ = nullptr;
    bool firstWord_ = true;
    int angle_ = 0;  // of the lines being written: 90 or 270 for vertical text
};

const ImageRecord* PageBuilder::TakeNextPicture(float x, float y, float height)
{
    std::vector<std::list<const ImageRecord*>::iterator> collected;
    for (auto it = images_.begin(); it != images_.end(); ++it) {
        const ImageRecord& image = **it;
        if (image.y > y + height)
            break;
        if (image.y + image.height < y || image.x < x)
            collected.push_back(it);
    }
    if (collected.empty())
        return nullptr;
    // The leftmost; of equals, the first in list order.
    const auto leftmost =
        *std::min_element(collected.begin(), collected.end(), [](auto a, auto b) { return (*a)->x < (*b)->x; });
    const ImageRecord* taken = *leftmost;
    images_.erase(leftmost);
    return taken;
}

void PageBuilder::PlacePicture(const ImageRecord& image)
{
    const int number = image.imageNumber > 0 ? numbering_.pictureBase + image.imageNumber : image.imageNumber;
    out_.text += "<img src=\"../Images/" + std::to_string(number) + ".jpg\" alt=\"\" width=\"" +
                 std::to_string(PixelSize(image.pixelWidth)) + "\" height=\"" +
                 std::to_string(PixelSize(image.pixelHeight)) + "\"/><br/>\n";
    imageCount_ = std::max(imageCount_, number);
    out_.pictures.push_back(number);
}

void PageBuilder::PlacePicturesBefore(float x, float y, float height)
{
    while (const ImageRecord* image = TakeNextPicture(x, y, height))
        PlacePicture(*image);
}

void PageBuilder::OpenStyles()
{
    if (bold_)
        out_.text += "<b>";
    if (italic_)
        out_.text += "<i>";
}

void PageBuilder::CloseStyles()
{
    if (italic_)
        out_.text += "</i>";
    if (bold_)
        out_.text += "</b>";
}

void PageBuilder::CloseLink()
{
    if (link_ == LinkKind::Anchor)
        out_.text += kJumpEndMark;
    else if (link_ != LinkKind::None)
        out_.text += "</a>";
    link_ = LinkKind::None;
}

// Anchors are written empty: wrapping the first word, as links are, would
// nest them inside a link that the word opens.
void PageBuilder::WriteAnchorsAbove(float bottom)
{
    for (auto it = anchors_.begin(); it != anchors_.end();) {
        if (bottom > it->targetY) {
            out_.text += "<a id=\"C" + std::to_string(it->id) + "\"></a>";
            out_.placedAnchors.push_back(it->id);
            it = anchors_.erase(it);
        } else {
            ++it;
        }
    }
}

void PageBuilder::WriteSpaceBefore(const nsPDFData::CTextWord& word, bool firstOfLine, bool lastOfLine)
{
    if (firstWord_) {
        firstWord_ = false;
        return;
    }
    bool space = firstOfLine || lastOfLine;
    if (!space && previous_) {
        // Vertical text reads down (270) or up (90) the page.
        const bool vertical = angle_ == 90 || angle_ == 270;
        const float gap = !vertical      ? word.x - (previous_->x + previous_->width)
                          : angle_ == 270 ? word.y - (previous_->y + previous_->height)
                                          : previous_->y - (word.y + word.height);
        const float extent = vertical ? previous_->height : previous_->width;
        const size_t characters = std::max<size_t>(previous_->text.size(), 1);
        space = gap > 0.3f * extent / static_cast<float>(characters);
    }
    if (space)
        out_.text += ' ';
}

void PageBuilder::WriteStyle(const nsPDFData::CTextWord& word)
{
    if (word.style.bold == bold_ && word.style.italic == italic_)
        return;
    CloseStyles();
    bold_ = word.style.bold;
    italic_ = word.style.italic;
    OpenStyles();
}

void PageBuilder::WriteLink(const nsPDFData::CTextWord& word)
{
    const LinkKind kind = word.linkKind;
    if (IsExternalLink(kind)) {
        if (link_ == kind && linkTarget_ == word.linkTarget)
            return;
        CloseStyles();
        CloseLink();
        out_.text += "<a href=\"" + EscapeXmlNarrow(UriText(LinkTarget(kind, word.linkTarget)), true) + "\">";
        link_ = kind;
        linkTarget_ = word.linkTarget;
        OpenStyles();
        return;
    }
    const unsigned id = word.anchorNumber == 0 ? 0u : numbering_.anchorBase + static_cast<unsigned>(word.anchorNumber);
    if (kind == LinkKind::Anchor) {
        if (link_ == LinkKind::Anchor && linkId_ == id)
            return;
        CloseStyles();
        CloseLink();
        out_.text += JumpMark(out_.jumps.size());
        out_.jumps.push_back(EpubJump{LinkTargetPdfPage(word.linkTarget).value_or(0), id});
        link_ = LinkKind::Anchor;
        linkId_ = id;
        OpenStyles();
        return;
    }
    if (link_ != LinkKind::None) {
        CloseStyles();
        CloseLink();
        OpenStyles();
    }
}

const nsPDFData::CTextWord* FirstWord(const nsPDFData::CTextLine& line)
{
    for (const nsPDFData::CTextBase* item : line.children)
        if (const auto* word = dynamic_cast<const nsPDFData::CTextWord*>(item))
            return word;
    return nullptr;
}

const nsPDFData::CTextWord* LastWord(const nsPDFData::CTextLine& line)
{
    for (auto it = line.children.rbegin(); it != line.children.rend(); ++it)
        if (const auto* word = dynamic_cast<const nsPDFData::CTextWord*>(*it))
            return word;
    return nullptr;
}

// Chinese and Japanese lines join without a space.
bool JoinsWithSpace(const nsPDFData::CTextWord* before, const nsPDFData::CTextWord* after)
{
    if (!before || !after || before->text.empty() || after->text.empty())
        return false;
    return static_cast<unsigned long>(before->text.back()) < 0x3000 &&
           static_cast<unsigned long>(after->text.front()) < 0x3000;
}

void PageBuilder::WriteParagraph(const nsPDFData::CTextLine& paragraph)
{
    PlacePicturesBefore(paragraph.x, paragraph.y, paragraph.height);
    out_.text += "\t\t";
    WriteAnchorsAbove(paragraph.y + paragraph.height);
    std::vector<const nsPDFData::CTextLine*> lines;
    const auto leading = leadingLines_.find(&paragraph);
    if (leading != leadingLines_.end())
        lines = leading->second;
    const size_t leadingCount = lines.size();
    for (const nsPDFData::CTextBase* item : paragraph.childLines)
        if (const auto* line = dynamic_cast<const nsPDFData::CTextLine*>(item))
            lines.push_back(line);
    WriteLines(lines, 0, leadingCount);
}

// The paragraphs of the page in writing order.
std::vector<const nsPDFData::CTextLine*> FlowParagraphs(const nsPDFData::CTextPage& page)
{
    std::vector<const nsPDFData::CTextLine*> paragraphs;
    for (const nsPDFData::CTextBase* item : page.blocks) {
        const auto* block = dynamic_cast<const nsPDFData::CTextLine*>(item);
        if (!block || block->isSpacer)
            continue;
        for (const nsPDFData::CTextBase* childItem : block->childLines) {
            const auto* child = dynamic_cast<const nsPDFData::CTextLine*>(childItem);
            if (!child)
                continue;
            for (const nsPDFData::CTextBase* candidate : child->childLines) {
                const auto* paragraph = dynamic_cast<const nsPDFData::CTextLine*>(candidate);
                if (paragraph && paragraph->kind == nsPDFData::TEXT_KIND_CONTAINER && !paragraph->childLines.empty())
                    paragraphs.push_back(paragraph);
            }
        }
    }
    return paragraphs;
}

// An upright line kept out of the flow (a drop cap beside the lines it
// starts) opens the first paragraph whose first line it stands left of, so
// that it reads with its paragraph rather than at the page's end.
void PageBuilder::TakeUprightLines()
{
    const std::vector<const nsPDFData::CTextLine*> paragraphs = FlowParagraphs(page_);
    for (const OutOfFlowItem* item : page_.outOfFlow) {
        const auto* line = item ? dynamic_cast<const nsPDFData::CTextLine*>(item->item) : nullptr;
        if (!line || item->angle != 0 || line->kind == nsPDFData::TEXT_KIND_TABLE || !FirstWord(*line))
            continue;
        // It starts the paragraph whose first line begins right of it and
        // stands beside it.
        const auto beside = std::find_if(paragraphs.begin(), paragraphs.end(), [line](const nsPDFData::CTextLine* p) {
            const auto* first = dynamic_cast<const nsPDFData::CTextLine*>(p->childLines.front());
            return first && line->x + line->width <= first->x + 1.0f && first->y < line->y + line->height &&
                   line->y < first->y + first->height;
        });
        if (beside == paragraphs.end())
            continue;
        leadingLines_[*beside].push_back(line);
        placedOutOfFlow_.insert(line);
    }
}

// Text kept out of the flow (vertical text; on a page turned by a quarter,
// all of its text) follows the flow, each line a paragraph of its own, so
// that no word of the page is lost. Tables moved out of the flow hold no
// words of their own here.
void PageBuilder::WriteOutOfFlowText()
{
    for (const OutOfFlowItem* item : page_.outOfFlow) {
        const auto* line = item ? dynamic_cast<const nsPDFData::CTextLine*>(item->item) : nullptr;
        if (!line || line->kind == nsPDFData::TEXT_KIND_TABLE || !FirstWord(*line) || placedOutOfFlow_.count(line))
            continue;
        out_.text += "\t\t";
        WriteLines({line}, item->angle);
    }
}

// The first `leadingLines` lines stand beside the others (a drop cap): the
// line after them joins them as a word joins the one before it, by the gap.
void PageBuilder::WriteLines(const std::vector<const nsPDFData::CTextLine*>& lines, int angle, size_t leadingLines)
{
    firstWord_ = true;
    angle_ = angle;
    const nsPDFData::CTextLine* previousLine = nullptr;
    for (size_t index = 0; index < lines.size(); ++index) {
        const nsPDFData::CTextLine* line = lines[index];
        const nsPDFData::CTextWord* first = FirstWord(*line);
        const nsPDFData::CTextWord* last = LastWord(*line);
        if (!first)
            continue;
        const bool afterLeading = leadingLines > 0 && index == leadingLines;
        if (previousLine && !afterLeading && JoinsWithSpace(LastWord(*previousLine), first))
            out_.text += ' ';
        for (const nsPDFData::CTextBase* child : line->children) {
            const auto* word = dynamic_cast<const nsPDFData::CTextWord*>(child);
            if (!word)
                continue;
            WriteSpaceBefore(*word, word == first && !afterLeading, word == last && !(afterLeading && word == first));
            WriteStyle(*word);
            WriteLink(*word);
            out_.text += EscapeXmlNarrow(word->text, false);
            previous_ = word;
        }
        previousLine = line;
    }

    CloseStyles();
    bold_ = false;
    italic_ = false;
    CloseLink();
    out_.text += blankLine_ ? "<br/>\n<br/>\n" : "<br/>\n";
}

EpubPageXhtml PageBuilder::Build(bool head, bool tail)
{
    if (head)
        out_.text = EpubXhtmlHead();
    out_.text += "\t<div>\n";
    out_.text += kTopMark;

    if (page_.blocks.empty()) {
        PlacePicturesBefore(10000.0f, 10000.0f, 100.0f);
    } else {
        TakeUprightLines();
        for (const nsPDFData::CTextLine* paragraph : FlowParagraphs(page_))
            WriteParagraph(*paragraph);
    }
    WriteOutOfFlowText();
    // Pictures below the last paragraph; those reaching below the page's
    // bottom without starting left of it stay out.
    PlacePicturesBefore(0.0f, page_.height, 10.0f);

    out_.text += "\t</div>\n";
    if (tail)
        out_.text += EpubXhtmlTail();
    return std::move(out_);
}

// The shared escaping writes a bullet as a middle dot, which suits the Word
// fonts; a book shows the bullet itself.
void RestoreBullets(std::wstring& text)
{
    static const std::wstring kMiddleDot = L"&#183;";
    for (size_t at = text.find(kMiddleDot); at != std::wstring::npos; at = text.find(kMiddleDot, at + 1))
        text.replace(at, kMiddleDot.size(), 1, L'\x2022');
}

}  // namespace

const std::string& EpubXhtmlHead()
{
    static const std::string kHead =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\"\n"
        "\t\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
        "\t<head>\n\t\t<meta http-equiv=\"Content-Type\" content=\"application/xhtml+xml; charset=utf-8\"/>\n"
        "\t\t<title></title>\n\t</head>\n"
        "\t<body>\n";
    return kHead;
}

const std::string& EpubXhtmlTail()
{
    static const std::string kTail = "\t</body>\n</html>";
    return kTail;
}

EpubPageXhtml BuildEpubPageXhtml(const nsPDFData::CTextPage& page, std::vector<EpubAnchor>& anchors,
                                 int& imageCount, bool head, bool tail, bool blankLine, const EpubNumbering& numbering)
{
    return PageBuilder(page, anchors, imageCount, blankLine, numbering).Build(head, tail);
}

std::string ResolveEpubPageText(const EpubPageXhtml& page, const std::function<std::string(const EpubJump&)>& href,
                                const std::string& topAnchor)
{
    const std::string& text = page.text;
    std::string out;
    out.reserve(text.size() + 64);
    bool jumpWritten = false;
    size_t from = 0;
    for (size_t open = text.find(kMarkOpen); open != std::string::npos; open = text.find(kMarkOpen, from)) {
        out.append(text, from, open - from);
        const size_t close = text.find(kMarkClose, open);
        if (close == std::string::npos) {
            from = open + 1;
            break;
        }
        const char kind = open + 1 < close ? text[open + 1] : '\0';
        if (kind == 'T') {
            out += topAnchor;
        } else if (kind == 'E') {
            if (jumpWritten)
                out += "</a>";
            jumpWritten = false;
        } else if (kind == 'J') {
            const size_t index = std::strtoul(text.c_str() + open + 2, nullptr, 10);
            const std::string target = index < page.jumps.size() ? href(page.jumps[index]) : std::string();
            jumpWritten = !target.empty();
            if (jumpWritten)
                out += "<a href=\"" + target + "\">";
        }
        from = close + 1;
    }
    if (from < text.size())
        out.append(text, from, std::string::npos);
    return out;
}

std::string EscapeXmlNarrow(const std::wstring& text, bool attribute)
{
    std::wstring escaped;
    if (attribute)
        AppendXmlAttributeEscaped(text, escaped);
    else
        AppendXmlEscaped(text, escaped);
    RestoreBullets(escaped);
    return WStringToUtf8(escaped);
}
