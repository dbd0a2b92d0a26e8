// Which way a paragraph of the page model reads, and the order in which the
// writers put a line's words so that readers show them where the page has
// them. The page model holds a line's words left to right as they stand; a
// paragraph marked right-to-left is laid out from the right, so its words go
// out in the order they are read. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <vector>

namespace nsPDFData {
class CTextLine;
class CTextWord;
}  // namespace nsPDFData

// True when the words of `lines` hold more right-to-left letters than
// left-to-right ones (digits, marks and punctuation count for neither).
bool IsRightToLeftParagraph(const std::vector<const nsPDFData::CTextLine*>& lines);

// The words of a line (children that are words), left to right.
std::vector<const nsPDFData::CTextWord*> WordsOfLine(const nsPDFData::CTextLine& line);

// The order in which the words of one line are written: `words` holds
// indexes into the line's words, `gaps[k]` the index of the word whose gap
// (the space or tab after it on the page) follows the k-th written word.
// Left to right that is every word followed by its own gap. Right to left
// the words go from the right, except that words holding left-to-right
// letters or digits next to each other (with what stands between them) keep
// their order, as readers show such a stretch left to right; the gap after
// the page's last word still ends the line.
struct LineWordOrder {
    std::vector<std::size_t> words;
    std::vector<std::size_t> gaps;
    bool operator==(const LineWordOrder&) const = default;
};
LineWordOrder MakeLineWordOrder(const std::vector<const nsPDFData::CTextWord*>& words, bool rightToLeft);
