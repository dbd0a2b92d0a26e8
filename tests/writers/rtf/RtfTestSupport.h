// Helpers of the rich-text writer tests: the checks every written RTF must
// pass (braces balance, ASCII only, every line feed after a carriage return),
// a finished document's bytes, and counting of substrings.
#pragma once

#include "tests/writers/docx/DocxTestSupport.h"
#include "writers/rtf/RtfFlow.h"
#include "writers/rtf/RtfOcrFlow.h"
#include "writers/rtf/RtfRuns.h"
#include "writers/rtf/RtfShapes.h"
#include "writers/rtf/RtfTables.h"
#include "writers/rtf/RtfWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace rtftest {

using namespace docxtest;

// Braces not counting "\{" and "\}": never below zero, zero at the end.
inline ::testing::AssertionResult BracesBalance(const std::string& text)
{
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '{') {
            ++depth;
        } else if (text[i] == '}' && --depth < 0) {
            return ::testing::AssertionFailure() << "a brace closes no group at byte " << i;
        }
    }
    if (depth != 0)
        return ::testing::AssertionFailure() << depth << " group(s) left open";
    return ::testing::AssertionSuccess();
}

// A file as written: balanced, ASCII, every LF preceded by CR.
inline ::testing::AssertionResult WellFormedRtfFile(const std::string& bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c > 0x7F)
            return ::testing::AssertionFailure() << "byte " << int(c) << " beyond ASCII at " << i;
        if (c == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            return ::testing::AssertionFailure() << "a bare line feed at " << i;
        if (c == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))
            return ::testing::AssertionFailure() << "a bare carriage return at " << i;
    }
    return BracesBalance(bytes);
}

inline int Count(const std::string& text, const std::string& piece)
{
    int count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++count;
    return count;
}

// Paragraph ends, not counting the "\\par" in "\\pard".
inline int ParagraphEnds(const std::string& text)
{
    return Count(text, "\\par") - Count(text, "\\pard");
}

// A paragraph in single line spacing, as layout leaves most of them.
inline nsPDFData::CTextLine* SingleParagraph(std::initializer_list<nsPDFData::CTextBase*> lines)
{
    nsPDFData::CTextLine* paragraph = Paragraph(lines);
    paragraph->lineSpacingMode = 1;
    return paragraph;
}

// The document text with every CR LF read back as LF.
inline std::string WithoutCarriageReturns(std::string bytes)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))
            text += bytes[i];
    return text;
}

}  // namespace rtftest
