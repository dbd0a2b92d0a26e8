// Turning the text records of a raw page into words of the page model,
// grouped into raw lines (CConversionEngine::BuildWordsFromTextPage, declared
// with the engine), and the rules it is made of. Reads
// only its arguments: the raw page (its text, clipped glyphs and the engine's
// font map), the rectangles that hide text and the options; runs on the
// thread of the engine that loaded the raw page. The words, lines and items
// it makes belong to the page. Nothing here fails; text that cannot become a
// word is left out.
#pragma once

#include "engine/devices/StextPage.h"
#include "model/Geometry.h"
#include "model/PdfData.h"
#include "model/TextMeasureCallback.h"

#include <memory>
#include <vector>

struct PageArea;
struct PageOptions;
struct PathGroup;
struct RawPage;
namespace nsPDFData {
class CTextPage;
}

// True when `rawLine` already holds a word with the same text that overlaps
// `word` by more than half its width and half its height (text drawn twice),
// or a longer word whose characters of that text overlap it so (one piece of
// a word joined from kerned pieces drawn twice).
bool IsDuplicateOverprint(const nsPDFData::CTextLine& rawLine, const nsPDFData::CTextWord& word);

// True when `word` (of a span in `style`) is the next piece of `previous`,
// the word of the span just before it: written alike (output font, size,
// style, colour), on the same baseline, with a gap no wider than the font's
// word gap either way (WordGapOf).
bool ContinuesWord(const nsPDFData::CTextWord& word, const StextStyle& style, const nsPDFData::CTextWord& previous,
                   const StextStyle& previousStyle);

// Appends the text and character boxes of `piece` to `word`, whose box grows
// to cover it.
void AppendToWord(nsPDFData::CTextWord& word, const nsPDFData::CTextWord& piece);

// Puts the characters of a right-to-left word, and their boxes with them,
// into reading order: extraction gives them in the order they stand on the
// page, from the left. A combining mark whose box centre lies inside the box
// of the letter after it, and not of the one before, belongs to that letter.
// Any other word stays as it is.
void PutWordInReadingOrder(nsPDFData::CTextWord& word);

// True when `word` continues the raw line of `previous`: close enough (less
// than two spaces of `previous`' font) and of a similar height. False when
// there is no measure callback or it fails.
bool CanJoinWords(const nsPDFData::CTextWord& word, const nsPDFData::CTextWord& previous, TextMeasureCallback measure);

// True when an image record (without a clip, or opaque within upright
// rectangular clips) or a path group (without a clip) drawn after display node
// `nodeIndex` covers `spanBox` to within a point. `pathGroups`
// and the page's images are expected sorted by display-node index.
bool IsSpanHiddenByGraphics(const RectF& spanBox, const std::vector<PathGroup*>& pathGroups,
                            const nsPDFData::CTextPage& page, int nodeIndex);

// True when a user image area covers `spanBox` to within a point.
bool IsSpanInsideAreas(const RectF& spanBox, const std::vector<PageArea*>& areas);

// The direction of a text matrix in whole degrees 0..359; upright text gives 0.
int MatrixToAngle(float a, float b, float c, float d, float e, float f);

// A font size rounded to the half points writers use: a fraction below 0.3
// drops, below 0.8 becomes .5, else the next whole size.
float RoundFontSize(float size);
