// What pagedump prints of a page: words with their decorations, path groups,
// pictures and the blocks that layout left, checked on pages built in the
// model, and once through the built tool on a PDF made here.
#include "analysis/layout/LayoutPipeline.h"

#include "model/OutputFormat.h"
#include "tools/pagedump/JsonWriter.h"

#include "tests/analysis/layout/LayoutTestPages.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sys/wait.h>

using namespace layouttest;

namespace {

// A strict reader of JSON syntax: true when `text` is one JSON value followed
// only by white space.
class JsonSyntax {
public:
    explicit JsonSyntax(const std::string& text) : s_(text) {}

    // The comma operator steps over trailing white space before the end is compared, so `{} x`
    // fails with the cursor left on the x. Nothing rewinds the cursor, so one object answers one
    // call: a second call would start at the end and return false.
    bool Valid()
    {
        return Value() && (Space(), at_ == s_.size());
    }

private:
    void Space()
    {
        while (at_ < s_.size() && std::strchr(" \t\r\n", s_[at_]) != nullptr)
            ++at_;
    }
    // On a mismatch only white space has been consumed, so the caller may try another character
    // next. List() relies on this when it looks for the closing bracket first and then reads an
    // item.
    bool Eat(char c)
    {
        Space();
        if (at_ < s_.size() && s_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // Value() calls this only with the cursor inside the text, which compare() needs, since it
    // throws for a position past the end. A literal cut short, such as `tru`, compares unequal and
    // fails.
    bool Word(const char* word)
    {
        const size_t n = std::strlen(word);
        if (s_.compare(at_, n, word) != 0)
            return false;
        at_ += n;
        return true;
    }
    bool String()
    {
        if (!Eat('"'))
            return false;
        while (at_ < s_.size() && s_[at_] != '"') {
            // The cast matters where char is signed: bytes of UTF-8 text from 0x80 up would be
            // negative, hence below 0x20, and would be refused as control characters.
            if (static_cast<unsigned char>(s_[at_]) < 0x20)
                return false;
            // A backslash is stepped over together with the character after it, so an escaped
            // quote does not end the string. When the backslash is the last character the cursor
            // lands one past the size, and the bounds check after the loop turns that into a
            // failure.
            at_ += s_[at_] == '\\' ? 2 : 1;
        }
        return at_ < s_.size() && s_[at_++] == '"';
    }
    // Takes the whole run of number characters and asks that it end in a digit, so `-` and `1.`
    // fail. A printed `inf` fails with an empty run, and `-inf` because the run stops at the sign.
    // The test against the start comes first, as an empty run has no last character to look at.
    bool Number()
    {
        const size_t start = at_;
        if (at_ < s_.size() && s_[at_] == '-')
            ++at_;
        while (at_ < s_.size() && std::strchr("0123456789.eE+-", s_[at_]) != nullptr)
            ++at_;
        return at_ > start && std::isdigit(static_cast<unsigned char>(s_[at_ - 1]));
    }
    // Objects and arrays share this loop; `item` reads one element and moves the same cursor. The
    // closing bracket is tried before any item, so `[]` passes. After a comma an item is required,
    // so `[1,]` fails when Value() meets the bracket.
    template <typename Item>
    bool List(char open, char close, Item item)
    {
        if (!Eat(open))
            return false;
        if (Eat(close))
            return true;
        do {
            if (!item())
                return false;
        } while (Eat(','));
        return Eat(close);
    }
    // The first character alone picks the reader, so nothing has to be undone. Nested values
    // recurse through List(), and a character that starts no other kind goes to Number(), which
    // refuses it unless it can begin a number.
    bool Value()
    {
        Space();
        if (at_ >= s_.size())
            return false;
        switch (s_[at_]) {
        case '{': return List('{', '}', [this] { return String() && Eat(':') && Value(); });
        case '[': return List('[', ']', [this] { return Value(); });
        case '"': return String();
        case 't': return Word("true");
        case 'f': return Word("false");
        case 'n': return Word("null");
        default: return Number();
        }
    }

    // Kept by reference, so the text must outlive the checker. The tests pass a named string and
    // call Valid() in the same expression.
    const std::string& s_;
    // Index of the next unread character, shared by all the readers; it only moves forward.
    size_t at_ = 0;
};

bool Contains(const std::string& json, const std::string& part)
{
    return json.find(part) != std::string::npos;
}

// The JSON object of the word whose text is `text`.
std::string WordObject(const std::string& json, const std::string& text)
{
    // This needs "text" to be the first key of a word, and finds the first match, so a test must
    // give its words different texts. The cut is made at the first closing brace: for a word with
    // a link that is the brace of the nested link object, and whatever follows it is lost.
    const size_t at = json.find("{\"text\":\"" + text + "\"");
    return at == std::string::npos ? std::string() : json.substr(at, json.find('}', at) - at + 1);
}

TEST(PagedumpJson, WordsCarryTheirUnderlineStrikeAndHighlight)
{
    auto page = NewPage();
    int order = 0;
    std::vector<CTextWord*> words = Words(L"plain dashed struck marked", 50, 100, order);
    // The flag and the kind are set together and come out as one number: the kind when the flag is
    // set, as 3 for "dashed", and 0 for a word without the decoration.
    words[1]->style.underline = true;
    words[1]->style.underlineKind = 3;
    words[2]->style.strike = true;
    words[2]->style.strikeKind = 2;
    words[3]->highlighted = true;
    words[3]->highlightRed = 255;
    // A fractional colour must be rounded and not cut off: 254.6 is expected as 255.
    words[3]->highlightGreen = 254.6;
    words[3]->highlightBlue = 0;
    page->blocks.push_back(LineBlock(words));
    const std::string json = PageToJson(*page);
    EXPECT_TRUE(JsonSyntax(json).Valid()) << json;

    struct Case {
        std::string word;
        std::string underline;
        std::string strike;
        std::string highlight;  // empty: the key must be absent
    } cases[] = {
        {"plain", "\"underline\":0", "\"strike\":0", ""},
        {"dashed", "\"underline\":3", "\"strike\":0", ""},
        {"struck", "\"underline\":0", "\"strike\":2", ""},
        {"marked", "\"underline\":0", "\"strike\":0", "\"highlight\":[255,255,0]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const std::string word = WordObject(json, c.word);
        // Without this stop a word that was not found would give an empty string, and the check
        // for an absent key below would pass on it.
        ASSERT_FALSE(word.empty());
        EXPECT_TRUE(Contains(word, c.underline)) << word;
        EXPECT_TRUE(Contains(word, c.strike)) << word;
        // The absent key needs its own check, because an empty part is found in every string and
        // Contains() would pass whatever the word holds.
        if (c.highlight.empty())
            EXPECT_FALSE(Contains(word, "\"highlight\"")) << word;
        else
            EXPECT_TRUE(Contains(word, c.highlight)) << word;
    }
}

ShapeSegment* Segment(float lineWidth, int dash, bool stroked)
{
    auto* segment = new ShapeSegment;
    segment->lineWidth = lineWidth;
    segment->dashStyle = dash;
    segment->stroked = stroked;
    return segment;
}

// The two groups are opposites: a filled box without strokes, and an unfilled decoration made of
// stroked segments. Both lists are compared as whole strings, so the order of keys and the form of
// numbers are fixed too, and a key added to the dump has to be added here.
TEST(PagedumpJson, PathsAndPicturesListBoxFlagsZOrderAndSavedSize)
{
    auto page = NewPage();
    auto* box = new PathGroup;
    box->x = 10;
    box->y = 20;
    box->width = 30;
    box->height = 40;
    box->red = 255;
    box->green = 128.4;
    // The sequence number is what the dump prints as "z"; the pictures below carry 8 and 11 in the
    // same numbering.
    box->sequence = 7;
    for (int i = 0; i < 4; ++i)
        box->segments.push_back(Segment(1, 0, false));
    page->pathGroups.push_back(box);
    auto* rule = new PathGroup;
    rule->filled = false;
    rule->isDecoration = true;
    rule->sequence = 9;
    // Width, dash and stroke belong to segments, but the dump gives one of each for the group.
    // With widths 0.5 and 2.5 it must show 2.5 and that segment's dash 3, not the values of the
    // first segment.
    rule->segments.push_back(Segment(0.5f, 0, true));
    rule->segments.push_back(Segment(2.5f, 3, true));
    page->pathGroups.push_back(rule);

    const auto image = [](int sequence, std::vector<unsigned char> bytes) {
        auto* record = new ImageRecord;
        record->x = 100;
        record->y = 200;
        record->width = 50;
        record->height = 25;
        record->pixelWidth = 84;
        record->pixelHeight = 42;
        record->sequence = sequence;
        record->dataSize = static_cast<int>(bytes.size());
        // The record gets its own array because the vector is a parameter and is gone when the
        // lambda returns.
        record->data = new unsigned char[bytes.size()];
        std::memcpy(record->data, bytes.data(), bytes.size());
        return record;
    };
    // The two records differ in data, size and sequence alone. The eight bytes here count as a
    // JPEG and give "jpegBytes":8, while the three bytes of the next record must leave that key
    // out.
    page->images.push_back(image(8, {0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0xFF, 0xD9}));
    page->images.push_back(image(11, {0x10, 0x20, 0x30}));  // pixels, no JPEG

    const std::string json = PageToJson(*page);
    EXPECT_TRUE(JsonSyntax(json).Valid()) << json;
    EXPECT_EQ(PathsJson(*page),
              "[{\"box\":[10,20,30,40],\"filled\":true,\"stroked\":false,\"color\":[255,128,0],\"lineWidth\":1,"
              "\"dash\":0,\"z\":7,\"segments\":4,\"decoration\":false},"
              "{\"box\":[0,0,0,0],\"filled\":false,\"stroked\":true,\"color\":[0,0,0],\"lineWidth\":2.5,"
              "\"dash\":3,\"z\":9,\"segments\":2,\"decoration\":true}]");
    EXPECT_EQ(ImagesJson(*page), "[{\"box\":[100,200,50,25],\"z\":8,\"pixels\":[84,42],\"jpegBytes\":8},"
                                 "{\"box\":[100,200,50,25],\"z\":11,\"pixels\":[84,42]}]");
}

// Counts the occurrences of `part` in `text`.
size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // The search resumes one character after each match, so overlapping matches count as well:
    // "aa" is found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The same two lines and table go through three layouts. DOCX must yield paragraphs and spacers,
// EPUB paragraphs without spacers, and TXT neither, with the lines standing directly in the
// columns.
TEST(PagedumpJson, BlocksShowTheShapeEachFormatsLayoutLeaves)
{
    struct Case {
        int format;
        bool paragraphs;
        bool spacers;
    } cases[] = {{FORMAT_DOCX, true, true}, {FORMAT_EPUB, true, false}, {FORMAT_TXT, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        auto page = NewPage();
        int order = 0;
        page->blocks.push_back(TextBlock(L"first line of text", 50, 100, order));
        page->blocks.push_back(TextBlock(L"second line of text", 50, 112, order));
        page->tables.push_back(TableArea(Table(50, 200, 200, 60)));
        // Layout changes the page in place, so each case builds a new page, and the blocks are
        // dumped only after this call.
        RunFormatLayout(*page, c.format, false);
        const std::string blocks = BlocksJson(*page);
        EXPECT_TRUE(JsonSyntax(blocks).Valid()) << blocks;
        // The closing brace in the searched text also fixes "blocks" as the last key of the page.
        EXPECT_TRUE(Contains(PageToJson(*page), ",\"blocks\":" + blocks + "}"));
        EXPECT_TRUE(Contains(blocks, "\"columns\":[{\"box\":")) << blocks;
        EXPECT_TRUE(Contains(blocks, "\"text\":\"first line of text\"")) << blocks;
        EXPECT_TRUE(Contains(blocks, "\"text\":\"second line of text\"")) << blocks;
        // Comparing the two truth values checks presence and absence in one line, so a paragraph
        // in the TXT dump fails as surely as a missing one in DOCX.
        EXPECT_EQ(Contains(blocks, "{\"paragraph\":true,\"box\":"), c.paragraphs) << blocks;
        EXPECT_EQ(Contains(blocks, "\"lineSpacingMode\":"), c.paragraphs) << blocks;
        EXPECT_EQ(Contains(blocks, "{\"spacer\":true,"), c.spacers) << blocks;
        // The reflow layout leaves tables in the page's table list.
        EXPECT_EQ(Count(blocks, "{\"table\":true,\"box\":[50,200,200,60]}"), c.format == FORMAT_EPUB ? 0u : 1u)
            << blocks;
    }
}

// Layout lifts a table that overlaps text, or a drop cap, out of the flow;
// its words are still the page's and were once missing from "words".
TEST(PagedumpJson, WordsIncludeThoseOutOfTheFlow)
{
    auto page = NewPage();
    int order = 0;
    page->blocks.push_back(TextBlock(L"in the flow", 50, 100, order));
    CLogicTable* table = Table(50, 200, 100, 40);
    auto* cell = new LogicTableCell;
    cell->firstRow = cell->lastRow = cell->firstColumn = cell->lastColumn = 1;
    cell->content = Column({RawLine({Word(L"celled", 55, 205, order++)})});
    table->cells.push_back(cell);
    auto* lifted = new OutOfFlowItem;
    // The table hangs only on this item and is not put in the page's table list, so "celled" can
    // be found only by going through the item into the table's cells. The second item holds a bare
    // line, which covers the other way to reach a word.
    lifted->item = table;
    page->outOfFlow.push_back(lifted);
    auto* turned = new OutOfFlowItem;
    turned->item = RawLine({Word(L"sideways", 20, 300, order++)});
    turned->angle = 90;
    page->outOfFlow.push_back(turned);

    const std::string json = PageToJson(*page);
    EXPECT_TRUE(JsonSyntax(json).Valid()) << json;
    // Only the text between these two keys is searched, because the out-of-flow items repeat their
    // words later and a count over the whole dump would include them. This depends on "links"
    // following "words" directly.
    const size_t from = json.find(",\"words\":[");
    const size_t to = json.find("],\"links\":");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    const std::string words = json.substr(from, to - from);
    // Exactly one match is asked for, so a word listed both from the flow and from an item fails
    // just like a lost one.
    for (const char* text : {"in", "the", "flow", "celled", "sideways"})
        EXPECT_EQ(Count(words, std::string("{\"text\":\"") + text + "\""), 1u) << text << ": " << words;
    // The items still list their own words.
    const std::string items = json.substr(json.find(",\"outOfFlow\":"));
    EXPECT_TRUE(Contains(items, "{\"text\":\"celled\"")) << items;
    EXPECT_TRUE(Contains(items, "{\"text\":\"sideways\"")) << items;
}

// The dump names link kinds by their numbers (1 web, 2 mail, 3 anchor), which
// scripts over its output read; a word without a link has no link key.
TEST(PagedumpJson, LinksShowTheirKindNumbers)
{
    auto page = NewPage();
    int order = 0;
    std::vector<CTextWord*> words = Words(L"plain site mail jump", 50, 100, order);
    words[1]->linkKind = LinkKind::WebAddress;
    words[1]->linkTarget = L"example.org";
    words[2]->linkKind = LinkKind::MailAddress;
    words[2]->linkTarget = L"a@example.org";
    words[3]->linkKind = LinkKind::Anchor;
    words[3]->linkTarget = L"4";
    // The target and the anchor number are separate values and are printed apart: the string "4"
    // as "target" and the number 2 as "anchor".
    words[3]->anchorNumber = 2;
    page->blocks.push_back(LineBlock(words));
    const std::string json = PageToJson(*page);
    EXPECT_TRUE(JsonSyntax(json).Valid()) << json;

    struct Case {
        std::string word;
        // Used twice: whole against the word, and from its opening brace on against the page's
        // list. It stops after the anchor's number without a closing brace, so further keys may
        // follow there.
        std::string link;  // empty: the key must be absent
    } cases[] = {
        {"plain", ""},
        {"site", "\"link\":{\"kind\":1,\"target\":\"example.org\",\"anchor\":0"},
        {"mail", "\"link\":{\"kind\":2,\"target\":\"a@example.org\",\"anchor\":0"},
        {"jump", "\"link\":{\"kind\":3,\"target\":\"4\",\"anchor\":2"},
    };
    // The slice runs to the end of the dump, so the count of three also says that no later key
    // repeats a link object. When the key is missing, substr() throws and the test fails.
    const std::string links = json.substr(json.find(",\"links\":"));
    EXPECT_EQ(Count(links, "{\"kind\":"), 3u) << links;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const std::string word = WordObject(json, c.word);
        ASSERT_FALSE(word.empty());
        if (c.link.empty()) {
            EXPECT_FALSE(Contains(word, "\"link\"")) << word;
            continue;
        }
        EXPECT_TRUE(Contains(word, c.link)) << word;
        // The page's list of links repeats the kind, target and anchor.
        EXPECT_TRUE(Contains(links, "{" + c.link.substr(c.link.find('{') + 1))) << links;
    }
}

// Goes from the running test binary up two directories and down into "tools", so a test at
// build/tests/x looks for build/tools/pagedump. The error code keeps read_symlink() from throwing;
// on failure the result is the relative path tools/pagedump, and the caller's check for existence
// decides.
std::filesystem::path PagedumpPath()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return self.parent_path().parent_path() / "tools" / "pagedump";
}

// The tool's standard output, or empty when it failed.
std::string RunPagedump(const std::vector<std::string>& args)
{
    // Each part stands in single quotes so that the shell passes spaces in paths unchanged; no
    // argument may contain a single quote itself.
    std::string command = "'" + PagedumpPath().string() + "'";
    for (const std::string& arg : args)
        command += " '" + arg + "'";
    command += " 2>/dev/null";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[4096];
    size_t read = 0;
    // The pipe is read to its end before pclose(), which waits for the tool: a tool still writing
    // into a full or closed pipe could not finish normally. Appending by length keeps any null
    // bytes.
    while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, read);
    const int status = pclose(pipe);
    // Output counts only after a normal exit with status 0. If a signal ended the tool or it
    // reported an error, what it had printed so far is dropped.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? output : std::string();
}

TEST(PagedumpJson, ToolShowsWordParagraphsAndReflowParagraphs)
{
    if (!std::filesystem::exists(PagedumpPath()))
        GTEST_SKIP() << "pagedump is not built beside the tests (" << PagedumpPath() << ")";
    pwtest::TempDir dir;
    const std::filesystem::path pdf = dir.path() / "paragraph.pdf";
    {
        pwtest::PdfBuilder builder;
        pwtest::PdfPage& page = builder.AddPage(612, 792);
        const char* lines[] = {"A paragraph that runs over three full lines of",
                               "text set in one font and size with an even",
                               "line pitch, so that layout keeps it together."};
        // Baselines or tops, the pitch is what matters: 100, 114.4 and 128.8 give two equal steps,
        // so nothing in the spacing suggests a break.
        for (int i = 0; i < 3; ++i)
            page.Text(72, 100 + 14.4 * i, lines[i]);
        page.FillRect(72, 300, 200, 100, {pwtest::Rgb{0.2, 0.4, 0.6}});
        page.Image(300, 300, 120, 80, pwtest::RgbImage::Quadrants(120, 80));
        builder.Save(pdf);
    }
    // EPUB pages keep pictures only when the user's options ask for them.
    struct Case {
        const char* format;
        bool spacers;
        bool pictures;
    } cases[] = {{"docx", true, true}, {"epub", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string json = RunPagedump({"--format", c.format, pdf.string(), "1"});
        ASSERT_FALSE(json.empty());
        EXPECT_TRUE(JsonSyntax(json).Valid());
        const size_t blocks = json.find(",\"blocks\":");
        ASSERT_NE(blocks, std::string::npos);
        // The words of the page have "text" keys as well, so the paragraph is looked for only from
        // "blocks" on.
        const std::string layout = json.substr(blocks);
        // The three lines stand in one paragraph.
        const size_t paragraph = layout.find("{\"paragraph\":true,");
        ASSERT_NE(paragraph, std::string::npos) << layout;
        // The first "]}" after the paragraph's start is taken as the end of its list of lines, so
        // the count below covers this paragraph and not the blocks after it.
        const std::string first = layout.substr(paragraph, layout.find("]}", paragraph) - paragraph);
        EXPECT_EQ(Count(first, "\"text\":"), 3u) << first;
        EXPECT_EQ(Contains(layout, "{\"spacer\":true,"), c.spacers);
        EXPECT_TRUE(Contains(json, "\"paths\":[{\"box\":")) << json;
        if (c.pictures) {
            // The picture is saved as JPEG data at the size of its box.
            EXPECT_TRUE(Contains(json, "\"images\":[{\"box\":")) << json;
            EXPECT_TRUE(Contains(json, "\"jpegBytes\":")) << json;
        }
    }
}

}  // namespace
