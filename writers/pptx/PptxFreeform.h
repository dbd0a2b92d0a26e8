// Vector path groups as freeform shapes of a slide: custom geometry traced
// relative to the group's box, connection sites on every vertex, a fill for
// a closed path, the outline of the first segment, an optional hyperlink.
// Pure text building on the worker thread; the only side effect is the
// link's relationship in the slide context.
#pragma once

#include <string>

struct PathGroup;
struct SlideContext;

// Replaces `out` with the group's `p:sp` element (empty for a group without
// segments, which adds no relationship) and returns it. `shapeId` is written
// as the id and in the name "Freeform <id>".
std::wstring& WriteFreeformShape(SlideContext& context, std::wstring& out, const PathGroup& group, int shapeId);

// The preset dash of a freeform outline: 1 "lgDash", 2 "dash", 3 "lgDashDot",
// 4 "dashDot"; empty for any other kind (a solid line).
std::wstring FreeformDashName(int dashKind);
