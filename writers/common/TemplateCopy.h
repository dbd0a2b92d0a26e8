// Copies a package template folder (Resource/PptxRes, Resource/XlsxRes...)
// into a writer's package folder. Safe from any thread for distinct targets.
#pragma once

#include <string>

// Copies every file and subfolder below `source` into the existing `target`,
// recursively, overwriting files of the same name; a file named exactly
// "temp.rels" lands as ".rels".
// Failures are not reported: a missing source copies nothing, and a file that
// cannot be copied is missing from the target (its failure is noted, see
// model/WriteFailure.h, for the message of the package that then fails). Copies are left writable by
// their owner, as the writer rewrites some parts.
void CopyTemplateTree(const std::wstring& source, const std::wstring& target);
// The same copy under the name the spreadsheet writers know it by.
void CopyFolderTree(const std::wstring& source, const std::wstring& destination);
