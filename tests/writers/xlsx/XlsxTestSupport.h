// Readers of spreadsheet outputs for the tests: workbooks through openpyxl and
// CSV files through Python's csv module. Each runs a small script beside the
// file it reads, on the calling thread.
#pragma once

#include "tests/writers/docx/DocxTestSupport.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace xlsxtest {

namespace fs = std::filesystem;

// Runs a Python script (written into `folder`) over the arguments; its
// standard output and error.
inline std::string Python(const fs::path& folder, const std::string& script, const std::string& arguments)
{
    const fs::path file = folder / "check.py";
    std::ofstream(file) << script;
    int status = 0;
    return docxtest::RunCommand("/usr/bin/python3 " + docxtest::Quote(file) + " " + arguments + " 2>&1", status);
}

inline bool HaveOpenpyxl()
{
    int status = 0;
    docxtest::RunCommand("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1", status);
    return status == 0;
}

// Every sheet of a workbook as openpyxl reads it: one line "title: rows" per
// sheet, rows joined by '|', a row's values by '.' (as Python prints them,
// nothing for an empty cell).
inline std::string OpenpyxlSheets(const fs::path& workbook)
{
    static const char* kScript = R"PY(
import sys, warnings
warnings.simplefilter('ignore')
import openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    rows = ['.'.join('' if v is None else str(v) for v in row) for row in ws.iter_rows(values_only=True)]
    print(ws.title + ': ' + '|'.join(rows))
)PY";
    return Python(workbook.parent_path(), kScript, docxtest::Quote(workbook));
}

// The records of a CSV file read as UTF-8: fields joined by '.', records by '|'.
inline std::string CsvRecords(const fs::path& file)
{
    static const char* kScript = R"PY(
import csv, sys
with open(sys.argv[1], encoding='utf-8', newline='') as f:
    print('|'.join('.'.join(record) for record in csv.reader(f)))
)PY";
    return Python(file.parent_path(), kScript, docxtest::Quote(file));
}

}  // namespace xlsxtest
