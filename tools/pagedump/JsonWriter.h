// The page model of one page as JSON, for inspection and for tests that read
// what the engine made of a page. Keys are stable; later stages add their own.
// Strings come out as UTF-8 with quotes, backslashes and control characters
// escaped. Pure; nothing fails.
#pragma once

#include <string>

namespace nsPDFData {
class CTextPage;
}

// A JSON string literal (quotes included) of UTF-8 text.
std::string JsonString(const std::string& utf8);

// A number as JSON: the shortest form that reads back as the same float.
std::string JsonNumber(float value);

std::string PageToJson(const nsPDFData::CTextPage& page);
