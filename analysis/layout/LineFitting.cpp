#include "analysis/layout/LineFitting.h"

#include "analysis/layout/LayoutTree.h"
#include "analysis/layout/LineAssembly.h"

#include <algorithm>
#include <cmath>

using nsPDFData::CTextLine;
using nsPDFData::CTextWord;
using namespace pwlayout;

namespace {

// Float boxes carry noise of a few millionths of a point; without this a gap
// of 3.05 could come out as 3.0 after truncation to twips.
constexpr double kTwipNoise = 1e-4;

std::vector<CTextWord*> WordsOf(CTextLine& line)
{
    std::vector<CTextWord*> words;
    ForEachWord(line, [&](CTextWord& word) { words.push_back(&word); });
    return words;
}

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

// The sums a fitting pass works from.
struct LineSums {
    double boxes = 0;      // B: word box widths
    double measured = 0;   // M: measured text widths
    double spaces = 0;     // S: spaces after x space width
    double gaps = 0;       // G: gaps between the words
    double trailing = 0;   // ts: the trailing space of a line that goes on
    int spaceCount = 0;
    CTextWord* lastSpaced = nullptr;
    bool hasTab = false;
};

// The adjustment worked out for a line or a segment.
struct Stretch {
    int widthScale = 100;
    double chars = 0;   // c: per point of measured text
    double spaces = 0;  // s: per point of space
};

// Width scale that brings `natural` to `target`: truncated when the text must
// shrink, one more (capped at 100) when it must grow, so that it never widens.
int ScaleFor(double target, double natural, double difference)
{
    if (natural <= 0)
        return 100;
    // A damaged position can make the ratio anything; the scale is an int.
    const double ratio = std::clamp(100.0 * target / natural, -1.0e6, 1.0e6);
    if (ratio != ratio)
        return 100;
    if (difference > 0)
        return static_cast<int>(std::trunc(ratio));
    return std::min(100, 1 + static_cast<int>(std::trunc(ratio)));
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
        word->widthScale = widthScale;
        word->gapWidthScale = widthScale;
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

void SumWords(const std::vector<CTextWord*>& words, LineSums& sums, TextMeasureCallback measure)
{
    for (size_t i = 0; i < words.size(); ++i) {
        CTextWord& word = *words[i];
        sums.boxes += word.width;
        sums.measured += MeasureWordExtent(word, measure).width;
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

void FitSegmentOrLine(const std::vector<CTextWord*>& words, const LineSums& sums, const Stretch& stretch,
                      double stretchedSpaces, bool lineRules, TextMeasureCallback measure)
{
    if (ApplyConcentrated(words, sums, stretchedSpaces, stretch, lineRules ? 0.1 : 0.05, measure))
        return;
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

float AnalyseWordGaps(TextMeasureCallback measure, CTextLine& line, bool& hasTab, float left,
                      FittedFontList& fittedFonts)
{
    const std::vector<CTextWord*> words = WordsOf(line);
    if (words.empty())
        return 1.0f;
    double boxes = 0;
    double measured = 0;
    bool uniform = true;
    for (CTextWord* word : words) {
        boxes += word->width;
        measured += MeasureWordExtent(*word, measure).width;
        if (word->style.fontName != words.front()->style.fontName || word->style.size != words.front()->style.size)
            uniform = false;
    }
    line.uniformStyle = uniform;
    const double k = measured > 0 ? boxes / measured : 1.0;
    double spaceTotal = 0;
    double gapTotal = 0;
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        CTextWord& word = *words[i];
        CTextWord& next = *words[i + 1];
        const double gap = GapAfter(word, next);
        const double space = SpaceOf(word, measure);
        // A font that measures no space cannot tell spaces from tabs: keep a
        // gap as one space and leave the boxes where they are.
        if (space * k <= 0) {
            word.spacesAfter = gap > 0 ? 1 : 0;
            continue;
        }
        const int n = SpacesForGap(gap / (space * k));
        if (n < 0) {
            word.spacesAfter = 0;
        } else if (n >= 4) {
            word.spacesAfter = -1;
            word.tabPosition = next.x - left;
            hasTab = true;
        } else if (n >= 1) {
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
    const double excess = fitted - measured - spaceTotal;
    const double tolerance = 0.3 * measured + 0.3 * spaceTotal;
    line.needsFitting = excess > 0 ? excess - tolerance > 0 : excess + tolerance < 0;
    if (line.needsFitting && uniform)
        RegisterFittedFont(*words.front(), fittedFonts);
    const double natural = spaceTotal + measured;
    return natural > 0 ? static_cast<float>(fitted / natural) : 1.0f;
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

    if (sums.boxes + sums.gaps > line.width)
        sums.boxes = line.width - sums.gaps;
    const double available = sums.boxes + sums.gaps;
    const double tolerance = 0.35 + (isLastLine ? 0.2 : 0.0);
    const double natural = sums.measured + sums.spaces;
    const double difference = available - natural - tolerance;
    const double stretchedSpaces = sums.spaces - sums.trailing;
    Stretch stretch;
    if (adjust) {
        stretch.widthScale = ScaleFor(available - tolerance, natural, difference);
        const double rest = available - tolerance - natural * stretch.widthScale / 100.0;
        if (sums.spaceCount > 0 && stretchedSpaces > 0)
            stretch.spaces = rest / stretchedSpaces;
        else if (sums.measured > 0)
            stretch.chars = rest / sums.measured;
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
    const double natural = sums.measured + sums.spaces;
    double difference = sums.boxes + sums.gaps - natural;
    if (isLastSegment)
        difference -= 0.55f;
    Stretch stretch;
    stretch.widthScale = widthScale;
    if (widthScale != 100) {
        const double rest = difference - (widthScale - 100) / 100.0 * natural;
        if (sums.spaceCount > 0 && sums.spaces > 0)
            stretch.spaces = rest / sums.spaces;
        else if (sums.measured > 0)
            stretch.chars = rest / sums.measured;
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
        sums.boxes += extent(word);
        sums.measured += MeasureWordExtent(*word, measure).width;
    }
    line.mainFontSize = largest;
    const double k = sums.measured > 0 ? sums.boxes / sums.measured : 1.0;
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        CTextWord& word = *words[i];
        const CTextWord& next = *words[i + 1];
        const double gap = start(&next) - (start(&word) + extent(&word));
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

    const double natural = sums.measured + sums.spaces;
    const double difference = sums.gaps + sums.boxes - natural - 0.55f;
    Stretch stretch;
    if (std::fabs(difference) <= 0.3 * sums.spaces || std::fabs(difference) <= 0.3 * natural) {
        SplitDifference(difference, sums.measured, sums.spaces, stretch);
    } else {
        const double target = sums.gaps + sums.boxes - 0.55f;
        stretch.widthScale = ScaleFor(target, natural, difference);
        const double rest = target - natural * stretch.widthScale / 100.0;
        const bool toChars = difference > 0 ? words.size() < 2 : sums.spaceCount == 0;
        if (!toChars && sums.spaces > 0)
            stretch.spaces = rest / sums.spaces;
        else if (sums.measured > 0)
            stretch.chars = rest / sums.measured;
    }
    if (ApplyConcentrated(words, sums, sums.spaces, stretch, 0.1, measure))
        return;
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
