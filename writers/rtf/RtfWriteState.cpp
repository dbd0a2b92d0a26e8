/*
 * Holds the helpers that need the shared writer state: unit conversion, shape ids, and font and
 * colour registration. Registration asks the document for an index and appends the matching table
 * entry only on first use, so body text can refer to the index at once.
 */
#include "writers/rtf/RtfWriteState.h"

#include "model/Numbers.h"
#include "model/TextPage.h"
#include "writers/rtf/RtfText.h"

int RtfTwips(const RtfWriteState& state, float points)
{
    return state.ocr ? PlainTwips(points) : PointsToTwips(points);
}

int NextRtfShapeId(RtfWriteState& state)
{
    // Each call advances the generator, so the order of calls decides which shape gets which id.
    // The remainder lies between 0 and 65534.
    return static_cast<int>(state.shapeIds() % 65535u);
}

int RegisterRtfFont(RtfWriteState& state, const nsPDFData::CTextWord& word)
{
    if (!state.document)
        return 0;
    const CRtfDocument::FontResult found = state.document->FindOrAddFont(word.style.fontName);
    if (!found.existed)
        state.document->AddFontTableEntry("{\\f" + RtfNumber(found.index) + "\\fnil\\fcharset0 " +
                                          EscapeRtfFontName(word.style.fontName) + ";}");
    return found.index;
}

int RegisterRtfColour(RtfWriteState& state, bool normalised, double red, double green, double blue)
{
    if (!state.document)
        return 0;
    const CRtfDocument::FontResult found = state.document->FindOrAddColour(normalised, red, green, blue);
    // A colour entry carries no number; readers count positions. Adding one twice, or out of step
    // with the index, would shift later colours.
    if (!found.existed) {
        // Normalised channels are stretched to 0..255 and then truncated: 0.5 gives 127.5 and is
        // written as 127.
        const double scale = normalised ? 255.0 : 1.0;
        state.document->AddColourTableEntry("\\red" + RtfNumber(TruncateToInt(red * scale)) + "\\green" +
                                            RtfNumber(TruncateToInt(green * scale)) + "\\blue" +
                                            RtfNumber(TruncateToInt(blue * scale)) + ";");
    }
    return found.index;
}
