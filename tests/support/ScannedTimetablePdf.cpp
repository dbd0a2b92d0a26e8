/*
 * Draws a bilingual table as real text and rulings, saves it, renders that file back to pixels,
 * spoils the picture and saves it as the only content of a second PDF. The body rows are drawn
 * from the same cell texts that tests compare with, while the header is drawn from its own split
 * lines, which must agree with the first row of cells. The word check folds both the text read and
 * the expected cell to plain lower-case letters before it compares them.
 */
#include "tests/support/ScannedTimetablePdf.h"

#include "tests/support/PdfFixtures.h"
#include "tests/support/ScannedPdf.h"

#include "model/Encoding.h"

#include <algorithm>

namespace pwtest {
namespace {

// One more line than columns: column c lies between lines c and c + 1, so column 0 runs from 70 to
// 190 points.
constexpr std::array<double, kTimetableColumns + 1> kColumnLines = {70, 190, 370, 580, 780};
constexpr std::array<double, kTimetableRows + 1> kRowLines = {160, 206, 236, 266, 296, 326};
// The headers' lines: two for the first two columns.
const char* const kHeaderLines[kTimetableColumns][2] = {
    {"Tydzień /", "Vecka"}, {"Miejsce /", "Plats"}, {"Zajęcia", nullptr}, {"Aktiviteter", nullptr}};

// Folds accents and case without the locale: "Zajęcia" becomes "zajecia" and "Båttur" becomes
// "battur". Letters outside the list and A to Z pass unchanged.
std::wstring Plain(const std::wstring& text)
{
    // The two strings pair up by position, so a letter added to one needs its partner at the same
    // place in the other; the capitals map straight to lower case.
    static const std::wstring from = L"ąćęłńóśźżåäöĄĆĘŁŃÓŚŹŻÅÄÖ";
    static const std::wstring to = L"acelnoszzaaoacelnoszzaao";
    std::wstring plain;
    for (wchar_t c : text) {
        const size_t at = from.find(c);
        c = at == std::wstring::npos ? c : to[at];
        plain += static_cast<wchar_t>(c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c);
    }
    return plain;
}

}  // namespace

// Looks for each word anywhere in the text read, even inside a longer word; order and repeats are
// not checked, and an empty cell is held by any text.
bool HoldsTimetableWords(const std::wstring& read, const std::string& expected)
{
    const std::wstring plain = Plain(read);
    const std::wstring words = Plain(Utf8ToWString(expected));
    size_t start = 0;
    while (start < words.size()) {
        // After the last word find returns npos, which min turns into the length; start then
        // passes the end and the loop stops.
        const size_t end = std::min(words.find(L' ', start), words.size());
        const std::wstring word = words.substr(start, std::min<size_t>(end - start, 5));
        // One-character pieces such as the "/" of a header or the "w" of "Wizyta w ogrodzie" are
        // skipped, while a week number such as "12" must be found.
        if (word.size() > 1 && plain.find(word) == std::wstring::npos)
            return false;
        start = end + 1;
    }
    return true;
}

const std::array<std::array<std::string, kTimetableColumns>, kTimetableRows>& TimetableCells()
{
    static const std::array<std::array<std::string, kTimetableColumns>, kTimetableRows> cells = {{
        {"Tydzień / Vecka", "Miejsce / Plats", "Zajęcia", "Aktiviteter"},
        {"12", "Kraków", "Zwiedzanie starego miasta", "Stadsvandring"},
        {"13", "Gdańsk", "Rejs statkiem po zatoce", "Båttur på viken"},
        {"14", "Wrocław", "Wizyta w ogrodzie", "Besök i trädgården"},
        {"15", "Poznań", "Warsztaty kulinarne", "Matlagningskurs"},
    }};
    return cells;
}

void WriteScannedTimetable(const std::filesystem::path& dir, double shade)
{
    PdfBuilder typed;
    PdfPage& page = typed.AddPage(842, 595);
    const TextStyle text{Font::LiberationSansCid, 11};
    page.Text(70, 110, "Plan wycieczki / Reseplan", TextStyle{Font::LiberationSansCid, 16});
    // Filled before rulings and text are drawn, since later painting covers earlier.
    page.FillRect(kColumnLines.front(), kRowLines[0], kColumnLines.back() - kColumnLines.front(),
                  kRowLines[1] - kRowLines[0], FillStyle{Rgb{shade, shade, shade}});
    const LineStyle ruling{0.5, Rgb{0.25, 0.25, 0.25}};
    for (double y : kRowLines)
        page.StrokeLine(kColumnLines.front(), y, kColumnLines.back(), y, ruling);
    for (double x : kColumnLines)
        page.StrokeLine(x, kRowLines.front(), x, kRowLines.back(), ruling);
    for (int c = 0; c < kTimetableColumns; ++c) {
        const bool twoLines = kHeaderLines[c][1] != nullptr;
        // The header row is 46 points high: two lines sit 18 and 36 points below its top, a single
        // one 27, near the middle.
        page.Text(kColumnLines[c] + 6, kRowLines[0] + (twoLines ? 18 : 27), kHeaderLines[c][0], text);
        if (twoLines)
            page.Text(kColumnLines[c] + 6, kRowLines[0] + 36, kHeaderLines[c][1], text);
    }
    // Starts at 1 because row 0, the header, is drawn above from its split lines.
    for (int r = 1; r < kTimetableRows; ++r)
        for (int c = 0; c < kTimetableColumns; ++c)
            page.Text(kColumnLines[c] + 6, kRowLines[r] + 20, TimetableCells()[r][c], text);
    page.Text(70, 380, "Wszystkie wycieczki są bezpłatne. Alla resor är gratis.", text);
    typed.Save(dir / "typed.pdf");
    // Reads the file just saved, so typed.Save must come first. The turn precedes the grain, as
    // its blending would otherwise smooth the grain away; the fixed seed keeps the scan
    // repeatable.
    const RgbImage scan = ScannedLook(Turned(RenderPdfPage(dir / "typed.pdf", 0, 200), 0.4), 7);
    PdfBuilder scanned;
    scanned.AddPage(842, 595).Image(0, 0, 842, 595, scan);
    scanned.Save(dir / "scan.pdf");
}

}  // namespace pwtest
