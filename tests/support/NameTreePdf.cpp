/*
 * Writes a complete PDF as bytes, keeping its own object numbers, offsets and cross-reference
 * data. NameChainPdfBytes takes the objects' bodies from PlainBody and NodeBody and gives them to
 * a Writer, which appends them and notes where they lie. The nodes go either straight into the
 * file, closed by a classic table, or into compressed object streams, closed by a cross-reference
 * stream. The table or stream comes last, since it records where the objects before it ended up.
 */
#include "tests/support/NameTreePdf.h"

#include "tests/support/InlinePicturePdf.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace pwtest {
namespace {

constexpr int kFirstNode = 5;        // the tree's root; the other nodes and the leaf follow the plain objects
constexpr int kPlainObjects = 6;     // catalogue, pages, two pages, the root's slot, the content stream
constexpr int kObjectsPerStream = 1000;

std::string Stream(const std::string& dict, const std::string& data)
{
    const std::string packed = Deflate(data);
    return "<<" + dict + "/Filter/FlateDecode/Length " + std::to_string(packed.size()) + ">>\nstream\n" + packed +
           "\nendstream";
}

// The catalogue names the root as object 5, so the other nodes skip past object 6: with depth 40
// the nodes are 5, then 7 to 45, and the leaf is 46.
int NodeNumber(int index)  // index 0 is the root, `depth` the leaf
{
    return index == 0 ? kFirstNode : kPlainObjects + index;
}

std::string NodeBody(const NameChainPdf& spec, int index)
{
    if (index < spec.depth)
        return "<</Kids[" + std::to_string(NodeNumber(index + 1)) + " 0 R]/Limits[(a)(z)]>>";
    // The altered key still sorts between the limits a and z, so a search is led down to the leaf
    // and finds the name missing only there.
    const std::string key = spec.leafHasName ? spec.name : spec.name + "-elsewhere";
    return "<</Limits[(a)(z)]/Names[(" + key + ")[4 0 R/XYZ 0 300 0]]>>";
}

std::string PlainBody(const NameChainPdf& spec, int number)
{
    const std::string text = "BT /F1 14 Tf 50 190 Td (Chained) Tj ET";
    switch (number) {
    case 1: return "<</Type/Catalog/Pages 2 0 R/Names<</Dests 5 0 R>>>>";
    case 2: return "<</Type/Pages/Kids[3 0 R 4 0 R]/Count 2>>";
    // The link's name stands unescaped between parentheses, here and in the leaf, so it must hold
    // no unbalanced parenthesis and no backslash.
    case 3:
        return "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 300]/Contents 6 0 R"
               "/Resources<</Font<</F1<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>>>>>"
               "/Annots[<</Type/Annot/Subtype/Link/Rect[45 180 120 210]/Border[0 0 0]/A<</S/GoTo/D(" +
               spec.name + ")>>>>]>>";
    case 4: return "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 300]>>";
    default: return Stream("", text);
    }
}

// Where each object lies: in the file at an offset, or in an object stream.
struct XrefEntry {
    int type = 0;                // 1 in the file, 2 in an object stream
    std::uint64_t field = 0;     // the offset, or the stream's object number
    int index = 0;               // the place in the stream
};

class Writer {
public:
    // One slot more than there are objects: slot 0 is the free entry that heads the
    // cross-reference data, so an object's number is its index.
    explicit Writer(int objects) : xref_(objects + 1) {}

    void Object(int number, const std::string& body)
    {
        // Taken before the append, while the size of out_ is still the object's offset.
        xref_.at(number) = {1, out_.size(), 0};
        out_ += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    // Objects `numbers` packed into object stream `streamNumber`.
    void ObjectStream(int streamNumber, const std::vector<int>& numbers, const std::vector<std::string>& bodies)
    {
        std::string header, data;
        for (size_t i = 0; i < numbers.size(); ++i) {
            // Pairs a number with its body's offset past /First. Objects 5 and 7, the first body
            // being 31 bytes and a line break, give "5 0 7 32 " and /First 9.
            header += std::to_string(numbers[i]) + " " + std::to_string(data.size()) + " ";
            data += bodies[i] + "\n";
            xref_.at(numbers[i]) = {2, static_cast<std::uint64_t>(streamNumber), static_cast<int>(i)};
        }
        Object(streamNumber, Stream("/Type/ObjStm/N " + std::to_string(numbers.size()) + "/First " +
                                        std::to_string(header.size()),
                                    header + data));
    }
    std::string TableAndTrailer(int misplaced) const
    {
        std::string table = "xref\n0 " + std::to_string(xref_.size()) + "\n0000000000 65535 f \n";
        char line[32];
        for (size_t i = 1; i < xref_.size(); ++i) {
            // Three bytes further on lies inside the object's "obj" line, not at its start. A
            // misplaced of 0 matches nothing, since i starts at 1.
            const std::uint64_t offset = xref_[i].field + (static_cast<int>(i) == misplaced ? 3 : 0);
            // A table entry has to be exactly 20 bytes, line end included, because readers find an
            // entry by its number.
            std::snprintf(line, sizeof line, "%010llu 00000 n \n", static_cast<unsigned long long>(offset));
            table += line;
        }
        return table + "trailer\n<</Size " + std::to_string(xref_.size()) + "/Root 1 0 R>>\n";
    }
    // A cross-reference stream (the only form that can point into object
    // streams) as the last object.
    std::string XrefStream() const
    {
        const int number = static_cast<int>(xref_.size());
        std::string data;
        // Writes the high byte first: 300 in 2 bytes gives 1 and 44.
        auto put = [&data](std::uint64_t value, int bytes) {
            for (int b = bytes - 1; b >= 0; --b)
                data += static_cast<char>((value >> (8 * b)) & 0xff);
        };
        for (const XrefEntry& entry : xref_) {
            put(entry.type, 1);
            put(entry.field, 4);
            put(entry.index, 2);
        }
        // The stream's entry for itself. It gives the present end of out_ as its offset, so the
        // caller must append the stream right there.
        put(1, 1);
        put(out_.size(), 4);
        put(0, 2);
        return std::to_string(number) + " 0 obj\n" +
               Stream("/Type/XRef/Size " + std::to_string(number + 1) + "/W[1 4 2]/Root 1 0 R", data) +
               "\nendobj\n";
    }
    std::string& Out() { return out_; }

private:
    std::vector<XrefEntry> xref_;
    std::string out_ = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
};

}  // namespace

std::string NameChainPdfBytes(const NameChainPdf& spec)
{
    const int nodes = spec.depth + 1;
    // Rounds up: 1001 nodes take 2 streams.
    const int streams = spec.objectStreams ? (nodes + kObjectsPerStream - 1) / kObjectsPerStream : 0;
    const int lastNode = NodeNumber(spec.depth);
    // Object streams are numbered after the leaf, and the cross-reference stream takes the number
    // after those.
    Writer writer(lastNode + streams);
    for (int number = 1; number <= kPlainObjects; ++number)
        if (number != kFirstNode)
            writer.Object(number, PlainBody(spec, number));
    if (!spec.objectStreams) {
        for (int index = 0; index < nodes; ++index)
            writer.Object(NodeNumber(index), NodeBody(spec, index));
        const std::size_t start = writer.Out().size();
        return writer.Out() + writer.TableAndTrailer(spec.misplacedObject) + "startxref\n" + std::to_string(start) +
               "\n%%EOF\n";
    }
    for (int s = 0; s < streams; ++s) {
        std::vector<int> numbers;
        std::vector<std::string> bodies;
        for (int index = s * kObjectsPerStream; index < nodes && index < (s + 1) * kObjectsPerStream; ++index) {
            numbers.push_back(NodeNumber(index));
            bodies.push_back(NodeBody(spec, index));
        }
        writer.ObjectStream(lastNode + 1 + s, numbers, bodies);
    }
    const std::size_t start = writer.Out().size();
    return writer.Out() + writer.XrefStream() + "startxref\n" + std::to_string(start) + "\n%%EOF\n";
}

}  // namespace pwtest
