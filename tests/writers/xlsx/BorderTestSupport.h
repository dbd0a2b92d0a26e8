// Small laid-out pages with ruled tables for the border-table writer tests,
// and the readers of what it writes: ZIP entries, and Python's own csv module
// and openpyxl run by the system interpreter. Pages are built as layout
// leaves them: page -> blocks -> columns -> raw lines or tables -> words.
#pragma once

#include "model/PageRecords.h"
#include "tests/writers/docx/DocxTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace bordertest {

using docxtest::Block;
using docxtest::Column;
using docxtest::Line;
using docxtest::Word;

// A word at x with the width the fake measure gives it.
inline nsPDFData::CTextWord* WordAt(const std::wstring& text, float x, float size = 10.0f)
{
    nsPDFData::CTextWord* word = Word(text, L"Arial", size);
    word->x = x;
    word->width = static_cast<float>(text.size()) * size * 0.5f;
    // Extracted words carry a box per character; recognised ones do not.
    for (std::size_t i = 0; i < text.size(); ++i)
        word->charBoxes.push_back(RectF{x + static_cast<float>(i) * size * 0.5f, 0.0f, size * 0.5f, size});
    return word;
}

// A cell of bands rows [r0, r1] and columns [c0, c1], holding a column of
// one line per text (no text: no content).
inline LogicTableCell* Cell(int r0, int c0, int r1, int c1, std::initializer_list<const wchar_t*> lines = {})
{
    auto* cell = new LogicTableCell();
    cell->firstRow = r0;
    cell->firstColumn = c0;
    cell->lastRow = r1;
    cell->lastColumn = c1;
    if (lines.size() > 0) {
        auto* column = new nsPDFData::CTextLine(nsPDFData::TEXT_KIND_LINE);
        for (const wchar_t* text : lines) {
            auto* line = new nsPDFData::CTextLine(nsPDFData::TEXT_KIND_RAW_LINE);
            if (*text)
                line->children.push_back(Word(text));
            column->childLines.push_back(line);
        }
        cell->content = column;
    }
    return cell;
}

inline nsPDFData::CLogicTable* Table(std::vector<float> rows, std::vector<float> columns,
                                     std::initializer_list<LogicTableCell*> cells)
{
    auto* table = new nsPDFData::CLogicTable();
    table->rowLines = std::move(rows);
    table->columnLines = std::move(columns);
    for (LogicTableCell* cell : cells)
        table->cells.push_back(cell);
    return table;
}

// One block of one column of the given items.
inline void AddGroup(nsPDFData::CTextPage& page, std::initializer_list<nsPDFData::CTextBase*> items)
{
    page.blocks.push_back(Block({Column(items)}));
}

inline std::string Utf8(const std::wstring& text)
{
    return WStringToUtf8(text);
}

// The system interpreter, which has openpyxl; "" when it is missing.
inline std::string SystemPython()
{
    return std::ifstream("/usr/bin/python3").good() ? "/usr/bin/python3" : "";
}

// Runs a Python script with the arguments; returns its output (stderr too)
// and sets `status`.
inline std::string RunPython(const std::filesystem::path& folder, const std::string& script,
                             const std::vector<std::string>& arguments, int& status)
{
    const std::filesystem::path file = folder / "check.py";
    std::ofstream(file) << script;
    std::string command = SystemPython() + " -W ignore " + docxtest::Quote(file);
    for (const std::string& argument : arguments)
        command += " " + docxtest::Quote(argument);
    std::string output = docxtest::RunCommand(command + " 2>&1", status);
    std::filesystem::remove(file);
    return output;
}

inline bool HasOpenpyxl(const std::filesystem::path& folder)
{
    if (SystemPython().empty())
        return false;
    int status = 0;
    RunPython(folder, "import openpyxl\n", {}, status);
    return status == 0;
}

}  // namespace bordertest
