// A hand-written PDF whose page tree shares its nodes: a few KB that number
// billions of pages, for the tests of what a page tree's size must never
// cost.
#pragma once

#include <filesystem>
#include <utility>
#include <vector>

namespace pwtest {

// The deepest node lists one page of each of `leafSizes` (width x height in
// points, a word on each); each of `levels` nodes above it lists the one
// below `kids` times, the root last: leafSizes.size() * kids^levels pages in
// a few objects, every /Count true.
void WriteSharedTreePdf(const std::filesystem::path& path, int levels, int kids,
                        const std::vector<std::pair<double, double>>& leafSizes);

}  // namespace pwtest
