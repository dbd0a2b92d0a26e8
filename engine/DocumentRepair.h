// Makes the library's one repair of a damaged PDF happen when the document
// opens, not at some later page. The library rebuilds a document's
// cross-reference from the file the first time it meets an object whose
// offset is wrong, and that drops every change made to the document in
// memory: the flattened tree of named destinations (engine/NameTree.h) would
// come back as the file has it, in the middle of a page load that goes on to
// resolve links through it. The library repairs a document at most once, and
// only when an object's header is not where the table says; once every
// object has been found where the table says, or the repair has been made,
// no later load rebuilds the document.
// Called on the engine's thread with the engine's context; nothing throws.
#pragma once

#include "engine/devices/Fitz.h"

#include <functional>

// Looks up every object the cross-reference table places in the file, which
// makes the library repair the document now if it ever would; the objects
// read on the way are released again. True when the document was repaired,
// now or before. `cancelled`, when set, is asked every few hundred objects
// and ends the sweep. Only PDF documents are swept.
bool SettleDocumentRepair(fz_context* ctx, fz_document* doc, const std::function<bool()>& cancelled = {});
