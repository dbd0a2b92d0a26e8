// Runs: one per word, the formatting that changed since the previous run of
// the line, and the groups of link fields, underline, strike-through and
// highlight, which nest in that order.
#include "writers/rtf/RtfRuns.h"

#include "model/Numbers.h"
#include "model/PdfData.h"
#include "model/TextDirection.h"
#include "writers/common/LinkTargets.h"
#include "writers/common/PackageRelationship.h"
#include "writers/rtf/RtfText.h"
#include "writers/rtf/RtfWriter.h"

#include <algorithm>
#include <cmath>

using nsPDFData::CTextWord;

// What a run writes of its word: attributes, escaped text and the spacing
// layout put around it.
struct RtfRunInput {
    RtfRunAttributes attributes;
    LinkKind linkKind = LinkKind::None;
    std::string text;  // escaped
    bool rightToLeft = false;
    int lineWordCount = 0;
    float charSpacing = 0.0f;
    int widthScale = 100;
    float tabPosition = 0.0f;
    int spacesAfter = 0;
    float gapSpacing = 0.0f;
    int gapScale = 100;
    float baselineShift = 0.0f;  // points above the line's baseline
};

namespace {

// Kinds without a control word open no group, so they must not close one.
RtfRunAttributes AttributesOf(const CTextWord& word, int font, int colour, int highlight, int underline)
{
    RtfRunAttributes a;
    a.fontIndex = font;
    a.size = word.style.size;
    a.colourIndex = colour;
    a.bold = word.style.bold;
    a.italic = word.style.italic;
    a.link = IsExternalLink(word.linkKind);
    if (a.link)
        a.linkTarget = word.linkTarget;
    a.underlineKind = word.style.underlineKind;
    a.underline = word.style.underline && a.underlineKind >= 1 && a.underlineKind <= 3;
    a.underlineColour = underline + 1;
    a.strikeKind = word.style.strikeKind;
    a.strike = word.style.strike && (a.strikeKind == 1 || a.strikeKind == 2);
    a.highlight = word.highlighted;
    a.highlightColour = highlight + 1;
    return a;
}

bool SameUnderline(const RtfRunAttributes& a, const RtfRunAttributes& b)
{
    return a.underline && a.underlineColour == b.underlineColour && a.underlineKind == b.underlineKind;
}
bool SameStrike(const RtfRunAttributes& a, const RtfRunAttributes& b)
{
    return a.strike && a.strikeKind == b.strikeKind;
}
bool SameHighlight(const RtfRunAttributes& a, const RtfRunAttributes& b)
{
    return a.highlight && a.highlightColour == b.highlightColour;
}

int InnerGroups(const RtfRunAttributes& a)
{
    return (a.underline ? 1 : 0) + (a.strike ? 1 : 0) + (a.highlight ? 1 : 0);
}

}  // namespace

std::string FormatHyperlinkFieldStart(LinkKind linkKind, const std::wstring& target)
{
    const int kind = linkKind == LinkKind::MailAddress ? REL_KIND_MAIL_LINK : REL_KIND_WEB_LINK;
    return "{\\field {\\fldinst { HYPERLINK " + QuoteRtfFieldTarget(LinkTarget(kind, target)) + " }}{\\fldrslt ";
}

std::string FormatUnderlineOpen(int underlineColour, int kind)
{
    switch (kind) {
    case 1: return "{\\ul\\ulc" + RtfNumber(underlineColour);
    case 2: return "{\\uldb\\ulc" + RtfNumber(underlineColour);
    case 3: return "{\\uld\\ulc" + RtfNumber(underlineColour);
    default: return std::string();
    }
}

std::string FormatStrikeOpen(int kind)
{
    switch (kind) {
    case 1: return "{\\strike ";
    case 2: return "{\\striked1 ";
    default: return std::string();
    }
}

std::string FormatHighlightOpen(int highlightColour)
{
    return "{\\highlight" + RtfNumber(highlightColour);
}

std::string FormatCharacterSpacing(float spacing, int scale)
{
    // Readers take character spacing within 1584 points either way (31680
    // twips); spacing measured between words placed beyond any page is
    // written at that bound, never as a number that wrapped round.
    constexpr float kMaxSpacing = 1584.0f;
    spacing = std::isnan(spacing) ? 0.0f : std::clamp(spacing, -kMaxSpacing, kMaxSpacing);
    return "\\charscalex" + RtfNumber(scale) + "\\expnd" + RtfNumber(2 * TruncateToInt(2.0f * spacing)) + "\\expndtw" +
           RtfNumber(PointsToTwips(spacing)) + " ";
}

std::string FormatTabStops(std::vector<int> stops)
{
    std::sort(stops.begin(), stops.end());
    stops.erase(std::unique(stops.begin(), stops.end()), stops.end());
    std::string text;
    for (const int stop : stops)
        text += "\\tx" + RtfNumber(stop);
    return text;
}

std::string FormatTabStop(float position)
{
    if (position <= 0.0f)
        return std::string();
    return "\\tx" + RtfNumber(PointsToTwips(position)) + "\\tab";
}

std::string FormatBaselineShift(float shift)
{
    const int halfPoints = PointsToHalfPoints(shift);
    if (halfPoints > 0)
        return "\\up" + RtfNumber(halfPoints);
    if (halfPoints < 0)
        return "\\dn" + RtfNumber(-halfPoints);
    return std::string();
}

// A raised or lowered text gets a group of its own, so that the shift ends
// with the text and never reaches the spaces, the next run or the next line.
std::string ShiftedRunText(float shift, const std::string& text)
{
    const std::string words = FormatBaselineShift(shift);
    return words.empty() ? text : "{" + words + " " + text + "}";
}

std::string FormatTrailingSpaces(int count, float spacing, int scale)
{
    if (count <= 0)
        return std::string();
    return FormatCharacterSpacing(spacing, scale) + std::string(static_cast<std::size_t>(count), ' ');
}

namespace {

// What closes the previous run's groups before this one: all of them when a
// link ends, else those of the underline, strike or highlight that changes.
std::string ClosingPrefix(const RtfRunAttributes& a, const RtfRunAttributes& last, bool firstRun)
{
    std::string prefix;
    if (last.link && !(a.link && a.linkTarget == last.linkTarget)) {
        prefix = "}}" + std::string(static_cast<std::size_t>(InnerGroups(last)), '}');
    } else if (!firstRun) {
        if (last.underline) {
            if (!SameUnderline(a, last))
                prefix = std::string(static_cast<std::size_t>(InnerGroups(last)), '}');
        } else if (last.strike) {
            if (!SameStrike(a, last))
                prefix = std::string(static_cast<std::size_t>(InnerGroups(last)), '}');
        } else if (last.highlight) {
            if (!SameHighlight(a, last))
                prefix = "}";
        }
        // An inner group that ends while the outer ones go on, or a link field
        // that would open inside an underline, strike or highlight group:
        // close them all and open this run's groups again, so that every
        // group closes and the field holds its groups.
        const bool innerEnds = (last.strike && !SameStrike(a, last)) || (last.highlight && !SameHighlight(a, last));
        const bool fieldInside = a.link && !last.link;
        if (prefix.empty() && (innerEnds || fieldInside))
            prefix = std::string(static_cast<std::size_t>(InnerGroups(last)), '}');
    }
    return prefix;
}

// The font, size, colour and weight words that differ from the previous run;
// all of them when `full`. Bold and italic off are always written.
std::string FormattingWords(const RtfRunAttributes& a, const RtfRunAttributes& last, bool full)
{
    std::string formatting;
    if (a.fontIndex != last.fontIndex || full)
        formatting += "\\f" + RtfNumber(a.fontIndex);
    if (a.size != last.size || full)
        formatting += "\\fs" + RtfNumber(TruncateToInt(2.0f * a.size));
    if (a.colourIndex != -1 && (a.colourIndex != last.colourIndex || full))
        formatting += "\\cf" + RtfNumber(a.colourIndex + 1);
    if (!a.bold)
        formatting += "\\b0";
    else if (!last.bold || full)
        formatting += "\\b1";
    if (!a.italic)
        formatting += "\\i0";
    else if (!last.italic || full)
        formatting += "\\i1";
    return formatting;
}

// The run becomes the last run of the line.
void SaveRunAttributes(RtfRunState& state, const RtfRunAttributes& attributes)
{
    state.last = attributes;
}

// A link run starts a field unless it goes on with the previous run's target.
bool NeedsLinkField(const RtfRunState& state, bool link, const std::wstring& target)
{
    return link && (state.runNumber == 1 || !state.last || !state.last->link || state.last->linkTarget != target);
}

// The link field and the underline, strike and highlight groups this run
// opens; adds them to the state's open groups.
std::string OpenedGroups(RtfRunState& state, const RtfRunAttributes& a, const RtfRunAttributes& last,
                         LinkKind linkKind, bool firstRun, bool reopened)
{
    int& openGroups = state.openGroups;
    std::string groups;
    if (NeedsLinkField(state, a.link, a.linkTarget)) {
        groups += FormatHyperlinkFieldStart(linkKind, a.linkTarget);
        openGroups += 2;
    }
    if (a.underline && (firstRun || !last.underline || !SameUnderline(a, last) || reopened)) {
        groups += FormatUnderlineOpen(a.underlineColour, a.underlineKind);
        ++openGroups;
    }
    if (a.strike && (firstRun || !last.strike || !SameStrike(a, last) || reopened)) {
        groups += FormatStrikeOpen(a.strikeKind);
        ++openGroups;
    }
    if (a.highlight && (firstRun || !last.highlight || !SameHighlight(a, last) || reopened)) {
        groups += FormatHighlightOpen(a.highlightColour);
        ++openGroups;
    }
    return groups;
}

// The prefix that closes the previous run's groups, the formatting words and
// the groups this run opens (appended to `body`), and the suffix that closes
// this run's groups at the line's end.
std::string RunPrefixAndGroups(RtfRunState& state, const RtfRunAttributes& a, LinkKind linkKind, int lineWordCount,
                               std::string& body, std::string& suffix, bool& wroteControl)
{
    state.fresh = !state.last.has_value();
    if (!state.last)
        SaveRunAttributes(state, a);
    const RtfRunAttributes last = *state.last;
    const bool firstRun = state.runNumber == 1;

    const std::string prefix = ClosingPrefix(a, last, firstRun);
    const bool reopened = !prefix.empty();
    state.openGroups -= static_cast<int>(prefix.size());

    // Formatting written inside a group is gone once the group closes.
    const std::string formatting = FormattingWords(a, last, state.fresh || reopened);
    const std::string groups = OpenedGroups(state, a, last, linkKind, firstRun, reopened);

    if (lineWordCount == 1 || state.runNumber == lineWordCount) {
        if (a.link)
            suffix += "}}";
        suffix += std::string(static_cast<std::size_t>(InnerGroups(a)), '}');
        state.openGroups -= static_cast<int>(suffix.size());
    }
    wroteControl = !formatting.empty() || !groups.empty();
    body += formatting + groups;
    return prefix;
}

}  // namespace

std::string CRtfWriter::WriteRun(const RtfRunInput& input)
{
    RtfRunState& state = state_.runState;
    std::string body;
    std::string suffix;
    bool wroteControl = false;
    const std::string prefix =
        RunPrefixAndGroups(state, input.attributes, input.linkKind, input.lineWordCount, body, suffix, wroteControl);
    body += FormatCharacterSpacing(input.charSpacing, input.widthScale);
    // A group of its own, so that the direction ends with the word: nothing
    // resets character formatting at a paragraph's start.
    body += ShiftedRunText(input.baselineShift, input.rightToLeft ? "{\\rtlch " + input.text + "}" : input.text);
    // The stop goes to the paragraph's properties: readers apply a stop
    // only when it stands before the paragraph's first run.
    if (input.tabPosition > 0.0f) {
        state.tabStops.push_back(PointsToTwips(input.tabPosition));
        body += "\\tab";
    }
    body += FormatTrailingSpaces(input.spacesAfter, input.gapSpacing, input.gapScale);
    SaveRunAttributes(state, input.attributes);
    ++state.runNumber;
    return prefix + body + suffix;
}

namespace {

// Font, colours (text, highlight, underline rule, registered in that order
// for every word), escaped text and attributes of a word's run.
RtfRunInput RunInputOf(RtfWriteState& state, int lineWordCount, const CTextWord& word)
{
    const int font = RegisterRtfFont(state, word);
    const int colour = RegisterRtfColour(state, true, word.red, word.green, word.blue);
    RtfRunInput input;
    input.text = EscapeRtfText(word.text);
    input.rightToLeft = IsRightToLeftText(word.text);
    const int highlight = RegisterRtfColour(state, false, word.highlightRed, word.highlightGreen, word.highlightBlue);
    const int underline =
        RegisterRtfColour(state, false, word.style.ruleRed, word.style.ruleGreen, word.style.ruleBlue);
    input.attributes = AttributesOf(word, font, colour, highlight, underline);
    input.linkKind = word.linkKind;
    input.lineWordCount = lineWordCount;
    input.baselineShift = word.baselineShift;
    return input;
}

// The blanks or tab before a recognised word and the width they stand for.
struct RtfOcrWordGap {
    std::string text;
    float width = 0.0f;
};

// The gap to the previous word of the line, as blanks or a tab whose stop
// goes to the paragraph's properties; `x` from the line's origin.
RtfOcrWordGap FormatOcrWordGap(RtfRunState& state, float x, float width, float spaceWidth)
{
    RtfOcrWordGap gap;
    if (state.lineStart) {
        state.lineStart = false;
    } else {
        const float distance = x - state.previousRight;
        if (distance > 0.0f) {
            if (distance < spaceWidth) {
                gap.text = " ";
                gap.width = spaceWidth;
            } else {
                gap.width = distance;
                if (distance < 2.0f * spaceWidth)
                    gap.text = " ";
                else if (distance < 4.0f * spaceWidth)
                    gap.text = "  ";
                else {
                    state.tabStops.push_back(PlainTwips(x));
                    gap.text = "\\tab ";
                }
            }
        }
    }
    state.previousRight = x + width;
    return gap;
}

}  // namespace

std::string CRtfWriter::WriteOcrRun(const RtfRunInput& input, float wordX, float wordWidth, float spaceWidth,
                                    float xOrigin, float& gapWidth)
{
    RtfRunState& state = state_.runState;
    const RtfOcrWordGap gap = FormatOcrWordGap(state, wordX - xOrigin, wordWidth, spaceWidth);
    gapWidth = gap.width;

    std::string body = gap.text;
    std::string suffix;
    bool wroteControl = false;
    const std::string prefix =
        RunPrefixAndGroups(state, input.attributes, input.linkKind, input.lineWordCount, body, suffix, wroteControl);
    if (wroteControl)
        body += ' ';
    body += ShiftedRunText(input.baselineShift, input.text);
    SaveRunAttributes(state, input.attributes);
    ++state.runNumber;
    return prefix + body + suffix;
}

std::string CRtfWriter::WriteWord(int lineWordCount, const CTextWord& word, const CTextWord& gapOwner)
{
    RtfWriteState& state = state_;
    RtfRunInput input = RunInputOf(state, lineWordCount, word);
    input.charSpacing = word.charSpacing;
    input.widthScale = word.widthScale;
    // The model marks a tab after the word by a space count of -1.
    input.tabPosition = gapOwner.spacesAfter == -1 ? gapOwner.tabPosition : 0.0f;
    input.spacesAfter = gapOwner.spacesAfter > 0 ? gapOwner.spacesAfter : 0;
    input.gapSpacing = gapOwner.gapCharSpacing;
    input.gapScale = gapOwner.gapWidthScale;
    return WriteRun(input);
}

RtfMeasured CRtfWriter::MeasureWord(const CTextWord& word, bool spaceOnly) const
{
    const RtfWriteState& state = state_;
    RtfMeasured measured;
    if (!state.measure)
        return measured;
    measured.ok = state.measure(spaceOnly ? std::wstring(L" ") : word.text, word.style.fontName, word.style.size,
                                word.style.bold, word.style.italic, measured.width, measured.height);
    return measured;
}

std::string CRtfWriter::WriteOcrWord(int lineWordCount, const CTextWord& word, const CTextWord& previous, float xOrigin,
                                     float& measuredWidth, float& measuredHeight, float& gapWidth)
{
    RtfWriteState& state = state_;
    const RtfMeasured measured = MeasureWord(word, false);
    measuredWidth = measured.ok ? measured.width : word.width;
    measuredHeight = measured.ok ? measured.height : word.height;
    const float spaceWidth = MeasureWord(previous, true).width;
    return WriteOcrRun(RunInputOf(state, lineWordCount, word), word.x, word.width, spaceWidth, xOrigin, gapWidth);
}

std::string ResetRtfRunState(RtfRunState& state)
{
    std::string closing;
    if (state.openGroups > 0)
        closing.assign(static_cast<std::size_t>(state.openGroups), '}');
    state.openGroups = 0;
    state.last.reset();
    state.runNumber = 1;
    state.lineStart = true;
    state.fresh = false;
    return closing;
}
