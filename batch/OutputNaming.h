// Output names of a batch: the file name and title of an input path, and a
// proposed output path in the output folder. Paths use '/'. Safe from any
// thread; a clash is decided by what exists on disk at the moment of the call.
#pragma once

#include <string>

// The part after the last separator; the whole path when there is none.
std::wstring FileNameOfPath(const std::wstring& path);

// The file name without its ".pdf" (in any letter case); a name without that
// ending is kept whole.
std::wstring TitleOfFileName(const std::wstring& fileName);

// folder + title + extension, or title + "(N)" + extension with the smallest
// N = 1, 2, ... for which nothing (file, folder or link) of that name exists;
// never a name of the hidden work beside outputs (`LeftoverProcessId`).
// Nothing is created: the output claims its name when it is complete, and
// takes the next free one when another took this name meanwhile. A folder
// without a trailing separator gets one.
std::wstring MakeUniqueOutputPath(const std::wstring& outputFolder, const std::wstring& fileName, int format);
