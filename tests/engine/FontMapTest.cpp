/*
 * Runs MapFontName over tables of PDF font names and checks the font it returns together with the
 * family and the style flags it leaves behind. The Map helper sends each call through one shared
 * map and packs the outcome into a Mapped, so one comparison covers all of it. The cases go from
 * names the table knows, through fallbacks by script and by font class, to the table's own rows,
 * read from g_fontFamilyTable. StripSubsetPrefix is tested by itself, and no test needs another to
 * have run first.
 */
#include "engine/FontMap.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The outcome of one call: the returned font, and the other three as the call left them. Expected
// values are built by position, so the order of the members matters.
struct Mapped {
    std::wstring font;
    std::wstring family;
    bool bold = false;
    bool italic = false;
    // Compares all four members, so a right font with a wrong family or a style flag left standing
    // still fails.
    bool operator==(const Mapped&) const = default;
};

// GoogleTest picks this up to print both sides of a failed comparison. The names go through
// PrintToString because a narrow stream has no operator for wide strings.
std::ostream& operator<<(std::ostream& os, const Mapped& m)
{
    return os << testing::PrintToString(m.font) << "/" << testing::PrintToString(m.family) << " bold " << m.bold
              << " italic " << m.italic;
}

// The flags are the style asked for on the way in and the style kept in the result. With the
// defaults, Latin text and no declared class, only the name and the style can decide.
Mapped Map(const std::wstring& pdfName, bool bold, bool italic, const std::wstring& text = L"word",
           FontClass declared = FontClass::Unknown)
{
    // Built on the first call and reused by the later ones. Being const, it also requires that
    // MapFontName can be called on a const map.
    static const CFontMap map;
    Mapped m;
    // A family no case expects: a call that returned the font but did not write the family would
    // fail the comparison.
    m.family = L"stale";
    m.bold = bold;
    m.italic = italic;
    // The family and both flags are passed as variables to be overwritten, so the struct must be
    // filled before this call.
    m.font = map.MapFontName(pdfName, m.family, m.bold, m.italic, text, declared);
    return m;
}

}  // namespace

// A style is kept only when the family has a face for that very combination, with no step down to
// a nearer one. Andalus asked for bold italic comes back with both flags off, although it does
// have an italic face.
TEST(CFontMap, MapsPdfNamesToFamiliesAndTheirFaces)
{
    struct Case {
        const wchar_t* pdfName;
        bool bold;
        bool italic;
        const wchar_t* font;
        // The flags expected after the call, against the two above that go in. They differ where
        // the family lacks the face asked for.
        bool keptBold;
        bool keptItalic;
    };
    // Order in the table shows in several results: "Calibri-Arial" holds two family names and
    // gives Arial, so Arial's row must stand before Calibri's.
    const Case cases[] = {
        {L"ABCDEF+Verdana-Bold", true, false, L"Verdana", true, false},
        // Andalus has the regular and italic faces only.
        {L"Andalus", true, false, L"Andalus", false, false},
        {L"Andalus", false, true, L"Andalus", false, true},
        {L"Andalus", true, true, L"Andalus", false, false},
        // Aharoni has regular, bold and bold italic.
        {L"Aharoni", false, true, L"Aharoni", false, false},
        {L"Aharoni", true, false, L"Aharoni", true, false},
        {L"Aharoni", true, true, L"Aharoni", true, true},
        // Lucida Console has bold italic but no bold.
        {L"LucidaConsole-Bold", true, false, L"Lucida Console", false, false},
        {L"LucidaConsole-BoldItalic", true, true, L"Lucida Console", true, true},
        {L"Latha", false, true, L"Latha", false, false},
        {L"ArialMT", false, false, L"Arial", false, false},
        {L"Arial-BoldMT", true, false, L"Arial", true, false},
        {L"Arial-Black", false, false, L"Arial Black", false, false},
        {L"Arial-Black", true, false, L"Arial Black", false, false},
        {L"XYZABC+TimesNewRomanPS-BoldItalicMT", true, true, L"Times New Roman", true, true},
        {L"PalatinoLinotype-Roman", false, false, L"Palatino Linotype", false, false},
        {L"LaoUI-Bold", true, false, L"Lao UI", true, false},
        {L"LaoMN", false, false, L"Lao UI", false, false},
        {L"Browallia UPC", false, false, L"BrowalliaUPC", false, false},
        {L"Microsoft-Yi-Baiti", false, false, L"Microsoft Yi Baiti", false, false},
        // The three "Segoe UI" variants come before "Segoe UI"; the symbol
        // row's key SegoeUI takes every name written without the space.
        {L"SegoeUI-Bold", true, false, L"Segoe UI Symbol", false, false},
        {L"Segoe UI Bold", true, false, L"Segoe UI", true, false},
        {L"SegoeUI-Light", false, false, L"Segoe UI Light", false, false},
        {L"Miriam Fixed", false, false, L"Miriam Fixed", false, false},
        {L"MiriamFixed", false, false, L"Miriam Fixed", false, false},
        {L"Miriam", false, false, L"Miriam", false, false},
        {L"Simplified Arabic Fixed", false, false, L"Simplified Arabic Fixed", false, false},
        // The first row whose name occurs anywhere in the name wins.
        {L"Calibri-Arial", false, false, L"Arial", false, false},
    };
    for (const auto& c : cases) {
        // The font stands twice because the returned name and the written family must be the same.
        const Mapped expected{c.font, c.font, c.keptBold, c.keptItalic};
        EXPECT_EQ(Map(c.pdfName, c.bold, c.italic), expected) << testing::PrintToString(std::wstring(c.pdfName));
    }
}

// With no class declared, the text alone chooses between the two defaults here. The name does not:
// SimSun gets the East Asian font because of its text, and so does an empty name.
TEST(CFontMap, UnknownFontsFallBackByScript)
{
    struct Case {
        const wchar_t* pdfName;
        const wchar_t* text;
        const wchar_t* font;
    };
    // U+2FFF still gives the Latin default and U+3000 the East Asian one, which pins the boundary
    // between them. One such character is enough, even after a Latin letter, and U+20000 checks a
    // character that does not fit in sixteen bits.
    const Case cases[] = {
        {L"ARIAL", L"word", L"Times New Roman"},  // the search is case-sensitive
        {L"Garamond", L"word", L"Times New Roman"},
        {L"Garamond", L"", L"Times New Roman"},
        {L"Garamond", L"\u2FFF", L"Times New Roman"},
        {L"ZapfDingbats", L"word", L"Times New Roman"},
        {L"SimSun", L"a\u3000", L"Arial Unicode MS"},
        {L"ABCDEF+SimSun", L"中文", L"Arial Unicode MS"},
        {L"MS-Mincho", L"\uFF21", L"Arial Unicode MS"},  // full-width form
        {L"", L"\U00020000", L"Arial Unicode MS"},
    };
    // Each row runs with bold, italic and both, since a fallback that cleared a flag could be
    // noticed only with that flag set.
    for (const auto& c : cases)
        for (const auto& [bold, italic] : {std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
            const Mapped expected{c.font, c.font, bold, italic};  // the style stays as it came
            EXPECT_EQ(Map(c.pdfName, bold, italic, c.text), expected)
                << testing::PrintToString(std::wstring(c.pdfName)) << testing::PrintToString(std::wstring(c.text));
        }
}

// Fonts the table does not know go to the family of their class: the standard
// fonts and their twins by name, any other by the class the font declares.
TEST(CFontMap, StandardFontsTwinsAndDeclaredClassesGoToTheirClassFamily)
{
    struct Case {
        const wchar_t* pdfName;
        bool bold;
        bool italic;
        FontClass declared;
        const wchar_t* font;
    };
    // Some names contain the beginning of a twin from another class: DejaVuSansMono must reach
    // Courier New although DejaVuSans-Bold goes to Arial, so the fixed-pitch names have to win
    // over the shorter sans ones.
    const Case cases[] = {
        {L"Helvetica-Bold", true, false, FontClass::Unknown, L"Arial"},
        {L"Helvetica-BoldOblique", true, true, FontClass::Unknown, L"Arial"},
        {L"ABCDEF+NimbusSans-Regular", false, false, FontClass::Unknown, L"Arial"},
        {L"NimbusSanL-Regu", false, false, FontClass::Unknown, L"Arial"},
        {L"Arimo", false, false, FontClass::Unknown, L"Arial"},
        {L"LiberationSans", false, false, FontClass::Unknown, L"Arial"},
        {L"DejaVuSans-Bold", true, false, FontClass::Unknown, L"Arial"},
        {L"CMSS10", false, false, FontClass::Unknown, L"Arial"},
        {L"LMSans10-Regular", false, false, FontClass::Unknown, L"Arial"},
        {L"Courier", false, false, FontClass::Unknown, L"Courier New"},
        {L"Courier-BoldOblique", true, true, FontClass::Unknown, L"Courier New"},
        {L"CMTT10", false, false, FontClass::Unknown, L"Courier New"},
        {L"ABCDEF+CMSLTT10", false, false, FontClass::Unknown, L"Courier New"},
        {L"SFTT1000", false, false, FontClass::Unknown, L"Courier New"},
        {L"DejaVuSansMono", false, false, FontClass::Unknown, L"Courier New"},
        {L"Cousine-Italic", false, true, FontClass::Unknown, L"Courier New"},
        {L"NimbusMonoPS-Regular", false, false, FontClass::Unknown, L"Courier New"},
        {L"LMMono10-Regular", false, false, FontClass::Unknown, L"Courier New"},
        {L"CMR10", false, false, FontClass::Unknown, L"Times New Roman"},
        {L"XYZABC+CMBX12", true, false, FontClass::Unknown, L"Times New Roman"},
        {L"SFRM1000", false, false, FontClass::Unknown, L"Times New Roman"},
        {L"LiberationSerif-Italic", false, true, FontClass::Unknown, L"Times New Roman"},
        {L"Times-Roman", false, false, FontClass::Unknown, L"Times New Roman"},
        {L"Tinos-BoldItalic", true, true, FontClass::Unknown, L"Times New Roman"},
        {L"NimbusRomNo9L-Regu", false, false, FontClass::Unknown, L"Times New Roman"},
        {L"LMRoman10-Regular", false, false, FontClass::Unknown, L"Times New Roman"},
        // The name decides before the class the font declares.
        {L"Helvetica", false, false, FontClass::Serif, L"Arial"},
        // Unknown names by their declared class.
        {L"ABCDEF+LetterGothic", false, false, FontClass::FixedPitch, L"Courier New"},
        {L"Garamond-Bold", true, false, FontClass::Serif, L"Times New Roman"},
        {L"Frutiger-Light", false, true, FontClass::Sans, L"Arial"},
        {L"Garamond", false, false, FontClass::Unknown, L"Times New Roman"},
        // Names too loose to be Computer Modern.
        {L"CMYK-Font", false, false, FontClass::Sans, L"Arial"},
        {L"SFProText-Regular", false, false, FontClass::Sans, L"Arial"},
        // The table's own rows are found first, whatever the class.
        {L"Verdana", false, false, FontClass::FixedPitch, L"Verdana"},
        {L"Symbol", false, false, FontClass::Serif, L"Symbol"},
    };
    for (const auto& c : cases) {
        const Mapped expected{c.font, c.font, c.bold, c.italic};  // all three families have every face
        // The usual text is written out only because the declared class is the parameter after it.
        EXPECT_EQ(Map(c.pdfName, c.bold, c.italic, L"word", c.declared), expected)
            << testing::PrintToString(std::wstring(c.pdfName));
    }
    // East Asian text of an unknown font keeps its default whatever the class
    // says; a dingbat font stays with the default too.
    EXPECT_EQ(Map(L"SimSun", false, false, L"中文", FontClass::Serif).font, L"Arial Unicode MS");
    EXPECT_EQ(Map(L"ZapfDingbats", false, false, L"word", FontClass::Sans).font, L"Times New Roman");
}

// The plus sign must be the seventh character and something must follow it, so "ABCDEF+X" is the
// shortest name that changes. In "Verdana+Bold" the plus sign is the eighth character, and the
// name stays whole.
TEST(StripSubsetPrefix, DropsOnlyASixLetterPrefixBeforeAName)
{
    // Only one prefix is taken off: what remains of "ABCDEF+GHIJKL+Arial" still looks like a
    // prefixed name and is returned as it is.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"ABCDEF+Verdana", L"Verdana"},
        {L"ABCDEF+X", L"X"},
        {L"ABCDEF+", L"ABCDEF+"},  // exactly seven characters: kept
        {L"ABCDE+Verdana", L"ABCDE+Verdana"},
        {L"Verdana+Bold", L"Verdana+Bold"},
        {L"ABCDEF+GHIJKL+Arial", L"GHIJKL+Arial"},
        {L"", L""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(StripSubsetPrefix(in), out) << testing::PrintToString(std::wstring(in));
}

// The search stops at the first row whose name occurs in the name given, so a longer family name
// has to stand before a shorter one inside it. Were Miriam before Miriam Fixed, the latter could
// not be found; this test catches such a row wherever it is added.
TEST(CFontMap, TableOrderLetsEveryFamilyBeFoundByItsOwnNames)
{
    const CFontMap map;
    // An assertion that ends the test, because the std::equal below takes its length from the
    // map's families alone and would read past a shorter table.
    ASSERT_EQ(map.families.size(), kFontFamilyCount);
    EXPECT_TRUE(std::equal(map.families.begin(), map.families.end(), g_fontFamilyTable.begin()));
    EXPECT_EQ(map.defaultFont, L"Times New Roman");
    EXPECT_EQ(map.eastAsianDefaultFont, L"Arial Unicode MS");

    // Collects the distinct output names, to be counted once all rows are seen.
    std::set<std::wstring> outputs;
    for (const auto& row : g_fontFamilyTable) {
        // The regular face is the one a family may not lack; the loop below lets the other three
        // be empty.
        EXPECT_FALSE(row.regularFace.empty()) << testing::PrintToString(row.familyName);
        // Goes over pointers so that the four strings are not copied. A face that exists must
        // carry the row's output name, the same name the mapping returns.
        for (const auto* face : {&row.regularFace, &row.boldFace, &row.italicFace, &row.boldItalicFace})
            EXPECT_TRUE(face->empty() || *face == row.outputName) << testing::PrintToString(row.familyName);
        outputs.insert(row.outputName);

        // Asked for by its full family name, a row must find itself and not an earlier row.
        EXPECT_EQ(Map(row.familyName, false, false).font, row.outputName)
            << testing::PrintToString(row.familyName);
        // SegoeUI is the key of two rows; the earlier one takes it.
        const std::wstring byKey = row.postScriptName == L"SegoeUI" ? L"Segoe UI Symbol" : row.outputName;
        EXPECT_EQ(Map(row.postScriptName, false, false).font, byKey) << testing::PrintToString(row.postScriptName);
    }
    // Fewer names than rows would mean that two rows give the same family.
    EXPECT_EQ(outputs.size(), kFontFamilyCount);
}
