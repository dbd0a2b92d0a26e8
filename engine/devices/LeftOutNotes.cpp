/*
 * Copies the tallies of a page run's watches into its record; a second call for the same run would
 * count its left-out pictures twice, as that field alone accumulates while the rest are
 * overwritten.
 */
#include "engine/devices/LeftOutNotes.h"

#include "engine/devices/FontSideTable.h"
#include "engine/devices/FunctionTables.h"
#include "engine/devices/PatternCycles.h"
#include "engine/devices/PictureDecode.h"

void NoteLeftOut(PageLeftOut& leftOut, const RefusedPictures& refused, const FontSideTable& fonts,
                 const SelfPaintingPatterns& selfPainting, const LeftOutFunctions& functions)
{
    leftOut.picturesLeftOut += refused.Count();
    leftOut.picturesUndecodable = refused.Undecodable();
    leftOut.picturesWithoutRoom = refused.WithoutRoom();
    leftOut.fontsDamaged = fonts.ReplacedPrograms();
    // Damaged programs include the replaced ones: 5 damaged with 3 replaced gives 2 undrawn.
    leftOut.fontsUndrawn = fonts.DamagedPrograms() - fonts.ReplacedPrograms();
    leftOut.fontsWidthsMended = fonts.MendedWidths();
    leftOut.patternsSelfPainting = selfPainting.Count();
    leftOut.shadingsLeftOut = functions.Shadings();
    leftOut.coloursLeftOut = functions.ColourSpaces();
}
