// A scanned timetable in Polish and Swedish, for tests of ruled tables on
// scans: a landscape page whose table of four columns and five rows is drawn
// in thin rulings, its header row shaded light gray under headers of two
// lines, rendered at 200 dpi, turned by four tenths of a degree, given the
// grain of paper and placed as the page's only content. Made on the calling
// thread; failures throw PdfError as PdfFixtures.h does.
#pragma once

#include <array>
#include <filesystem>
#include <string>

namespace pwtest {

inline constexpr int kTimetableRows = 5;
inline constexpr int kTimetableColumns = 4;

// The table's text, row by row; a cell of two lines has them joined by a
// space ("Tydzień / Vecka").
const std::array<std::array<std::string, kTimetableColumns>, kTimetableRows>& TimetableCells();

// Writes `dir`/scan.pdf (and its source, `dir`/typed.pdf); `shade` is the
// header row's gray from 0 (black) to 1 (white).
void WriteScannedTimetable(const std::filesystem::path& dir, double shade);

// Whether `read` holds each word of `expected` (one of the cells) as the
// Polish and the Swedish model both read it: by its first five letters (a
// word read a letter short at its end still counts), in lower case, without
// the letters only one of the two models knows.
bool HoldsTimetableWords(const std::wstring& read, const std::string& expected);

}  // namespace pwtest
