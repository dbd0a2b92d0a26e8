/*
 * Turns the font name a PDF gives into a family from a fixed table of installed-style fonts, and
 * lowers the bold and italic flags to faces that family has. A name goes through up to three
 * searches: the table itself by substring, then the key list and the Computer Modern pattern, then
 * the class the font declares. The last two yield only a class, which is turned back into a table
 * family, so the face columns apply to it as well. What is still unplaced gets one of two default
 * fonts, chosen by the text. The order of the rows in both lists decides which match wins, as the
 * first hit is taken.
 */
#include "engine/FontMap.h"

#include <algorithm>

// Columns: family name, PostScript-style name, output name, then the regular,
// bold, italic and bold-italic faces.
const std::array<FontFamilyEntry, kFontFamilyCount> g_fontFamilyTable = {{
    {L"Aharoni", L"Aharoni", L"Aharoni", L"Aharoni", L"Aharoni", L"", L"Aharoni"},
    {L"Andalus", L"Andalus", L"Andalus", L"Andalus", L"", L"Andalus", L""},
    {L"Angsana New", L"AngsanaNew", L"Angsana New", L"Angsana New", L"Angsana New", L"Angsana New", L"Angsana New"},
    {L"AngsanaUPC", L"AngsanaUPC", L"AngsanaUPC", L"AngsanaUPC", L"AngsanaUPC", L"AngsanaUPC", L"AngsanaUPC"},
    {L"Aparajita", L"Aparajita", L"Aparajita", L"Aparajita", L"Aparajita", L"Aparajita", L"Aparajita"},
    {L"Arabic Transparent", L"ArabicTransparent", L"Arabic Transparent", L"Arabic Transparent", L"Arabic Transparent", L"Arabic Transparent", L"Arabic Transparent"},
    {L"Arabic Typesetting", L"ArabicTypesetting", L"Arabic Typesetting", L"Arabic Typesetting", L"", L"Arabic Typesetting", L""},
    {L"Arial Black", L"Arial-Black", L"Arial Black", L"Arial Black", L"", L"Arial Black", L""},
    {L"Arial", L"Arial", L"Arial", L"Arial", L"Arial", L"Arial", L"Arial"},
    {L"Browallia New", L"BrowalliaNew", L"Browallia New", L"Browallia New", L"Browallia New", L"Browallia New", L"Browallia New"},
    {L"BrowalliaUPC", L"Browallia UPC", L"BrowalliaUPC", L"BrowalliaUPC", L"BrowalliaUPC", L"BrowalliaUPC", L"BrowalliaUPC"},
    {L"Calibri", L"Calibri", L"Calibri", L"Calibri", L"Calibri", L"Calibri", L"Calibri"},
    {L"Cambria", L"Cambria", L"Cambria", L"Cambria", L"Cambria", L"Cambria", L"Cambria"},
    {L"Candara", L"Candara", L"Candara", L"Candara", L"Candara", L"Candara", L"Candara"},
    {L"Comic Sans MS", L"ComicSansMS", L"Comic Sans MS", L"Comic Sans MS", L"Comic Sans MS", L"Comic Sans MS", L""},
    {L"Consolas", L"Consolas", L"Consolas", L"Consolas", L"Consolas", L"Consolas", L"Consolas"},
    {L"Constantia", L"Constantia", L"Constantia", L"Constantia", L"Constantia", L"Constantia", L"Constantia"},
    {L"Corbel", L"Corbel", L"Corbel", L"Corbel", L"Corbel", L"Corbel", L"Corbel"},
    {L"Cordia New", L"CordiaNew", L"Cordia New", L"Cordia New", L"Cordia New", L"Cordia New", L"Cordia New"},
    {L"CordiaUPC", L"CordiaUPC", L"CordiaUPC", L"CordiaUPC", L"CordiaUPC", L"CordiaUPC", L"CordiaUPC"},
    {L"Courier New", L"CourierNew", L"Courier New", L"Courier New", L"Courier New", L"Courier New", L"Courier New"},
    {L"DaunPenh", L"DaunPenh", L"DaunPenh", L"DaunPenh", L"", L"DaunPenh", L""},
    {L"David", L"David", L"David", L"David", L"David", L"David", L"David"},
    {L"DilleniaUPC", L"DilleniaUPC", L"DilleniaUPC", L"DilleniaUPC", L"DilleniaUPC", L"DilleniaUPC", L"DilleniaUPC"},
    {L"Ebrima", L"Ebrima", L"Ebrima", L"Ebrima", L"Ebrima", L"Ebrima", L"Ebrima"},
    {L"Estrangelo Edessa", L"EstrangeloEdessa", L"Estrangelo Edessa", L"Estrangelo Edessa", L"", L"Estrangelo Edessa", L""},
    {L"EucrosiaUPC", L"EucrosiaUPC", L"EucrosiaUPC", L"EucrosiaUPC", L"EucrosiaUPC", L"EucrosiaUPC", L"EucrosiaUPC"},
    {L"Euphemia", L"Euphemia", L"Euphemia", L"Euphemia", L"", L"Euphemia", L""},
    {L"Franklin Gothic Medium", L"FranklinGothic-Medium", L"Franklin Gothic Medium", L"Franklin Gothic Medium", L"", L"Franklin Gothic Medium", L""},
    {L"FrankRuehl", L"FrankRuehl", L"FrankRuehl", L"FrankRuehl", L"", L"FrankRuehl", L""},
    {L"FreesiaUPC", L"FreesiaUPC", L"FreesiaUPC", L"FreesiaUPC", L"FreesiaUPC", L"FreesiaUPC", L"FreesiaUPC"},
    {L"Gautami", L"Gautami", L"Gautami", L"Gautami", L"Gautami", L"Gautami", L""},
    {L"Georgia", L"Georgia", L"Georgia", L"Georgia", L"Georgia", L"Georgia", L"Georgia"},
    {L"Gisha", L"Gisha", L"Gisha", L"Gisha", L"Gisha", L"Gisha", L"Gisha"},
    {L"Impact", L"Impact", L"Impact", L"Impact", L"", L"Impact", L""},
    {L"IrisUPC", L"IrisUPC", L"IrisUPC", L"IrisUPC", L"IrisUPC", L"IrisUPC", L"IrisUPC"},
    {L"Iskoola Pota", L"IskoolaPota", L"Iskoola Pota", L"Iskoola Pota", L"Iskoola Pota", L"Iskoola Pota", L"Iskoola Pota"},
    {L"Jasmine UPC", L"JasmineUPC", L"JasmineUPC", L"JasmineUPC", L"JasmineUPC", L"JasmineUPC", L"JasmineUPC"},
    {L"Kalinga", L"Kalinga", L"Kalinga", L"Kalinga", L"", L"Kalinga", L""},
    {L"Kartika", L"Kartika", L"Kartika", L"Kartika", L"", L"Kartika", L""},
    {L"Khmer UI", L"KhmerUI", L"Khmer UI", L"Khmer UI", L"Khmer UI", L"Khmer UI", L"Khmer UI"},
    {L"Kodchiang UPC", L"KodchiangUPC", L"KodchiangUPC", L"KodchiangUPC", L"KodchiangUPC", L"KodchiangUPC", L"KodchiangUPC"},
    {L"Kokila", L"Kokila", L"Kokila", L"Kokila", L"Kokila", L"Kokila", L"Kokila"},
    {L"LaoMN", L"LaoUI", L"Lao UI", L"Lao UI", L"Lao UI", L"Lao UI", L"Lao UI"},
    {L"Latha", L"Latha", L"Latha", L"Latha", L"", L"", L""},
    {L"Leelawadee", L"Leelawadee", L"Leelawadee", L"Leelawadee", L"Leelawadee", L"Leelawadee", L"Leelawadee"},
    {L"Levenim MT", L"LevenimMT", L"Levenim MT", L"Levenim MT", L"Levenim MT", L"Levenim MT", L"Levenim MT"},
    {L"LilyUPC", L"LilyUPC", L"LilyUPC", L"LilyUPC", L"", L"LilyUPC", L""},
    {L"Lucida Console", L"LucidaConsole", L"Lucida Console", L"Lucida Console", L"", L"Lucida Console", L"Lucida Console"},
    {L"Lucida Sans Unicode", L"LucidaSansUnicode", L"Lucida Sans Unicode", L"Lucida Sans Unicode", L"", L"Lucida Sans Unicode", L""},
    {L"Mangal", L"Mangal", L"Mangal", L"Mangal", L"Mangal", L"Mangal", L"Mangal"},
    {L"Microsoft Himalaya", L"MicrosoftHimalaya", L"Microsoft Himalaya", L"Microsoft Himalaya", L"", L"Microsoft Himalaya", L""},
    {L"Microsoft New Tai Lue", L"MicrosoftNewTaiLue", L"Microsoft New Tai Lue", L"Microsoft New Tai Lue", L"Microsoft New Tai Lue", L"Microsoft New Tai Lue", L"Microsoft New Tai Lue"},
    {L"Microsoft PhagsPa", L"MicrosoftPhagsPa", L"Microsoft PhagsPa", L"Microsoft PhagsPa", L"Microsoft PhagsPa", L"Microsoft PhagsPa", L"Microsoft PhagsPa"},
    {L"Microsoft Sans Serif", L"MicrosoftSansSerif", L"Microsoft Sans Serif", L"Microsoft Sans Serif", L"", L"Microsoft Sans Serif", L""},
    {L"Microsoft Tai Le", L"MicrosoftTaiLe", L"Microsoft Tai Le", L"Microsoft Tai Le", L"Microsoft Tai Le", L"Microsoft Tai Le", L"Microsoft Tai Le"},
    {L"Microsoft Uighur", L"MicrosoftUighur", L"Microsoft Uighur", L"Microsoft Uighur", L"", L"Microsoft Uighur", L""},
    {L"Microsoft Yi Baiti", L"Microsoft-Yi-Baiti", L"Microsoft Yi Baiti", L"Microsoft Yi Baiti", L"", L"Microsoft Yi Baiti", L""},
    {L"Miriam Fixed", L"MiriamFixed", L"Miriam Fixed", L"Miriam Fixed", L"", L"Miriam Fixed", L""},
    {L"Miriam", L"Miriam", L"Miriam", L"Miriam", L"", L"Miriam", L""},
    {L"Mongolian Baiti", L"MongolianBaiti", L"Mongolian Baiti", L"Mongolian Baiti", L"", L"Mongolian Baiti", L""},
    {L"MoolBoran", L"MoolBoran", L"MoolBoran", L"MoolBoran", L"", L"MoolBoran", L""},
    {L"MV Boli", L"MVBoli", L"MV Boli", L"MV Boli", L"", L"MV Boli", L""},
    {L"Narkisim", L"Narkisim", L"Narkisim", L"Narkisim", L"", L"Narkisim", L""},
    {L"Nyala", L"Nyala", L"Nyala", L"Nyala", L"", L"Nyala", L""},
    {L"Palatino Linotype", L"PalatinoLinotype-Roman", L"Palatino Linotype", L"Palatino Linotype", L"Palatino Linotype", L"Palatino Linotype", L"Palatino Linotype"},
    {L"Plantagenet Cherokee", L"PlantagenetCherokee", L"Plantagenet Cherokee", L"Plantagenet Cherokee", L"", L"Plantagenet Cherokee", L""},
    {L"Raavi", L"Raavi", L"Raavi", L"Raavi", L"Raavi", L"Raavi", L"Raavi"},
    {L"Sakkal Majalla", L"SakkalMajalla", L"Sakkal Majalla", L"Sakkal Majalla", L"Sakkal Majalla", L"Sakkal Majalla", L"Sakkal Majalla"},
    {L"Segoe Print", L"SegoePrint", L"Segoe Print", L"Segoe Print", L"Segoe Print", L"Segoe Print", L"Segoe Print"},
    {L"Segoe Script", L"SegoeScript", L"Segoe Script", L"Segoe Script", L"Segoe Script", L"Segoe Script", L"Segoe Script"},
    {L"Segoe UI Light", L"SegoeUI-Light", L"Segoe UI Light", L"Segoe UI Light", L"", L"Segoe UI Light", L""},
    {L"Segoe UI Semibold", L"SegoeUISemibold", L"Segoe UI Semibold", L"Segoe UI Semibold", L"", L"Segoe UI Semibold", L""},
    {L"Segoe UI Symbol", L"SegoeUI", L"Segoe UI Symbol", L"Segoe UI Symbol", L"", L"Segoe UI Symbol", L""},
    {L"Segoe UI", L"SegoeUI", L"Segoe UI", L"Segoe UI", L"Segoe UI", L"Segoe UI", L"Segoe UI"},
    {L"Shonar Bangla", L"ShonarBangla", L"Shonar Bangla", L"Shonar Bangla", L"Shonar Bangla", L"Shonar Bangla", L"Shonar Bangla"},
    {L"Simplified Arabic Fixed", L"SimplifiedArabicFixed", L"Simplified Arabic Fixed", L"Simplified Arabic Fixed", L"Simplified Arabic Fixed", L"Simplified Arabic Fixed", L"Simplified Arabic Fixed"},
    {L"Simplified Arabic", L"SimplifiedArabic", L"Simplified Arabic", L"Simplified Arabic", L"Simplified Arabic", L"Simplified Arabic", L"Simplified Arabic"},
    {L"Sylfaen", L"Sylfaen", L"Sylfaen", L"Sylfaen", L"", L"Sylfaen", L""},
    {L"Symbol", L"Symbol", L"Symbol", L"Symbol", L"", L"Symbol", L""},
    {L"Times New Roman", L"TimesNewRoman", L"Times New Roman", L"Times New Roman", L"Times New Roman", L"Times New Roman", L"Times New Roman"},
    {L"Traditional Arabic", L"TraditionalArabic", L"Traditional Arabic", L"Traditional Arabic", L"Traditional Arabic", L"Traditional Arabic", L"Traditional Arabic"},
    {L"Trebuchet MS", L"TrebuchetMS", L"Trebuchet MS", L"Trebuchet MS", L"Trebuchet MS", L"Trebuchet MS", L"Trebuchet MS"},
    {L"Tunga", L"Tunga", L"Tunga", L"Tunga", L"", L"Tunga", L""},
    {L"Utsaah", L"Utsaah", L"Utsaah", L"Utsaah", L"Utsaah", L"Utsaah", L"Utsaah"},
    {L"Vani", L"Vani", L"Vani", L"Vani", L"Vani", L"Vani", L"Vani"},
    {L"Verdana", L"Verdana", L"Verdana", L"Verdana", L"Verdana", L"Verdana", L"Verdana"},
    {L"Vijaya", L"Vijaya", L"Vijaya", L"Vijaya", L"Vijaya", L"Vijaya", L"Vijaya"},
    {L"Vrinda", L"Vrinda", L"Vrinda", L"Vrinda", L"", L"Vrinda", L""},
}};

// Looks only at where the plus sign stands, not at what the six characters before it are.
// "ABCDEF+Arial" gives "Arial"; a name with the plus anywhere else comes back whole.
std::wstring StripSubsetPrefix(const std::wstring& name)
{
    // More than 7 characters are asked for, so that something is left after the plus: "ABCDEF+"
    // alone is kept as it is rather than cut to an empty name.
    if (name.size() > 7 && name[6] == L'+')
        return name.substr(7);
    return name;
}

// The families keep the table's order, which the search relies on: "Arial Black" stands before
// "Arial" and "Miriam Fixed" before "Miriam", as the shorter name is also found inside the longer
// one. A new row whose name contains another row's name must go above it.
CFontMap::CFontMap()
    : families(g_fontFamilyTable.begin(), g_fontFamilyTable.end()),
      defaultFont(L"Times New Roman"),
      eastAsianDefaultFont(L"Arial Unicode MS")
{
}

namespace {

// Each of these three has to equal an output name in the font table, letter for letter:
// MapFontName looks the family up again by that name, and falls to the default font when it finds
// no such row.
const wchar_t* const kSerifFamily = L"Times New Roman";
const wchar_t* const kSansFamily = L"Arial";
const wchar_t* const kFixedFamily = L"Courier New";

// The standard fonts and their well-known metric twins, matched anywhere in
// the name as the table is; where one key holds another, the longer comes first.
struct ClassKey {
    // Searched case-sensitively and at any position, so "Helvetica" also takes "Helvetica-Bold"
    // but not "HELVETICA".
    const wchar_t* key;
    FontClass fontClass;
};
// With "DejaVuSans" ahead of "DejaVuSansMono", the name "DejaVuSansMono-Bold" would come out as
// Sans instead of FixedPitch. Short keys such as "Times" catch names like "Times-Roman", which the
// table misses because its row asks for "Times New Roman" or "TimesNewRoman".
constexpr ClassKey kClassKeys[] = {
    {L"DejaVuSansMono", FontClass::FixedPitch}, {L"DejaVuSerif", FontClass::Serif},
    {L"DejaVuSans", FontClass::Sans},           {L"LiberationMono", FontClass::FixedPitch},
    {L"Liberation Mono", FontClass::FixedPitch}, {L"LiberationSerif", FontClass::Serif},
    {L"Liberation Serif", FontClass::Serif},    {L"LiberationSans", FontClass::Sans},
    {L"Liberation Sans", FontClass::Sans},      {L"NimbusMon", FontClass::FixedPitch},
    {L"NimbusRom", FontClass::Serif},           {L"NimbusSan", FontClass::Sans},
    {L"Cousine", FontClass::FixedPitch},        {L"Tinos", FontClass::Serif},
    {L"Arimo", FontClass::Sans},                {L"FreeMono", FontClass::FixedPitch},
    {L"FreeSerif", FontClass::Serif},           {L"FreeSans", FontClass::Sans},
    {L"TeXGyreCursor", FontClass::FixedPitch},  {L"TeXGyreTermes", FontClass::Serif},
    {L"TeXGyreHeros", FontClass::Sans},         {L"LMMono", FontClass::FixedPitch},
    {L"LMRoman", FontClass::Serif},             {L"LMSans", FontClass::Sans},
    {L"Courier", FontClass::FixedPitch},        {L"Times", FontClass::Serif},
    {L"Helvetica", FontClass::Sans},
};

// Plain ASCII ranges, independent of the locale: accented capitals and other scripts' digits do
// not count.
bool IsUpper(wchar_t c) { return c >= L'A' && c <= L'Z'; }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// TeX's Computer Modern names: "CM", capitals, a design size ("CMR10",
// "CMBX12", "CMTT10"); the T1-encoded set writes "SF", two capitals and four
// digits ("SFRM1000", "SFTT1200").
FontClass ComputerModernClass(const std::wstring& name)
{
    // Starts behind the two-letter prefix, which is itself checked only further down. For "CMBX12"
    // it stops at 4, leaving the shape "BX" and two digits.
    size_t letters = 2;
    while (letters < name.size() && IsUpper(name[letters]))
        ++letters;
    // For a name shorter than two characters this subtraction wraps around. The test for letters
    // == 2 in the next condition comes first for that reason: it returns before an iterator past
    // the end of the name is formed.
    const size_t digits = name.size() - letters;
    // Everything after the capitals must be digits, up to the end of the name: "CMR10" passes,
    // while "CMR10-Bold", "CMR" and "CM10" are Unknown.
    if (letters == 2 || digits == 0 || !std::all_of(name.begin() + letters, name.end(), IsDigit))
        return FontClass::Unknown;
    // The capitals between prefix and size: "R" for "CMR10", "SLTT" for "CMSLTT10".
    const std::wstring shape = name.substr(2, letters - 2);
    if (name.starts_with(L"CM")) {
        // Compared by their beginnings, since further letters may follow the shape, as in
        // "CMSSBX10", which is Sans by its "SS".
        if (shape.starts_with(L"TT") || shape.starts_with(L"SLTT") || shape.starts_with(L"ITT"))
            return FontClass::FixedPitch;
        // Any other shape counts as Serif, so "CMR10" and "CMBX12" do, and also the math fonts
        // "CMMI10" and "CMSY10".
        return shape.starts_with(L"SS") ? FontClass::Sans : FontClass::Serif;
    }
    // Two capitals and four digits are both required, as "SF" opens other font names too:
    // "SFRM1000" is accepted, "SFNS12" is not and ends as Unknown.
    if (name.starts_with(L"SF") && shape.size() == 2 && digits == 4) {
        if (shape == L"TT" || shape == L"IT" || shape == L"ST")  // typewriter upright, italic, slanted
            return FontClass::FixedPitch;
        // "SFSX1000" is Sans, "SFRM1000" and "SFBX1200" are Serif by default.
        return shape == L"SS" || shape == L"SX" || shape == L"SI" ? FontClass::Sans : FontClass::Serif;
    }
    return FontClass::Unknown;
}

}  // namespace

// The families that stand in for the standard fonts. Symbol is the one without a font class:
// FamilyOfClass never gives it, so a font reaches it only through its own row in the table.
std::vector<std::wstring> StandardFontFamilies()
{
    return {kSerifFamily, kSansFamily, kFixedFamily, L"Symbol"};
}

namespace {

// Expects the name without its subset prefix. The keys would be found behind one, but the Computer
// Modern test reads from the first letter, and "ABCDEF+CMR10" would stop at the plus and be
// Unknown.
FontClass NamedFontClass(const std::wstring& name)
{
    for (const ClassKey& entry : kClassKeys)
        if (name.find(entry.key) != std::wstring::npos)
            return entry.fontClass;
    return ComputerModernClass(name);
}

// Null means no family can be told from the class, and the caller goes on to its next choice. The
// switch has no default label, so a compiler can warn when a class is added to the enum and not
// handled here.
const wchar_t* FamilyOfClass(FontClass fontClass)
{
    switch (fontClass) {
    case FontClass::Serif: return kSerifFamily;
    case FontClass::Sans: return kSansFamily;
    case FontClass::FixedPitch: return kFixedFamily;
    case FontClass::Unknown: break;
    }
    return nullptr;
}

}  // namespace

// The flags come in as the wanted style and are only ever cleared, never set. The family is given
// twice, in `familyName` and as the result. Although const, the method adds to namedFamilies_, so
// calls on one map must not overlap between threads.
std::wstring CFontMap::MapFontName(const std::wstring& pdfFontName, std::wstring& familyName, bool& bold,
                                   bool& italic, const std::wstring& text, FontClass declaredClass) const
{
    const std::wstring name = StripSubsetPrefix(pdfFontName);
    const auto contains = [&name](const std::wstring& key) { return name.find(key) != std::wstring::npos; };
    // A page names a few fonts over and over: the search by name is made
    // once per name.
    auto known = namedFamilies_.find(name);
    // Only the search by name is remembered. The fallback below also depends on the text and the
    // declared class, which may differ between calls with the same name, so it is worked out each
    // time.
    if (known == namedFamilies_.end()) {
        // A row matches when either of its names occurs in the font's: "TimesNewRomanPS-BoldMT"
        // contains "TimesNewRoman". Neither column may be empty in a row, because an empty key is
        // found in every name and would hide all rows after it.
        const auto found = std::find_if(families.begin(), families.end(), [&](const FontFamilyEntry& family) {
            return contains(family.familyName) || contains(family.postScriptName);
        });
        // Kept as a position in the families. A name no row matches is stored too, with the
        // position one past the last, so that it is not searched for again.
        known = namedFamilies_.emplace(name, found - families.begin()).first;
    }
    auto match = families.begin() + known->second;

    if (match == families.end()) {
        // Before the default: the standard fonts and their twins by name, then
        // (for Latin text) the class the font declares. Dingbats stay as they
        // always were.
        const wchar_t* family = FamilyOfClass(NamedFontClass(name));
        // One character from U+3000 up is enough, for instance U+65E5 among Latin letters; empty
        // text counts as not East Asian.
        const bool eastAsian = std::any_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0x3000; });
        // The declared class is the weakest hint and is asked only when the name gave nothing.
        // East Asian text skips it to reach its own default font, as the class families are Latin
        // ones. A name that gave a class keeps it whatever the text.
        if (!family && !eastAsian && !contains(L"Dingbats"))
            family = FamilyOfClass(declaredClass);
        // Equality here, not a substring: the search for "Arial" has to pass over the earlier row
        // "Arial Black".
        if (family)
            match = std::find_if(families.begin(), families.end(),
                                 [family](const FontFamilyEntry& entry) { return entry.outputName == family; });
        // On this way out the style flags stay as the caller set them, as there is no row whose
        // faces could be checked.
        if (match == families.end()) {
            familyName = eastAsian ? eastAsianDefaultFont : defaultFont;
            return familyName;
        }
    }

    familyName = match->outputName;
    // An empty face column means the family lacks that style. Without a bold-italic face both
    // flags go, not just one: bold italic "Comic Sans MS" becomes regular although the row has a
    // bold and an italic face. The reverse holds as well: "Aharoni" has no italic face but keeps
    // bold italic.
    if (bold && italic) {
        if (match->boldItalicFace.empty())
            bold = italic = false;
    } else if (bold) {
        // Bold "Impact", for example, comes out regular.
        if (match->boldFace.empty())
            bold = false;
    } else if (italic) {
        if (match->italicFace.empty())
            italic = false;
    }
    return match->outputName;
}
