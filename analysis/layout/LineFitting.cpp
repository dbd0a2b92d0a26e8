#include "analysis/layout/LineFitting.h"

#include "analysis/layout/LayoutTree.h"
#include "analysis/layout/LineAssembly.h"
#include "model/TextDirection.h"

#include <algorithm>
#include <cmath>
#include <string_view>

using nsPDFData::CTextLine;
using nsPDFData::CTextWord;
using namespace pwlayout;

namespace {

// Float boxes carry noise of a few millionths of a point; without this a gap
// of 3.05 could come out as 3.0 after truncation to twips.
constexpr double kTwipNoise = 1e-4;

// The white (in space widths) a neighbouring line must share with a wide gap
// for the gap to be a column gap.
constexpr double kSharedSpaces = 2.0;

float GapAfter(const CTextWord& word, const CTextWord& next)
{
    return next.x - (word.x + word.width);
}

float SpaceOf(CTextWord& word, TextMeasureCallback measure)
{
    return MeasureSpaceExtent(word, measure).width;
}

// The number of spaces that stand for `units` space widths: the fraction
// rounds up only above 0.70, and a third of a space still counts as one.
int SpacesForGap(double units)
{
    const double whole = std::trunc(units);
    int count = static_cast<int>(whole);
    if (units - whole > 0.70)
        ++count;
    if (count == 0 && units > 0.3)
        count = 1;
    return count;
}

// Characters that a table of contents repeats to lead the eye to a number.
bool IsLeaderChar(wchar_t c)
{
    return c == L'.' || c == L'-' || c == L'_' || c == L'\u00B7' || c == L'\u2026';
}

// Characters no output font measures truly: the replacement character and the
// private-use area (symbol fonts' pieces of braces and brackets).
bool IsUnmeasurableChar(wchar_t c)
{
    return c == L'\uFFFD' || (c >= L'\uE000' && c <= L'\uF8FF');
}

// A word whose box is not text to scale: a run of one leader character, or
// text holding a character no font measures. Its box is a gap that the word
// fills with character spacing, so it neither sets nor takes the line's
// width scale.
bool IsFillerWord(const CTextWord& word)
{
    if (word.text.empty())
        return false;
    bool leaderRun = word.text.size() >= 3;
    for (const wchar_t c : word.text) {
        if (IsUnmeasurableChar(c))
            return true;
        if (c != word.text.front() || !IsLeaderChar(c))
            leaderRun = false;
    }
    return leaderRun;
}

// The sums a fitting pass works from. Filler words count in B with their box
// and stand in the natural width with it too: only text is measured.
struct LineSums {
    double boxes = 0;      // B: word box widths
    double measured = 0;   // M: measured widths of the text words
    double textBoxes = 0;  // box widths of the text words
    double fillers = 0;    // box widths of the filler words
    double spaces = 0;     // S: spaces after x space width
    double gaps = 0;       // G: gaps between the words
    double trailing = 0;   // ts: the trailing space of a line that goes on
    int spaceCount = 0;
    CTextWord* lastSpaced = nullptr;
    bool hasTab = false;

    // The width the line's content takes when written unscaled.
    double Natural() const { return measured + fillers + spaces; }
};

// The adjustment worked out for a line or a segment.
struct Stretch {
    int widthScale = 100;
    double chars = 0;   // c: per point of measured text
    double spaces = 0;  // s: per point of space
};

// Width scale that brings `natural` to `target`: truncated when the line must
// grow, one more (capped at 100) when it must shrink, so that a line that is
// too wide is never widened.
int ScaleFor(double target, double natural, double difference)
{
    if (natural <= 0 || target <= 0)
        return 100;
    // A damaged position can make the ratio anything; the scale is an int.
    const double ratio = std::clamp(100.0 * target / natural, -1.0e6, 1.0e6);
    if (ratio != ratio)
        return 100;
    if (difference > 0)
        return static_cast<int>(std::trunc(ratio));
    return std::min(100, 1 + static_cast<int>(std::trunc(ratio)));
}

// The width scale of a line that needs one comes from its text words alone:
// their boxes on the page against their measured widths. Gaps, leaders and
// unmeasurable characters are left out, so a wide gap or a dotted leader
// widens the spaces, never the letters.
//
// The scale stays within 90..110 %: beyond that the letters look plainly
// squeezed or stretched, and the width a substituted font lacks (a TeX font
// set in its metric stand-in, say) is better given to the spacing, which the
// rest of the fitting does.
constexpr int kNarrowestTextScale = 90;
constexpr int kWidestTextScale = 110;

int TextScale(const LineSums& sums, double difference)
{
    return std::clamp(ScaleFor(sums.textBoxes, sums.measured, difference), kNarrowestTextScale, kWidestTextScale);
}

// What is left of `target` once the content is written at `widthScale`
// (letters and spaces scale alike; fillers keep their boxes) goes to the
// spaces, or to the letters of a line without spaces. Spaces would vanish
// when asked to give up more than half their width: then letters and spaces
// share it.
void SpreadRest(double target, const LineSums& sums, double stretchedSpaces, bool hasSpaces, Stretch& stretch)
{
    const double scaled = (sums.measured + sums.spaces) * stretch.widthScale / 100.0 + sums.fillers;
    const double rest = target - scaled;
    if (hasSpaces && stretchedSpaces > 0 && rest >= -0.5 * stretchedSpaces)
        stretch.spaces = rest / stretchedSpaces;
    else if (hasSpaces && stretchedSpaces > 0 && sums.measured + stretchedSpaces > 0)
        stretch.spaces = stretch.chars = rest / (sums.measured + stretchedSpaces);
    else if (sums.measured > 0)
        stretch.chars = rest / sums.measured;
}

// Sends a difference to the spaces when it is small against them, else
// spreads it over characters and spaces alike.
void SplitDifference(double difference, double measured, double spaces, Stretch& stretch)
{
    if (spaces > 0 && std::fabs(difference) <= 0.3 * spaces) {
        stretch.spaces = difference / spaces;
    } else if (measured + spaces > 0) {
        stretch.spaces = stretch.chars = difference / (measured + spaces);
    }
}

void SetScale(const std::vector<CTextWord*>& words, int widthScale)
{
    for (CTextWord* word : words) {
        word->widthScale = IsFillerWord(*word) ? 100 : widthScale;
        word->gapWidthScale = widthScale;
    }
}

// A filler word spreads its characters over its own box (along y for
// vertical text).
void FillFillers(const std::vector<CTextWord*>& words, bool vertical = false)
{
    for (CTextWord* word : words) {
        if (!IsFillerWord(*word))
            continue;
        const double extent = vertical ? word->height : word->width;
        const double len = static_cast<double>(word->text.size());
        word->charSpacing = TruncToTwip((extent - word->measuredWidth) / len);
    }
}

// A small total on the spaces goes onto one gap, the last spaced word's, when
// it stays within 0.3 of that gap's spaces. Returns true when applied.
bool ApplyConcentrated(const std::vector<CTextWord*>& words, const LineSums& sums, double stretchedSpaces,
                       const Stretch& stretch, double negativeCorrection, TextMeasureCallback measure)
{
    if (std::fabs(stretch.spaces) <= 0 || stretch.chars != 0 || sums.spaceCount <= 0 || sums.lastSpaced == nullptr)
        return false;
    const double total = stretchedSpaces * stretch.spaces;
    CTextWord* widest = nullptr;
    for (auto it = words.rbegin(); it != words.rend() && widest == nullptr; ++it)
        if ((*it)->spacesAfter > 0)
            widest = *it;
    if (widest == nullptr || std::fabs(total) > 0.3 * widest->spacesAfter * SpaceOf(*widest, measure))
        return false;
    SetScale(words, stretch.widthScale);
    const int n = sums.lastSpaced->spacesAfter;
    float spacing = TruncToTwip(total / n);
    if (stretch.spaces < 0)
        spacing -= static_cast<float>(negativeCorrection);
    sums.lastSpaced->gapCharSpacing = spacing;
    return true;
}

// Character spacing of every word with a carry, so that the twips lost to
// truncation are not lost for the line. Returns the final carry.
double ApplyCharSpacing(const std::vector<CTextWord*>& words, const LineSums& sums, double chars,
                        bool correctEveryWord, bool symmetric)
{
    double carry = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        CTextWord& word = *words[i];
        if (IsFillerWord(word))
            continue;
        const double len = static_cast<double>(std::max<size_t>(word.text.size(), 1));
        const double x = word.measuredWidth * chars + carry;
        double spacing = TruncToTwip(x / len);
        carry = x - len * spacing;
        const bool lastWithoutSpaces = i + 1 == words.size() && sums.spaceCount == 0;
        if (symmetric) {
            if (std::fabs(carry) > 0.025 * len) {
                const double step = chars <= 0 ? -0.05 : 0.05;
                spacing += step;
                carry -= step * len;
            }
        } else if (chars < 0) {
            if (lastWithoutSpaces) {
                spacing -= 0.05;
            } else if (correctEveryWord && std::fabs(carry) > 0.025 * len) {
                spacing -= 0.05;
                carry += 0.05 * len;
            }
        }
        word.charSpacing = static_cast<float>(spacing);
    }
    return carry;
}

// Space spacing of every spaced word but the last word, with a second carry.
// Returns that carry.
double ApplySpaceSpacing(const std::vector<CTextWord*>& words, const LineSums& sums, double spaces, double charCarry,
                         TextMeasureCallback measure)
{
    double carry = 0;
    const double share = sums.spaceCount > 0 ? charCarry / sums.spaceCount : 0.0;
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        CTextWord& word = *words[i];
        const int n = word.spacesAfter;
        if (n <= 0)
            continue;
        const double y = n * SpaceOf(word, measure) * spaces + n * share + carry;
        const float spacing = TruncToTwip(y / n);
        carry = y - n * static_cast<double>(spacing);
        word.gapCharSpacing = spacing;
    }
    return carry;
}

void AddWordWidths(CTextWord& word, LineSums& sums, double extent, TextMeasureCallback measure)
{
    const double measured = MeasureWordExtent(word, measure).width;
    sums.boxes += extent;
    if (IsFillerWord(word)) {
        sums.fillers += extent;
    } else {
        sums.textBoxes += extent;
        sums.measured += measured;
    }
}

void SumWords(const std::vector<CTextWord*>& words, LineSums& sums, TextMeasureCallback measure)
{
    for (size_t i = 0; i < words.size(); ++i) {
        CTextWord& word = *words[i];
        AddWordWidths(word, sums, word.width, measure);
        if (i + 1 == words.size())
            break;
        const int n = word.spacesAfter;
        const double gap = GapAfter(word, *words[i + 1]);
        if (n > 0) {
            sums.spaceCount += n;
            sums.spaces += n * SpaceOf(word, measure);
            sums.gaps += gap;
            sums.lastSpaced = &word;
        } else if (n == 0) {
            sums.gaps += gap;
        } else {
            sums.hasTab = true;
        }
    }
}

// The most a character of a left-to-right word may give up to the spacing,
// as a part of its average advance: a little of the white on its sides,
// never enough for two letters to overprint.
constexpr double kMostLetterSqueeze = 0.1;

// A line holding right-to-left letters is read as readers shape it: its
// right-to-left words' letters join, so any negative spacing lays them over
// each other; the other words give up no more than kMostLetterSqueeze of a
// character, and a gap no more than half its spaces. The line then comes out
// wider than on the page, but legible.
void KeepLettersApart(const std::vector<CTextWord*>& words, TextMeasureCallback measure)
{
    if (std::none_of(words.begin(), words.end(), [](const CTextWord* w) { return IsRightToLeftText(w->text); }))
        return;
    for (CTextWord* word : words) {
        if (IsFillerWord(*word))
            continue;
        const double len = static_cast<double>(std::max<size_t>(word->text.size(), 1));
        const double least = IsRightToLeftText(word->text)
                                 ? 0.0
                                 : -kMostLetterSqueeze * MeasureWordExtent(*word, measure).width / len;
        word->charSpacing = std::max(word->charSpacing, -TruncToTwip(-least));
        if (word->spacesAfter > 0)
            word->gapCharSpacing = std::max(word->gapCharSpacing, -TruncToTwip(0.5 * SpaceOf(*word, measure)));
    }
}

void FitSegmentOrLine(const std::vector<CTextWord*>& words, const LineSums& sums, const Stretch& stretch,
                      double stretchedSpaces, bool lineRules, TextMeasureCallback measure)
{
    if (!ApplyConcentrated(words, sums, stretchedSpaces, stretch, lineRules ? 0.1 : 0.05, measure)) {
        SetScale(words, stretch.widthScale);
        double charCarry = 0;
        if (std::fabs(stretch.chars) > 0)
            charCarry = ApplyCharSpacing(words, sums, stretch.chars, lineRules, false);
        if (std::fabs(stretch.spaces) > 0) {
            const double carry = ApplySpaceSpacing(words, sums, stretch.spaces, charCarry, measure);
            const bool correct = lineRules ? stretch.spaces < 0 : stretch.spaces < 0 && carry < -0.25;
            if (correct && sums.lastSpaced != nullptr)
                sums.lastSpaced->gapCharSpacing -= 0.05f;
        }
    }
    FillFillers(words);
    KeepLettersApart(words, measure);
}

}  // namespace

float TruncToTwip(double value)
{
    const double twips = value * 20.0;
    const double whole = std::trunc(twips + (twips >= 0 ? kTwipNoise : -kTwipNoise));
    return static_cast<float>(whole / 20.0);
}

void RegisterFittedFont(const CTextWord& word, FittedFontList& fittedFonts)
{
    const FittedFont entry{word.style.fontName, word.style.size};
    if (std::find(fittedFonts.begin(), fittedFonts.end(), entry) == fittedFonts.end())
        fittedFonts.push_back(entry);
}

bool IsFittedFont(const FittedFontList& fittedFonts, const CTextWord& word)
{
    return std::any_of(fittedFonts.begin(), fittedFonts.end(), [&](const FittedFont& entry) {
        return entry.fontName == word.style.fontName && std::fabs(entry.size - word.style.size) < 0.1f;
    });
}

bool GapIsShared(const CTextLine* neighbour, float start, float end, float least)
{
    if (neighbour == nullptr || IsTable(neighbour))
        return false;
    std::vector<const CTextWord*> words;
    for (const nsPDFData::CTextBase* child : neighbour->children)
        if (const auto* word = dynamic_cast<const CTextWord*>(child))
            words.push_back(word);
    return WordGapsOverlap(words, start, end, least);
}

bool WordGapsOverlap(const std::vector<const CTextWord*>& words, float start, float end, float least,
                     float narrowest)
{
    for (size_t i = 1; i < words.size(); ++i) {
        const float right = words[i - 1]->x + words[i - 1]->width;
        const float overlap = std::min(end, words[i]->x) - std::max(start, right);
        if (overlap >= least && words[i]->x - right >= narrowest)
            return true;
    }
    return false;
}

float AnalyseWordGaps(TextMeasureCallback measure, CTextLine& line, bool& hasTab, float left,
                      FittedFontList& fittedFonts, const NeighbourLines& neighbours)
{
    const std::vector<CTextWord*> words = WordsOf(line);
    if (words.empty())
        return 1.0f;
    LineSums sums;
    bool uniform = true;
    for (CTextWord* word : words) {
        AddWordWidths(*word, sums, word->width, measure);
        if (word->style.fontName != words.front()->style.fontName || word->style.size != words.front()->style.size)
            uniform = false;
    }
    line.uniformStyle = uniform;
    // Spaces are counted in the font's width as the text words show it.
    const double k = sums.measured > 0 && sums.textBoxes > 0 ? sums.textBoxes / sums.measured : 1.0;
    double boxes = sums.boxes;
    double spaceTotal = 0;
    double gapTotal = 0;
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        CTextWord& word = *words[i];
        CTextWord& next = *words[i + 1];
        const double gap = GapAfter(word, next);
        const double space = SpaceOf(word, measure);
        const int n = GapSpaceCount(gap, space * k);
        // A font that measures no space cannot tell spaces from tabs: keep a
        // gap as one space and leave the boxes where they are.
        if (space * k <= 0) {
            word.spacesAfter = n;
            continue;
        }
        // Two spaces of white shared with the line above or below make a
        // column gap; a narrower match is the chance meeting of two wide
        // word gaps of justified lines.
        const float start = word.x + word.width;
        const float least = static_cast<float>(kSharedSpaces * space * k);
        const bool shared = n >= 4 && (GapIsShared(neighbours.above, start, next.x, least) ||
                                       GapIsShared(neighbours.below, start, next.x, least));
        if (n < 0) {
            word.spacesAfter = 0;
        } else if (n >= 4 && shared) {
            word.spacesAfter = -1;
            word.tabPosition = next.x - left;
            hasTab = true;
        } else if (n >= 1) {
            // A wide gap no neighbour shares is a justified line's: spaces.
            word.spacesAfter = n;
            spaceTotal += n * space;
            gapTotal += gap;
        } else {
            const float half = static_cast<float>(gap / 2);
            word.spacesAfter = 0;
            word.width += half;
            next.x -= half;
            next.width += half;
            boxes += gap;
        }
    }
    const double fitted = gapTotal + boxes - 0.35f;
    const double natural = sums.measured + sums.fillers + spaceTotal;
    const double excess = fitted - natural;
    const double tolerance = 0.3 * sums.measured + 0.3 * spaceTotal;
    line.needsFitting = excess > 0 ? excess - tolerance > 0 : excess + tolerance < 0;
    if (line.needsFitting && uniform)
        RegisterFittedFont(*words.front(), fittedFonts);
    return natural > 0 ? static_cast<float>(fitted / natural) : 1.0f;
}

int GapSpaceCount(double gap, double shownSpace)
{
    if (shownSpace <= 0)
        return gap > 0 ? 1 : 0;
    return SpacesForGap(gap / shownSpace);
}

std::vector<int> LineGapSpaces(const std::vector<const CTextWord*>& words, TextMeasureCallback measure)
{
    // The widths cached in a word, or measured now without touching it.
    const auto measured = [measure](const CTextWord& word, bool space) -> double {
        const float cached = space ? word.spaceWidth : word.measuredWidth;
        if (cached > 0)
            return cached;
        float width = 0.0f;
        float height = 0.0f;
        if (measure == nullptr ||
            !measure(space ? std::wstring(L" ") : word.text, word.style.fontName, word.style.size, word.style.bold,
                     word.style.italic, width, height))
            return 0.0;
        return width;
    };
    // Spaces are counted in the font's width as the text words show it, as
    // AnalyseWordGaps counts them.
    double textBoxes = 0;
    double measuredText = 0;
    for (const CTextWord* word : words) {
        if (IsFillerWord(*word))
            continue;
        textBoxes += word->width;
        measuredText += measured(*word, false);
    }
    const double k = measuredText > 0 && textBoxes > 0 ? textBoxes / measuredText : 1.0;
    std::vector<int> spaces;
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
        spaces.push_back(GapSpaceCount(GapAfter(*words[i], *words[i + 1]), measured(*words[i], true) * k));
    return spaces;
}

namespace {

constexpr std::size_t kLongestMark = 3;
constexpr float kMarkSizeShare = 0.8f;
constexpr float kMarkRaise = 0.15f;
constexpr std::size_t kShortestMarkedWord = 4;

bool IsDigits(const std::wstring& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

bool IsLetter(wchar_t c)
{
    // Latin, Greek and Cyrillic letters; symbols of mathematics are none.
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
           (c >= L'\u00C0' && c <= L'\u024F' && c != L'\u00D7' && c != L'\u00F7') || (c >= L'\u0370' && c <= L'\u04FF');
}

// A footnote mark follows a word (not a symbol, unit or function name of up
// to three letters, whose raised digit is an exponent: "x2", "km2", "cos2"),
// the end of a sentence or
// clause, or a number; it comes before the text of its note.
bool CanCarryMarkAfter(const std::wstring& text)
{
    if (text.empty())
        return false;
    const wchar_t last = text.back();
    if ((last >= L'0' && last <= L'9') || std::wstring_view(L".,;:\u2019\u201D\"'").find(last) != std::wstring_view::npos)
        return true;
    std::size_t letters = 0;
    for (auto c = text.rbegin(); c != text.rend() && IsLetter(*c); ++c)
        ++letters;
    return letters >= kShortestMarkedWord;
}

bool IsRaisedMark(const CTextWord& mark, const CTextWord& other)
{
    return mark.text.size() <= kLongestMark && IsDigits(mark.text) && !IsDigits(other.text) &&
           mark.style.size > 0 && mark.style.size <= kMarkSizeShare * other.style.size &&
           Bottom(mark) < Bottom(other) - kMarkRaise * other.height;
}

}  // namespace

std::vector<bool> PartedRaisedMarks(const std::vector<const CTextWord*>& words, const std::vector<int>& spaces)
{
    std::vector<bool> parted(words.size() > 1 ? words.size() - 1 : 0, false);
    const auto spaced = [&](std::size_t gap) { return gap < spaces.size() && spaces[gap] >= 1; };
    for (std::size_t i = 0; i < parted.size(); ++i) {
        const CTextWord& left = *words[i];
        const CTextWord& right = *words[i + 1];
        // A note's mark opens its line.
        if (i == 0 && IsRaisedMark(left, right) && !right.text.empty() && IsLetter(right.text.front())) {
            parted[i] = true;
            continue;
        }
        // A mark in the text stands after its word, apart from what follows:
        // a raised digit run on into more text ("cos2(v)") is an exponent.
        if (!IsRaisedMark(right, left) || !CanCarryMarkAfter(left.text))
            continue;
        const bool last = i + 2 == words.size();
        const std::wstring& after = last ? std::wstring() : words[i + 2]->text;
        parted[i] = last || spaced(i + 1) || after.empty() || !(IsLetter(after.front()) || after.front() == L'(');
    }
    return parted;
}

void FitLineWords(float rightEdge, CTextLine& line, bool isLastLine, const FittedFontList& fittedFonts, float left,
                  TextMeasureCallback measure)
{
    if (IsTable(&line))
        return;
    const std::vector<CTextWord*> words = WordsOf(line);
    if (words.empty())
        return;
    float largest = 0;
    for (const CTextWord* word : words)
        largest = std::max(largest, word->style.size);
    line.mainFontSize = largest;

    LineSums sums;
    SumWords(words, sums, measure);
    CTextWord& last = *words.back();
    if (!isLastLine) {
        last.spacesAfter = 1;
        sums.trailing = SpaceOf(last, measure);
        sums.spaces += sums.trailing;
        sums.gaps += rightEdge - (last.x + last.width);
    } else {
        last.spacesAfter = 0;
    }
    const bool adjust = line.needsFitting || (line.uniformStyle && IsFittedFont(fittedFonts, *words.front()));

    if (sums.boxes + sums.gaps > line.width && sums.boxes > 0) {
        // Words overlapping the line's end shrink, text and fillers alike.
        const double shrink = (line.width - sums.gaps) / sums.boxes;
        sums.boxes *= shrink;
        sums.textBoxes *= shrink;
        sums.fillers *= shrink;
    }
    const double available = sums.boxes + sums.gaps;
    const double tolerance = 0.35 + (isLastLine ? 0.2 : 0.0);
    const double difference = available - sums.Natural() - tolerance;
    const double stretchedSpaces = sums.spaces - sums.trailing;
    Stretch stretch;
    if (adjust) {
        stretch.widthScale = TextScale(sums, difference);
        SpreadRest(available - tolerance, sums, stretchedSpaces, sums.spaceCount > 0, stretch);
    } else {
        SplitDifference(difference, sums.measured, stretchedSpaces, stretch);
    }

    if (sums.hasTab) {
        std::vector<CTextWord*> segment;
        for (CTextWord* word : words) {
            segment.push_back(word);
            if (word->spacesAfter == -1 && word != &last) {
                word->tabPosition -= left;
                FitTabSegment(segment, stretch.widthScale, false, measure);
                segment.clear();
            }
        }
        FitTabSegment(segment, stretch.widthScale, true, measure);
        return;
    }
    FitSegmentOrLine(words, sums, stretch, stretchedSpaces, true, measure);
}

void FitTabSegment(const std::vector<CTextWord*>& words, int widthScale, bool isLastSegment,
                   TextMeasureCallback measure)
{
    if (words.empty())
        return;
    LineSums sums;
    SumWords(words, sums, measure);
    const double target = sums.boxes + sums.gaps - (isLastSegment ? 0.55f : 0.0f);
    const double difference = target - sums.Natural();
    Stretch stretch;
    stretch.widthScale = widthScale;
    if (widthScale != 100) {
        SpreadRest(target, sums, sums.spaces, sums.spaceCount > 0, stretch);
    } else {
        SplitDifference(difference, sums.measured, sums.spaces, stretch);
    }
    FitSegmentOrLine(words, sums, stretch, sums.spaces, false, measure);
}

void FitOutOfFlowLine(int angle, CTextLine& line, TextMeasureCallback measure)
{
    const std::vector<CTextWord*> words = WordsOf(line);
    if (words.empty())
        return;
    const bool vertical = angle == 90 || angle == 270;
    const auto start = [&](const CTextWord* w) { return vertical ? w->y : w->x; };
    const auto extent = [&](const CTextWord* w) { return vertical ? w->height : w->width; };
    float largest = 0;
    LineSums sums;
    for (CTextWord* word : words) {
        largest = std::max(largest, word->style.size);
        AddWordWidths(*word, sums, extent(word), measure);
    }
    line.mainFontSize = largest;
    const double k = sums.measured > 0 && sums.textBoxes > 0 ? sums.textBoxes / sums.measured : 1.0;
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        CTextWord& word = *words[i];
        const CTextWord& next = *words[i + 1];
        // Text turned by 90 degrees reads bottom to top: the next word stands
        // above this one.
        const double gap = angle == 90 ? start(&word) - (start(&next) + extent(&next))
                                       : start(&next) - (start(&word) + extent(&word));
        const double space = SpaceOf(word, measure);
        int n = space * k > 0 ? SpacesForGap(gap / (space * k)) : (gap > 0 ? 1 : 0);
        if (n < 0 || (vertical && gap < 0))
            n = 0;
        if (n >= 4 && !vertical) {
            word.spacesAfter = -1;
            word.tabPosition = next.x - line.x;
            sums.hasTab = true;
            continue;
        }
        word.spacesAfter = n;
        sums.gaps += gap;
        if (n > 0) {
            sums.spaceCount += n;
            sums.spaces += n * space;
            sums.lastSpaced = &word;
        }
    }
    words.back()->spacesAfter = 0;

    const double target = sums.gaps + sums.boxes - 0.55f;
    const double natural = sums.measured + sums.spaces;
    const double difference = target - sums.Natural();
    Stretch stretch;
    if (std::fabs(difference) <= 0.3 * sums.spaces || std::fabs(difference) <= 0.3 * natural) {
        SplitDifference(difference, sums.measured, sums.spaces, stretch);
    } else {
        stretch.widthScale = TextScale(sums, difference);
        const bool toChars = difference > 0 ? words.size() < 2 : sums.spaceCount == 0;
        SpreadRest(target, sums, sums.spaces, !toChars, stretch);
    }
    if (!ApplyConcentrated(words, sums, sums.spaces, stretch, 0.1, measure)) {
        SetScale(words, stretch.widthScale);
        double charCarry = 0;
        if (std::fabs(stretch.chars) > 0)
            charCarry = ApplyCharSpacing(words, sums, stretch.chars, false, true);
        if (std::fabs(stretch.spaces) > 0) {
            ApplySpaceSpacing(words, sums, stretch.spaces, charCarry, measure);
            if (stretch.spaces < 0 && sums.lastSpaced != nullptr)
                sums.lastSpaced->gapCharSpacing -= 0.05f;
        }
    }
    FillFillers(words, vertical);
    KeepLettersApart(words, measure);
}

float WrittenLineLength(CTextLine& line, TextMeasureCallback measure)
{
    double length = 0;
    for (CTextWord* word : WordsOf(line)) {
        const double chars = static_cast<double>(word->text.size());
        length += MeasureWordExtent(*word, measure).width * word->widthScale / 100.0 + chars * word->charSpacing;
        if (word->spacesAfter > 0)
            length += word->spacesAfter *
                      (SpaceOf(*word, measure) * word->gapWidthScale / 100.0 + word->gapCharSpacing);
    }
    return static_cast<float>(length);
}
