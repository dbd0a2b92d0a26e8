// The table areas of the area editor as JSON for pagedump: the areas the
// preview's detection found, each with its page and its table, and the
// parsing of the areas given on the command line. Pure; nothing fails but
// the parsing, which says so by an empty result.
#pragma once

#include "model/Geometry.h"

#include <optional>
#include <string>
#include <vector>

struct PageArea;

// One table area: {"page":P,"box":[x,y,w,h],"table":T} where T has the keys
// of pagedump's "tables" entries, or is null when the area holds no table.
std::string TableAreaJson(const PageArea& area);

// The areas in order, as a JSON array.
std::string TableAreasJson(const std::vector<PageArea*>& areas);

// `objectJson` (one JSON object, optionally followed by a line end) with
// `"key":valueJson` added as its last member.
std::string AppendJsonMember(const std::string& objectJson, const std::string& key, const std::string& valueJson);

// "X,Y,W,H" in points from the page's top left; none unless all four are
// finite numbers and the width and height are positive.
std::optional<RectF> ParseAreaBox(const std::string& text);
