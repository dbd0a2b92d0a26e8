#include "writers/docx/DocxPreparedPage.h"

#include <string_view>
#include <utility>

namespace {

// A relationship id in a page body stands in one of these elements. Text
// never reaches the body unescaped, so a "<" there always starts an element
// of ours: page content cannot forge one.
constexpr std::string_view kIdAttribute = " r:id=\"rId";
constexpr std::string_view kIdElements[] = {"<w:hyperlink", "<v:imagedata"};

bool StartsIdElement(const std::string& body, std::size_t attribute)
{
    for (std::string_view element : kIdElements)
        if (attribute >= element.size() && body.compare(attribute - element.size(), element.size(), element) == 0)
            return true;
    return false;
}

// The id at `at`, whose digits end at `end`: the page's relationship index,
// or -1 when it names none of the page's relationships.
int RelationshipIndex(const std::string& body, std::size_t at, std::size_t& end, std::size_t count)
{
    long long value = 0;
    end = at;
    while (end < body.size() && end - at < 9 && body[end] >= '0' && body[end] <= '9')
        value = value * 10 + (body[end++] - '0');
    const long long index = value - kFirstDocumentRelationshipId;
    return end > at && index >= 0 && index < static_cast<long long>(count) ? static_cast<int>(index) : -1;
}

}  // namespace

std::vector<DocxPreparedPage::Piece> SplitPreparedBody(std::string body, std::size_t relationshipCount,
                                                       const std::string& pictureType)
{
    std::vector<DocxPreparedPage::Piece> pieces;
    // Most pages have neither: the body stays whole.
    if (relationshipCount == 0 && pictureType.empty()) {
        pieces.push_back({std::move(body), -1, false});
        return pieces;
    }
    const std::size_t typeAt = pictureType.empty() ? std::string::npos : body.find(pictureType);
    std::size_t copied = 0;
    // Appends the bytes up to `limit`, setting the picture type apart.
    const auto takeUpTo = [&](std::size_t limit) {
        if (typeAt != std::string::npos && typeAt >= copied && typeAt + pictureType.size() <= limit) {
            pieces.push_back({body.substr(copied, typeAt - copied), -1, false});
            pieces.push_back({pictureType, -1, true});
            copied = typeAt + pictureType.size();
        }
        pieces.push_back({body.substr(copied, limit - copied), -1, false});
        copied = limit;
    };
    if (relationshipCount > 0) {
        for (std::size_t at = body.find(kIdAttribute); at != std::string::npos;
             at = body.find(kIdAttribute, at + 1)) {
            const std::size_t digits = at + kIdAttribute.size();
            std::size_t end = digits;
            const int index = StartsIdElement(body, at) ? RelationshipIndex(body, digits, end, relationshipCount) : -1;
            if (index < 0)
                continue;
            takeUpTo(digits);
            pieces.back().relationship = index;
            copied = end;
        }
    }
    takeUpTo(body.size());
    return pieces;
}

std::string AssemblePreparedBody(std::vector<DocxPreparedPage::Piece> pieces, int firstIndex, bool withPictureType)
{
    if (pieces.size() == 1 && pieces[0].relationship < 0 && !pieces[0].pictureType)
        return std::move(pieces[0].bytes);
    std::size_t size = 0;
    for (const DocxPreparedPage::Piece& piece : pieces)
        size += piece.bytes.size() + 4;
    std::string body;
    body.reserve(size);
    for (const DocxPreparedPage::Piece& piece : pieces) {
        if (piece.pictureType && !withPictureType)
            continue;
        body += piece.bytes;
        if (piece.relationship >= 0)
            body += std::to_string(kFirstDocumentRelationshipId + firstIndex + piece.relationship);
    }
    return body;
}
