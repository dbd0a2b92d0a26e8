// Pages whose content is optional: shown under a chain of membership
// dictionaries (/Type /OCMD), each listing the one before twice, the first
// listing one group (/Type /OCG) twice. The library decides such a chain by
// every path through it, 2^depth of them. Each page holds the text "Before
// the marked content", then "Marked words here" under the chain, then
// "After the marked content".
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pwtest {

// How the chain reaches the content: a marked-content operator naming it in
// the page's /Properties (/OC /MC0 BDC ... EMC), or a form's /OC.
enum class OptionalWay { MarkedContent, Form };

// One letter page; the group is on by the document's default configuration
// when `groupOn`, else off, so that the chain shows or hides its content.
// With `loopBack`, the first dictionary lists the group and the last, which
// no sound file does: the chain is a loop.
void SaveMembershipChainPdf(const std::filesystem::path& path, int depth, OptionalWay way, bool groupOn,
                            bool loopBack = false);

// The objects of a document of no pages whose optional content groups are
// objects 3 ("A", on) and 4 ("B", off), followed by `objects` from object 5
// on: for asking the library about dictionaries of its own.
std::vector<std::string> OptionalGroupsObjects(const std::vector<std::string>& objects);

}  // namespace pwtest
