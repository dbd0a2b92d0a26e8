// Zips a finished package folder (DOCX, PPTX, XLSX, EPUB) into its output
// file. Runs on the calling writer's thread and keeps no shared state; the
// package folder is never changed.
#pragma once

#include "writers/common/DeflatedPart.h"

#include <string>
#include <vector>

// Writes one ZIP archive at `target` holding an entry for every file and every
// subfolder below `folder` (a folder entry ends in '/'; the folder itself gets
// none), named by their paths relative to it with '/' between the parts.
// Siblings are written in byte-wise order of their names, each folder's entry
// before its contents, except that a top-level file "mimetype" comes first and
// is stored, as EPUB requires. Files are deflated at level 8 unless their name
// shows an archive (.Z .zip .zoo .arc .lzh .arj .gz .tgz), which is stored.
//
//
// Returns 0 on success; -1 when the archive cannot be created or a folder
// cannot be listed, an errno when an entry's type cannot be read or the
// finished archive cannot be put in place, and the archive writer's negative
// code when an entry cannot be added or the archive not completed. The
// archive is written under a temporary name beside `target` and claimed only
// when complete, never replacing a file that is there (ClaimOutputName: the
// next free "name(N)" then); on any failure nothing is left behind.
// `placedAt`, when given, receives the path the archive took.
int PackFolderToZip(const std::wstring& target, const std::wstring& folder);
int PackFolderToZip(const std::wstring& target, const std::wstring& folder, std::wstring* placedAt);
// As above, where the files of the folder that `deflated` names already hold
// their part as raw deflate data (DeflatedPartWriter), which is stored as it
// stands under the part's checksum and size. A part still being completed is
// completed when its entry's turn comes, while the entries before it are
// compressed and written.
int PackFolderToZip(const std::wstring& target, const std::wstring& folder, std::wstring* placedAt,
                    std::vector<DeflatedEntry> deflated);
