// What every content writer of one slide shares: the slide's relationship
// list, the document's running shape number, the blank measure and the map
// from PDF pages to slides for page jumps. Made by the slide writer for one
// slide on the conversion worker's thread; nothing in it outlives the slide.
#pragma once

#include "model/TextMeasureCallback.h"
#include "writers/common/HeldPageLinks.h"
#include "writers/common/PackageRelationship.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The characters of markup a slide holds before it hands them on.
constexpr std::size_t kSlideHandOnChars = 64u << 10;

struct SlideContext {
    // Record k (from 0) is written as "rId" k + 2; rId1 is the slide layout.
    std::vector<PackageRelationship> relationships;
    // The next shape id. The slide writer carries it from slide to slide, so
    // ids run on over the whole document from 2 (1 is each slide's shape
    // tree) and no two shapes of a slide share one.
    int nextShapeId = 2;
    TextMeasureCallback measure = nullptr;
    // The slide of each PDF page: the first position in the job's page list
    // that holds it. Null or missing: the page has no slide.
    const PagePositions* slideOfPdfPage = nullptr;
    // Set while the slide's part is written as it is built: takes the
    // markup of the shape being built so far, to follow the shapes before
    // it, and empties it. A text box hands its paragraphs on this way once
    // they hold kSlideHandOnChars.
    std::function<void(std::wstring& markup)> handOn;

    // Takes the next shape id.
    int NextShapeId();

    // Appends the relationship of a link and returns its id number; nothing
    // (and no record) when the link leads nowhere this package can hold: an
    // unknown kind, or a jump to a page that has no slide.
    std::optional<int> AddLink(LinkKind kind, const std::wstring& target);

    // Appends a picture's relationship; returns its id number.
    int AddImage(const std::wstring& target);
};

// The id number a record appended last has: the list's size plus 1.
int LastRelationshipNumber(const SlideContext& context);

// The hlinkClick element of a link relationship, without line break:
// `<a:hlinkClick r:id="rIdN"/>` or, for a slide jump, with the jump action.
std::wstring HyperlinkClickElement(LinkKind kind, int number);
