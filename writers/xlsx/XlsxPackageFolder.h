// The folder in which a spreadsheet writer assembles its XLSX package: made
// fresh under the temporary base folder from the template "Resource/XlsxRes",
// with the folders the writer fills itself (git keeps no empty folder, so the
// template cannot bring them). Usable by any spreadsheet writer; runs on the
// calling thread.
#pragma once

#include <string>

// "<tempBase>/TempCreateDir": deletes what stands there, creates it again,
// copies the template tree into it (".rels" from "temp.rels") and creates
// "xl/worksheets/_rels" and "docProps". Returns the package folder, or an
// empty string when the temporary base folder is empty, the folder cannot be
// made, or the template's parts (package relationships, core properties,
// theme, printer settings) did not arrive; `why` then says which.
std::wstring MakeXlsxPackageFolder(const std::wstring& tempBase, const std::wstring& programFolder,
                                   std::wstring& why);

